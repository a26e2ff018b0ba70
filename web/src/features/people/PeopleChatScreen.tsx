// One conversation with a person or a group of the network: the Hub's
// messages read every 8 s (and at once when the page's channel reports one
// for this conversation), own sends shown at once and marked when they
// fail, and the read marks and acknowledgements the Hub keeps.
import { useEffect, useMemo, useRef, useState } from "react";
import { emitGroupChat, emitHumanDm, setActiveDmPeer, setActiveGroup, subscribeGroupChat, subscribeHumanDm } from "#/hub/channels";
import type { HubConfig } from "#/hub/config";
import { canPostInGroup, readTarget, senderOf } from "#/hub/conversationModels";
import { dmSendBody, fetchDmMessages, newClientRequestId, sendDm } from "#/hub/dm";
import { fetchGroup, fetchGroupMessages, groupSendBody, markGroupRead, sendGroupMessage, type GroupDetail } from "#/hub/groups";
import { hubMs } from "#/hub/hubTime";
import { ackUserMessages } from "#/hub/messages";
import { usePoll } from "#/hub/poll/usePoll";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { draftKey } from "#/features/chat/composer/draftKey";
import { useComposerDraft } from "#/features/chat/composer/useComposerDraft";
import { formatTime } from "#/features/chat/model/timeHeaders";
import { DecisionAction } from "#/features/decisions/DecisionAction";
import { canSend, idsToAck, mergeShown, shownFromHub, taskNoticeOf, type ShownMessage } from "./model";
import { createHubUploader } from "#/features/chat/outbox/hubUploader";
import { addPickedFiles, DraftTray } from "#/features/chat/attachments/DraftTray";
import { dragCarriesFiles, filesFromTransfer } from "#/features/chat/attachments/transfer";
import { attachmentNamesOf, uploadPeopleFiles } from "./uploads";
import "./texts";

export const PEOPLE_POLL_MS = 8000;
const TIME_GAP_MS = 300_000;

export type PeopleTarget = { kind: "dm"; userId: string; username: string; displayName?: string } | { kind: "group"; groupId: string; name?: string };

export interface PeopleChatScreenProps {
  cfg: HubConfig;
  networkId: string;
  selfUserId?: string | null;
  target: PeopleTarget;
  onOpenTask(taskId: string): void;
}

