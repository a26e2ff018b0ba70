// The conversation's rows, oldest at the top: painted newest first in slices,
// held at the newest row while the reader is there, and kept in place when
// older rows are painted or merged in above.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import type { MessagesBody } from "#/hub/messages";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { Spinner } from "#/features/shell/Spinner";
import { itemKey, parseHubTime, type ChatRow } from "../model/chatRow";
import { selectableKey } from "../interactions/selection";
import { replyQuoteFor, rowsByTaskId } from "../interactions/quote";
import { JumpPill, useJumpPill } from "../interactions/JumpPill";
import type { SessionState } from "../model/conversationSession";
import { localizedChatHeader, showsTimeHeader } from "../model/timeHeaders";
import { desktopBubbleCap } from "../markdown/geometry";
import { ChatRowItem, type ChatRowItemProps } from "./ChatRowItem";
import { CHAT_LIST_PERF, correctedScrollTop, distanceFromBottom, isAtBottom, nearOldestEnd, nextPaintCount, staysAtNewest, USER_SCROLL_MS } from "./listPerf";
import { useReadAcknowledgement } from "./useReadAcknowledgement";
import { useStalledLoad } from "./useStalledLoad";
import { useRowFocus } from "./rowFocus";
import type { ForwardMessage } from "../forward/runForward";
import "./texts";

export interface ChatListProps {
  cfg: HubConfig;
  alias: string;
  userName: string;
  state: SessionState;
  onLoadOlder(): void;
  onRetryLoad(): void;
  onResend(localId: string): void;
  onForward?(message: ForwardMessage): void;
  onMenu?: ChatRowItemProps["onMenu"];
  onReedit?: ChatRowItemProps["onReedit"];
  onAvatar?: ChatRowItemProps["onAvatar"];
  lastInbox(): MessagesBody | null;
  // Shown under a row's bubbles (its progress and error cards).
  rowExtra?(row: ChatRow): ReactNode;
  // Selection mode: the chosen rows' keys and the toggle a press calls.
  selection?: { keys: ReadonlySet<string>; toggle(row: ChatRow): void } | null;
  // A Hub task to scroll to once its row is loaded; told when it was.
  focusTaskId?: string | null;
  onFocused?(): void;
}

const selectionProps = (selection: ChatListProps["selection"], row: ChatRow) =>
  selection ? { selected: selection.keys.has(selectableKey(row) ?? ""), onSelect: selection.toggle } : null;

const PADDING_X = 16;
const MINUTE = 60_000;

interface Snapshot {
  scrollTop: number;
  // The sizes the snapshot saw: a scroll that comes with other sizes was
  // made by the engine, not by the reader.
  scrollHeight: number;
  clientHeight: number;
  stuck: boolean;
  anchorKey: string | null;
  anchorTop: number | null;
}

