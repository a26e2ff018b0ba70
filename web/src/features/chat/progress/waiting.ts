import type { ChatRow } from "../model/chatRow";
import { readQueueReceipt } from "./queueReceipt";
import {
  ENDED_STATUSES,
  FAILED_STATUSES,
  INTERRUPTABLE_SESSION_STATUSES,
  isConsumed,
  isFinishedRow,
  isOpenCodeRuntime,
  isRemotelyActive,
  isStarted,
  remoteStage,
  RUNNING_STATUSES,
  statusOf,
  timeMs,
  WAITING_STATUSES,
} from "./status";

// Where the newest unanswered own message stands while the agent works on it.

export const SLOW_START_HINT_MS = 5_000;
export const STALE_WAITING_MS = 600_000;
export const QUEUE_WAITING_MAX_MS = 3_600_000;
const EXECUTING_ACTIVE_MS = 21_600_000;
const SLOW_HINT_SETTLE_MS = 40;

export type WaitingStage = "failed" | "ended" | "thinking" | "awaiting" | "queued" | "submitted" | "starting" | "delivered";

export interface WaitingState {
  stage: WaitingStage;
  // What the elapsed time counts from; null when the row names no time.
  sinceMs: number | null;
  slowHint: boolean;
}

export interface WaitingInput {
  task: ChatRow;
  runtime?: string | null;
  sessionStatus?: string | null;
  isLatestWaiting?: boolean;
  hasEarlierActiveTask?: boolean;
  nowMs: number;
}

const startMs = (row: ChatRow): number | null => timeMs(row.started_at) ?? timeMs(row.delivered_at) ?? timeMs(row.created_at);
const deliveryMs = (row: ChatRow): number | null => timeMs(row.delivered_at) ?? timeMs(row.created_at);
const consumedMs = (row: ChatRow): number | null => timeMs(row.consumed_at) ?? timeMs(row.runtime_submitted_at);

function stageOf(input: WaitingInput): WaitingStage | null {
  const { task, nowMs } = input;
  const status = statusOf(task);
  if (FAILED_STATUSES.has(status)) return "failed";
  if (ENDED_STATUSES.has(status)) return "ended";
  if (isFinishedRow(task)) return null;
  const openCode = isOpenCodeRuntime(input.runtime);
  const consumed = isConsumed(task);
  const started = isStarted(task);
  if (isRemotelyActive(task) || (typeof task.consumed_at === "string" && task.consumed_at.trim() !== "")) return "thinking";
  const receipt = readQueueReceipt(task);
  if (receipt) return receipt.phase === "not_started" || receipt.deadlineAtMs <= nowMs ? "awaiting" : "queued";
  if (consumed) return openCode ? "submitted" : "thinking";
  if (openCode && started) {
    if (input.hasEarlierActiveTask) return "queued";
    const since = startMs(task);
    if (remoteStage(task) === "starting" && since !== null && nowMs - since < SLOW_START_HINT_MS) return "starting";
    return "awaiting";
  }
  if (started) return "starting";
  const ahead = typeof task.queue_ahead === "number" && task.queue_ahead > 0;
  if (status === "queued" || ahead) return "queued";
  if (WAITING_STATUSES.has(status)) {
    if (input.hasEarlierActiveTask) return "queued";
    const delivered = deliveryMs(task);
    const busy = INTERRUPTABLE_SESSION_STATUSES.has((input.sessionStatus ?? "").trim().toLowerCase());
    if (input.isLatestWaiting && busy && delivered !== null && input.nowMs - delivered < QUEUE_WAITING_MAX_MS) return "queued";
  }
  return "delivered";
}

export function resolveChatWaitingState(input: WaitingInput): WaitingState | null {
  const stage = stageOf(input);
  if (stage === null) return null;
  const { task, nowMs } = input;
  const openCode = isOpenCodeRuntime(input.runtime);
  const sinceMs =
    openCode && (stage === "thinking" || stage === "submitted")
      ? (consumedMs(task) ?? startMs(task))
      : stage === "starting" || stage === "thinking"
        ? startMs(task)
        : deliveryMs(task);
  const anchor = startMs(task);
  const waited = anchor === null ? -1 : nowMs - anchor;
  const slowHint =
    stage === "starting" && !isConsumed(task) && waited >= SLOW_START_HINT_MS && waited <= STALE_WAITING_MS && (input.sessionStatus ?? "").trim().toLowerCase() !== "offline";
  return { stage, sinceMs, slowHint };
}

const isExecuting = (row: ChatRow): boolean => {
  const s = statusOf(row);
  return RUNNING_STATUSES.has(s) || s === "acked" || isConsumed(row) || remoteStage(row) !== "";
};

function countsAsActive(row: ChatRow, now: number): boolean {
  const s = statusOf(row);
  if (row._localId || row._pending || row._failed || row._proactive || s === "recalled") return false;
  if (FAILED_STATUSES.has(s) || ENDED_STATUSES.has(s) || isFinishedRow(row)) return false;
  const since = timeMs(row.started_at) ?? timeMs(row.created_at);
  if (since === null) return false;
  return now - since < (isExecuting(row) ? EXECUTING_ACTIVE_MS : STALE_WAITING_MS);
}

// Whether an own message older than `row` still occupies the agent.
export function hasEarlierActiveTaskInMessages(rows: readonly ChatRow[], row: ChatRow, now: number): boolean {
  const created = timeMs(row.created_at);
  return rows.some((other) => {
    if (other === row || (row.task_id && other.task_id === row.task_id)) return false;
    const at = timeMs(other.created_at);
    if (at === null || (created !== null && at > created)) return false;
    return countsAsActive(other, now);
  });
}

const unanswered = (row: ChatRow): boolean => !isFinishedRow(row) && !row._proactive && !FAILED_STATUSES.has(statusOf(row)) && !ENDED_STATUSES.has(statusOf(row));

function progressOf(row: ChatRow, openCode: boolean): number {
  if (!openCode) return 0;
  if (timeMs(row.consumed_at) !== null || isRemotelyActive(row)) return 2;
  return timeMs(row.runtime_submitted_at) !== null ? 1 : 0;
}

// The message whose progress the screen shows.
export function selectActiveExecutingMessage(rows: readonly ChatRow[], runtime?: string | null): ChatRow | null {
  const openCode = isOpenCodeRuntime(runtime);
  let best: { row: ChatRow; progress: number; start: number; index: number } | null = null;
  rows.forEach((row, index) => {
    if (!unanswered(row) || !isExecuting(row)) return;
    const candidate = { row, progress: progressOf(row, openCode), start: startMs(row) ?? Number.POSITIVE_INFINITY, index };
    if (
      !best ||
      candidate.progress > best.progress ||
      (candidate.progress === best.progress && (candidate.start < best.start || (candidate.start === best.start && candidate.index > best.index)))
    )
      best = candidate;
  });
  if (best) return (best as { row: ChatRow }).row;
  return rows.find(unanswered) ?? null;
}

// When the screen must paint again for the next row to show its slow-start hint.
export function nextSlowHintDelayMs(rows: readonly ChatRow[], now: number): number | null {
  let next: number | null = null;
  for (const row of rows) {
    if (!unanswered(row) || isConsumed(row) || !isStarted(row)) continue;
    const since = startMs(row);
    if (since === null) continue;
    const crossing = since + SLOW_START_HINT_MS;
    if (crossing <= now) continue;
    const delay = crossing - now + SLOW_HINT_SETTLE_MS;
    if (next === null || delay < next) next = delay;
  }
  return next;
}
