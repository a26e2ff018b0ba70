// One conversation with an agent: the rows of the conversation session, a
// composer whose sends go through the durable outbox, and the marks of each
// own message (sending, not delivered with its reason and resend).
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchChatUserMessages, type MessagesBody } from "#/hub/messages";
import { usePoll } from "#/hub/poll/usePoll";
import { isRetryableSendFailure, type SendFailureReason } from "#/hub/send/classify";
import { createDashboardRequestId } from "#/hub/send/requestId";
import { sendTask } from "#/hub/send/sendTask";
import { recentSendTimings } from "#/hub/send/timing";
import { onConversationReply } from "#/hub/streams/fanout";
import { fetchTasks } from "#/hub/tasks";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { screenCaches } from "#/hub/caches/screenCaches";
import { ComposerBar, type ComposerMessage } from "./composer/ComposerBar";
import { draftKey } from "./composer/draftKey";
import { ForwardPicker } from "./forward/ForwardPicker";
import { useReadAcknowledgement } from "./list/useReadAcknowledgement";
import type { ForwardMessage } from "./forward/runForward";
import { createHubUploader } from "./outbox/hubUploader";
import { uploadFailureSummary } from "./outbox/notice";
import { CHAT_PAGE, itemKey, type ChatRow } from "./model/chatRow";
import { conversationKey } from "./model/conversationKey";
import { conversationStore } from "./model/conversationStore";
import { createConversationSession, type SessionState } from "./model/conversationSession";
import { newestPageParams, wideRefreshSize } from "./model/merge";
import { createChatRounds } from "./model/rounds";
import { resolveSender } from "./model/sender";
import { taskClaims } from "./outbox/claims";
import type { OutboxBinding } from "./outbox/binding";
import { sendConfirmationFromResponse, sendNoticeFor, type SendNotice, NOTICE_AUTO_DISMISS_MS } from "./outbox/notice";
import { outbox } from "./outbox/outbox";
import { runOutboxSend } from "./outbox/pipeline";
import { outboxBindingFor } from "./outbox/profileOutbox";
import { reconcileOutboxForSend } from "./outbox/reconcile";
import { desktopBubbleCap } from "./markdown/geometry";
import { MarkdownText } from "./markdown/MarkdownText";
import "./texts/chatLogic";

