// The message centre's model: what a read leaves behind, which state the
// view shows, and how one row reads on its card.
import { hubTs, type MessageRow } from "#/hub/messages";

export const MESSAGES_PAGE = 30;
export const MESSAGES_POLL_MS = 10000;

export interface MessagesState {
  // The first read has finished (either way).
  loaded: boolean;
  messages: readonly MessageRow[];
  lastFailed: boolean;
  lastSuccessAt: number | null;
  limit: number;
  // A read returned fewer rows than asked for: nothing older exists.
  exhausted: boolean;
}

export const initialMessagesState = (): MessagesState => ({
  loaded: false,
  messages: [],
  lastFailed: false,
  lastSuccessAt: null,
  limit: MESSAGES_PAGE,
  exhausted: false,
});

const timeOf = (row: MessageRow) => hubTs(row.created_at) ?? "";
const idOf = (row: MessageRow) => String(row.id ?? row.message_id ?? "");

// Oldest first, so the newest sits at the bottom; equal times by id.
export function chronological(rows: readonly MessageRow[]): MessageRow[] {
  return [...rows].sort((a, b) => timeOf(a).localeCompare(timeOf(b)) || idOf(a).localeCompare(idOf(b)));
}

export function readSucceeded(state: MessagesState, asked: number, body: { messages?: unknown }, now: number): MessagesState {
  const rows = Array.isArray(body.messages) ? (body.messages as MessageRow[]).filter((r) => typeof r === "object" && r !== null) : [];
  return { ...state, loaded: true, messages: chronological(rows), lastFailed: false, lastSuccessAt: now, exhausted: rows.length < asked };
}

// A failed read keeps what was shown.
export const readFailed = (state: MessagesState): MessagesState => ({ ...state, loaded: true, lastFailed: true });

// Scrolled to the oldest end: read a page more, while more may exist.
export const olderRequested = (state: MessagesState): MessagesState =>
  state.exhausted || !state.loaded ? state : { ...state, limit: state.limit + MESSAGES_PAGE };

export const OLDEST_END_FRACTION = 0.2;

export function nearOldestEnd(scrollTop: number, clientHeight: number): boolean {
  return scrollTop <= clientHeight * OLDEST_END_FRACTION;
}

export type MessagesView =
  | { kind: "loading" }
  | { kind: "failed"; lastSuccessAt: number | null }
  | { kind: "empty" }
  | { kind: "list" };

export function messagesViewState(state: MessagesState): MessagesView {
  if (!state.loaded) return { kind: "loading" };
  if (state.messages.length > 0) return { kind: "list" };
  if (state.lastFailed) return { kind: "failed", lastSuccessAt: state.lastSuccessAt };
  return { kind: "empty" };
}

const two = (n: number) => String(n).padStart(2, "0");

// Local hours and minutes: the person reads it against their clock.
export const clockTime = (ms: number): string => {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
};

export type MessageTone = "task" | "reply" | "broadcast" | "other";

export function messageTone(row: MessageRow): MessageTone {
  const type = row.type;
  return type === "task" || type === "reply" || type === "broadcast" ? type : "other";
}

const alias = (value: unknown): string => (typeof value === "string" && value.trim() !== "" ? value : "?");

export function messageRoute(row: MessageRow): string {
  return `${alias(row.from_alias ?? row.from)} → ${alias(row.to_alias ?? row.to)}`;
}

export const isHighPriority = (row: MessageRow): boolean => row.priority === "high";

export function messageContent(row: MessageRow): string {
  return typeof row.content === "string" && row.content.trim() !== "" ? row.content : "—";
}

// The Hub writes UTC; shown in local time, with the date once it is not today.
export function messageTime(row: MessageRow, now: number): string {
  const ts = hubTs(row.created_at);
  const ms = ts ? Date.parse(ts.replace(" ", "T") + "Z") : NaN;
  if (Number.isNaN(ms)) return "";
  const at = new Date(ms);
  const today = new Date(now);
  const clock = clockTime(ms);
  if (at.getFullYear() !== today.getFullYear()) return `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())} ${clock}`;
  if (at.getMonth() !== today.getMonth() || at.getDate() !== today.getDate()) return `${two(at.getMonth() + 1)}-${two(at.getDate())} ${clock}`;
  return clock;
}

export const messageKey = (row: MessageRow, index: number): string => idOf(row) || `row:${index}`;
