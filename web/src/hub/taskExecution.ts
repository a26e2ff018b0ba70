// Reading a task's delivery evidence: the Hub's diagnostic, strictly
// validated, and the one execution state a screen shows for a task.

export const TASK_DIAGNOSTIC_CODES = [
  "terminal",
  "runtime_consumed_nonterminal",
  "runtime_submitted_waiting_for_signal",
  "target_session_missing",
  "target_session_offline",
  "target_no_live_sse",
  "lifecycle_progress_without_runtime_evidence",
  "runtime_evidence_channel_absent",
  "delivered_waiting_for_agent",
] as const;

export type TaskDiagnosticCode = (typeof TASK_DIAGNOSTIC_CODES)[number];

export interface TaskDiagnostic {
  schema_version: 1;
  code: TaskDiagnosticCode;
  evidence: {
    task_status: string;
    runtime_submitted: boolean;
    runtime_consumed: boolean;
    target_ever_reported_runtime_evidence: boolean | null;
    target_session_status: string | null;
    live_sse_connections: number;
  };
}

export type TaskExecutionState =
  | "failed"
  | "ended"
  | "finished"
  | "consumed"
  | "submitted"
  | "missing"
  | "offline"
  | "disconnected"
  | "evidenceAbsent"
  | "received"
  | "unconfirmed";

export interface TaskLike {
  status?: unknown;
  result?: unknown;
  reply?: unknown;
  consumed_at?: unknown;
  runtime_submitted_at?: unknown;
  [field: string]: unknown;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function readTaskDiagnostic(value: unknown): TaskDiagnostic | null {
  if (!isRecord(value) || value.schema_version !== 1) return null;
  if (!(TASK_DIAGNOSTIC_CODES as readonly unknown[]).includes(value.code)) return null;
  const e = value.evidence;
  if (!isRecord(e)) return null;
  const ever = e.target_ever_reported_runtime_evidence;
  const session = e.target_session_status;
  const live = e.live_sse_connections;
  const valid =
    typeof e.task_status === "string" &&
    typeof e.runtime_submitted === "boolean" &&
    typeof e.runtime_consumed === "boolean" &&
    (typeof ever === "boolean" || ever === null) &&
    (typeof session === "string" || session === null) &&
    typeof live === "number" &&
    Number.isSafeInteger(live) &&
    live >= 0;
  if (!valid) return null;
  return {
    schema_version: 1,
    code: value.code as TaskDiagnosticCode,
    evidence: {
      task_status: e.task_status as string,
      runtime_submitted: e.runtime_submitted as boolean,
      runtime_consumed: e.runtime_consumed as boolean,
      target_ever_reported_runtime_evidence: ever as boolean | null,
      target_session_status: session as string | null,
      live_sse_connections: live as number,
    },
  };
}

const present = (v: unknown) => v !== undefined && v !== null;
const nonBlank = (v: unknown) => typeof v === "string" && v.trim() !== "";
const statusOf = (task: TaskLike) => (typeof task.status === "string" ? task.status.toLowerCase() : "");
const RECEIVED = ["pending", "created", "queued", "restarting", "delivered", "acked", "running", "in_progress", "started"];

type Rule = [(task: TaskLike, status: string, d: TaskDiagnostic | null) => boolean, TaskExecutionState];

// Evidence from the diagnostic counts only while it still describes the
// status the task has now.
const matching = (task: TaskLike, d: TaskDiagnostic | null): d is TaskDiagnostic =>
  d !== null && d.evidence.task_status === task.status;

// First match wins: the order is the precedence of the evidence.
const RULES: Rule[] = [
  [(_, s) => s === "failed" || s === "timeout" || s === "expired", "failed"],
  [(_, s) => s === "cancelled" || s === "canceled", "ended"],
  [(t, s) => s === "replied" || s === "completed" || s === "done" || present(t.result) || present(t.reply), "finished"],
  [(t) => nonBlank(t.consumed_at), "consumed"],
  [(t) => nonBlank(t.runtime_submitted_at), "submitted"],
  [(t, _, d) => matching(t, d) && d.evidence.runtime_consumed, "consumed"],
  [(t, _, d) => matching(t, d) && d.evidence.runtime_submitted, "submitted"],
  [(t, _, d) => matching(t, d) && d.code === "target_session_missing", "missing"],
  [(t, _, d) => matching(t, d) && d.code === "target_session_offline", "offline"],
  [(t, _, d) => matching(t, d) && d.code === "target_no_live_sse", "disconnected"],
  [(t, _, d) => matching(t, d) && d.code === "runtime_evidence_channel_absent", "evidenceAbsent"],
  [(_, s) => RECEIVED.includes(s), "received"],
];

// A list entry that is no task (a null in the Hub's list) has no evidence.
export function taskExecutionState(task: TaskLike | null | undefined, diagnostic: unknown = null): TaskExecutionState {
  const t: TaskLike = isRecord(task) ? task : {};
  const d = readTaskDiagnostic(diagnostic);
  const status = statusOf(t);
  return RULES.find(([applies]) => applies(t, status, d))?.[1] ?? "unconfirmed";
}
