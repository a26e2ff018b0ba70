// The Hub's task events as the detail and the activity feed read them:
// strict reading, a merge by id, the newest first.
import { hubMs } from "#/hub/hubTime";
import { readPerson, type Person } from "#/hub/requirements/rows";

export type EventKind = "created" | "changed" | "deleted" | "comment";

export interface TaskEvent {
  id: string;
  requirementId: string;
  seq: number | null;
  title: string;
  actor: Person | null;
  actorName: string | null;
  kind: EventKind;
  field: string | null;
  old: unknown;
  new: unknown;
  at: string;
  atMs: number;
}

export interface EventsReply {
  events: TaskEvent[];
  nextCursor: string | null;
  serverTime: string | null;
  hasMore: boolean;
}

const KINDS: ReadonlySet<string> = new Set(["created", "changed", "deleted", "comment"]);

export function readEvent(raw: unknown): TaskEvent | null {
  if (!raw || typeof raw !== "object") return null;
  const o = raw as Record<string, unknown>;
  if (typeof o.kind !== "string" || !KINDS.has(o.kind)) return null;
  if (typeof o.id !== "string" || !o.id || typeof o.requirement_id !== "string" || !o.requirement_id) return null;
  if (typeof o.at !== "string") return null;
  // Zone-less Hub times are UTC; an unreadable time drops the event.
  const atMs = hubMs(o.at);
  if (!atMs) return null;
  const actorRow = o.actor && typeof o.actor === "object" ? (o.actor as Record<string, unknown>) : null;
  const name = actorRow && typeof actorRow.display_name === "string" ? actorRow.display_name.trim() : "";
  return {
    id: o.id,
    requirementId: o.requirement_id,
    seq: Number.isSafeInteger(o.seq) ? (o.seq as number) : null,
    title: typeof o.title === "string" ? o.title : "",
    actor: readPerson(o.actor),
    actorName: name || null,
    kind: o.kind as EventKind,
    field: typeof o.field === "string" && o.field ? o.field : null,
    old: o.old ?? null,
    new: o.new ?? null,
    at: o.at,
    atMs,
  };
}

export function readEventsReply(body: unknown): EventsReply {
  const o = (body && typeof body === "object" ? body : {}) as Record<string, unknown>;
  const events = Array.isArray(o.events) ? o.events.map(readEvent).filter((e): e is TaskEvent => e !== null) : [];
  return {
    events,
    nextCursor: typeof o.next_cursor === "string" && o.next_cursor ? o.next_cursor : null,
    serverTime: typeof o.server_time === "string" && o.server_time ? o.server_time : null,
    hasMore: o.has_more === true,
  };
}

const numericId = (id: string) => (/^\d+$/.test(id) ? Number(id) : Number.NaN);

// Newest first, then the higher numeric id, then the id text.
export function compareEvents(a: TaskEvent, b: TaskEvent): number {
  if (a.atMs !== b.atMs) return b.atMs - a.atMs;
  const na = numericId(a.id);
  const nb = numericId(b.id);
  if (!Number.isNaN(na) && !Number.isNaN(nb) && na !== nb) return nb - na;
  return a.id < b.id ? 1 : a.id > b.id ? -1 : 0;
}

// A later copy of an event replaces the earlier one.
export function mergeEvents(into: ReadonlyMap<string, TaskEvent>, events: readonly TaskEvent[]): Map<string, TaskEvent> {
  const next = new Map(into);
  for (const e of events) next.set(e.id, e);
  return next;
}

export const sortedEvents = (byId: ReadonlyMap<string, TaskEvent>): TaskEvent[] => [...byId.values()].sort(compareEvents);

export const COMMENTS_SHOWN = 20;

export interface CommentLine {
  id: string;
  text: string;
  actor: Person | null;
  actorName: string | null;
  atMs: number;
}

export const commentText = (e: TaskEvent): string => {
  const v = e.new;
  return v && typeof v === "object" && typeof (v as { text?: unknown }).text === "string" ? (v as { text: string }).text : "";
};

// The last comments, oldest first, and how many older ones are not shown.
export function commentsOf(events: readonly TaskEvent[], taskId: string): { shown: CommentLine[]; hidden: number } {
  const all = events
    .filter((e) => e.kind === "comment" && e.requirementId === taskId && commentText(e).trim() !== "")
    .sort((a, b) => compareEvents(b, a))
    .map((e) => ({ id: e.id, text: commentText(e), actor: e.actor, actorName: e.actorName, atMs: e.atMs }));
  const shown = all.slice(-COMMENTS_SHOWN);
  return { shown, hidden: all.length - shown.length };
}

const pad = (n: number) => String(n).padStart(2, "0");
export function localMinute(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}
