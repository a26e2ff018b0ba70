import { hubHeaders, type HubConfig } from "./config";
import { hubMs } from "./hubTime";
import { appFetch } from "./http";
import { localeOrder } from "./localeOrder";
import { hubPath } from "./path";
import { hubRead } from "./request";
import { ABORT_TIMER_MS, runWithAbortTimer } from "./timers";

export const SCHEDULE_PURGE_CAPABILITY = "scheduled_task_purge";

export class ScheduledTaskError extends Error {
  readonly status: number;
  readonly code: string | undefined;
  constructor(status: number, code: string | undefined, message: string) {
    super(message);
    this.name = "ScheduledTaskError";
    this.status = status;
    this.code = code;
  }
}

export interface ScheduleRef {
  schedule_id: string;
  revision?: unknown;
}

type Reply = Record<string, unknown>;

const network = (cfg: HubConfig) => cfg.networkId || undefined;
const scoped = (cfg: HubConfig) => ({ network_id: network(cfg) });
const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

// A reply that is not JSON (a 204, a proxy's page) reads as {} so that only
// the status decides, never a parse error.
async function scheduleRequest(cfg: HubConfig, method: string, path: string, body?: object): Promise<Reply> {
  const { status, raw } = await runWithAbortTimer(ABORT_TIMER_MS, async (signal) => {
    const init: RequestInit = { method, headers: hubHeaders(cfg), signal };
    if (body !== undefined) init.body = JSON.stringify(body);
    const response = await appFetch(cfg.serverUrl + path, init);
    return { status: response.status, raw: await response.text() };
  });
  let reply: Reply = {};
  try {
    const parsed: unknown = JSON.parse(raw);
    if (isRecord(parsed)) reply = parsed;
  } catch {
    // Stays {}.
  }
  if (status < 200 || status >= 300 || reply.ok === false) {
    const code = text(reply.error);
    throw new ScheduledTaskError(status, code, text(reply.message) ?? code ?? `HTTP ${status}`);
  }
  return reply;
}

const schedulePath = (cfg: HubConfig, id: string, ...rest: string[]) => hubPath(["api", "scheduled-tasks", id, ...rest], scoped(cfg));

export const fetchScheduledTasks = (cfg: HubConfig) => hubRead<Reply>(cfg, hubPath(["api", "scheduled-tasks"], scoped(cfg)));

export const fetchScheduledRuns = (cfg: HubConfig, scheduleId: string, limit = 50) =>
  hubRead<Reply>(cfg, hubPath(["api", "scheduled-tasks", scheduleId, "runs"], { limit, network_id: network(cfg) }));

export const createScheduledTask = (cfg: HubConfig, spec: Record<string, unknown>) =>
  scheduleRequest(cfg, "POST", hubPath(["api", "scheduled-tasks"]), { ...spec, network_id: network(cfg) });

// The revision is always the one the edit started from: a stale one is the
// Hub's signal that someone else changed the schedule meanwhile.
export const updateScheduledTask = (cfg: HubConfig, schedule: ScheduleRef, patch: Record<string, unknown>) =>
  scheduleRequest(cfg, "PATCH", schedulePath(cfg, schedule.schedule_id), { ...patch, revision: schedule.revision });

export const updateScheduledTaskContent = (cfg: HubConfig, schedule: ScheduleRef, task: unknown) =>
  scheduleRequest(cfg, "PATCH", schedulePath(cfg, schedule.schedule_id), { revision: schedule.revision, task });

export const setScheduledTaskStatus = (cfg: HubConfig, schedule: ScheduleRef, status: string) =>
  scheduleRequest(cfg, "PATCH", schedulePath(cfg, schedule.schedule_id), { revision: schedule.revision, status });

export const runScheduledTaskNow = (cfg: HubConfig, scheduleId: string) =>
  scheduleRequest(cfg, "POST", schedulePath(cfg, scheduleId, "run-now"), {});

export const purgeScheduledTask = (cfg: HubConfig, scheduleId: string) =>
  scheduleRequest(cfg, "POST", schedulePath(cfg, scheduleId, "purge"), {});

export const cancelScheduledTask = (cfg: HubConfig, scheduleId: string) => scheduleRequest(cfg, "DELETE", schedulePath(cfg, scheduleId));

export interface ExternalScheduleRow {
  node_id: string;
  alias: string;
  observed_at: string;
  error?: unknown;
  schedules: unknown[];
}

export async function fetchExternalSchedules(cfg: HubConfig): Promise<ExternalScheduleRow[]> {
  const body = await hubRead<Reply>(cfg, hubPath(["api", "status"], scoped(cfg)));
  const sessions = Array.isArray(body?.sessions) ? body.sessions : [];
  const latest = new Map<string, { at: number; row: ExternalScheduleRow }>();
  for (const session of sessions) {
    if (!isRecord(session)) continue;
    const nodeId = text(session.node_id);
    const report = session.external_schedules;
    if (!nodeId || !isRecord(report) || !Array.isArray(report.schedules)) continue;
    const at = hubMs(session.updated_at);
    const kept = latest.get(nodeId);
    if (kept && kept.at >= at) continue;
    const row: ExternalScheduleRow = {
      node_id: nodeId,
      alias: text(session.alias) ?? nodeId,
      observed_at: typeof report.observed_at === "string" ? report.observed_at : "",
      schedules: report.schedules,
    };
    if (report.error !== undefined && report.error !== null) row.error = report.error;
    latest.set(nodeId, { at, row });
  }
  return [...latest.values()].map((v) => v.row).sort((a, b) => localeOrder.compare(a.alias, b.alias));
}

export const fetchExternalScheduleEdits = (cfg: HubConfig, nodeId: string) =>
  hubRead<Reply>(cfg, hubPath(["api", "nodes", nodeId, "external-schedule-edits"], scoped(cfg)));

export interface ExternalScheduleEditSpec {
  schedule_id: string;
  base_revision: unknown;
  patch: Record<string, unknown>;
}

export const createExternalScheduleEdit = (cfg: HubConfig, nodeId: string, edit: ExternalScheduleEditSpec) =>
  scheduleRequest(cfg, "POST", hubPath(["api", "nodes", nodeId, "external-schedule-edits"]), {
    network_id: network(cfg),
    schedule_id: edit.schedule_id,
    base_revision: edit.base_revision,
    patch: edit.patch,
  });

export interface ExternalScheduleEdit {
  node_id?: unknown;
  schedule_id?: unknown;
  status?: unknown;
  created_at?: unknown;
  expires_at?: unknown;
  [field: string]: unknown;
}

// The edits a node has yet to apply: delivered ones, and pending ones whose
// time has not run out (an unreadable expiry has run out). The list comes
// from the Hub as it is, so an entry that is no edit is passed over.
export function selectOpenIntents<E extends ExternalScheduleEdit>(edits: readonly E[], now: number): Map<string, E> {
  const open = new Map<string, E>();
  if (!Array.isArray(edits)) return open;
  for (const edit of edits) {
    if (typeof edit !== "object" || edit === null || Array.isArray(edit)) continue;
    const nodeId = text(edit.node_id);
    const scheduleId = text(edit.schedule_id);
    if (!nodeId || !scheduleId) continue;
    const live = edit.status === "delivered" || (edit.status === "pending" && hubMs(edit.expires_at) > now);
    if (!live) continue;
    const key = `${nodeId}:${scheduleId}`;
    const kept = open.get(key);
    if (!kept || hubMs(edit.created_at) > hubMs(kept.created_at)) open.set(key, edit);
  }
  return open;
}