export interface ChatScreenProps {
  cfg: HubConfig;
  alias: string;
  networkId?: string;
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

const LIST_PADDING_X = 16;
const BUBBLE_PADDING_X = 12;

export function ChatScreen({ cfg, alias, networkId }: ChatScreenProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const network = networkId ?? cfg.networkId ?? "";
  const key = conversationKey({ profileId: cfg.profileId, serverUrl: cfg.serverUrl }, network, alias);
  const [state, setState] = useState<SessionState>({ rows: [], loaded: false, fullyLoaded: false, hasOlder: true, loadingOlder: false });
  const [notice, setNotice] = useState<SendNotice | null>(null);
  const [uploadError, setUploadError] = useState<string | null>(null);
  const [forwarding, setForwarding] = useState<ForwardMessage | null>(null);
  const binding = useRef<OutboxBinding | null>(null);
  // The list's inner width sizes the bubbles and the tables inside replies.
  const listRef = useRef<HTMLDivElement>(null);
  const [listWidth, setListWidth] = useState(() => Math.max(0, window.innerWidth - 2 * LIST_PADDING_X));
  useEffect(() => {
    const el = listRef.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => setListWidth(entry.contentRect.width));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const here = useRef(true);
  // The person list of the last round and whether the newest row is in view:
  // reading to it counts the conversation as read and tells the Hub.
  const inbox = useRef<MessagesBody | null>(null);
  const lastInbox = useCallback(() => inbox.current, []);
  const [atNewest, setAtNewest] = useState(true);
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
    void (async () => {
      const b = cfg.profileId ? await outboxBindingFor(cfg.profileId) : null;
      if (!live) return;
      binding.current = b;
      await session.open(b ? await b.orphanedPendingIds() : outbox.orphanedPendingIds());
      if (live) void rounds.run(() => round());
    })();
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

  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice(null), NOTICE_AUTO_DISMISS_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  async function runSend(id: string) {
    const outcome = await runOutboxSend(
      {
        outbox,
        send: (entry, requestId, body, uploaded) => sendTask(cfg, alias, body, uploaded.length ? uploaded : undefined, entry.priority, requestId),
        uploader: createHubUploader(cfg),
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

  function send(message: ComposerMessage) {
    const id = createDashboardRequestId();
    const hadImage = message.attachments.some((a) => a.mimeType.startsWith("image/"));
    setUploadError(null);
    outbox.add(
      { id, alias, content: message.content, createdAt: clockNow(), state: "pending", hadImage, attachments: message.attachments, priority: "normal", original: false },
      message.files,
    );
    session.outboxChanged();
    void runSend(id);
  }

  function resend(id: string) {
    if (!outbox.markPending(id, clockNow())) return;
    session.outboxChanged();
    void runSend(id);
  }

  const newest = state.rows[0];
  useReadAcknowledgement({ cfg, alias, fullyLoaded: state.fullyLoaded, atNewest, newestKey: newest ? (newest.task_id ?? newest._localId ?? "") : "", lastInbox });
  useEffect(() => {
    const el = listRef.current;
    if (el) setAtNewest(el.scrollHeight - el.scrollTop - el.clientHeight < 4);
  }, [state.rows]);

  const cap = desktopBubbleCap(listWidth);
  const bubble = (mine: boolean) => ({
    maxWidth: cap,
    boxSizing: "border-box" as const,
    padding: `8px ${BUBBLE_PADDING_X}px`,
    borderRadius: 12,
    whiteSpace: "pre-wrap" as const,
    overflowWrap: "anywhere" as const,
    background: mine ? c.accent : c.card,
    // The dark palettes' accents are light: their own bubbles take dark text.
    color: mine ? (theme.themeMode() === "dark" ? c.bg : "#ffffff") : c.text,
    border: mine ? "none" : `1px solid ${c.border}`,
    alignSelf: mine ? ("flex-end" as const) : ("flex-start" as const),
  });

  const rows = [...state.rows].reverse();
  return (
    <div data-testid="chat-screen" data-loaded={state.loaded ? "1" : "0"} style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", fontFamily: UI_FONT_FAMILY, background: c.bg }}>
      <div style={{ padding: "12px 16px", borderBottom: `1px solid ${c.border}`, color: c.text, fontWeight: 600, fontSize: 15 }}>{alias}</div>
      <div ref={listRef} data-testid="chat-list" onScroll={(e) => setAtNewest(e.currentTarget.scrollHeight - e.currentTarget.scrollTop - e.currentTarget.clientHeight < 4)} style={{ flex: 1, minHeight: 0, overflowY: "auto", display: "flex", flexDirection: "column", gap: 8, padding: LIST_PADDING_X }}>
        {rows.map((row, i) => {
          const me = resolveSender(row, cfg.username ?? "").kind === "me";
          const answer = row.result || row.reply;
          const stateName = row._pending ? "pending" : row._failed ? "failed" : row._localId ? "local" : "hub";
          const reason = (row._failReason ?? "none") as SendFailureReason;
          return (
            <div key={itemKey(row, i)} data-testid="chat-row" data-state={stateName} data-local-id={row._localId ?? ""} data-task-id={row.task_id ?? ""} style={{ display: "flex", flexDirection: "column", gap: 6 }}>
              {row.content ? (
                <div style={bubble(me)}>
                  <MarkdownText tone={me ? "own" : "agent"} contentWidth={cap - 2 * BUBBLE_PADDING_X}>
                    {row.content}
                  </MarkdownText>
                </div>
              ) : null}
              {row._pending ? <div style={{ alignSelf: "flex-end", fontSize: 12, color: c.textMuted }}>{t(row._retrying ? "chat.sendingRetry" : "chat.sending")}</div> : null}
              {row._failed ? (
                <div data-testid="chat-row-failed" style={{ alignSelf: "flex-end", display: "flex", gap: 8, fontSize: 12, color: c.failed }}>
                  {isRetryableSendFailure(reason) ? (
                    <button type="button" data-testid="chat-resend" onClick={() => resend(row._localId as string)} style={{ border: "none", background: "transparent", color: c.failed, cursor: "pointer", padding: 0, font: "inherit" }}>
                      {t("chat.notDelivered")}
                    </button>
                  ) : (
                    <span>{t("chat.notDeliveredNoRetry")}</span>
                  )}
                  {reason !== "none" ? <span data-testid="chat-fail-reason" data-reason={reason}>{t("chat.failReason." + reason)}</span> : null}
                </div>
              ) : null}
              {answer ? (
                <div data-testid="chat-answer" style={bubble(false)}>
                  <MarkdownText contentWidth={cap - 2 * BUBBLE_PADDING_X - 2}>{answer}</MarkdownText>
                </div>
              ) : null}
              {answer || (row.content && !row._localId) ? (
                <button type="button" data-testid="chat-forward" onClick={() => setForwarding({ text: answer || (row.content as string), isReply: Boolean(answer) })} style={{ alignSelf: answer ? "flex-start" : "flex-end", border: "none", background: "transparent", color: c.textMuted, font: "inherit", fontSize: 12, cursor: "pointer", padding: 0 }}>
                  {t("chat.menu.forward")}
                </button>
              ) : null}
            </div>
          );
        })}
      </div>
      {notice ? (
        <div role="status" aria-live="polite" data-testid="chat-notice" data-kind={notice.kind} style={{ margin: "0 16px 8px", padding: "8px 12px", borderRadius: 8, border: `1px solid ${c.border}`, color: c.text, fontSize: 13 }}>
          <strong>{notice.title}</strong> {notice.body}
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
      <ComposerBar
        cfg={cfg}
        alias={alias}
        draftKey={draftKey({ serverUrl: cfg.serverUrl, userName: cfg.username, profileId: cfg.profileId, networkId: network }, { kind: "node", alias })}
        rows={() => session.state().rows}
        onSend={send}
      />
    </div>
  );
}
