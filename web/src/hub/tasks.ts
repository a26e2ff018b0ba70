import { hubHeaders, type HubConfig } from "./config";
import { messageOf } from "./errors";
import { appFetch } from "./http";
import { hubPath } from "./path";
import { hubRead } from "./request";
import { readTaskDiagnostic, type TaskDiagnostic } from "./taskExecution";
import { ABORT_TIMER_MS, runWithAbortTimer } from "./timers";

export interface TaskRow {
  task_id?: string;
  status?: string;
  receipt_id?: string;
  [field: string]: unknown;
}

export interface TasksBody {
  ok?: boolean;
  tasks?: TaskRow[];
  [field: string]: unknown;
}

export interface FetchTasksOptions {
  to_name?: string;
  from_name?: string;
  limit?: number;
  before?: string;
  before_task_id?: string;
  skipStats?: boolean;
  includeExecution?: boolean;
}

export const TASK_EVENTS_MISSING =
  "当前 hub 未暴露 /api/task_events，events feed 不可用（需 hub 升级或缺少该 endpoint）";

const network = (cfg: HubConfig) => cfg.networkId || undefined;
const given = (v: string | undefined) => (v ? v : undefined);
const base = (cfg: HubConfig) => cfg.serverUrl.replace(/\/$/, "");
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const is2xx = (status: number) => status >= 200 && status < 300;

export function fetchTasks(cfg: HubConfig, options: FetchTasksOptions = {}): Promise<TasksBody> {
  const { to_name, from_name, limit = 20, before, before_task_id, skipStats, includeExecution } = options;
  // Execution data describes the newest tasks towards one agent only.
  const execution = includeExecution && network(cfg) && to_name && !before && !from_name;
  return hubRead<TasksBody>(
    cfg,
    hubPath(["api", "tasks"], {
      to_name: given(to_name),
      from_name: given(from_name),
      limit,
      before: given(before),
      before_task_id: before ? given(before_task_id) : undefined,
      skip_stats: skipStats ? 1 : undefined,
      include_execution: execution ? 1 : undefined,
      network_id: network(cfg),
    }),
  );
}

export async function fetchExecutionCounts(cfg: HubConfig, toName?: string): Promise<unknown> {
  if (!network(cfg)) return undefined;
  const body = await hubRead<Record<string, unknown>>(
    cfg,
    hubPath(["api", "org", "live-flow"], {
      network_id: network(cfg),
      include_execution: 1,
      execution_only: 1,
      to_name: given(toName),
    }),
  );
  return body?.execution;
}

export async function fetchTaskDetail(cfg: HubConfig, taskId: string): Promise<TaskRow | null> {
  const body = await hubRead<TasksBody>(cfg, hubPath(["api", "tasks"], { task_id: taskId, limit: 1, network_id: network(cfg) }));
  const first: unknown = Array.isArray(body?.tasks) ? body.tasks[0] : undefined;
  return isRecord(first) ? (first as TaskRow) : null;
}

export interface TaskInspection {
  task: TaskRow | null;
  diagnostic: TaskDiagnostic | null;
}

// An older Hub has no single-task read (404, 501) or answers it with a page:
// the list read still finds the task, without a diagnostic.
function fallsBackToList(error: unknown): boolean {
  if (error instanceof SyntaxError) return true;
  const text = messageOf(error);
  return text === "HTTP 404" || text === "HTTP 501";
}

export async function fetchTaskInspection(cfg: HubConfig, taskId: string): Promise<TaskInspection> {
  let body: unknown;
  try {
    body = await hubRead(cfg, hubPath(["api", "tasks", taskId], { network_id: network(cfg) }));
  } catch (error) {
    if (!fallsBackToList(error)) throw error;
    return { task: await fetchTaskDetail(cfg, taskId), diagnostic: null };
  }
  const task = isRecord(body) && isRecord(body.task) ? (body.task as TaskRow) : null;
  if (!task || task.task_id !== taskId) return { task: await fetchTaskDetail(cfg, taskId), diagnostic: null };
  return { task, diagnostic: readTaskDiagnostic((body as Record<string, unknown>).diagnostic) };
}

export type TaskEventsResult =
  | { ok: true; events: unknown[]; count: number }
  | { ok: false; unconfirmed: boolean; error: string };

