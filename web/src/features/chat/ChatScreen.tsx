// One conversation with an agent: the rows of the conversation session, a
// composer whose sends go through the durable outbox, and the marks of each
// own message (sending, not delivered with its reason and resend).
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchChatUserMessages, type MessagesBody } from "#/hub/messages";
import { usePoll } from "#/hub/poll/usePoll";
import { createDashboardRequestId } from "#/hub/send/requestId";
import { sendTask } from "#/hub/send/sendTask";
import { recentSendTimings } from "#/hub/send/timing";
import { onConversationReply } from "#/hub/streams/fanout";
import { fetchTasks } from "#/hub/tasks";
import { theme } from "#/platform/appearance/theme";
import { useTranslation } from "#/i18n/translate";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { screenCaches } from "#/hub/caches/screenCaches";
import { setActiveHubStorageConfig, storageScopeKey } from "#/hub/uploads/storageConfig";
import { ComposerBar, type ComposerMessage } from "./composer/ComposerBar";
import { draftKey } from "./composer/draftKey";
import { ForwardPicker } from "./forward/ForwardPicker";
import type { ForwardMessage } from "./forward/runForward";
import { createHubUploader } from "./outbox/hubUploader";
import { taskAttachments, uploadHints } from "./attachments/taskAttachments";
import { markUploadState } from "./attachments/uploadStates";
import { conversationLocalNode } from "./attachments/localSend";
import { uploadFailureSummary } from "./outbox/notice";
import { CHAT_PAGE, type ChatRow } from "./model/chatRow";
import { conversationKey } from "./model/conversationKey";
import { conversationStore } from "./model/conversationStore";
import { createConversationSession, type SessionState } from "./model/conversationSession";
import { newestPageParams, wideRefreshSize } from "./model/merge";
import { createChatRounds } from "./model/rounds";
import { taskClaims } from "./outbox/claims";
import type { OutboxBinding } from "./outbox/binding";
import { sendConfirmationFromResponse, sendNoticeFor, type SendNotice } from "./outbox/notice";
import { outbox } from "./outbox/outbox";
import { runOutboxSend } from "./outbox/pipeline";
import { outboxBindingFor } from "./outbox/profileOutbox";
import { reconcileOutboxForSend } from "./outbox/reconcile";
import { ChatList } from "./list/ChatList";
import { SendNoticeBar } from "./list/SendNoticeBar";
import "./texts/chatLogic";
import { ChatTasksEntry } from "#/features/nodeTasks/ChatTasksEntry";
import { SideThreadEntry, type SideQuestionAsk } from "./sideThreads/SideThreadEntry";
import { useMessageMenu } from "./interactions/useMessageMenu";
import { selectableKey, withoutHidden } from "./interactions/selection";
import { SelectionBar, selectionForwardMessage, useSelection } from "./interactions/useSelection";
import { ChatInfoPanel } from "./info/ChatInfoPanel";
import { shouldShowFirstChatStarter } from "./interactions/starter";
import { StarterView } from "./interactions/StarterView";
import { peekCachedSession } from "#/hub/nodes/cache";
import { ChatSecretCard } from "./secretCard/ChatSecretCard";
import { RowDecisions } from "./decisions/RowDecisions";
import { skillDraft } from "./decisions/hosts";
import { draftTextFor } from "./composer/useComposerDraft";
import { ChatInfoToggle } from "./info/ChatInfoToggle";
import { UsageRing } from "./interactions/UsageRing";
import { useFocusTask } from "./interactions/useFocusTask";
import { SenderCard } from "./interactions/SenderCard";
import { messageAvatarAuthor, type AvatarAuthor } from "./interactions/sender";
import { isOutgoingRow } from "./model/sender";
import { ChatRailLayout, useRailTool } from "./toolRail/ChatRailLayout";
import { FindBar, FindToggle } from "./interactions/FindBar";
import { ChatSearchEntry } from "./search/ChatSearchEntry";
import type { ScreenState } from "#/features/shell/screenState";
import { MyTasksPanel } from "./onlyMe/MyTasksPanel";
import { filterOnlyMeMessages } from "./onlyMe/filter";
import { OnlyMeEmpty, OnlyMeToggle, useOnlyMe } from "./onlyMe/OnlyMeToggle";
import { onlyMeAccountScope } from "./onlyMe/store";
import { ChatProcessDock } from "./process/ChatProcessDock";
import { RowProcess } from "./process/RowProcess";
import { useLocalProcessTurn } from "./process/useProcessTurn";
import { IdleReturnsBar } from "./progress/IdleReturnsBar";
import { RowProgress } from "./progress/RowProgress";
import { useChatProgress } from "./progress/useChatProgress";

