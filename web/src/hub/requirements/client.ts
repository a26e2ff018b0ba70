// Every Hub request of the task board. Reads throw RequirementsHubError;
// writes are sent once and throw it with the message to show.
import type { HubConfig } from "../config";
import { RequirementsHubError } from "./errors";
import { patchApplied, type RequirementPatch } from "./patch";
import { replyError, replyMessage, reqRead, reqWrite, type Query } from "./request";
import { readRequirementRow, readRequirementRows, type Task } from "./rows";
import { cutCodePoints } from "./values/text";

export const HUB_LIST_CAP = 500;
export const SEARCH_PAGE = 200;
export const CHANGES_LIMIT = 500;
export const HUB_CANNOT_EDIT = "这个 Hub 还不能修改已有需求的内容，升级 Hub 后再试";
export const NO_TASK_IN_REPLY = "Hub 没有返回这条需求";
export const GONE_TEXT = "这条需求已不存在";
export const FORBIDDEN_TEXT = "你没有修改这条需求的权限";
const BASE = ["api", "requirements"] as const;

type Body = Record<string, unknown> | null;
const obj = (v: unknown): Body => (v && typeof v === "object" ? (v as Record<string, unknown>) : null);
const capabilitiesOf = (b: Body): string[] => (Array.isArray(b?.capabilities) ? b.capabilities.filter((c): c is string => typeof c === "string") : []);

export interface FullList {
  rows: Task[];
  capabilities: string[];
  truncated: boolean;
}

export async function listRequirementsFull(cfg: HubConfig, summary = false): Promise<FullList> {
  const body = obj(await reqRead(cfg, BASE, summary ? { view: "summary" } : {}));
  const rows = readRequirementRows(body?.requirements);
  const raw = Array.isArray(body?.requirements) ? body.requirements.length : 0;
  const truncated = typeof body?.has_more === "boolean" ? body.has_more : raw >= HUB_LIST_CAP;
  return { rows, capabilities: capabilitiesOf(body), truncated };
}

export const listRequirements = async (cfg: HubConfig): Promise<Task[]> => (await listRequirementsFull(cfg)).rows;

export interface Changes {
  rows: Task[];
  deleted: string[];
  serverTime: string | null;
  hasMore: boolean;
  capabilities: string[];
  capabilitiesKnown: boolean;
}

export async function listRequirementChanges(cfg: HubConfig, since: string): Promise<Changes> {
  const body = obj(await reqRead(cfg, BASE, { changes: 1, view: "summary", limit: CHANGES_LIMIT, updated_since: since }));
  return {
    rows: readRequirementRows(body?.requirements),
    deleted: Array.isArray(body?.deleted) ? body.deleted.filter((d): d is string => typeof d === "string") : [],
    serverTime: typeof body?.server_time === "string" ? body.server_time : null,
    hasMore: body?.has_more === true,
    capabilities: capabilitiesOf(body),
    capabilitiesKnown: Array.isArray(body?.capabilities),
  };
}

export async function searchRequirementsOnHub(
  cfg: HubConfig,
  q: string,
  opts: { seq?: number; includeArchived?: boolean; cursor?: string } = {},
): Promise<{ rows: Task[]; next: string | null }> {
  const query: Query = { q, limit: SEARCH_PAGE, seq: opts.seq, include_archived: opts.includeArchived ? 1 : undefined, cursor: opts.cursor };
  const body = obj(await reqRead(cfg, BASE, query));
  const next = body?.has_more === true && typeof body.next_cursor === "string" ? body.next_cursor : null;
  return { rows: readRequirementRows(body?.requirements), next };
}

export async function listArchivedRequirements(cfg: HubConfig): Promise<Task[]> {
  return readRequirementRows(obj(await reqRead(cfg, BASE, { archived: "true" }))?.requirements, true);
}