export async function fetchTaskEvents(cfg: HubConfig, taskId: string, limit = 50): Promise<TaskEventsResult> {
  const missing = { ok: false, unconfirmed: true, error: TASK_EVENTS_MISSING } as const;
  try {
    const path = hubPath(["api", "task_events"], { task_id: taskId, limit, network_id: network(cfg) });
    const { status, type, text } = await runWithAbortTimer(ABORT_TIMER_MS, async (signal) => {
      const response = await appFetch(cfg.serverUrl + path, { headers: hubHeaders(cfg), signal });
      const type = (response.headers.get("content-type") ?? "").toLowerCase();
      return { status: response.status, type, text: await response.text() };
    });
    if (status === 404 || status === 501) return missing;
    if (!is2xx(status)) return { ok: false, unconfirmed: false, error: `HTTP ${status}` };
    if (!type.includes("application/json")) return missing;
    let body: unknown;
    try {
      body = JSON.parse(text);
    } catch {
      return missing;
    }
    if (!isRecord(body) || (!("ok" in body) && !("events" in body))) return missing;
    if (body.ok === false) {
      const error = typeof body.error === "string" && body.error ? body.error : "hub returned ok:false";
      return { ok: false, unconfirmed: false, error };
    }
    const events = Array.isArray(body.events) ? body.events : [];
    const count = typeof body.count === "number" && Number.isFinite(body.count) ? body.count : events.length;
    return { ok: true, events, count };
  } catch (error) {
    return { ok: false, unconfirmed: false, error: messageOf(error) };
  }
}

export type QueueOutcome = "transferred" | "requeued" | "cancelled" | "changed" | "unsupported" | "forbidden" | "unverified";

async function postQueue(cfg: HubConfig, path: string, body: object): Promise<{ status: number; reply: unknown } | null> {
  try {
    return await runWithAbortTimer(ABORT_TIMER_MS, async (signal) => {
      const response = await appFetch(base(cfg) + path, {
        method: "POST",
        headers: hubHeaders(cfg),
        body: JSON.stringify(body),
        signal,
      });
      const text = await response.text();
      let reply: unknown = null;
      try {
        reply = JSON.parse(text);
      } catch {
        // Judged by its status alone.
      }
      return { status: response.status, reply };
    });
  } catch {
    return null;
  }
}

// Whether the delivery changed cannot be told from a failure the Hub did not
// explain: those stay "unverified", never a success.
function queueOutcome(answer: { status: number; reply: unknown } | null, ok: (reply: Record<string, unknown>) => boolean, success: QueueOutcome): QueueOutcome {
  if (!answer) return "unverified";
  const { status, reply } = answer;
  if (status === 409) return "changed";
  if (status === 404 || status === 405) return "unsupported";
  if (status === 401 || status === 403) return "forbidden";
  if (is2xx(status) && isRecord(reply) && reply.ok === true && ok(reply)) return success;
  return "unverified";
}

export async function replaceQueuedDelivery(
  cfg: HubConfig,
  taskId: string,
  receiptId: string,
  targetNodeId?: string | null,
): Promise<QueueOutcome> {
  if (!taskId || !receiptId || targetNodeId === "") return "changed";
  const transfer = typeof targetNodeId === "string";
  const body: Record<string, unknown> = { receipt_id: receiptId, confirm: true };
  if (transfer) body.target_node_id = targetNodeId;
  const answer = await postQueue(cfg, hubPath(["api", "tasks", taskId, "queue", transfer ? "transfer" : "retry"]), body);
  const renewed = (reply: Record<string, unknown>) => typeof reply.task_id === "string" && reply.task_id !== "" && reply.task_id !== taskId;
  return queueOutcome(answer, renewed, transfer ? "transferred" : "requeued");
}

export async function cancelQueuedDelivery(cfg: HubConfig, taskId: string, receiptId: string): Promise<QueueOutcome> {
  if (!taskId || !receiptId) return "changed";
  const answer = await postQueue(cfg, hubPath(["api", "tasks", taskId, "queue", "cancel"]), { receipt_id: receiptId });
  return queueOutcome(answer, (reply) => reply.recalled === true && reply.task_id === taskId, "cancelled");
}

export type RecallResult =
  | { ok: true; recalled: true; alreadyRecalled: boolean; recalledAt: string | null }
  | { ok: false; reason: "unsupported" | "already_terminal" | "forbidden" | "failed"; error: string };

// Inside the shell the pooled client's own time-out bounds this request.
export async function recallTask(cfg: HubConfig, taskId: string): Promise<RecallResult> {
  try {
    const response = await appFetch(base(cfg) + hubPath(["api", "tasks", taskId, "recall"]), {
      method: "POST",
      headers: { Authorization: `Bearer ${cfg.token}` },
    });
    const text = await response.text();
    let reply: Record<string, unknown> = {};
    try {
      const parsed: unknown = JSON.parse(text);
      if (isRecord(parsed)) reply = parsed;
    } catch {
      // Judged by its status alone.
    }
    const status = response.status;
    const error = typeof reply.error === "string" && reply.error ? reply.error : `HTTP ${status}`;
    if (is2xx(status) && reply.ok === true) {
      const at = reply.recalled_at;
      return { ok: true, recalled: true, alreadyRecalled: reply.already_recalled === true, recalledAt: typeof at === "string" ? at : null };
    }
    if (status === 404 && reply.error === "not_found") return { ok: false, reason: "unsupported", error: "not_found" };
    if (status === 409 || reply.error === "task_already_terminal") return { ok: false, reason: "already_terminal", error };
    if (status === 403) return { ok: false, reason: "forbidden", error };
    return { ok: false, reason: "failed", error };
  } catch (error) {
    return { ok: false, reason: "failed", error: messageOf(error) };
  }
}