export interface ChatScreenProps {
  cfg: HubConfig;
  alias: string;
  networkId?: string;
  // Where the row cards lead (the Hub's providers, the node's page).
  onNavigate?(next: ScreenState): void;
  onOpenNodeInfo?(): void;
  // A Hub task to bring into view; silent: no notice when it is not found.
  focusTaskId?: string;
  focusSilent?: boolean;
}

const POLL_MS = 5000;
// Read in handlers and effects only.
const clockNow = (): number => Date.now();
const WIDE_REFRESH_MS = 60_000;

const tasksOf = (body: { tasks?: unknown }): ChatRow[] => (Array.isArray(body.tasks) ? (body.tasks as ChatRow[]) : []);
function newestClockOffset(): number {
  const records = recentSendTimings();
  for (let i = records.length - 1; i >= 0; i--) if (records[i].clockOffsetMs !== null) return records[i].clockOffsetMs as number;
  return 0;
}
const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

export function ChatScreen({ cfg, alias, networkId, onNavigate, onOpenNodeInfo, focusTaskId, focusSilent = false }: ChatScreenProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const network = networkId ?? cfg.networkId ?? "";
  const key = conversationKey({ profileId: cfg.profileId, serverUrl: cfg.serverUrl }, network, alias);
  const [state, setState] = useState<SessionState>({ rows: [], loaded: false, fullyLoaded: false, hasOlder: true, loadingOlder: false });
  const [notice, setNotice] = useState<SendNotice | null>(null);
  const [uploadError, setUploadError] = useState<string | null>(null);
  const [forwarding, setForwarding] = useState<ForwardMessage | null>(null);
  const [side, setSide] = useState<{ open: boolean; ask: SideQuestionAsk | null }>({ open: false, ask: null });
  const [finding, setFinding] = useState(false);
  const [searching, setSearching] = useState(false);
  const [sender, setSender] = useState<AvatarAuthor | null | undefined>(undefined);
  const rail = useRailTool();
  const [composerEmpty, setComposerEmpty] = useState(true);
  // The network's storage settings decide how large an attachment may be
  // (a store above the Hub's own limit takes bigger files), so they are read
  // before anything is sent.
  const storageScope = storageScopeKey(cfg);
  useEffect(() => {
    void setActiveHubStorageConfig(cfg);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- per account and network
  }, [storageScope]);
  const binding = useRef<OutboxBinding | null>(null);
  const here = useRef(true);
  // The person list of the last round: its counts per agent decide whether
  // reading to the newest row is told to the Hub.
  const inbox = useRef<MessagesBody | null>(null);
  const rounds = useMemo(() => createChatRounds(), []);
  const lastWide = useRef(0);
  const session = useMemo(
    () =>
      createConversationSession({
        key,
        alias,
        userName: () => cfg.username ?? "",
        fetchPage: async (params) => tasksOf(await fetchTasks(cfg, params)),
        fetchOutgoing: async (limit) => tasksOf(await fetchTasks(cfg, { from_name: alias, limit, skipStats: true })),
        fetchInbox: async () => {
          const body = await fetchChatUserMessages(cfg);
          inbox.current = body;
          return Array.isArray(body.messages) ? body.messages : [];
        },
        outbox,
        store: conversationStore,
        history: {
          recall: async (k) => (cfg.profileId ? ((await screenCaches.recallConversation(cfg.profileId, k)) as ChatRow[] | null) : null),
          remember: (k, rows) => {
            if (cfg.profileId) void screenCaches.rememberConversation(cfg.profileId, k, rows).catch(() => {});
          },
        },
        echo: () => ({ claimedTaskIds: taskClaims.all(), clockOffsetMs: newestClockOffset() }),
        runningElsewhere: (id) => binding.current?.runningAnywhere(id) ?? false,
        foreground: () => typeof document === "undefined" || document.visibilityState !== "hidden",
        onChange: (s) => setState(s),
      }),
    // A new conversation gets a new session; cfg fields other than the key's do not matter.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [key],
  );

  // Rows are compared with sends running in any window, as the locks show now.
  const round = async (size?: number) => {
    await binding.current?.refreshRunning();
    return session.loadRound(size);
  };

  useEffect(() => {
    here.current = true;
    lastWide.current = clockNow();
    let live = true;
    // Opening is the first round, so the poll's first tick waits for the
    // cached rows instead of racing the history file with a Hub read.
    void rounds.run(async () => {
      const b = cfg.profileId ? await outboxBindingFor(cfg.profileId) : null;
      if (!live) return;
      binding.current = b;
      await session.open(b ? await b.orphanedPendingIds() : outbox.orphanedPendingIds());
      if (live) await round();
    });
    const stopOutbox = outbox.subscribe(() => session.outboxChanged());
    const stopReply = onConversationReply(cfg, alias, () => void rounds.reply(() => round()));
    return () => {
      live = false;
      here.current = false;
      session.close();
      stopOutbox();
      stopReply();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [session]);

  // Stage signals over the rows, the node's own turn, and the only-me view.
  const progress = useChatProgress(cfg, alias, (id) => session.state().rows.some((r) => r.task_id === id), () => void rounds.run(() => round()));
  const localTurn = useLocalProcessTurn(cfg, alias);
  const [onlyMe, setOnlyMe] = useOnlyMe(onlyMeAccountScope(cfg));
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const decorated = useMemo(() => progress.decorate(state.rows), [state.rows, progress.version]);
  const picking = useSelection(key);
  const shownRows = useMemo(
    () => withoutHidden(onlyMe ? filterOnlyMeMessages(decorated, { alias, currentUsername: cfg.username ?? "" }) : decorated, picking.hidden),
    [decorated, onlyMe, alias, cfg.username, picking.hidden],
  );
  const shownState = useMemo(() => (shownRows === state.rows ? state : { ...state, rows: shownRows }), [state, shownRows]);

  usePoll(
    () =>
      rounds.tick(() => {
        const wide = clockNow() - lastWide.current >= WIDE_REFRESH_MS;
        if (wide) lastWide.current = clockNow();
        return round(wide ? wideRefreshSize(session.state().rows.length) : CHAT_PAGE);
      }),
    POLL_MS,
    [session],
  );

  async function runSend(id: string) {
    const outcome = await runOutboxSend(
      {
        outbox,
        send: (entry, requestId, body, uploaded) =>
          sendTask(cfg, alias, body, uploaded.length ? taskAttachments(entry, uploaded, (i) => outbox.uploadedAt(entry.id, i)) : undefined, entry.priority, requestId, entry.source === "starter_cta" ? { starter: true } : {}),
        uploader: createHubUploader(cfg, { localNode: () => conversationLocalNode(cfg, alias) }),
        onUploadState: markUploadState,
        textHints: (entry) => uploadHints(entry, (i) => outbox.uploadedAt(entry.id, i)),
        reconcile: () =>
          reconcileOutboxForSend({
            outbox,
            alias,
            echo: { claimedTaskIds: taskClaims.all(), clockOffsetMs: newestClockOffset() },
            inFlight: (entryId) => outbox.isSendInFlight(entryId) || (binding.current?.runningAnywhere(entryId) ?? false),
            fetchNewest: async () => tasksOf(await fetchTasks(cfg, newestPageParams(alias, session.pageSize()))),
          }),
        stillHere: () => here.current,
        sleep,
        holdingSend: binding.current ? (entryId, fn) => (binding.current as OutboxBinding).holdingSend(entryId, fn) : undefined,
      },
      id,
    );
    if (outcome.kind === "delivered") {
      taskClaims.claim(outcome.reply.task_id);
      if (!outcome.away) {
        setNotice(sendNoticeFor(alias, sendConfirmationFromResponse(outcome.reply)));
        void rounds.run(() => round());
      }
    } else if (outcome.kind === "uploadFailed" && here.current) {
      setUploadError(uploadFailureSummary(outcome.failures));
    } else if (outcome.kind === "confirmed" && here.current) {
      // The Hub had the message although its answer was lost: the local row is
      // gone now, so load the Hub's row at once rather than at the next poll.
      void rounds.run(() => round());
    }
  }

  function send(message: ComposerMessage, source?: "starter_cta") {
    const id = createDashboardRequestId();
    const hadImage = message.attachments.some((a) => a.mimeType.startsWith("image/"));
    setUploadError(null);
    outbox.add(
      { id, alias, content: message.content, createdAt: clockNow(), state: "pending", hadImage, attachments: message.attachments, priority: message.priority ?? "normal", original: false, ...(source ? { source } : {}) },
      message.files,
    );
    session.outboxChanged();
    void runSend(id);
  }

  const focus = useFocusTask(focusTaskId, focusSilent, state, () => session.pageSize(), (size) => rounds.run(() => round(size)));
  const loadOlder = useCallback(() => void session.loadOlder(), [session]);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const retryLoad = useCallback(() => void rounds.run(() => round()), [session, rounds]);
  const onForward = useCallback((message: ForwardMessage) => setForwarding(message), []);
  const lastInbox = useCallback(() => inbox.current, []);
  const onAvatar = useCallback((row: ChatRow, part: "question" | "reply") => setSender(messageAvatarAuthor(row, part, { alias, userId: "", outgoing: isOutgoingRow(row, alias) })), [alias]);
  const dismissNotice = useCallback(() => setNotice(null), []);
  const composerDraftKey = draftKey({ serverUrl: cfg.serverUrl, userName: cfg.username, profileId: cfg.profileId, networkId: network }, { kind: "node", alias });
  const selectionHost = { selecting: picking.selection.on, onMultiSelect: picking.start, onDelete: (row: ChatRow) => picking.remove(state.rows, [selectableKey(row) ?? ""]) };
  const menu = useMessageMenu({ cfg, alias, userName: cfg.username ?? "", draftKey: composerDraftKey, onForward, refresh: retryLoad, selection: selectionHost });

  function resend(id: string) {
    if (!outbox.markPending(id, clockNow())) return;
    session.outboxChanged();
    void runSend(id);
  }

  // Stable for the memoised rows; everything resend reaches is per conversation.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const onResend = useCallback((id: string) => resend(id), [session]);
  // The composer is drawn afresh with the new draft; the focus goes to the new one.
  const insertSkill = useCallback(
    (label: string) => {
      menu.fillDraft(skillDraft(label, draftTextFor(composerDraftKey)));
      requestAnimationFrame(() => (document.querySelector('[data-testid="chat-composer"]') as HTMLTextAreaElement | null)?.focus());
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps -- fillDraft follows the draft key
    [composerDraftKey],
  );
  const rowExtra = useCallback(
    (row: ChatRow) => (
      <>
        <RowProgress cfg={cfg} row={row} userName={cfg.username ?? ""} onChanged={retryLoad} onNavigate={onNavigate} />
        <RowProcess scope={progress.scope} alias={alias} row={row} />
        <ChatSecretCard cfg={cfg} alias={alias} row={row} networkId={network} />
        <RowDecisions cfg={cfg} alias={alias} row={row} onSkill={insertSkill} />
      </>
    ),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- per conversation, as the session is
    [session, retryLoad],
  );

  return (
    <div data-testid="chat-screen" data-loaded={state.loaded ? "1" : "0"} style={{ position: "relative", flex: 1, minHeight: 0, display: "flex", flexDirection: "column", fontFamily: UI_FONT_FAMILY, background: c.bg }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "12px 16px", borderBottom: `1px solid ${c.border}`, color: c.text, fontWeight: 600, fontSize: 15 }}>
        {alias}
        <ChatTasksEntry cfg={cfg} alias={alias} />
        <FindToggle open={finding} onToggle={() => setFinding((v) => !v)} />
        <ChatSearchEntry open={searching} onOpenChange={setSearching} cfg={cfg} alias={alias} userName={cfg.username ?? ""} rows={state.rows} hasOlder={state.hasOlder} loadingOlder={state.loadingOlder} loadOlder={loadOlder} />
        <SideThreadEntry cfg={cfg} alias={alias} networkId={network} rows={state.rows} side={side} setSide={setSide} onBroughtBack={retryLoad} />
        <OnlyMeToggle on={onlyMe} onChange={setOnlyMe} />
        <UsageRing cfg={cfg} alias={alias} networkId={network} />
        <ChatInfoToggle open={rail.open === "info"} onToggle={() => rail.pick("info")} />
      </div>
      <ChatRailLayout
        cfg={cfg}
        alias={alias}
        rail={rail}
        info={<ChatInfoPanel cfg={cfg} alias={alias} busy={false} onSearch={() => setFinding(true)} onSearchFiles={() => setSearching(true)} onSideQuestion={() => setSide((old) => ({ ...old, open: true }))} onRailTool={rail.show} onOpenNodeInfo={onOpenNodeInfo} />}
      >
      {finding ? <FindBar rows={state.rows} alias={alias} userName={cfg.username ?? ""} hasOlder={state.hasOlder} loadingOlder={state.loadingOlder} loadOlder={loadOlder} onClose={() => setFinding(false)} /> : null}
      <MyTasksPanel cfg={cfg} alias={alias} network={network} rows={decorated} />
      {onlyMe && state.loaded && shownRows.length === 0 && state.rows.length > 0 ? (
        <OnlyMeEmpty count={state.rows.length} onShowAll={() => setOnlyMe(false)} />
      ) : shouldShowFirstChatStarter({ loaded: state.loaded, rows: state.rows.length, draftsLoaded: true }) ? (
        <StarterView
          alias={alias}
          status={String(peekCachedSession(cfg, alias)?.status ?? "")}
          readOnly={false}
          composerEmpty={composerEmpty}
          onExample={menu.fillDraft}
          onCheck={(content) => send({ content, attachments: [], files: [] }, "starter_cta")}
        />
      ) : (
      <ChatList
        cfg={cfg}
        alias={alias}
        userName={cfg.username ?? ""}
        state={shownState}
        rowExtra={rowExtra}
        onLoadOlder={loadOlder}
        onRetryLoad={retryLoad}
        onResend={onResend}
        onForward={onForward}
        onMenu={menu.onMenu}
        onReedit={menu.onReedit}
        onAvatar={onAvatar}
        lastInbox={lastInbox}
        selection={picking.selection.on ? { keys: picking.keys, toggle: picking.toggle } : null}
        focusTaskId={focus.scrollTo}
        onFocused={focus.onFocused}
      />
      )}
      {notice ? <SendNoticeBar notice={notice} onDismiss={dismissNotice} /> : null}
      {focus.notFound ? (
        <div role="status" data-testid="chat-focus-missing" style={{ margin: "0 16px 8px", fontSize: 12, color: c.textSecondary }}>
          {t("chat.focusNotFound")}
        </div>
      ) : null}
      {uploadError ? (
        <div role="status" data-testid="chat-upload-error" style={{ margin: "0 16px 8px", fontSize: 12, color: c.failed }}>
          {uploadError}
        </div>
      ) : null}
      {forwarding ? (
        <ForwardPicker
          cfg={cfg}
          alias={alias}
          conversationKey={key}
          message={forwarding}
          onClose={() => setForwarding(null)}
          onForwarded={(target, reply) => {
            setForwarding(null);
            if (reply) setNotice(sendNoticeFor(target, sendConfirmationFromResponse(reply)));
          }}
        />
      ) : null}
      {menu.element}
      <IdleReturnsBar cfg={cfg} alias={alias} rows={decorated} />
      {sender !== undefined ? (
        <SenderCard cfg={cfg} networkId={network} alias={alias} author={sender} onClose={() => setSender(undefined)} onMessage={onNavigate ? (other) => onNavigate({ name: "chat", alias: other, networkId: network || undefined }) : undefined} />
      ) : null}
      <ChatProcessDock cfg={cfg} alias={alias} userName={cfg.username ?? ""} rows={decorated} scope={progress.scope} local={localTurn} />
      {picking.selection.on ? (
        <SelectionBar
          count={picking.selection.keys.length}
          onCancel={picking.leave}
          onForward={() => (setForwarding(selectionForwardMessage(state.rows, picking.selection.keys, alias, cfg.username ?? "")), picking.leave())}
          onDelete={() => (picking.remove(state.rows, picking.selection.keys), picking.leave())}
        />
      ) : null}
      {/* Kept mounted under the selection bar: the draft and its files stay as they are. */}
      <div style={{ display: picking.selection.on ? "none" : "contents" }}>
      <ComposerBar
        key={menu.composerSeq}
        cfg={cfg}
        alias={alias}
        draftKey={composerDraftKey}
        rows={() => session.state().rows}
        onSend={send}
        onSideQuestion={(question) => setSide((old) => ({ open: true, ask: { question, seq: (old.ask?.seq ?? 0) + 1 } }))}
        onEmptyChange={setComposerEmpty}
      />
      </div>
      </ChatRailLayout>
    </div>
  );
}