export function PeopleChatScreen({ cfg, networkId, selfUserId, target, onOpenTask }: PeopleChatScreenProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  // Text on the accent: the dark schemes' accents are light.
  const onAccent = theme.themeMode() === "dark" ? c.bg : "#fff";
  const [messages, setMessages] = useState<ShownMessage[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [readError, setReadError] = useState<string | null>(null);
  const [group, setGroup] = useState<GroupDetail | null>(null);
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  const [files, setFiles] = useState<File[]>([]);
  const [dropping, setDropping] = useState(false);
  const dropTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Files of a message until it is delivered: a retry sends the same ones.
  const pendingFiles = useRef(new Map<string, File[]>());
  const [now] = useState(() => Date.now());
  const asked = useRef(new Set<string>());
  const lastMarked = useRef<number | null>(null);
  const live = useRef(true);
  const id = target.kind === "dm" ? target.userId : target.groupId;
  const key = draftKey({ serverUrl: cfg.serverUrl, userName: cfg.username, profileId: cfg.profileId, networkId }, target.kind === "dm" ? { kind: "dm", userId: target.userId || target.username } : { kind: "group", groupId: target.groupId });
  const draft = useComposerDraft(key, false, setText);
  const title = target.kind === "group" ? group?.group.name || target.name || target.groupId : target.displayName?.trim() || target.username;

  useEffect(() => {
    live.current = true;
    if (target.kind === "group") setActiveGroup(target.groupId);
    else setActiveDmPeer(target.userId);
    return () => {
      live.current = false;
      if (target.kind === "group") setActiveGroup(null);
      else setActiveDmPeer(null);
    };
  }, [target.kind, id]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (target.kind !== "group") return;
    fetchGroup(cfg, networkId, target.groupId).then(
      (detail) => live.current && setGroup(detail),
      () => {},
    );
  }, [cfg, networkId, target.kind, id]); // eslint-disable-line react-hooks/exhaustive-deps

  async function read() {
    try {
      const rows =
        target.kind === "group" ? (await fetchGroupMessages(cfg, networkId, target.groupId)).messages : ((await fetchDmMessages(cfg, networkId, target.userId)) as unknown as Record<string, unknown>[]);
      if (!live.current) return;
      const shown = rows.map((r) => shownFromHub(r, selfUserId)).filter((m): m is ShownMessage => m !== null);
      setMessages((old) => mergeShown(old, shown));
      setLoaded(true);
      setReadError(null);
      if (target.kind === "group") {
        const seq = readTarget(shown, lastMarked.current);
        if (seq !== null) {
          const before = lastMarked.current;
          lastMarked.current = seq;
          markGroupRead(cfg, networkId, target.groupId, seq).then(
            (reply) => emitGroupChat({ type: "group_read", group_id: target.groupId, last_read_seq: seq, unread: typeof reply.unread === "number" ? reply.unread : 0 } as never),
            () => {
              lastMarked.current = before;
            },
          );
        }
      } else {
        const ids = idsToAck(shown, asked.current);
        if (ids.length) {
          for (const i of ids) asked.current.add(i);
          ackUserMessages(cfg, ids).catch(() => {
            for (const i of ids) asked.current.delete(i);
          });
        }
      }
    } catch (error) {
      if (live.current) setReadError(error instanceof Error ? error.message : String(error));
    }
  }

  usePoll(read, PEOPLE_POLL_MS, [cfg.serverUrl, cfg.token, networkId, target.kind, id]);

  useEffect(() => {
    const refresh = () => void read();
    if (target.kind === "group") return subscribeGroupChat((e) => (e as { group_id?: string }).group_id === target.groupId && refresh());
    return subscribeHumanDm((e) => (e.from_user_id === target.userId || e.to_user_id === target.userId) && refresh());
  }, [target.kind, id]); // eslint-disable-line react-hooks/exhaustive-deps

  async function deliver(clientRequestId: string, content: string) {
    setSending(true);
    try {
      const picked = pendingFiles.current.get(clientRequestId) ?? [];
      const attachments = picked.length ? await uploadPeopleFiles(createHubUploader(cfg, { purpose: "dm" }), clientRequestId, picked) : undefined;
      const reply =
        target.kind === "group"
          ? await sendGroupMessage(cfg, networkId, target.groupId, groupSendBody({ message: content, clientRequestId, attachments }))
          : await sendDm(cfg, dmSendBody({ networkId, toUserId: target.userId, message: content, clientRequestId, attachments }));
      pendingFiles.current.delete(clientRequestId);
      const stored = reply.message && typeof reply.message === "object" ? shownFromHub(reply.message as Record<string, unknown>, selfUserId) : null;
      if (!live.current) return true;
      setMessages((old) => {
        const rest = old.filter((m) => m.message_id !== clientRequestId);
        return stored ? mergeShown(rest, [stored]) : rest;
      });
      if (target.kind === "group" && stored) emitGroupChat({ type: "group_message", group_id: target.groupId, message: stored } as never);
      else if (stored && target.kind === "dm") emitHumanDm({ network_id: networkId, to_user_id: target.userId, message_id: stored.message_id });
      return true;
    } catch {
      if (live.current) setMessages((old) => old.map((m) => (m.message_id === clientRequestId ? { ...m, pending: false, failed: true } : m)));
      return false;
    } finally {
      if (live.current) setSending(false);
    }
  }

  const sendable = canSend(text, sending) || (files.length > 0 && !sending);

  async function send() {
    if (!sendable) return;
    const content = text.trim();
    const clientRequestId = newClientRequestId();
    const release = draft.holdForSend(text);
    setText("");
    draft.setDraft("");
    if (files.length) pendingFiles.current.set(clientRequestId, files);
    const attachments = files.map((f) => ({ name: f.name }));
    setFiles([]);
    setMessages((old) => [{ message_id: clientRequestId, content, direction: "out", pending: true, created_at: new Date().toISOString(), attachments }, ...old]);
    if (await deliver(clientRequestId, content)) release();
  }

  const picker = useRef<HTMLInputElement>(null);
  const addFiles = (picked: File[]) => {
    if (picked.length) setFiles((old) => addPickedFiles(old, picked).next);
  };
  // Shown while files are dragged over the composer, gone 200 ms after the
  // last drag event; the page's "drops never navigate" rule stays untouched.
  const onDrag = (e: React.DragEvent) => {
    if (!dragCarriesFiles(e.dataTransfer.types)) return;
    e.preventDefault();
    setDropping(true);
    if (dropTimer.current) clearTimeout(dropTimer.current);
    dropTimer.current = setTimeout(() => setDropping(false), 200);
  };
  useEffect(() => () => void (dropTimer.current && clearTimeout(dropTimer.current)), []);

  function retry(m: ShownMessage) {
    setMessages((old) => old.map((x) => (x.message_id === m.message_id ? { ...x, pending: true, failed: false } : x)));
    void deliver(m.message_id, m.content);
  }

  const ordered = useMemo(() => [...messages].reverse(), [messages]);
  const readOnly = target.kind === "group" && group !== null && (!group.is_member || !canPostInGroup(group.group));
  const subtitle =
    target.kind === "dm" ? t("dm.subtitle", { username: target.username }) : group ? t("group.subtitle", { n: group.members.length }) : t("group.subtitleNoCount");

  return (
    <div data-testid="people-chat" data-kind={target.kind} data-loaded={loaded ? "1" : "0"} style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", fontFamily: UI_FONT_FAMILY, background: c.bg, color: c.text }}>
      <div style={{ padding: "12px 16px", borderBottom: `1px solid ${c.border}` }}>
        <div data-testid="people-chat-title" style={{ fontWeight: 600, fontSize: 15 }}>
          {title}
        </div>
        <div data-testid="people-chat-subtitle" style={{ fontSize: 12, color: c.textSecondary, marginTop: 2 }}>
          {subtitle}
        </div>
      </div>
      {readError ? (
        <div role="alert" data-testid="people-chat-error" style={{ margin: "8px 16px 0", fontSize: 12, color: c.failed }}>
          {readError}
        </div>
      ) : null}
      <div data-testid="people-chat-list" style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "12px 16px", display: "flex", flexDirection: "column", gap: 6 }}>
        {loaded && ordered.length === 0 ? (
          <div data-testid="people-chat-empty" style={{ margin: "auto", fontSize: 13, color: c.textSecondary }}>
            {target.kind === "dm" ? t("dm.empty", { name: title }) : t("group.empty")}
          </div>
        ) : null}
        {ordered.map((m, i) => {
          const own = m.direction === "out";
          const at = hubMs(m.created_at);
          const header = i === 0 || at - hubMs(ordered[i - 1].created_at) >= TIME_GAP_MS;
          const sender = target.kind === "group" && !own ? senderOf(m, group?.members ?? []).name : null;
          const notice = taskNoticeOf(m);
          return (
            <div key={m.message_id} style={{ display: "flex", flexDirection: "column", alignItems: own ? "flex-end" : "flex-start" }}>
              {header && Number.isFinite(at) ? <div data-testid="people-time" style={{ alignSelf: "center", fontSize: 11, color: c.textMuted, margin: "8px 0 4px" }}>{formatTime(at, now)}</div> : null}
              {sender ? <div style={{ fontSize: 12, color: c.textSecondary, margin: "0 4px 2px" }}>{sender}</div> : null}
              <div
                data-testid="people-message"
                data-state={m.failed ? "failed" : m.pending ? "pending" : "sent"}
                style={{ maxWidth: "72%", padding: "8px 12px", borderRadius: 12, fontSize: 14, lineHeight: 1.5, whiteSpace: "pre-wrap", overflowWrap: "anywhere", background: own ? c.accent : c.card, color: own ? onAccent : c.text, border: own ? "none" : `1px solid ${c.border}`, opacity: m.pending ? 0.7 : 1 }}
              >
                {m.content}
                {attachmentNamesOf(m).map((name, k) => (
                  <div key={k} data-testid="people-attachment" style={{ marginTop: m.content || k ? 6 : 0, padding: "4px 8px", borderRadius: 8, fontSize: 12, background: own ? "rgba(255,255,255,0.18)" : c.bg }}>
                    {name}
                  </div>
                ))}
              </div>
              {notice ? (
                <button type="button" data-testid="people-task-notice" onClick={() => onOpenTask(notice)} style={{ marginTop: 4, border: `1px solid ${c.border}`, background: "transparent", color: c.accent, borderRadius: 7, padding: "3px 10px", fontSize: 12, cursor: "pointer" }}>
                  {t("tasks.noticeOpen")}
                </button>
              ) : null}
              {target.kind === "group" && !m.pending && !m.failed && m.content.trim() !== "" ? (
                <DecisionAction key={`group:${m.message_id}\u0000${m.content}`} cfg={cfg} scene="group" text={m.content} groupId={target.groupId} placement={{ marginTop: 4 }} />
              ) : null}
              {m.pending ? <div style={{ fontSize: 11, color: c.textMuted, margin: "2px 4px" }}>{t("dm.sending")}</div> : null}
              {m.failed ? (
                <div style={{ display: "flex", gap: 8, alignItems: "center", fontSize: 11, margin: "2px 4px" }}>
                  <span style={{ color: c.failed }}>{t("dm.failed")}</span>
                  <button type="button" data-testid="people-retry" onClick={() => retry(m)} style={{ border: "none", background: "transparent", color: c.accent, fontSize: 11, cursor: "pointer", padding: 0 }}>
                    {t("dm.retry")}
                  </button>
                </div>
              ) : null}
            </div>
          );
        })}
      </div>
      {readOnly ? (
        <div data-testid="people-read-only" style={{ padding: "14px 16px", borderTop: `1px solid ${c.border}`, fontSize: 13, color: c.textSecondary, textAlign: "center" }}>
          {t("group.readOnly")}
        </div>
      ) : (
        <form
          data-testid="people-composer"
          data-dropping={dropping ? "1" : "0"}
          onSubmit={(e) => {
            e.preventDefault();
            void send();
          }}
          onDragEnter={(e) => onDrag(e)}
          onDragOver={(e) => onDrag(e)}
          onDrop={(e) => {
            if (!dragCarriesFiles(e.dataTransfer.types)) return;
            e.preventDefault();
            setDropping(false);
            addFiles(filesFromTransfer(e.dataTransfer));
          }}
          style={{ position: "relative", display: "flex", flexDirection: "column", gap: 8, padding: 12, borderTop: `1px solid ${c.border}`, outline: dropping ? `2px dashed ${c.accent}` : "none", outlineOffset: -4 }}
        >
          {dropping ? (
            <div data-testid="people-drop-hint" style={{ position: "absolute", inset: 4, display: "grid", placeItems: "center", borderRadius: 8, background: `color-mix(in srgb, ${c.accent} 8%, ${c.bg})`, color: c.accent, fontSize: 13, pointerEvents: "none", zIndex: 1 }}>
              {t("dm.dropHint")}
            </div>
          ) : null}
          <DraftTray files={files} onChange={setFiles} />
          <div style={{ display: "flex", gap: 8 }}>
          <input ref={picker} type="file" multiple hidden data-testid="people-file-input" onChange={(e) => {
            addFiles(Array.from(e.target.files ?? []));
            e.target.value = "";
          }} />
          <button type="button" data-testid="people-attach" aria-label={t("dm.attach")} onClick={() => picker.current?.click()} style={{ border: `1px solid ${c.border}`, borderRadius: 10, padding: "0 12px", background: c.card, color: c.text, fontSize: 13, cursor: "pointer", fontFamily: UI_FONT_FAMILY }}>
            {t("dm.attach")}
          </button>
          <textarea
            data-testid="people-input"
            value={text}
            rows={1}
            placeholder={t("dm.placeholder", { name: title })}
            onChange={(e) => {
              setText(e.target.value);
              draft.setDraft(e.target.value);
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
                e.preventDefault();
                void send();
              }
            }}
            style={{ flex: 1, minWidth: 0, resize: "none", border: `1px solid ${c.border}`, borderRadius: 10, padding: "9px 12px", fontSize: 14, lineHeight: "20px", background: c.card, color: c.text, fontFamily: UI_FONT_FAMILY }}
          />
          <button type="submit" data-testid="people-send" disabled={!sendable} style={{ border: "none", borderRadius: 10, padding: "0 16px", background: c.accent, color: onAccent, fontSize: 14, cursor: sendable ? "pointer" : "default", opacity: sendable ? 1 : 0.5, fontFamily: UI_FONT_FAMILY }}>
            {t("dm.send")}
          </button>
          </div>
        </form>
      )}
    </div>
  );
}
