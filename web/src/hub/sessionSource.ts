// Requests to a managed source node: fork one of its running sessions into
// an independent child node, read the directory of servers, projects and
// sessions it offers, and create a node from a project or session of that
// directory. Each is an asynchronous Hub request read back by its id. Every
// selection is checked before it is sent; calls answer values, never throw.
import type { HubConfig } from "./config";
import { hubJsonCall, type JsonCallReply } from "./jsonCall";
import { hubPath } from "./path";
import { registerTranslations, t } from "#/i18n/translate";

registerTranslations({
  "sessionSource.fork.network": ["缺少或非法的 network_id（必须用当前网络）", "Missing or invalid network_id (must be the current network)"],
  "sessionSource.fork.sourceNode": ["缺少或非法的 source_node_id（必须是受管 source 节点）", "Missing or invalid source_node_id (must be a managed source node)"],
  "sessionSource.fork.session": ["缺少或非法的 session_id（ses_ 前缀）", "Missing or invalid session_id (ses_ prefix)"],
  "sessionSource.fork.childName": ["child_name 非法（沿用既有节点名规则）", "Invalid child_name (the existing node-name rule applies)"],
  "sessionSource.intent": ["intent_id 非法（[A-Za-z0-9_-]{1,200}）", "Invalid intent_id ([A-Za-z0-9_-]{1,200})"],
  "sessionSource.dir.network": ["缺少或非法的 network_id", "Missing or invalid network_id"],
  "sessionSource.dir.sourceNode": ["缺少或非法的 source_node_id", "Missing or invalid source_node_id"],
  "sessionSource.dir.daemon": ["缺少或非法的 daemon_node_id", "Missing or invalid daemon_node_id"],
  "sessionSource.dir.server": ["缺少或非法的 server_id", "Missing or invalid server_id"],
  "sessionSource.dir.scope": ["selection_scope 必须是父 directory 请求 id（srcdir_）", "selection_scope must be the parent directory request's id (srcdir_)"],
  "sessionSource.create.scope": [
    "selection_scope 必须来自「选过 Server 并返回 projects」的目录请求（srcdir_…）",
    "selection_scope must come from a directory request that chose a server and returned projects (srcdir_…)",
  ],
  "sessionSource.create.snapshot": ["snapshot_id 非法（snap_…）", "Invalid snapshot_id (snap_…)"],
  "sessionSource.create.exclusive": ["project_id 与 session_id 必须二选一（互斥）", "Give exactly one of project_id and session_id"],
  "sessionSource.create.project": ["project_id 非法（oprj_…）", "Invalid project_id (oprj_…)"],
  "sessionSource.create.session": ["session_id 非法（oses_… opaque 目录 ID）", "Invalid session_id (an opaque oses_… directory id)"],
  "sessionSource.create.childName": ["child_name 非法（沿用节点名校验）", "Invalid child_name (the node-name check applies)"],
  "sessionSource.refusal.occupied": ["这个会话正在被另一次 fork 使用，请等它完成后再试，或换一个会话。", "Another fork is using this session; wait for it to finish, or choose another session."],
  "sessionSource.refusal.daemon_offline": [
    "管理这个节点的 daemon 离线。fork 需要它在线：请先在那台机器上启动 daemon，再重试。",
    "The daemon managing this node is offline. A fork needs it online: start the daemon on that machine, then try again.",
  ],
  "sessionSource.refusal.daemon_not_capable": ["管理这个节点的 daemon 版本不支持独立 fork，请升级 daemon 后重试。", "The managing daemon's version cannot fork independently; upgrade the daemon and try again."],
  "sessionSource.refusal.hub_busy": ["Hub 当前正在处理的 fork 太多，请稍后重试。", "The Hub is handling too many forks right now; try again later."],
  "sessionSource.refusal.evidence_unavailable": [
    "暂时读不到源会话，请稍后重试；一直失败的话，检查源节点是否在线。",
    "The source session cannot be read right now; try again later, and if it keeps failing, check that the source node is online.",
  ],
  "sessionSource.refusal.intent_reused": ["这次 fork 已经用别的参数提交过。请关闭弹窗，重新发起一次。", "This fork was already submitted with other parameters. Close the dialog and start a new one."],
  "sessionSource.refusal.401": ["登录已过期，请重新登录后再试。", "Your sign-in has expired; sign in again and retry."],
  "sessionSource.refusal.403": ["你没有 fork 这个节点的权限（需要对源节点有管理权限）。", "You may not fork this node (you need management rights on the source node)."],
  "sessionSource.refusal.409": [
    "源节点当前无法 fork：可能没有被 daemon 管理、管理关系不唯一，或管理它的 daemon 离线。请检查节点的 daemon 状态后重试。",
    "The source node cannot be forked now: it may not be managed by a daemon, have more than one, or its daemon is offline. Check the node's daemon and try again.",
  ],
  "sessionSource.refusal.other": ["fork 失败（HTTP {status}）", "Fork failed (HTTP {status})"],
  "sessionSource.emptyReply": ["Hub 返回空响应", "The Hub returned an empty reply"],
});