function Skeleton({ stalled, onRetry }: { stalled: boolean; onRetry(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const bar = (width: string, right: boolean) => (
    <div style={{ alignSelf: right ? "flex-end" : "flex-start", width, height: 34, borderRadius: 12, background: `color-mix(in srgb, ${c.text} 6%, transparent)` }} />
  );
  return (
    <div data-testid="chat-skeleton" style={{ display: "flex", flexDirection: "column", gap: 12, marginTop: "auto" }}>
      {bar("46%", false)}
      {bar("30%", true)}
      {bar("58%", false)}
      {stalled ? (
        <button
          type="button"
          data-testid="chat-load-retry"
          onClick={onRetry}
          style={{ alignSelf: "center", marginTop: 8, padding: "6px 14px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontSize: 13, cursor: "pointer", font: "inherit" }}
        >
          {t("chat.loadStalledRetry")}
        </button>
      ) : null}
    </div>
  );
}

export function ChatList({ cfg, alias, userName, state, onLoadOlder, onRetryLoad, onResend, onForward, onMenu, onReedit, onAvatar, lastInbox, rowExtra, selection, focusTaskId, onFocused }: ChatListProps) {
  const { t, language } = useTranslation();
  const c = theme.colors;
  const scroller = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const sentinel = useRef<HTMLDivElement>(null);
  const rows = state.rows;
  const byTaskId = useMemo(() => rowsByTaskId(rows), [rows]);
  const total = rows.length;

  // Painted = the newest rows down to the oldest painted key, so rows that
  // arrive at the newest end never push an older one out.
  const [paint, setPaint] = useState<{ key: string | null; count: number }>({ key: null, count: CHAT_LIST_PERF.initialRows });
  const keys = rows.map(itemKey);
  const at = paint.key ? keys.indexOf(paint.key) : -1;
  const painted = Math.min(total, at >= 0 ? Math.max(at + 1, paint.count) : paint.count);

  const [width, setWidth] = useState(() => Math.max(0, window.innerWidth - 2 * PADDING_X));
  const [now, setNow] = useState(() => Date.now());
  const [scrollTick, setScrollTick] = useState(0);
  const [atNewest, setAtNewest] = useState(true);
  const snap = useRef<Snapshot>({ scrollTop: 0, scrollHeight: 0, clientHeight: 0, stuck: true, anchorKey: null, anchorTop: null });
  const lastInput = useRef(Number.NEGATIVE_INFINITY);
  const noteInput = useCallback(() => void (lastInput.current = Date.now()), []);
  const { stalled, retryNow } = useStalledLoad(state.loaded, onRetryLoad);

  useReadAcknowledgement({ cfg, alias, fullyLoaded: state.fullyLoaded, atNewest, newestKey: keys[0] ?? "", lastInbox });
  const pill = useJumpPill(scroller, keys[0] ?? "");
  // A row asked for from elsewhere is painted first, if it was not yet.
  const reveal = useCallback((index: number) => setPaint((p) => (index < p.count ? p : { key: null, count: index + 1 })), []);
  const focused = useRowFocus(rows, keys, reveal, useCallback(() => scroller.current, []));
  const jumpToNewest = () => {
    const el = scroller.current;
    if (el) el.scrollTop = el.scrollHeight;
    pill.reset();
  };

  const anchorTopOf = (key: string | null): number | null => {
    if (!key || !content.current) return null;
    const el = content.current.querySelector<HTMLElement>(`[data-key="${CSS.escape(key)}"]`);
    return el ? el.offsetTop : null;
  };
  const resnap = (oldestKey: string | null) => {
    const el = scroller.current;
    if (!el) return;
    const stuck = staysAtNewest(snap.current.stuck, snap.current, el, Date.now() - lastInput.current < USER_SCROLL_MS);
    if (stuck && !isAtBottom(el.scrollTop, el.scrollHeight, el.clientHeight)) el.scrollTop = el.scrollHeight;
    snap.current = { scrollTop: el.scrollTop, scrollHeight: el.scrollHeight, clientHeight: el.clientHeight, stuck, anchorKey: oldestKey, anchorTop: anchorTopOf(oldestKey) };
  };

  const oldestPaintedKey = painted > 0 ? keys[painted - 1] : null;
  // After every change of what is painted: follow the newest row or keep
  // the reader's row in place, before the frame is drawn.
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const s = snap.current;
    // A reader who scrolled up since the snapshot, before its scroll event
    // arrived, has left the bottom.
    const left = el.scrollTop < s.scrollTop - 1 && !isAtBottom(el.scrollTop, el.scrollHeight, el.clientHeight);
    const next = correctedScrollTop({
      stuckToBottom: s.stuck && !left,
      scrollTop: el.scrollTop,
      scrollHeight: el.scrollHeight,
      clientHeight: el.clientHeight,
      anchorBefore: s.anchorTop,
      anchorAfter: anchorTopOf(s.anchorKey),
    });
    if (next !== null) el.scrollTop = next;
    snap.current = { scrollTop: el.scrollTop, scrollHeight: el.scrollHeight, clientHeight: el.clientHeight, stuck: s.stuck && !left, anchorKey: oldestPaintedKey, anchorTop: anchorTopOf(oldestPaintedKey) };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [rows, painted, width]);

  // A task to bring into view: painted down to its row, then scrolled to it,
  // which leaves the bottom so new rows do not pull the reader away again.
  const focusAt = focusTaskId ? rows.findIndex((r) => r.task_id === focusTaskId) : -1;
  if (focusAt >= painted) setPaint({ key: keys[focusAt], count: focusAt + 1 });
  useLayoutEffect(() => {
    if (focusAt < 0 || focusAt >= painted) return;
    const el = scroller.current;
    const target = content.current?.querySelector<HTMLElement>(`[data-key="${CSS.escape(keys[focusAt])}"]`);
    if (!el || !target) return;
    el.scrollTop = Math.max(0, target.offsetTop - (el.clientHeight - target.offsetHeight) / 2);
    snap.current = { scrollTop: el.scrollTop, scrollHeight: el.scrollHeight, clientHeight: el.clientHeight, stuck: false, anchorKey: oldestPaintedKey, anchorTop: anchorTopOf(oldestPaintedKey) };
    onFocused?.();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [focusAt, painted]);

  // The next slice, while the painted rows reach less far up than the window.
  useEffect(() => {
    const el = scroller.current;
    if (!el || painted >= total) return;
    const timer = setTimeout(() => {
      const next = nextPaintCount({
        painted,
        total,
        paintedHeight: el.scrollHeight,
        fromBottom: distanceFromBottom(el.scrollTop, el.scrollHeight, el.clientHeight),
        viewportHeight: el.clientHeight,
      });
      if (next > painted) setPaint({ key: keys[next - 1], count: next });
    }, CHAT_LIST_PERF.batchMs);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [painted, total, scrollTick, width]);

  // At the oldest painted row with everything painted: the older page.
  useEffect(() => {
    const el = scroller.current;
    if (!el || painted < total || !state.loaded || !state.hasOlder || state.loadingOlder) return;
    if (el.scrollHeight > el.clientHeight && nearOldestEnd(el.scrollTop, el.clientHeight)) onLoadOlder();
  }, [painted, total, scrollTick, state.loaded, state.hasOlder, state.loadingOlder, onLoadOlder]);

  // Where the reader is, at once (a slice painted before the next frame
  // must not pull a reader who just left the bottom back down); the work
  // that follows a scroll at most once a frame.
  const frame = useRef<number | null>(null);
  const onScroll = useCallback(() => {
    resnap(snap.current.anchorKey);
    if (frame.current !== null) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      setScrollTick((n) => n + 1);
      pill.onFrame();
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  useEffect(() => () => void (frame.current !== null && cancelAnimationFrame(frame.current)), []);

  useEffect(() => {
    const el = scroller.current;
    const inner = content.current;
    if (!el || !inner || typeof ResizeObserver === "undefined") return;
    // The view itself shrinks when a notice or a taller composer takes its
    // room: a reader at the bottom stays there.
    const widthObserver = new ResizeObserver(([entry]) => {
      setWidth(entry.contentRect.width);
      if (snap.current.stuck) el.scrollTop = el.scrollHeight;
    });
    widthObserver.observe(el);
    // Rows that grow after painting (fonts, images, folding) keep a reader at
    // the bottom there.
    const heightObserver = new ResizeObserver(() => {
      if (snap.current.stuck) el.scrollTop = el.scrollHeight;
    });
    heightObserver.observe(inner);
    return () => {
      widthObserver.disconnect();
      heightObserver.disconnect();
    };
  }, []);

  useEffect(() => {
    const el = scroller.current;
    const mark = sentinel.current;
    if (!el || !mark || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(([entry]) => setAtNewest(entry.isIntersecting), { root: el, threshold: 1 });
    observer.observe(mark);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), MINUTE);
    return () => clearInterval(timer);
  }, []);

  const cap = desktopBubbleCap(width);
  const chinese = language !== "en";
  const shown = rows.slice(0, painted);
  const empty = total === 0;
  return (
    <div style={{ flex: 1, minHeight: 0, position: "relative", display: "flex", flexDirection: "column" }}>
    <div
      ref={scroller}
      data-testid="chat-list"
      data-painted={painted}
      data-at-newest={atNewest ? "1" : "0"}
      onScroll={onScroll}
      onWheel={noteInput}
      onTouchMove={noteInput}
      onPointerDown={noteInput}
      onKeyDown={noteInput}
      style={{ flex: 1, minHeight: 0, overflowY: "auto", overflowX: "hidden", overflowAnchor: "none", padding: `12px ${PADDING_X}px 8px`, display: "flex", flexDirection: "column" }}
    >
      <div ref={content} style={{ display: "flex", flexDirection: "column", gap: 8, marginTop: "auto" }}>
        {painted >= total && state.loaded && !empty ? (
          <div data-testid="chat-list-start" style={{ alignSelf: "center", padding: "4px 0 8px", fontSize: 12, color: c.textMuted, minHeight: 22, display: "flex", alignItems: "center", gap: 8 }}>
            {state.loadingOlder ? (
              <>
                <Spinner size={14} />
                {t("chat.list.loadingOlder")}
              </>
            ) : !state.hasOlder ? (
              t("chat.historyStart")
            ) : null}
          </div>
        ) : null}
        {!state.loaded ? <Skeleton stalled={stalled} onRetry={retryNow} /> : null}
        {shown
          .map((row, i) => {
            const key = keys[i];
            const ms = parseHubTime(row.created_at);
            const header = showsTimeHeader(rows, i) && !Number.isNaN(ms) ? localizedChatHeader(ms, now, chinese) : null;
            return <ChatRowItem key={key} row={row} itemKey={key} alias={alias} userName={userName} header={header} bubbleCap={cap} onResend={onResend} onForward={onForward} cfg={cfg} onMenu={onMenu} onReedit={onReedit} onAvatar={onAvatar} extra={rowExtra} focused={key === focused} replyQuote={replyQuoteFor(row, byTaskId)} {...selectionProps(selection, row)} />;
          })
          .reverse()}
        <div ref={sentinel} data-testid="chat-list-newest" style={{ height: 1, flex: "none" }} />
      </div>
    </div>
      {pill.shown ? <JumpPill unread={pill.unread} onJump={jumpToNewest} /> : null}
    </div>
  );
}