export async function getRequirementOnHub(cfg: HubConfig, id: string): Promise<Task | null> {
  const body = obj(await reqRead(cfg, [...BASE, id]));
  const row = obj(body?.requirement);
  const task = readRequirementRow(row);
  if (task && row?.archived === true) task.archived = true;
  return task;
}

export const fetchRequirementEvents = (cfg: HubConfig, o: { limit: number; since?: string; cursor?: string; requirementId?: string }) =>
  reqRead(cfg, [...BASE, "events"], { limit: o.limit, since: o.since, cursor: o.cursor, requirement_id: o.requirementId });

export const fetchRequirementStats = (cfg: HubConfig, o: { tz: string; days: number; recent: number; from?: string; projectId?: string }) =>
  reqRead(cfg, [...BASE, "stats"], { tz: o.tz, days: o.days, recent: o.recent, from: o.from, project_id: o.projectId });

export const DASH_PAGE = 1000;
export const DASH_MAX_PAGES = 20;

export interface DashboardRows {
  rows: Task[];
  partial: boolean;
}

// Every task for the dashboard: the active set, then the archived one, each
// in cursor pages. Later pages win for an id seen twice; a set cut at the
// page limit, or an older Hub that says nothing about more after a full
// page, leaves the figures partial.
export async function listAllRequirementsForDashboard(cfg: HubConfig, signal?: AbortSignal): Promise<DashboardRows> {
  const byId = new Map<string, Task>();
  let partial = false;
  for (const archived of [false, true]) {
    let cursor: string | undefined;
    for (let page = 0; ; page++) {
      if (page === DASH_MAX_PAGES) {
        partial = true;
        break;
      }
      const body = obj(await reqRead(cfg, BASE, { limit: DASH_PAGE, cursor, archived: archived ? "true" : undefined }, signal));
      const raw = Array.isArray(body?.requirements) ? body.requirements : [];
      for (const task of readRequirementRows(raw, archived)) byId.set(task.id, task);
      if (typeof body?.has_more !== "boolean") {
        if (raw.length >= HUB_LIST_CAP) partial = true;
        break;
      }
      if (!body.has_more) break;
      const next = typeof body.next_cursor === "string" && body.next_cursor ? body.next_cursor : null;
      if (!next || next === cursor) {
        partial = true;
        break;
      }
      cursor = next;
    }
  }
  return { rows: [...byId.values()], partial };
}

function taskOf(body: unknown): Task {
  const row = obj(obj(body)?.requirement);
  const task = readRequirementRow(row);
  if (!task) throw new RequirementsHubError(NO_TASK_IN_REPLY, 502);
  if (row?.archived === true) task.archived = true;
  return task;
}

export async function createRequirementOnHub(cfg: HubConfig, body: Record<string, unknown>): Promise<Task> {
  const reply = await reqWrite(cfg, "POST", BASE, body);
  if (reply.status === 403) throw new RequirementsHubError(cutCodePoints(replyMessage(reply.body), 200) || "你没有新建需求的权限", 403);
  if (reply.status === 404) throw new RequirementsHubError("这个 Hub 还没有需求池", 404);
  if (reply.status < 200 || reply.status >= 300) throw new RequirementsHubError("没有存到 Hub", reply.status);
  return taskOf(reply.body);
}

const UPDATE_CODES: Record<string, string> = {
  empty_patch: HUB_CANNOT_EDIT,
  person_not_in_network: "这个负责人已不在当前网络",
  invalid_person: "这个负责人已不在当前网络",
  owner_must_be_human: "负责人只能是人类;Agent 请放在「负责 Agent」",
  project_archived: "这个项目已归档，换一个项目",
  project_not_in_network: "这个项目不在当前网络",
  parent_too_deep: "子任务最多 5 层",
  parent_cycle: "不能挂到这个母任务下(会形成循环,或它已不存在)",
  parent_not_found: "不能挂到这个母任务下(会形成循环,或它已不存在)",
  invalid_description: "描述太长了(最多 20000 字)",
  invalid_checklist: "检查项不合法(最多 100 项,每项 1–500 字)",
  agent_owner_must_be_agent: "负责 Agent 只能是 Agent 节点",
};

