// The message centre: the network's recent messages, newest at the bottom,
// read every 10 s; scrolling to the oldest end reads a page more.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchMessages, type MessageRow } from "#/hub/messages";
import { usePoll } from "#/hub/poll/usePoll";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import {
  clockTime,
  initialMessagesState,
  isHighPriority,
  MESSAGES_POLL_MS,
  messageContent,
  messageKey,
  messageRoute,
  messagesViewState,
  messageTime,
  messageTone,
  nearOldestEnd,
  olderRequested,
  readFailed,
  readSucceeded,
  type MessagesState,
  type MessageTone,
} from "./messagesModel";
import { Spinner } from "./Spinner";
import "./texts";

// The palette has no colour of its own for broadcasts.
const BROADCAST = "#8b5cf6";

function toneColour(tone: MessageTone): string {
  const c = theme.colors;
  if (tone === "task") return c.running;
  if (tone === "reply") return c.accent;
  if (tone === "broadcast") return BROADCAST;
  return c.rest;
}

export interface MessageCentreProps {
  cfg: HubConfig;
  read?: typeof fetchMessages;
  now?: () => number;
}

export function MessageCentre({ cfg, read = fetchMessages, now = Date.now }: MessageCentreProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const { serverUrl, token, networkId = "" } = cfg;
  const scope = useMemo(() => ({ serverUrl, token, networkId }), [serverUrl, token, networkId]);
  const [held, setHeld] = useState<{ scope: object; value: MessagesState }>(() => ({ scope, value: initialMessagesState() }));
  const state = held.scope === scope ? held.value : initialMessagesState();
  const latest = useRef({ cfg, read, now, state, scope });
  useLayoutEffect(() => {
    latest.current = { cfg, read, now, state, scope };
  });
  const sequence = useRef(0);
  const [loadingOlder, setLoadingOlder] = useState(false);

  const load = useCallback(async () => {
    const { cfg: account, read: readMessages, now: clock, state: before, scope: at } = latest.current;
    const asked = before.limit;
    const mine = ++sequence.current;
    const apply = (next: (s: MessagesState) => MessagesState) => {
      // Only the newest read of the same account lands.
      if (mine !== sequence.current || latest.current.scope !== at) return;
      setHeld((prev) => ({ scope: at, value: next(prev.scope === at ? prev.value : initialMessagesState()) }));
    };
    try {
      const body = await readMessages(account, asked);
      apply((s) => readSucceeded(s, asked, body, clock()));
    } catch {
      apply(readFailed);
    } finally {
      if (mine === sequence.current) setLoadingOlder(false);
    }
  }, []);

  usePoll(load, MESSAGES_POLL_MS, [scope]);

  const listRef = useRef<HTMLDivElement>(null);
  const fromBottom = useRef<number | null>(null);
  const view = messagesViewState(state);

  const onScroll = () => {
    const el = listRef.current;
    if (!el || loadingOlder || state.exhausted) return;
    if (!nearOldestEnd(el.scrollTop, el.clientHeight)) return;
    const next = olderRequested(state);
    if (next === state) return;
    fromBottom.current = el.scrollHeight - el.scrollTop;
    setLoadingOlder(true);
    setHeld({ scope, value: next });
  };

  // A raised limit reads at once rather than at the next tick.
  const limit = state.limit;
  useEffect(() => {
    if (limit > initialMessagesState().limit) void load();
  }, [limit, load]);

  // First list and new arrivals keep the newest in view; an older page
  // keeps the row the user was looking at.
  const count = state.messages.length;
  useLayoutEffect(() => {
    const el = listRef.current;
    if (!el) return;
    if (fromBottom.current !== null) {
      el.scrollTop = el.scrollHeight - fromBottom.current;
      fromBottom.current = null;
    } else {
      el.scrollTop = el.scrollHeight;
    }
  }, [count]);

  let body: ReactNode;
  if (view.kind === "loading") {
    body = (
      <Centred testId="messages-loading">
        <Spinner />
        <span style={{ color: c.textSecondary, fontSize: 13 }}>{t("messages.loading")}</span>
      </Centred>
    );
  } else if (view.kind === "failed") {
    body = (
      <Centred testId="messages-failed">
        <span aria-hidden style={{ fontSize: 34 }}>
          📡
        </span>
        <span style={{ color: c.text, fontSize: 15, fontWeight: 600 }}>{t("messages.failed")}</span>
        <span style={{ color: c.textSecondary, fontSize: 13 }}>
          {view.lastSuccessAt === null ? t("messages.failedNever") : t("messages.failedSince", { time: clockTime(view.lastSuccessAt) })}
        </span>
        <button type="button" data-testid="messages-retry" onClick={() => void load()} style={retryStyle()}>
          {t("messages.retry")}
        </button>
      </Centred>
    );
  } else if (view.kind === "empty") {
    body = (
      <Centred testId="messages-empty">
        <span aria-hidden style={{ fontSize: 34 }}>
          💬
        </span>
        <span style={{ color: c.text, fontSize: 15, fontWeight: 600 }}>{t("messages.empty")}</span>
        <span style={{ color: c.textSecondary, fontSize: 13 }}>{t("messages.emptyHint")}</span>
      </Centred>
    );
  } else {
    const shownAt = now();
    body = (
      <div ref={listRef} data-testid="messages-list" onScroll={onScroll} style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "4px 24px 20px" }}>
        <div style={{ maxWidth: 760, margin: "0 auto", display: "flex", flexDirection: "column", gap: 8 }}>
          {state.exhausted ? (
            <div data-testid="messages-history-start" style={{ textAlign: "center", color: c.textMuted, fontSize: 12, padding: "8px 0" }}>
              {t("messages.historyStart")}
            </div>
          ) : loadingOlder ? (
            <div aria-label={t("messages.loadingOlder")} style={{ display: "flex", justifyContent: "center", padding: "8px 0" }}>
              <Spinner size={18} />
            </div>
          ) : null}
          {state.messages.map((row, i) => (
            <MessageCard key={messageKey(row, i)} row={row} now={shownAt} />
          ))}
        </div>
      </div>
    );
  }

  return (
    <section data-testid="message-centre" data-view={view.kind} style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", fontFamily: UI_FONT_FAMILY, color: c.text }}>
      <header style={{ padding: "20px 24px 12px" }}>
        <div style={{ maxWidth: 760, margin: "0 auto" }}>
          <h2 style={{ margin: 0, fontSize: 18, fontWeight: 600 }}>{t("messages.title")}</h2>
          <div style={{ marginTop: 4, color: c.textSecondary, fontSize: 12.5 }}>{t("messages.subtitle")}</div>
        </div>
      </header>
      {body}
    </section>
  );
}

