import { useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import { messageOf } from "#/hub/errors";
import { hubMs } from "#/hub/hubTime";
import { openNetworkEventStream } from "#/hub/streams/open";
import type { StreamState } from "#/hub/streams/sse";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { redactSecrets } from "#/platform/redact";
import { MONO_FONT_FAMILY, UI_FONT_FAMILY } from "#/theme/fonts";
import "./eventFeedTexts";
import {
  appendLive,
  chipOf,
  FEED_HISTORY_LIMIT,
  feedList,
  historyEvents,
  isHighPriority,
  liveEvent,
  relativeTime,
  RELATIVE_TIME_REFRESH_MS,
  rowAction,
  type ChipTone,
  type FeedEvent,
} from "./feedModel";

export type FetchFeedHistory = (cfg: HubConfig, options: { limit: number; skipStats: boolean }) => Promise<unknown>;

export interface LifecycleAuditTab {
  supported(cfg: HubConfig): Promise<boolean>;
  render(cfg: HubConfig): ReactNode;
}

export interface EventFeedScreenProps {
  cfg: HubConfig;
  // The signed-in person's user name: rows with them open the conversation.
  username?: string;
  // Reads the network's recent tasks; the reply's `tasks` become the history.
  fetchHistory?: FetchFeedHistory;
  openStream?: typeof openNetworkEventStream;
  hubTime?: (value: unknown) => number;
  onOpenChat?: (peer: string, taskId?: string) => void;
  onOpenTask?: (taskId: string) => void;
  lifecycleAudit?: LifecycleAuditTab;
  now?: () => number;
}

const noHistory: FetchFeedHistory = async () => ({ tasks: [] });
interface Scoped<T> {
  scope: object;
  value: T;
}

interface HistoryResult {
  events: FeedEvent[];
  error: string | null;
}

interface Connection {
  state: StreamState;
  error: string | null;
}

// Hub and stream texts may quote a request: shown only after redaction.
const shownError = (text: string | null) => (text ? redactSecrets(text) : null);

export function EventFeedScreen(props: EventFeedScreenProps) {
  const { t } = useTranslation();
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  const { serverUrl, token } = props.cfg;
  const networkId = (props.cfg.networkId ?? "").trim();
  // A new identity whenever the account or network changes; results of an
  // older scope are not shown.
  const scope = useMemo(() => ({ serverUrl, token, networkId }), [serverUrl, token, networkId]);
  const [history, setHistory] = useState<Scoped<HistoryResult> | null>(null);
  const [live, setLive] = useState<Scoped<FeedEvent[]> | null>(null);
  const [connection, setConnection] = useState<Scoped<Connection> | null>(null);
  const [lifecycle, setLifecycle] = useState<Scoped<boolean> | null>(null);
  const [tab, setTab] = useState<"feed" | "lifecycle">("feed");
  const [now, setNow] = useState(() => (props.now ?? Date.now)());

  useEffect(() => {
    let alive = true;
    const { cfg, fetchHistory = noHistory, hubTime = hubMs } = latest.current;
    fetchHistory(cfg, { limit: FEED_HISTORY_LIMIT, skipStats: true }).then(
      (body) => {
        const tasks = (body as { tasks?: unknown } | null)?.tasks;
        if (alive) setHistory({ scope, value: { events: historyEvents(tasks, hubTime), error: null } });
      },
      (error: unknown) => {
        if (alive) setHistory({ scope, value: { events: [], error: messageOf(error) || String(error) } });
      },
    );
    return () => {
      alive = false;
    };
  }, [scope]);

  useEffect(() => {
    if (!scope.networkId) return;
    let seq = 0;
    const open = latest.current.openStream ?? openNetworkEventStream;
    return open(latest.current.cfg, scope.networkId, {
      onEvent: (frame) => {
        const event = liveEvent(frame, ++seq);
        if (!event) return;
        setLive((prev) => ({ scope, value: appendLive(prev?.scope === scope ? prev.value : [], event) }));
      },
      onState: (state, error) => setConnection({ scope, value: { state, error: error ?? null } }),
    });
  }, [scope]);

  useEffect(() => {
    const audit = latest.current.lifecycleAudit;
    if (!audit) return;
    let alive = true;
    audit.supported(latest.current.cfg).then(
      (ok) => alive && setLifecycle({ scope, value: ok }),
      () => alive && setLifecycle({ scope, value: false }),
    );
    return () => {
      alive = false;
    };
  }, [scope]);

  useEffect(() => {
    const timer = setInterval(() => setNow((latest.current.now ?? Date.now)()), RELATIVE_TIME_REFRESH_MS);
    return () => clearInterval(timer);
  }, []);

  const c = theme.colors;
  const historyNow = history?.scope === scope ? history.value : null;
  const liveNow = live?.scope === scope ? live.value : [];
  const conn: Connection = !networkId
    ? { state: "disconnected", error: t("eventFeed.noNetwork") }
    : connection?.scope === scope
      ? connection.value
      : { state: "connecting", error: null };
  const streamError = shownError(conn.error);
  const historyError = shownError(historyNow?.error ?? null);
  const events = feedList(historyNow?.events ?? [], liveNow);
  const showTabs = !!props.lifecycleAudit && lifecycle?.scope === scope && lifecycle.value;

  const badgeSpoken =
    conn.state === "disconnected"
      ? streamError
        ? t("eventFeed.badge.disconnectedSpokenError", { error: streamError })
        : t("eventFeed.badge.disconnectedSpoken")
      : t(`eventFeed.badge.${conn.state}`);
  const statusParts = [
    t(`eventFeed.status.${conn.state}`),
    historyNow?.error ? t("eventFeed.status.historyFailed") : t("eventFeed.status.history", { n: historyNow?.events.length ?? 0 }),
    ...(liveNow.length > 0 ? [t("eventFeed.status.live", { n: liveNow.length })] : []),
  ];

  const open = (event: FeedEvent) => {
    const action = rowAction(event, latest.current.username);
    if (action?.kind === "chat") latest.current.onOpenChat?.(action.peer, action.taskId);
    else if (action?.kind === "task") latest.current.onOpenTask?.(action.taskId);
  };

  let body: ReactNode;
  if (events.length > 0) {
    body = (
      <ul style={{ listStyle: "none", margin: 0, padding: 0, display: "flex", flexDirection: "column", gap: 6 }}>
        {events.map((event) => (
          <FeedRow key={event.key} event={event} now={now} onOpen={open} />
        ))}
      </ul>
    );
  } else if (!historyNow) {
    body = <p style={{ color: c.textSecondary }}>{t("eventFeed.body.loading")}</p>;
  } else if (historyNow.error && conn.state === "disconnected") {
    body = (
      <div data-testid="event-feed-failed" style={bodyBoxStyle()}>
        <div style={{ fontWeight: 600, color: c.failed }}>{t("eventFeed.body.failed")}</div>
        <div style={{ color: c.textSecondary, overflowWrap: "anywhere" }}>{streamError ?? historyError ?? t("eventFeed.body.unknownError")}</div>
        <div style={{ color: c.textMuted }}>{t("eventFeed.body.retrying")}</div>
      </div>
    );
  } else {
    body = (
      <div data-testid="event-feed-empty" style={bodyBoxStyle()}>
        <div style={{ fontWeight: 600 }}>{t("eventFeed.body.empty")}</div>
        <div style={{ color: c.textSecondary }}>{t("eventFeed.body.emptyHint")}</div>
      </div>
    );
  }

  return (
    <section
      data-testid="event-feed"
      style={{ display: "flex", flexDirection: "column", gap: 12, padding: 20, color: c.text, minHeight: 0, fontFamily: UI_FONT_FAMILY, fontSize: 14, lineHeight: 1.5 }}
    >
      <header style={{ display: "flex", alignItems: "center", gap: 10 }}>
        <h2 style={{ margin: 0, fontSize: 18 }}>{t("eventFeed.title")}</h2>
        <span role="status" aria-label={badgeSpoken} data-state={conn.state} style={badgeStyle(conn.state)}>
          {t(`eventFeed.badge.${conn.state}`)}
        </span>
      </header>
      {showTabs && (
        <div role="tablist" style={{ display: "flex", gap: 8 }}>
          {(["feed", "lifecycle"] as const).map((name) => (
            <button key={name} type="button" role="tab" aria-selected={tab === name} onClick={() => setTab(name)} style={tabStyle(tab === name)}>
              {t(`eventFeed.tab.${name}`)}
            </button>
          ))}
        </div>
      )}
      {showTabs && tab === "lifecycle" ? (
        props.lifecycleAudit!.render(props.cfg)
      ) : (
        <>
          <p style={{ margin: 0, color: c.textSecondary, fontSize: 13 }}>
            {t("eventFeed.intro.lead")}
            <strong>{t("eventFeed.intro.bold")}</strong>
            {t("eventFeed.intro.tail")}
          </p>
          <div data-testid="event-feed-status" style={{ color: c.textSecondary, fontSize: 12 }}>
            {statusParts.join(" · ")}
          </div>
          {body}
        </>
      )}
    </section>
  );
}

// The empty and failed bodies: a quiet panel where the rows would be.
function bodyBoxStyle(): CSSProperties {
  const c = theme.colors;
  return {
    display: "flex",
    flexDirection: "column",
    alignItems: "center",
    gap: 6,
    padding: "40px 24px",
    textAlign: "center",
    border: `1px dashed ${c.border}`,
    borderRadius: 12,
    background: c.card,
  };
}

function badgeStyle(state: StreamState): CSSProperties {
  const c = theme.colors;
  const color = state === "connected" ? c.running : state === "connecting" ? c.blocked : c.failed;
  return { fontSize: 12, padding: "2px 8px", borderRadius: 999, border: `1px solid ${color}`, color };
}

function tabStyle(selected: boolean): CSSProperties {
  const c = theme.colors;
  return {
    background: selected ? c.card : "transparent",
    color: selected ? c.text : c.textSecondary,
    border: `1px solid ${selected ? c.border : "transparent"}`,
    borderRadius: 8,
    padding: "4px 10px",
    cursor: "pointer",
    font: "inherit",
  };
}

function toneColor(tone: ChipTone): string {
  const c = theme.colors;
  if (tone === "busy") return c.accent;
  if (tone === "ok") return c.running;
  if (tone === "bad") return c.failed;
  if (tone === "warn") return c.blocked;
  return c.textSecondary;
}

// Names, statuses and ids come from the Hub: text nodes only.
function FeedRow({ event, now, onOpen }: { event: FeedEvent; now: number; onOpen: (event: FeedEvent) => void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const from = event.from ?? t("eventFeed.row.unknownSender");
  const to = event.to ?? t("eventFeed.row.unknownReceiver");
  const chip = chipOf(event);
  const chipText = chip.key ? t(chip.key) : chip.raw;
  const rel = relativeTime(event.time, now);
  const time = rel ? t(rel.key, rel.params) : null;
  const spoken = time ? t("eventFeed.row.spokenTime", { from, to, chip: chipText, time }) : t("eventFeed.row.spoken", { from, to, chip: chipText });
  const color = toneColor(chip.tone);
  return (
    <li>
      <button
        type="button"
        aria-label={spoken}
        data-testid="event-feed-row"
        data-source={event.source}
        onClick={() => onOpen(event)}
        style={{
          display: "flex",
          alignItems: "center",
          gap: 10,
          width: "100%",
          textAlign: "left",
          padding: "8px 12px",
          borderRadius: 8,
          border: `1px solid ${c.border}`,
          background: c.card,
          color: c.text,
          cursor: "pointer",
          font: "inherit",
        }}
      >
        <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
          {from} → {to}
        </span>
        <span style={{ fontSize: 12, padding: "1px 8px", borderRadius: 999, color, border: `1px solid ${color}`, whiteSpace: "nowrap" }}>{chipText}</span>
        {isHighPriority(event) && <span style={{ fontSize: 12, color: c.failed, whiteSpace: "nowrap" }}>{t("eventFeed.row.highPriority")}</span>}
        {time && <span style={{ fontSize: 12, color: c.textSecondary, whiteSpace: "nowrap" }}>{time}</span>}
        {event.task_id && (
          <span style={{ fontSize: 12, color: c.textMuted, fontFamily: MONO_FONT_FAMILY, maxWidth: 160, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
            {event.task_id}
          </span>
        )}
      </button>
    </li>
  );
}