// The failure of an update reply, in the order the checks apply; null for a 2xx.
export function updateFailure(status: number, body: unknown): RequirementsHubError | null {
  if (status >= 200 && status < 300) return null;
  if (status === 403) return new RequirementsHubError(cutCodePoints(replyMessage(body), 200) || FORBIDDEN_TEXT, 403);
  const code = replyError(body);
  if (status === 400 && (code === "invalid_issues" || code === "invalid_tags")) return new RequirementsHubError(code, 400, code);
  if (status === 400 && UPDATE_CODES[code]) return new RequirementsHubError(UPDATE_CODES[code], 400, code);
  if (status === 404) return new RequirementsHubError(GONE_TEXT, 404, code || undefined);
  return new RequirementsHubError("修改没有保存，请重试", status, code || undefined);
}

export async function updateRequirementOnHub(cfg: HubConfig, id: string, patch: RequirementPatch): Promise<Task> {
  const reply = await reqWrite(cfg, "PATCH", [...BASE, id], patch);
  const failure = updateFailure(reply.status, reply.body);
  if (failure) throw failure;
  const task = taskOf(reply.body);
  if (!patchApplied(patch, task)) throw new RequirementsHubError(HUB_CANNOT_EDIT, 501);
  return task;
}

export async function moveRequirementOnHub(cfg: HubConfig, id: string, column: string): Promise<Task> {
  const reply = await reqWrite(cfg, "PATCH", [...BASE, id], { column });
  if (reply.status === 404) throw new RequirementsHubError(GONE_TEXT, 404);
  if (reply.status < 200 || reply.status >= 300) throw new RequirementsHubError(`HTTP ${reply.status}`, reply.status);
  return taskOf(reply.body);
}

export async function setRequirementArchivedOnHub(cfg: HubConfig, id: string, archived: boolean): Promise<Task> {
  const reply = await reqWrite(cfg, "PATCH", [...BASE, id], { archived });
  if (reply.status === 403) throw new RequirementsHubError(cutCodePoints(replyMessage(reply.body), 200) || FORBIDDEN_TEXT, 403);
  if (reply.status === 404) throw new RequirementsHubError(GONE_TEXT, 404);
  if (reply.status < 200 || reply.status >= 300)
    throw new RequirementsHubError(archived ? "没有归档成功，请重试" : "没有恢复成功，请重试", reply.status);
  const task = taskOf(reply.body);
  if ((task.archived === true) !== archived) throw new RequirementsHubError(HUB_CANNOT_EDIT, 501);
  return task;
}

export async function setChecklistItemOnHub(cfg: HubConfig, id: string, itemId: string, done: boolean): Promise<Task> {
  const reply = await reqWrite(cfg, "PATCH", [...BASE, id, "checklist", itemId], { done });
  if (reply.status === 403) throw new RequirementsHubError(FORBIDDEN_TEXT, 403);
  if (reply.status === 404 && replyError(reply.body) === "checklist_item_not_found") throw new RequirementsHubError("这个检查项已被删除，请刷新", 404);
  if (reply.status === 404) throw new RequirementsHubError(HUB_CANNOT_EDIT, 404);
  if (reply.status < 200 || reply.status >= 300) throw new RequirementsHubError("检查项没有保存，请重试", reply.status);
  return taskOf(reply.body);
}

// Whether the Hub knows the responsible agent: it answers an unknown id's
// patch with "not found" only when it read the field. Never throws.
export async function probeAgentOwnerSupport(cfg: HubConfig): Promise<boolean> {
  try {
    const reply = await reqWrite(cfg, "PATCH", [...BASE, "__capability_probe__"], { agent_owner: null });
    return reply.status === 404 && replyError(reply.body) === "requirement_not_found";
  } catch {
    return false;
  }
}
