import { parseHubTime, type ChatRow } from "../model/chatRow";

// The status families of a task row and the orders a merge respects.

const set = (...names: string[]): ReadonlySet<string> => new Set(names);

export const FINISHED_STATUSES = set("replied", "completed", "done");
export const FAILED_STATUSES = set("failed", "timeout", "expired");
export const ENDED_STATUSES = set("cancelled", "canceled");
export const RUNNING_STATUSES = set("running", "in_progress", "started");
export const WAITING_STATUSES = set("", "pending", "created", "queued", "restarting", "delivered");
export const INTERRUPTABLE_SESSION_STATUSES = set("working", "running", "busy");

const STATUS_ORDER: Record<string, number> = { pending: 0, created: 0, queued: 0, restarting: 0, "": 0, delivered: 1, acked: 2, running: 3, in_progress: 3, started: 3 };
const STAGE_ORDER: Record<string, number> = { starting: 1, thinking: 2, tool: 2, responding: 3 };

export const statusOf = (row: { status?: unknown }): string => (typeof row.status === "string" ? row.status.trim().toLowerCase() : "");
// -1 for statuses outside the waiting and running ladder (finished, failed…).
export const statusOrder = (status: string): number => STATUS_ORDER[status] ?? -1;
export const stageOrder = (stage: unknown): number => (typeof stage === "string" ? (STAGE_ORDER[stage] ?? 0) : 0);

export const OPENCODE_RUNTIMES = set("opencode-cli", "opencode");
export const isOpenCodeRuntime = (runtime: unknown): boolean => typeof runtime === "string" && OPENCODE_RUNTIMES.has(runtime.trim().toLowerCase());

const filled = (v: unknown): boolean => typeof v === "string" && v.trim() !== "";

export const hasAnswer = (row: ChatRow): boolean => filled(row.result) || filled(row.reply);
export const isFinishedRow = (row: ChatRow): boolean => FINISHED_STATUSES.has(statusOf(row)) || hasAnswer(row);
export const isTerminalRow = (row: ChatRow): boolean => {
  const s = statusOf(row);
  return isFinishedRow(row) || FAILED_STATUSES.has(s) || ENDED_STATUSES.has(s) || s === "recalled";
};
export const isConsumed = (row: ChatRow): boolean => filled(row.consumed_at) || filled(row.runtime_submitted_at);
export const remoteStage = (row: ChatRow): string => (typeof row.stage === "string" ? row.stage.trim().toLowerCase() : "");
export const isRemotelyActive = (row: ChatRow): boolean => ["thinking", "tool", "responding"].includes(remoteStage(row));

export function isStarted(row: ChatRow): boolean {
  const s = statusOf(row);
  return remoteStage(row) === "starting" || filled(row.started_at) || RUNNING_STATUSES.has(s) || s === "acked";
}

// Hub times as milliseconds, null for what is no time.
export function timeMs(value: unknown): number | null {
  const ms = parseHubTime(value);
  return Number.isNaN(ms) ? null : ms;
}
