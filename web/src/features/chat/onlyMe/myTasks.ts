import type { ChatRow } from "../model/chatRow";
import { IDENTITY_PENDING_LABEL } from "../model/sender";
import { queueDisplay } from "../progress/queueDisplay";
import { confirmedQueueOutcome, readQueueReceipt } from "../progress/queueReceipt";
import { RUNNING_STATUSES, statusOf, timeMs } from "../progress/status";
import { isSentByCurrentUser } from "./filter";

// The user's own tasks to this agent: what is running, what waits in the
// queue, and the last few that finished.

export type MyTaskState = "running" | "waiting" | "queued" | "held" | "stale" | "transferred" | "requeued" | "cancelled" | "failed" | "done";

export interface MyTaskEntry {
  row: ChatRow;
  state: MyTaskState;
}

export interface MyTasksContext {
  currentUsername: string;
  currentUserId?: string | null;
  network: string;
  alias: string;
  nodeId?: string | null;
}

export const MY_TASKS_LIMIT = 100;
export const MY_TASKS_REFRESH_MS = 30_000;
export const MY_TASKS_STALE_MS = 86_400_000;
const RECENT_COUNT = 4;
const FINISHED = new Set(["replied", "completed", "done", "failed", "cancelled", "canceled", "expired", "timeout"]);
const QUEUED = new Set(["queued", "pending", "created", "delivered", "restarting", ""]);

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
export const myTasksShown = (userName: string): boolean => userName.trim() !== "" && userName !== IDENTITY_PENDING_LABEL;

export function isMineInChat(row: ChatRow, ctx: MyTasksContext): boolean {
  if (!myTasksShown(ctx.currentUsername) || !text(row.task_id) || text(row.from_node_id)) return false;
  if (text(row.from_name) !== ctx.currentUsername || text(row.to_name) !== ctx.alias) return false;
  const network = text(row.network_id);
  if (network && ctx.network && network !== ctx.network) return false;
  const node = text(row.to_node_id);
  if (node && ctx.nodeId && node !== ctx.nodeId) return false;
  if (statusOf(row) === "recalled") return false;
  return isSentByCurrentUser(row, { alias: ctx.alias, currentUsername: ctx.currentUsername, currentUserId: ctx.currentUserId });
}

const activityMs = (row: ChatRow): number =>
  timeMs(row.stage_updated_at) ?? timeMs(row.updated_at) ?? timeMs(row.consumed_at) ?? timeMs(row.started_at) ?? timeMs(row.created_at) ?? 0;
const finishedMs = (row: ChatRow): number => timeMs(row.completed_at) ?? timeMs(row.updated_at) ?? timeMs(row.created_at) ?? 0;

function finishedState(row: ChatRow): MyTaskState {
  const receipt = readQueueReceipt(row) ?? readQueueReceipt({ ...row, status: "queued", result: null, reply: null });
  const outcome = receipt ? confirmedQueueOutcome(receipt) : null;
  if (outcome) return outcome;
  const s = statusOf(row);
  if (s === "cancelled" || s === "canceled") return "cancelled";
  if (s === "failed" || s === "expired" || s === "timeout") return "failed";
  return "done";
}

// Joined by task id, the fetched row winning for status and queue fields.
function joined(rows: readonly ChatRow[], fetched: readonly ChatRow[]): ChatRow[] {
  const byId = new Map<string, ChatRow>();
  for (const row of rows) if (!row._localId && !row._proactive && text(row.task_id)) byId.set(text(row.task_id), row);
  for (const row of fetched) {
    const id = text(row.task_id);
    if (!id) continue;
    const known = byId.get(id);
    byId.set(id, known ? { ...known, ...row } : row);
  }
  return [...byId.values()];
}

