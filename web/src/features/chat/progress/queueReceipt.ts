import type { ChatRow } from "../model/chatRow";
import { hasAnswer, isRemotelyActive, statusOf, timeMs } from "./status";

// A node's queue receipt on a task row: how long the message has waited,
// until when, and what its sender may still do about it. A receipt that
// contradicts its row (the work already started, times out of order) is
// no receipt at all.

export type QueuePhase = "waiting" | "delayed" | "attention" | "not_started";
export type QueueAction = "retry" | "transfer";
export type QueueOutcomeKind = "transferred" | "requeued";
export type QueueReason = "sender_limit" | "queue_full";

export interface QueueReceipt {
  phase: QueuePhase;
  queuedAtMs: number;
  reportedAtMs: number;
  deadlineAtMs: number;
  nextUpdateAtMs: number | null;
  waitingAhead: number | null;
  guarded: boolean;
  receiptId: string | null;
  actions: QueueAction[];
  outcome: QueueOutcomeKind | null;
  reason: QueueReason | null;
}

export const RECEIPT_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const PHASES: ReadonlySet<string> = new Set(["waiting", "delayed", "attention", "not_started"]);
const OPEN_STATUSES: ReadonlySet<string> = new Set(["created", "delivered", "acked", "running", "queued", "pending"]);

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const present = (v: unknown): boolean => v !== undefined && v !== null && v !== "" && v !== false;

function receiptObject(row: ChatRow): Record<string, unknown> | null {
  const q = row.queue;
  if (isRecord(q)) return q;
  if (typeof q !== "string") return null;
  try {
    const parsed: unknown = JSON.parse(q);
    return isRecord(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

export function readQueueReceipt(row: ChatRow): QueueReceipt | null {
  const q = receiptObject(row);
  if (!q || q.version !== 1) return null;
  for (const field of ["runtime_submitted_at", "consumed_at", "turn_id", "thread_id", "late"]) if (present(row[field])) return null;
  if (isRemotelyActive(row)) return null;
  const phase = typeof q.phase === "string" ? q.phase : "";
  if (!PHASES.has(phase)) return null;
  const status = statusOf(row);
  if (!(phase === "not_started" && status === "failed") && (hasAnswer(row) || !OPEN_STATUSES.has(status))) return null;
  const queuedAtMs = timeMs(q.queued_at);
  const reportedAtMs = timeMs(q.reported_at);
  const deadlineAtMs = timeMs(q.deadline_at);
  if (queuedAtMs === null || reportedAtMs === null || deadlineAtMs === null) return null;
  if (reportedAtMs < queuedAtMs || deadlineAtMs < queuedAtMs) return null;
  let waitingAhead: number | null = null;
  if (q.waiting_ahead !== undefined && q.waiting_ahead !== null) {
    if (typeof q.waiting_ahead !== "number" || !Number.isInteger(q.waiting_ahead) || q.waiting_ahead < 0) return null;
    waitingAhead = q.waiting_ahead;
  }
  let receiptId: string | null = null;
  if (q.receipt_id !== undefined && q.receipt_id !== null) {
    if (typeof q.receipt_id !== "string" || !RECEIPT_ID.test(q.receipt_id)) return null;
    receiptId = q.receipt_id;
  }
  const actions = Array.isArray(q.actions) ? q.actions.filter((a): a is QueueAction => a === "retry" || a === "transfer") : [];
  return {
    phase: phase as QueuePhase,
    queuedAtMs,
    reportedAtMs,
    deadlineAtMs,
    nextUpdateAtMs: timeMs(q.next_update_at),
    waitingAhead,
    guarded: q.guarded === true,
    receiptId,
    actions: [...new Set(actions)],
    outcome: q.outcome === "transferred" || q.outcome === "requeued" ? q.outcome : null,
    reason: q.reason === "sender_limit" || q.reason === "queue_full" ? q.reason : null,
  };
}

// Only a guarded receipt vouches for what became of the delivery.
export const confirmedQueueOutcome = (receipt: QueueReceipt): QueueOutcomeKind | null => (receipt.guarded ? receipt.outcome : null);
