// The department tree of a network: read, create, change and delete, and the
// placement of one agent node in it. Every path goes through hubPath, so an
// id from the Hub or the user cannot reach another endpoint.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { READ_DEADLINE_MS, withAbortTimer } from "#/hub/timers";
import { t } from "#/i18n/translate";
import "#/i18n/tables/agentOrg";

export interface Department {
  id: string;
  name: string;
  parentId: string | null;
  leaderUserId: string | null;
  sort: number;
  memberCount: number;
  viewerCan?: { manage: boolean; createChild: boolean };
}

export interface DepartmentMember {
  userId: string;
  departmentId: string;
}

export interface OrgTree {
  departments: Department[];
  members: DepartmentMember[];
}

export const DEPARTMENTS_DEADLINE_MS = 12000;
export const MOVE_DEADLINE_MS = READ_DEADLINE_MS;

type Doc = Record<string, unknown>;
const isDoc = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

// One department row, or null when it lacks a string id or name.
export function readDepartment(value: unknown): Department | null {
  if (!isDoc(value) || typeof value.id !== "string" || value.id === "" || typeof value.name !== "string") return null;
  const can = isDoc(value.viewer_can) ? value.viewer_can : null;
  const sort = Number(value.sort);
  const count = Number(value.member_count);
  return {
    id: value.id,
    name: value.name,
    parentId: text(value.parent_id),
    leaderUserId: text(value.leader_user_id),
    sort: Number.isFinite(sort) ? sort : 0,
    memberCount: Number.isFinite(count) && count > 0 ? count : 0,
    ...(can ? { viewerCan: { manage: can.manage === true, createChild: can.create_child === true } } : {}),
  };
}

// The reply of the departments read. A reply for another network, or one
// with a department lacking its id or name, is refused: drawing it would put
// another network's tree (or a broken one) on screen.
export function readOrgReply(body: unknown, networkId: string): OrgTree {
  if (!isDoc(body)) throw new Error("invalid_org_reply");
  if (body.network_id !== undefined && body.network_id !== null && String(body.network_id) !== networkId) throw new Error("wrong_org_network");
  const rows = Array.isArray(body.departments) ? body.departments : [];
  const departments: Department[] = [];
  for (const row of rows) {
    const d = readDepartment(row);
    if (!d) throw new Error("invalid_department");
    departments.push(d);
  }
  const members: DepartmentMember[] = [];
  for (const m of Array.isArray(body.members) ? body.members : []) {
    if (isDoc(m) && text(m.user_id) && text(m.department_id)) members.push({ userId: m.user_id as string, departmentId: m.department_id as string });
  }
  return { departments, members };
}

async function call(cfg: HubConfig, method: string, path: string, body: unknown, ms: number, signal?: AbortSignal) {
  const timer = withAbortTimer(ms, signal);
  try {
    const response = await appFetch(cfg.serverUrl.replace(/\/+$/, "") + path, {
      method,
      headers: hubHeaders(cfg),
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: timer.signal,
    });
    const raw = await response.text();
    let parsed: unknown = null;
    try {
      parsed = raw === "" ? null : JSON.parse(raw);
    } catch {
      parsed = null;
    }
    return { status: response.status, body: isDoc(parsed) ? parsed : null };
  } finally {
    timer.done();
  }
}

const departmentsPath = (networkId: string, id?: string) =>
  hubPath(id === undefined ? ["api", "networks", networkId, "departments"] : ["api", "networks", networkId, "departments", id]);

// null when the Hub has no departments API (404 or 405).
export async function fetchOrg(cfg: HubConfig, networkId: string, signal?: AbortSignal): Promise<OrgTree | null> {
  const reply = await call(cfg, "GET", departmentsPath(networkId), undefined, DEPARTMENTS_DEADLINE_MS, signal);
  if (reply.status === 404 || reply.status === 405) return null;
  if (reply.status < 200 || reply.status >= 300) throw new Error(`HTTP ${reply.status}`);
  return readOrgReply(reply.body, networkId);
}

// A failed write of the tree: its code and the text shown for it.
export class DepartmentError extends Error {
  constructor(
    readonly code: string,
    readonly status: number,
    text: string,
  ) {
    super(text);
  }
}