export function myTasks(rows: readonly ChatRow[], fetchedRows: readonly ChatRow[], ctx: MyTasksContext, now: number): MyTaskEntry[] {
  const mine = joined(rows, fetchedRows).filter((r) => isMineInChat(r, ctx));
  const running: MyTaskEntry[] = [];
  const waiting: MyTaskEntry[] = [];
  const queue: MyTaskEntry[] = [];
  const stale: MyTaskEntry[] = [];
  const recent: ChatRow[] = [];
  for (const row of mine) {
    const s = statusOf(row);
    const receipt = readQueueReceipt(row);
    const held = receipt?.phase === "not_started" && !confirmedQueueOutcome(receipt);
    if (FINISHED.has(s) && !held) {
      recent.push(row);
      continue;
    }
    if (held) queue.push({ row, state: "held" });
    else if (receipt) queue.push({ row, state: "queued" });
    else if (RUNNING_STATUSES.has(s) || s === "acked" || text(row.consumed_at)) {
      if (now - activityMs(row) > MY_TASKS_STALE_MS) stale.push({ row, state: "stale" });
      else if (text(row.started_at) || RUNNING_STATUSES.has(s) || text(row.consumed_at)) running.push({ row, state: "running" });
      else waiting.push({ row, state: "waiting" });
    } else if (QUEUED.has(s)) waiting.push({ row, state: s === "queued" ? "queued" : "waiting" });
  }
  recent.sort((a, b) => finishedMs(b) - finishedMs(a));
  const byNewest = (a: MyTaskEntry, b: MyTaskEntry) => (timeMs(b.row.created_at) ?? 0) - (timeMs(a.row.created_at) ?? 0);
  return [
    ...running.sort(byNewest),
    ...waiting.filter((e) => e.state === "waiting").sort(byNewest),
    ...[...queue, ...waiting.filter((e) => e.state === "queued")].sort(byNewest),
    ...stale.sort(byNewest),
    ...recent.slice(0, RECENT_COUNT).map((row) => ({ row, state: finishedState(row) })),
  ];
}

export interface LineText {
  key: string;
  params?: Record<string, string | number>;
}

export interface TaskUpdate {
  now: LineText;
  next: LineText | null;
  review: boolean;
}

const line = (name: string, params?: Record<string, string | number>): LineText => ({ key: "chat.myTasks.line." + name, ...(params ? { params } : {}) });
const STAGE_LINES: Record<string, string> = { thinking: "thinking", responding: "responding", tool: "tool", starting: "starting" };

// The progress lines of an entry ("now" and "next") and whether it asks for review.
export function taskUpdate(entry: MyTaskEntry, nowMs: number, clock: (ms: number) => string): TaskUpdate {
  const { row, state } = entry;
  if (state === "failed") return { now: line("failed"), next: null, review: true };
  if (state === "stale") return { now: line("stale"), next: line("staleNext"), review: true };
  const receipt = readQueueReceipt(row);
  if (state === "held") {
    const full = receipt?.reason === "queue_full" || receipt?.reason === "sender_limit";
    const replacement = receipt ? queueDisplay(receipt, nowMs).retryId !== null : false;
    return { now: line(full ? "heldFull" : "heldLeft"), next: line(replacement ? "heldRetry" : "heldNoRetry"), review: true };
  }
  if (state === "queued" && receipt) {
    const d = queueDisplay(receipt, nowMs);
    if (d.verify) return { now: line("verify"), next: line("verifyNext"), review: true };
    const minutes = d.elapsed.key === "chat.queue.elapsed" ? d.elapsed.minutes : 0;
    const ahead = d.waitingAhead ? d.waitingAhead : 0;
    const now = minutes > 0 ? line(ahead ? "waitedAhead" : "waited", { n: minutes, ahead }) : line(ahead ? "justQueuedAhead" : "justQueued", { ahead });
    if (d.transferId) return { now, next: line("transfer"), review: true };
    if (receipt.nextUpdateAtMs !== null) return { now, next: line("nextAt", { time: clock(receipt.nextUpdateAtMs) }), review: false };
    return { now, next: line("awaitUpdate"), review: false };
  }
  if (state === "queued" || state === "waiting") {
    if (text(row.runtime_submitted_at) || text(row.consumed_at)) return { now: line("submitted"), next: null, review: false };
    if (statusOf(row) === "delivered" || statusOf(row) === "acked" || text(row.delivered_at)) return { now: line("received"), next: null, review: false };
    return { now: line("notReceived"), next: null, review: false };
  }
  if (state === "running") {
    const now = line(STAGE_LINES[text(row.stage)] ?? "working");
    const since = timeMs(row.stage_updated_at) ?? timeMs(row.consumed_at);
    if (since === null) return { now, next: null, review: false };
    const minutes = Math.floor(Math.max(0, nowMs - since) / 60_000);
    const next = minutes < 1 ? line("updatedNow") : minutes < 60 ? line("updatedMinutes", { n: minutes }) : line("updatedHours", { n: Math.floor(minutes / 60) });
    return { now, next, review: false };
  }
  return { now: line("done"), next: null, review: false };
}
