import type { StreamEvent } from "#/hub/streams/sse";

export const LOGS_MAX = 500;
export const FEED_HISTORY_LIMIT = 50;
export const RELATIVE_TIME_REFRESH_MS = 30000;
export const TRANSPORT_EVENT_TYPES: ReadonlySet<string> = new Set(["connected", "ping", "keepalive", "heartbeat"]);

export type FeedKind = "task" | "reply" | "broadcast" | "node" | "other";

export interface FeedEvent {
  key: string;
  kind: FeedKind;
  type: string;
  task_id?: string;
  from?: string;
  to?: string;
  status?: string;
  priority?: string;
  time: number;
  source: "history" | "live";
}

const text = (value: unknown): string | undefined => (typeof value === "string" && value !== "" ? value : undefined);

const KIND_BY_TYPE: Record<string, FeedKind> = {
  new_task: "task",
  task_status_transition: "task",
  new_reply: "reply",
  task_replied: "reply",
  broadcast: "broadcast",
  node_deleted: "node",
  node_renamed: "node",
  node_added: "node",
};

// `hubTime` turns a Hub time text into milliseconds, 0 when it cannot.
export function historyEvents(tasks: unknown, hubTime: (value: unknown) => number): FeedEvent[] {
  if (!Array.isArray(tasks)) return [];
  const byKey = new Map<string, FeedEvent>();
  for (const row of tasks) {
    if (typeof row !== "object" || row === null) continue;
    const r = row as Record<string, unknown>;
    const id = typeof r.task_id === "string" ? r.task_id.trim() : "";
    if (!id) continue;
    const key = `task:${id}`;
    if (byKey.has(key)) continue;
    byKey.set(key, {
      key,
      kind: "task",
      type: "new_task",
      task_id: id,
      from: text(r.from_name),
      to: text(r.to_name),
      status: text(r.status),
      priority: text(r.priority),
      time: hubTime(r.created_at) || 0,
      source: "history",
    });
  }
  return [...byKey.values()].sort((a, b) => a.time - b.time || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
}

// A frame of the network stream as a feed row; the stream's own keep-alive
// frames are no rows.
export function liveEvent(frame: StreamEvent, seq: number): FeedEvent | null {
  const type = typeof frame.type === "string" ? frame.type.trim() : "";
  if (TRANSPORT_EVENT_TYPES.has(type.toLowerCase())) return null;
  const kind = KIND_BY_TYPE[type] ?? "other";
  return {
    key: `live:${seq}`,
    kind,
    type: type || "(unknown)",
    task_id: text(frame.task_id),
    from: text(frame.from) ?? text(frame.from_name),
    to: text(frame.to) ?? text(frame.to_name) ?? (kind === "node" ? text(frame.alias) : undefined),
    status: text(frame.status),
    priority: text(frame.priority),
    time: typeof frame._at === "number" ? frame._at : 0,
    source: "live",
  };
}

export const appendLive = (live: readonly FeedEvent[], event: FeedEvent): FeedEvent[] => [...live, event].slice(-LOGS_MAX);

// Newest first; a task seen live replaces its history row.
export function feedList(history: readonly FeedEvent[], live: readonly FeedEvent[]): FeedEvent[] {
  const liveTasks = new Set(live.filter((e) => e.type === "new_task" && e.task_id).map((e) => e.task_id));
  const kept = history.filter((e) => !(e.task_id && liveTasks.has(e.task_id)));
  return [...kept, ...live].slice(-LOGS_MAX).reverse();
}

export type ChipTone = "queued" | "ok" | "busy" | "bad" | "warn" | "plain";

export interface Chip {
  // A translation key, or null when `raw` is shown as it is.
  key: string | null;
  raw: string;
  tone: ChipTone;
}

const STATUS_CHIPS: Record<string, [string, ChipTone]> = {
  queued: ["queued", "queued"],
  pending: ["queued", "queued"],
  delivered: ["delivered", "ok"],
  running: ["running", "busy"],
  in_progress: ["running", "busy"],
  working: ["running", "busy"],
  replied: ["replied", "ok"],
  completed: ["completed", "ok"],
  done: ["completed", "ok"],
  blocked: ["blocked", "warn"],
  failed: ["failed", "bad"],
  error: ["error", "bad"],
  expired: ["expired", "bad"],
  timeout: ["timeout", "bad"],
  cancelled: ["cancelled", "plain"],
  canceled: ["cancelled", "plain"],
};

const TYPE_CHIPS: Record<string, string> = { node_deleted: "nodeDeleted", node_renamed: "nodeRenamed", node_added: "nodeAdded" };
const KIND_CHIPS: Partial<Record<FeedKind, string>> = { task: "task", reply: "reply", broadcast: "broadcast" };

export function chipOf(event: FeedEvent): Chip {
  if (event.status) {
    const known = STATUS_CHIPS[event.status.toLowerCase()];
    return known ? { key: `eventFeed.chip.${known[0]}`, raw: event.status, tone: known[1] } : { key: null, raw: event.status, tone: "plain" };
  }
  const name = (event.kind === "node" ? TYPE_CHIPS[event.type] : undefined) ?? KIND_CHIPS[event.kind];
  return name ? { key: `eventFeed.chip.${name}`, raw: event.type, tone: "plain" } : { key: null, raw: event.type, tone: "plain" };
}

export const isHighPriority = (event: FeedEvent): boolean => event.priority === "high" || event.priority === "urgent";

export interface RelativeTime {
  key: string;
  params?: Record<string, string | number>;
}

const MINUTE = 60000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const two = (n: number) => String(n).padStart(2, "0");

export function relativeTime(time: number, now: number): RelativeTime | null {
  if (!time) return null;
  const age = now - time;
  if (age < MINUTE) return { key: "eventFeed.time.justNow" };
  if (age < HOUR) return { key: "eventFeed.time.minutes", params: { n: Math.floor(age / MINUTE) } };
  if (age < DAY) return { key: "eventFeed.time.hours", params: { n: Math.floor(age / HOUR) } };
  if (age < 7 * DAY) return { key: "eventFeed.time.days", params: { n: Math.floor(age / DAY) } };
  const d = new Date(time);
  return { key: "eventFeed.time.date", params: { date: `${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}` } };
}

export type RowAction = { kind: "chat"; peer: string; taskId?: string } | { kind: "task"; taskId: string } | null;

// A row between the signed-in person and someone else opens that
// conversation; any other row with a task opens the task.
export function rowAction(event: FeedEvent, username: string | undefined): RowAction {
  if (username) {
    if (event.from === username && event.to && event.to !== username) return { kind: "chat", peer: event.to, taskId: event.task_id };
    if (event.to === username && event.from && event.from !== username) return { kind: "chat", peer: event.from, taskId: event.task_id };
  }
  return event.task_id ? { kind: "task", taskId: event.task_id } : null;
}