export const SOURCE_FORK_MODE = "fork_independent";
export const SOURCE_FORK_STATUSES = [
  "evidence_pending",
  "evidence_claimed",
  "recheck_pending",
  "recheck_claimed",
  "execute_pending",
  "execute_claimed",
  "deliver_pending",
  "deliver_claimed",
  "registration_confirmed",
  "refused",
  "unknown",
  "unknown_rotation_required",
] as const;
const DIRECTORY_SEGMENTS = ["api", "node-session-control", "source", "directory"];
const PROJECT_CREATE_SEGMENTS = ["api", "node-session-control", "source", "project-create"];
export const DIRECTORY_BASE = hubPath(DIRECTORY_SEGMENTS);
export const PROJECT_CREATE_BASE = hubPath(PROJECT_CREATE_SEGMENTS);

// One table of the identifier forms; `u` so that quantifiers count code points.
export const SOURCE_ID = {
  network: /^net[_-][A-Za-z0-9_-]{1,120}$/u,
  node: /^[A-Za-z0-9_.:-]{1,200}$/u,
  session: /^ses_[A-Za-z0-9]{1,190}$/u,
  directorySession: /^oses_[A-Za-z0-9-]{1,80}$/u,
  directoryRequest: /^srcdir_[0-9a-f-]{36}$/u,
  selectionScope: /^srcdir_[A-Za-z0-9-]{1,80}$/u,
  server: /^osrv_[0-9a-f-]{36}$/u,
  snapshot: /^snap_[^\s\p{Cc}]{1,80}$/u,
  project: /^oprj_[^\s\p{Cc}]{1,80}$/u,
  childName: /^[^\s\p{Cc}]{1,64}$/u,
  intent: /^[A-Za-z0-9_-]{1,200}$/u,
} as const;

const is = (form: keyof typeof SOURCE_ID, v: unknown): v is string => typeof v === "string" && SOURCE_ID[form].test(v);

export interface ForkSelection {
  networkId: string;
  sourceNodeId: string;
  sessionId: string;
  childName: string;
  intentId: string;
}

export function validateForkSelection(s: ForkSelection): string | null {
  if (!is("network", s.networkId)) return t("sessionSource.fork.network");
  if (!is("node", s.sourceNodeId)) return t("sessionSource.fork.sourceNode");
  if (!is("session", s.sessionId)) return t("sessionSource.fork.session");
  if (!is("childName", s.childName)) return t("sessionSource.fork.childName");
  if (!is("intent", s.intentId)) return t("sessionSource.intent");
  return null;
}

export interface DirectoryRequest {
  networkId: string;
  sourceNodeId: string;
  daemonNodeId: string;
}

export function validateDirectoryRequest(r: DirectoryRequest, serverId?: string, selectionScope?: string): string | null {
  if (!is("network", r.networkId)) return t("sessionSource.dir.network");
  if (!is("node", r.sourceNodeId)) return t("sessionSource.dir.sourceNode");
  if (!is("node", r.daemonNodeId)) return t("sessionSource.dir.daemon");
  if (serverId !== undefined || selectionScope !== undefined) {
    if (!is("server", serverId)) return t("sessionSource.dir.server");
    if (!is("directoryRequest", selectionScope)) return t("sessionSource.dir.scope");
  }
  return null;
}

export interface ProjectCreateSelection {
  networkId?: string;
  selectionScope: string;
  snapshotId: string;
  projectId?: string;
  sessionId?: string;
  childName: string;
  intentId: string;
}

