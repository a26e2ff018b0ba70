// One dispatched task as its detail shows it: the Hub's inspection read into
// fixed fields and a timeline, and its event list with the three states the
// page tells apart (shown, a Hub without the endpoint, a failed refresh).
import { hubMs } from "#/hub/hubTime";
import type { TaskEventsResult, TaskInspection, TaskRow } from "#/hub/tasks";
import { dispatchBucket, type DispatchBucket } from "./dispatchLog";

export const DISPATCH_DETAIL_POLL_MS = 5_000;

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const at = (v: unknown): number | null => {
  const ms = hubMs(v);
  return ms > 0 ? ms : null;
};

export type TimelineStep = "created" | "delivered" | "started" | "completed";
const STEPS: ReadonlyArray<[TimelineStep, string]> = [
  ["created", "created_at"],
  ["delivered", "delivered_at"],
  ["started", "started_at"],
  ["completed", "completed_at"],
];

export interface DispatchDetail {
  id: string;
  status: string;
  bucket: DispatchBucket;
  // "HIGH" for high, else the Hub's value, `normal` when it gives none.
  priority: string;
  from: string;
  to: string;
  expiresMs: number | null;
  content: string;
  result: string;
  timeline: Array<{ step: TimelineStep; ms: number }>;
}

export function readDispatchDetail(row: TaskRow): DispatchDetail {
  const priority = text(row.priority);
  const timeline: DispatchDetail["timeline"] = [];
  for (const [step, key] of STEPS) {
    const ms = at(row[key]);
    if (ms !== null) timeline.push({ step, ms });
  }
  return {
    id: text(row.task_id),
    status: text(row.status),
    bucket: dispatchBucket(row.status),
    priority: priority.toLowerCase() === "high" ? "HIGH" : priority || "normal",
    from: text(row.from_name),
    to: text(row.to_name),
    expiresMs: at(row.expires_at),
    content: typeof row.content === "string" ? row.content.trim() : "",
    // The reply's text, whichever field the Hub carries it in.
    result: text(row.result) || text(row.reply),
    timeline: timeline.sort((a, b) => a.ms - b.ms),
  };
}

// A sender that is a person or agent opens its conversation; an unknown
// sender ("?") and the API are nobody to talk to.
export const senderOpensChat = (from: string): boolean => !!from && from !== "?" && from.toLowerCase() !== "api";

export interface DispatchEvent {
  type: string;
  status: string;
  ms: number | null;
}

export function readDispatchEvents(events: readonly unknown[]): DispatchEvent[] {
  const out: DispatchEvent[] = [];
  for (const raw of events) {
    if (!raw || typeof raw !== "object") continue;
    const e = raw as Record<string, unknown>;
    const type = text(e.type) || text(e.kind);
    if (!type) continue;
    out.push({ type, status: text(e.status), ms: at(e.at ?? e.created_at) });
  }
  return out;
}

export type EventsView = { state: "ok"; events: DispatchEvent[]; count: number } | { state: "not-wired" } | { state: "error"; error: string; previous: { events: DispatchEvent[]; count: number } | null };

// A Hub that lacks the endpoint says so for good; a failed refresh keeps
// what the last good read showed.
export function nextEventsView(result: TaskEventsResult, prev: EventsView | null): EventsView {
  if (result.ok) return { state: "ok", events: readDispatchEvents(result.events), count: result.count };
  if (result.unconfirmed) return { state: "not-wired" };
  const previous = prev?.state === "ok" ? { events: prev.events, count: prev.count } : prev?.state === "error" ? prev.previous : null;
  return { state: "error", error: result.error, previous };
}

export type DetailView = { state: "loading" } | { state: "missing" } | { state: "ok"; detail: DispatchDetail; stale: boolean } | { state: "error"; error: string };

// A failed status read keeps the last result, marked as such.
export function nextDetailView(read: { ok: true; inspection: TaskInspection } | { ok: false; error: string }, prev: DetailView): DetailView {
  if (read.ok) return read.inspection.task ? { state: "ok", detail: readDispatchDetail(read.inspection.task), stale: false } : { state: "missing" };
  if (prev.state === "ok") return { ...prev, stale: true };
  return { state: "error", error: read.error };
}