const KNOWN_CODES = new Set([
  "department_name_taken",
  "invalid_department_name",
  "department_id_taken",
  "invalid_department_id",
  "parent_not_found",
  "department_cycle",
  "department_too_deep",
  "leader_not_member",
  "department_not_found",
  "member_not_found",
  "too_many_departments",
  "department_scope_denied",
]);

// The text for a Hub error code of a tree write; `reply` gives the counts of
// a department that is not empty.
export function departmentErrorText(code: string, reply: Doc | null = null): string {
  if (code === "department_not_empty") {
    const parts: string[] = [];
    const children = Number(reply?.children);
    const members = Number(reply?.members);
    if (Number.isInteger(children) && children >= 1) parts.push(t("agentOrg.error.notEmptyChildren", { children }));
    if (Number.isInteger(members) && members >= 1) parts.push(t(members === 1 ? "agentOrg.error.notEmptyMembers.one" : "agentOrg.error.notEmptyMembers", { members }));
    return t("agentOrg.error.department_not_empty") + parts.join(t("agentOrg.error.notEmptyJoin")) + t("agentOrg.error.notEmptyTail");
  }
  if (code === "owner/admin required") return t("agentOrg.error.owner_admin_required");
  if (KNOWN_CODES.has(code)) return t(`agentOrg.error.${code}`);
  return t("agentOrg.error.other");
}

async function write(cfg: HubConfig, method: string, path: string, body?: unknown): Promise<Doc> {
  const reply = await call(cfg, method, path, body, READ_DEADLINE_MS);
  if (reply.status >= 200 && reply.status < 300 && reply.body?.ok !== false) return reply.body ?? {};
  const code = typeof reply.body?.error === "string" ? reply.body.error : "";
  throw new DepartmentError(code || `HTTP ${reply.status}`, reply.status, departmentErrorText(code, reply.body));
}

export interface DepartmentFields {
  name?: string;
  parent_id?: string | null;
  leader_user_id?: string | null;
  sort?: number;
  id?: string;
}

export async function createDepartment(cfg: HubConfig, networkId: string, fields: DepartmentFields): Promise<Department | null> {
  return readDepartment((await write(cfg, "POST", departmentsPath(networkId), fields)).department);
}

export async function updateDepartment(cfg: HubConfig, networkId: string, id: string, fields: DepartmentFields): Promise<Department | null> {
  return readDepartment((await write(cfg, "PATCH", departmentsPath(networkId, id), fields)).department);
}

export async function deleteDepartment(cfg: HubConfig, networkId: string, id: string): Promise<Doc> {
  return write(cfg, "DELETE", departmentsPath(networkId, id));
}

export type MoveReason = "forbidden" | "unsupported" | "node" | "department" | "error";
export type MoveResult = { ok: true } | { ok: false; reason: MoveReason; detail?: string };

// How a move's reply reads: a 404 names the node only with `node_not_found`;
// any other 404 is a Hub without the route.
export function moveResultOf(status: number, body: Doc | null): MoveResult {
  if (status >= 200 && status < 300 && body?.ok !== false) return { ok: true };
  const code = typeof body?.error === "string" ? body.error : "";
  const detail = typeof body?.detail === "string" ? body.detail : undefined;
  if (status === 403) return { ok: false, reason: "forbidden", ...(detail ? { detail } : {}) };
  if (status === 405 || status === 501) return { ok: false, reason: "unsupported" };
  if (status === 404) return { ok: false, reason: code === "node_not_found" ? "node" : "unsupported" };
  if (status === 400 && code === "department_not_found") return { ok: false, reason: "department" };
  return { ok: false, reason: "error" };
}

export const moveReasonText = (reason: MoveReason): string => t(`agentOrg.move.${reason}`);

export async function moveAgentDepartment(cfg: HubConfig, networkId: string, nodeId: string, departmentId: string | null): Promise<MoveResult> {
  try {
    const reply = await call(cfg, "PUT", hubPath(["api", "networks", networkId, "nodes", nodeId, "department"]), { department_id: departmentId }, MOVE_DEADLINE_MS);
    return moveResultOf(reply.status, reply.body);
  } catch {
    return { ok: false, reason: "error" };
  }
}

// A person's department (null: none). Heads may only move people within the
// departments they head and never to none; the Hub answers for both.
export async function setMemberDepartment(cfg: HubConfig, networkId: string, userId: string, departmentId: string | null): Promise<Doc> {
  return write(cfg, "PUT", hubPath(["api", "networks", networkId, "members", userId, "department"]), { department_id: departmentId });
}