export function validateProjectCreate(s: ProjectCreateSelection): string | null {
  if (!is("selectionScope", s.selectionScope)) return t("sessionSource.create.scope");
  if (!is("snapshot", s.snapshotId)) return t("sessionSource.create.snapshot");
  const hasProject = s.projectId !== undefined && s.projectId !== "";
  const hasSession = s.sessionId !== undefined && s.sessionId !== "";
  if (hasProject === hasSession) return t("sessionSource.create.exclusive");
  if (hasProject && !is("project", s.projectId)) return t("sessionSource.create.project");
  if (hasSession && !is("directorySession", s.sessionId)) return t("sessionSource.create.session");
  if (!is("childName", s.childName)) return t("sessionSource.create.childName");
  if (!is("intent", s.intentId)) return t("sessionSource.intent");
  return null;
}

export function newIntentId(base: string, random: () => string = () => Math.random().toString(36).slice(2, 12)): string {
  const stem = Array.from(base.replace(/[^A-Za-z0-9_-]/g, "")).slice(0, 120).join("") || "fork";
  const tail = random().replace(/[^0-9a-z]/g, "").slice(0, 10) || "x";
  return `${stem}_${tail}`.slice(0, 200);
}

const OCCUPIED = /occupied|session_in_use|session_busy/i;
const REASONS = new Set(["daemon_offline", "daemon_not_capable", "hub_busy", "evidence_unavailable", "intent_reused"]);

export function describeSourceForkRefusal(status: number, reason?: string): string {
  if (reason && OCCUPIED.test(reason)) return t("sessionSource.refusal.occupied");
  if (reason && REASONS.has(reason)) return t(`sessionSource.refusal.${reason}`);
  if (status === 401 || status === 403 || status === 409) return t(`sessionSource.refusal.${status}`);
  return t("sessionSource.refusal.other", { status });
}

export type ForkClass = "registration" | "refused" | "unknown" | "progress";
export function classifySourceFork(status: unknown): ForkClass {
  if (status === "registration_confirmed") return "registration";
  if (status === "refused") return "refused";
  if (status === "unknown" || status === "unknown_rotation_required") return "unknown";
  return "progress";
}

type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);
const numOrNull = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

export interface ForkReceipt {
  requestId?: string;
  intentId?: string;
  networkId?: string;
  sourceNodeId?: string;
  daemonNodeId?: string;
  sessionId?: string;
  mode?: string;
  childName?: string;
  status?: string;
  expiresAt?: number;
  nativeAcceptance?: string;
  dispatchScope?: string;
  childSessionId?: string;
  childNodeId?: string;
}

const RECEIPT_FIELDS: Array<[keyof ForkReceipt, string]> = [
  ["requestId", "request_id"],
  ["intentId", "intent_id"],
  ["networkId", "network_id"],
  ["sourceNodeId", "source_node_id"],
  ["daemonNodeId", "daemon_node_id"],
  ["sessionId", "session_id"],
  ["mode", "mode"],
  ["childName", "child_name"],
  ["status", "status"],
  ["nativeAcceptance", "native_acceptance"],
  ["dispatchScope", "dispatch_scope"],
  ["childSessionId", "child_session_id"],
  ["childNodeId", "child_node_id"],
];

export function parseForkReceipt(value: Doc): ForkReceipt {
  const out: ForkReceipt = {};
  for (const [own, wire] of RECEIPT_FIELDS) {
    const v = text(value[wire]);
    if (v !== undefined) (out as Record<string, unknown>)[own] = v;
  }
  if (typeof value.expires_at === "number") out.expiresAt = value.expires_at;
  return out;
}

export interface DirectorySnapshot {
  snapshotId: string;
  expiresAt: number | null;
  selectionExpiresAt: number | null;
  leaseKind: string | null;
  completeness: string | null;
  servers: Array<{ serverId: string; title: string }>;
  projects: Array<{ projectId: string; serverId: string; title: string }>;
  sessions: Array<{ sessionId: string; projectId: string; title: string; activity: "running" | "unknown" }>;
}

const entries = (v: unknown): Doc[] => (Array.isArray(v) ? v.filter(isObject) : []);