function Centred({ testId, children }: { testId: string; children: ReactNode }) {
  return (
    <div data-testid={testId} style={{ flex: 1, display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", gap: 10, padding: 32, textAlign: "center" }}>
      {children}
    </div>
  );
}

function retryStyle(): CSSProperties {
  const c = theme.colors;
  return {
    marginTop: 6,
    padding: "7px 18px",
    borderRadius: 8,
    border: `1px solid ${c.border}`,
    background: c.card,
    color: c.text,
    fontFamily: UI_FONT_FAMILY,
    fontSize: 13,
    fontWeight: 500,
    cursor: "pointer",
  };
}

function MessageCard({ row, now }: { row: MessageRow; now: number }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const tone = messageTone(row);
  return (
    <article
      data-testid="message-card"
      data-tone={tone}
      style={{ padding: "10px 14px", borderRadius: 10, background: c.card, border: `1px solid ${c.border}`, display: "flex", flexDirection: "column", gap: 6 }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 12.5 }}>
        <span aria-hidden style={{ width: 8, height: 8, borderRadius: "50%", background: toneColour(tone), flex: "none" }} />
        <span style={{ fontWeight: 600, color: c.text, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{messageRoute(row)}</span>
        {isHighPriority(row) ? (
          <span style={{ padding: "0 6px", borderRadius: 4, fontSize: 10.5, fontWeight: 700, letterSpacing: 0.4, color: c.failed, border: `1px solid ${c.failed}` }}>{t("messages.high")}</span>
        ) : null}
        <span style={{ flex: 1 }} />
        <span style={{ color: c.textMuted, fontSize: 12, flex: "none", fontVariantNumeric: "tabular-nums" }}>{messageTime(row, now)}</span>
      </div>
      <div
        style={{
          color: c.textSecondary,
          fontSize: 13,
          lineHeight: 1.55,
          whiteSpace: "pre-wrap",
          overflowWrap: "anywhere",
          display: "-webkit-box",
          WebkitLineClamp: 4,
          WebkitBoxOrient: "vertical",
          overflow: "hidden",
        }}
      >
        {messageContent(row)}
      </div>
    </article>
  );
}
