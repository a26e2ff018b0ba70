// A task row's queue receipt: the node's word that the task waits in its
// queue. It is believed only while nothing on the row says the task has
// already gone further.
import { hubMs } from "#/hub/hubTime";

export type QueuePhase = "waiting" | "delayed" | "attention" | "not_started";

export interface QueueReceipt {
  phase: QueuePhase;
  queuedAt: string;
  reportedAt: string;
  deadlineAt: string;
  nextUpdateAt: string | null;
  waitingAhead: number | null;
  outcome: "transferred" | "requeued" | null;
  reason: "sender_limit" | "queue_full" | null;
  receiptId: string | null;
}

const PHASES: ReadonlySet<string> = new Set(["waiting", "delayed", "attention", "not_started"]);
const OPEN: ReadonlySet<string> = new Set(["created", "delivered", "acked", "running", "queued", "pending"]);
const WORKING_STAGES: ReadonlySet<string> = new Set(["thinking", "tool", "responding"]);

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const present = (v: unknown) => v !== undefined && v !== null && v !== "" && v !== false;
const oneOf = <T extends string>(v: unknown, options: readonly T[]): T | null => (options.includes(v as T) ? (v as T) : null);

export function readQueueReceipt(row: Record<string, unknown>): QueueReceipt | null {
  const q = row.queue;
  if (!isRecord(q) || q.version !== 1) return null;
  if (["runtime_submitted_at", "consumed_at", "turn_id", "thread_id", "late"].some((f) => present(row[f]))) return null;
  if (typeof row.stage === "string" && WORKING_STAGES.has(row.stage.toLowerCase())) return null;
  if (typeof q.phase !== "string" || !PHASES.has(q.phase)) return null;
  const status = typeof row.status === "string" ? row.status.toLowerCase() : "";
  const failedUnstarted = q.phase === "not_started" && status === "failed";
  if (!failedUnstarted && (present(row.result) || present(row.reply) || !OPEN.has(status))) return null;
  const queued = hubMs(q.queued_at);
  const reported = hubMs(q.reported_at);
  const deadline = hubMs(q.deadline_at);
  if (!queued || !reported || !deadline || reported < queued || deadline < queued) return null;
  const ahead = q.waiting_ahead;
  if (ahead !== undefined && ahead !== null && !(Number.isSafeInteger(ahead) && (ahead as number) >= 0)) return null;
  return {
    phase: q.phase as QueuePhase,
    queuedAt: q.queued_at as string,
    reportedAt: q.reported_at as string,
    deadlineAt: q.deadline_at as string,
    nextUpdateAt: typeof q.next_update_at === "string" && hubMs(q.next_update_at) ? q.next_update_at : null,
    waitingAhead: typeof ahead === "number" ? ahead : null,
    outcome: oneOf(q.outcome, ["transferred", "requeued"] as const),
    reason: oneOf(q.reason, ["sender_limit", "queue_full"] as const),
    receiptId: typeof q.receipt_id === "string" ? q.receipt_id : null,
  };
}