export function parseDirectorySnapshot(value: unknown): DirectorySnapshot | null {
  if (!isObject(value) || typeof value.snapshot_id !== "string" || value.snapshot_id === "") return null;
  const title = (d: Doc) => text(d.title) ?? "";
  return {
    snapshotId: value.snapshot_id,
    expiresAt: numOrNull(value.expires_at),
    selectionExpiresAt: numOrNull(value.selection_expires_at),
    leaseKind: text(value.lease_kind) ?? null,
    completeness: text(value.completeness) ?? null,
    servers: entries(value.servers)
      .filter((d) => text(d.server_id))
      .map((d) => ({ serverId: d.server_id as string, title: title(d) })),
    projects: entries(value.projects)
      .filter((d) => text(d.project_id))
      .map((d) => ({ projectId: d.project_id as string, serverId: text(d.server_id) ?? "", title: title(d) })),
    sessions: entries(value.sessions)
      .filter((d) => text(d.session_id))
      .map((d) => ({ sessionId: d.session_id as string, projectId: text(d.project_id) ?? "", title: title(d), activity: d.activity === "running" ? "running" : "unknown" })),
  };
}

type Raw = Extract<JsonCallReply, { status: number }>;


export type SourceFailure = { ok: false; error: string; unavailable?: true; denied?: true; conflict?: true; invalid?: string; reason?: string };

export async function postSessionSourceFork(cfg: HubConfig, selection: ForkSelection): Promise<{ ok: true; receipt: ForkReceipt } | SourceFailure> {
  const refused = validateForkSelection(selection);
  if (refused) return { ok: false, error: refused };
  const raw = await hubJsonCall(cfg, "POST", hubPath(["api", "node-session-control", "source"]), {
    network_id: selection.networkId,
    source_node_id: selection.sourceNodeId,
    session_id: selection.sessionId,
    mode: SOURCE_FORK_MODE,
    child_name: selection.childName,
    intent_id: selection.intentId,
  });
  if ("thrown" in raw) return { ok: false, error: raw.thrown };
  const { status, body } = raw;
  const code = text(body?.error);
  if (status === 404) return { ok: false, unavailable: true, error: "source_fork_unavailable" };
  if (status === 401 || status === 403) return { ok: false, denied: true, error: describeSourceForkRefusal(status) };
  if (status === 409) {
    const reason = text(body?.reason) ?? (code && OCCUPIED.test(code) ? code : undefined);
    const out: SourceFailure = { ok: false, conflict: true, error: describeSourceForkRefusal(409, reason) };
    if (reason) out.reason = reason;
    return out;
  }
  if (status === 400) return { ok: false, invalid: code ?? "invalid", error: "invalid" };
  if (status < 200 || status >= 300) return { ok: false, error: describeSourceForkRefusal(status, text(body?.reason)) };
  if (body?.ok !== true || typeof body.request_id !== "string") {
    const message = code ?? "";
    if (/source_fork_unavailable|unavailable/.test(message)) return { ok: false, unavailable: true, error: message };
    if (/conflict|409/.test(message)) return { ok: false, conflict: true, error: message };
    return { ok: false, error: message || t("sessionSource.emptyReply") };
  }
  return { ok: true, receipt: parseForkReceipt(body) };
}

// The reads' and the later writes' common refusals.
function readFailure(raw: Raw | { thrown: string }, unavailable: string, reasonFirst = false): SourceFailure | null {
  if ("thrown" in raw) return { ok: false, error: raw.thrown };
  const { status, body } = raw;
  const because = text(body?.reason) ?? text(body?.error);
  if (status === 404) return { ok: false, unavailable: true, error: unavailable };
  if (status === 401 || status === 403) return { ok: false, denied: true, error: `HTTP ${status}` };
  if (status === 409) return { ok: false, conflict: true, error: because ?? "conflict" };
  if (status < 200 || status >= 300) return { ok: false, error: (reasonFirst ? because : undefined) ?? `HTTP ${status}` };
  return null;
}

export async function getSessionSourceFork(cfg: HubConfig, requestId: string, networkId: string): Promise<{ ok: true; receipt: ForkReceipt } | SourceFailure> {
  const raw = await hubJsonCall(cfg, "GET", hubPath(["api", "node-session-control", "source", requestId], { network_id: networkId }));
  const failed = readFailure(raw, "source_fork_unavailable");
  if (failed) return failed;
  const body = (raw as Raw).body;
  if (!body) return { ok: false, error: t("sessionSource.emptyReply") };
  return { ok: true, receipt: parseForkReceipt(body) };
}

export async function postSourceDirectory(
  cfg: HubConfig,
  request: DirectoryRequest,
  serverId?: string,
  selectionScope?: string,
): Promise<{ ok: true; requestId: string } | SourceFailure> {
  const refused = validateDirectoryRequest(request, serverId, selectionScope);
  if (refused) return { ok: false, error: refused };
  const body: Doc = { network_id: request.networkId, source_node_id: request.sourceNodeId, daemon_node_id: request.daemonNodeId };
  if (serverId !== undefined) Object.assign(body, { server_id: serverId, selection_scope: selectionScope });
  const raw = await hubJsonCall(cfg, "POST", DIRECTORY_BASE, body);
  const failed = readFailure(raw, "source_directory_unavailable");
  if (failed) return failed;
  const reply = (raw as Raw).body;
  const requestId = text(reply?.request_id);
  if (!requestId) return { ok: false, error: text(reply?.error) ?? t("sessionSource.emptyReply") };
  return { ok: true, requestId };
}

export type DirectoryOutcome =
  | { kind: "ready"; snapshot: DirectorySnapshot }
  | { kind: "pending" }
  | { kind: "claimed" }
  | { kind: "unavailable" }
  | { kind: "denied" }
  | { kind: "invalid" }
  | { kind: "failed"; requestId: string; error: string };

export async function getSourceDirectory(cfg: HubConfig, requestId: string, networkId: string): Promise<DirectoryOutcome> {
  const raw = await hubJsonCall(cfg, "GET", hubPath([...DIRECTORY_SEGMENTS, requestId], { network_id: networkId }));
  if ("thrown" in raw) return { kind: "failed", requestId, error: raw.thrown };
  const { status, body } = raw;
  if (status === 404) return { kind: "unavailable" };
  if (status === 401 || status === 403) return { kind: "denied" };
  if (status === 400) return { kind: "invalid" };
  if (status < 200 || status >= 300) return { kind: "failed", requestId, error: `HTTP ${status}` };
  const error = text(body?.error);
  if (body?.ok !== true) {
    if (error && /unavailable/.test(error)) return { kind: "unavailable" };
    return { kind: "failed", requestId, error: error ?? "directory_read_failed" };
  }
  if (body.status === "ready") {
    const snapshot = parseDirectorySnapshot(body.snapshot);
    return snapshot ? { kind: "ready", snapshot } : { kind: "failed", requestId, error: "directory_read_failed" };
  }
  if (body.status === "failed") return { kind: "failed", requestId, error: error ?? "directory_read_failed" };
  if (body.status === "claimed") return { kind: "claimed" };
  return { kind: "pending" };
}

export async function postSourceProjectCreate(
  cfg: HubConfig,
  selection: ProjectCreateSelection,
): Promise<{ ok: true; requestId: string; status: string; sessionCreation: unknown; label: string } | SourceFailure> {
  const refused = validateProjectCreate(selection);
  if (refused) return { ok: false, error: refused };
  const body: Doc = { selection_scope: selection.selectionScope, snapshot_id: selection.snapshotId, child_name: selection.childName, intent_id: selection.intentId };
  if (selection.projectId) body.project_id = selection.projectId;
  else body.session_id = selection.sessionId;
  if (selection.networkId) body.network_id = selection.networkId;
  const raw = await hubJsonCall(cfg, "POST", PROJECT_CREATE_BASE, body);
  const failed = readFailure(raw, "project_create_unavailable");
  if (failed) return failed;
  const reply = (raw as Raw).body;
  const requestId = text(reply?.request_id);
  if (!requestId) return { ok: false, error: text(reply?.error) ?? t("sessionSource.emptyReply") };
  const status = text(reply?.status) ?? "";
  return { ok: true, requestId, status, sessionCreation: reply?.session_creation ?? null, label: status };
}

export async function getSourceProjectCreate(
  cfg: HubConfig,
  requestId: string,
  networkId: string,
): Promise<{ ok: true; status: string; sessionCreation: unknown; childNodeId?: string } | SourceFailure> {
  const raw = await hubJsonCall(cfg, "GET", hubPath([...PROJECT_CREATE_SEGMENTS, requestId], { network_id: networkId }));
  const failed = readFailure(raw, "project_create_unavailable", true);
  if (failed) return failed;
  const reply = (raw as Raw).body;
  if (!reply) return { ok: false, error: t("sessionSource.emptyReply") };
  const out: { ok: true; status: string; sessionCreation: unknown; childNodeId?: string } = { ok: true, status: text(reply.status) ?? "", sessionCreation: reply.session_creation ?? null };
  if (text(reply.child_node_id)) out.childNodeId = reply.child_node_id as string;
  return out;
}
