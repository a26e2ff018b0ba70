import { t } from "#/i18n/translate";
import { registerClearMemoryCacheHook } from "./caches/hooks";
import { hubHeaders, type HubConfig } from "./config";
import { messageOf } from "./errors";
import { appFetch } from "./http";
import { fetchNetworkId } from "./identity";
import { MCP_ACCEPT, MCP_PROTOCOL_VERSION } from "./interface";
import { fetchHubNodes } from "./nodes/cache";
import "./nodeOpsTexts";
import { hubPath } from "./path";
import { ABORT_TIMER_MS, runWithAbortTimer, withDeadline } from "./timers";
import { callHubTool, listHubTools, parseToolReply, type ToolOutcome, type ToolReply } from "./tools";
import { isConflictText, isToolMissing } from "./toolText";

type Payload = Record<string, unknown>;
const isObject = (v: unknown): v is Payload => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);
const emptyReply = () => t("nodeOps.emptyReply");

export type NodeTarget = { node_id?: string; alias?: string };

export function rulesTargetArgs(target: NodeTarget): Payload {
  return target.node_id ? { node_id: target.node_id } : { alias: target.alias };
}

// The network every tool call names: the settings' own, else the account's
// default; a call with neither names none rather than sending null.
export async function networkArgs(cfg: HubConfig): Promise<Payload> {
  const network = cfg.networkId || (await fetchNetworkId(cfg));
  return network ? { network_id: network } : {};
}

const settingsNetwork = (cfg: HubConfig): Payload => (cfg.networkId ? { network_id: cfg.networkId } : {});

// What asking a node for something answered.
export type RequestReply =
  | { ok: true; request_id: string; op: string }
  | { ok: false; error: string; unsupported?: boolean; transient?: boolean; existing_request_id?: string; code?: string };

interface RequestFamily {
  // Shown when the Hub lacks the tool; the tool layer's own text when absent.
  missing?: () => string;
  // Shown when the node is busy with an earlier request; the payload's error when absent.
  busy?: () => string;
  // Failures carry the payload's error as `code` too.
  withCode?: boolean;
}

const FAMILIES = {
  rules: { busy: () => t("nodeOps.rulesBusy") },
  skills: { missing: () => t("nodeOps.skillsMissing"), busy: () => t("nodeOps.skillsBusy") },
  files: { missing: () => t("nodeOps.filesMissing"), busy: () => t("nodeOps.filesBusy") },
  logs: { missing: () => t("nodeOps.logsMissing"), withCode: true },
} satisfies Record<string, RequestFamily>;

export function requestReply(outcome: ToolOutcome, family: RequestFamily, op: (payload: Payload) => string): RequestReply {
  if (outcome.kind === "unsupported" || (outcome.kind === "error" && isToolMissing(outcome.error))) {
    return { ok: false, unsupported: true, error: family.missing?.() ?? outcome.error };
  }
  if (outcome.kind === "error") return { ok: false, error: outcome.error, ...(outcome.transient ? { transient: true } : {}) };
  const payload = outcome.payload;
  if (isObject(payload) && payload.ok === true && text(payload.request_id)) {
    return { ok: true, request_id: payload.request_id as string, op: op(payload) };
  }
  const error = isObject(payload) ? text(payload.error) : undefined;
  const out: RequestReply = { ok: false, error: error ?? emptyReply() };
  if (error === "request_in_flight") {
    if (family.busy) out.error = family.busy();
    const existing = isObject(payload) ? text(payload.existing_request_id) : undefined;
    if (existing) out.existing_request_id = existing;
  }
  if (family.withCode && error) out.code = error;
  return out;
}


async function nodeRequest(cfg: HubConfig, tool: string, target: NodeTarget, extra: Payload, family: RequestFamily, op: (payload: Payload) => string = () => "read") {
  const args = { ...rulesTargetArgs(target), ...(await networkArgs(cfg)), ...extra };
  return requestReply(await callHubTool(cfg, tool, args), family, op);
}

export const readNodeRulesFile = (cfg: HubConfig, target: NodeTarget) => nodeRequest(cfg, "read_node_rules_file", target, {}, FAMILIES.rules);

export const writeNodeRulesFile = (cfg: HubConfig, target: NodeTarget, content: string | undefined) =>
  nodeRequest(cfg, "write_node_rules_file", target, { content: content ?? "" }, FAMILIES.rules, (p) => (p.op === "write" ? "write" : "read"));

export const listNodeSkills = (cfg: HubConfig, target: NodeTarget) => nodeRequest(cfg, "list_node_skills", target, {}, FAMILIES.skills);

export const readNodeSkill = (cfg: HubConfig, target: NodeTarget, name: string | undefined) =>
  nodeRequest(cfg, "read_node_skill", target, { name: name ?? "" }, FAMILIES.skills);

export const listNodeFiles = (cfg: HubConfig, target: NodeTarget, path: string) =>
  nodeRequest(cfg, "list_node_files", target, { path }, FAMILIES.files);

export const readNodeFile = (cfg: HubConfig, target: NodeTarget, path: string) => nodeRequest(cfg, "read_node_file", target, { path }, FAMILIES.files);

export const tailNodeLogs = (cfg: HubConfig, target: NodeTarget, query: Payload) => nodeRequest(cfg, "tail_node_logs", target, { ...query }, FAMILIES.logs);

export type ResultReply = Payload | { ok: false; error: string; unsupported?: boolean; transient?: boolean };

export async function getRulesFileResult(cfg: HubConfig, requestId: string): Promise<ResultReply> {
  const outcome = await callHubTool(cfg, "get_rules_file_result", { request_id: requestId, ...(await networkArgs(cfg)) });
  if (outcome.kind === "unsupported") return { ok: false, unsupported: true, error: outcome.error };
  if (outcome.kind === "error") return { ok: false, error: outcome.error, ...(outcome.transient ? { transient: true } : {}) };
  const payload = outcome.payload;
  if (isObject(payload) && payload.ok === true) return payload;
  return { ok: false, error: (isObject(payload) ? text(payload.error) : undefined) ?? emptyReply() };
}

export async function startAgyLogin(cfg: HubConfig, nodeId?: string, alias?: string): Promise<ToolOutcome> {
  const args: Payload = { ...settingsNetwork(cfg) };
  if (nodeId) args.node_id = nodeId;
  if (alias) args.alias = alias;
  return callHubTool(cfg, "start_agy_login", args);
}

export const submitAgyLoginCode = (cfg: HubConfig, requestId: string, loginId: string, code: string) =>
  callHubTool(cfg, "submit_agy_login_code", { request_id: requestId, login_id: loginId, code, ...settingsNetwork(cfg) });

// Login results share the rules-file result table on the Hub.
export const fetchAgyLoginResult = (cfg: HubConfig, requestId: string) =>
  callHubTool(cfg, "get_rules_file_result", { request_id: requestId, ...settingsNetwork(cfg) });

export type CatalogReply =
  | { ok: true; status: "pending"; request_id: string }
  | { ok: true; status: "ready"; request_id: string; snapshot: unknown }
  | { ok: false; error: string; unsupported?: boolean };

function catalogFailure(outcome: ToolOutcome): CatalogReply | null {
  if (outcome.kind === "unsupported" || (outcome.kind === "error" && isToolMissing(outcome.error))) {
    return { ok: false, unsupported: true, error: t("nodeOps.catalogMissing") };
  }
  if (outcome.kind === "error") return { ok: false, error: outcome.error };
  return null;
}

export async function queueOpenCodeCatalog(cfg: HubConfig, ids: { daemonNodeId: string; nodeId: string }): Promise<CatalogReply> {
  const args = { daemon_node_id: ids.daemonNodeId, node_id: ids.nodeId, ...(await networkArgs(cfg)) };
  const outcome = await callHubTool(cfg, "read_opencode_catalog", args);
  const failed = catalogFailure(outcome);
  if (failed) return failed;
  const payload = (outcome as { payload: unknown }).payload;
  if (isObject(payload) && payload.ok === true && text(payload.request_id)) {
    return { ok: true, status: "pending", request_id: payload.request_id as string };
  }
  return { ok: false, error: (isObject(payload) ? text(payload.error) : undefined) ?? emptyReply() };
}

export async function pollOpenCodeCatalog(cfg: HubConfig, requestId: string): Promise<CatalogReply> {
  const outcome = await callHubTool(cfg, "get_opencode_catalog", { request_id: requestId, ...(await networkArgs(cfg)) });
  const failed = catalogFailure(outcome);
  if (failed) return failed;
  const payload = (outcome as { payload: unknown }).payload;
  if (!isObject(payload)) return { ok: false, error: emptyReply() };
  if (payload.ok !== true) return { ok: false, error: text(payload.error) ?? "unavailable" };
  const id = text(payload.request_id) ?? requestId;
  if (payload.status === "ready") return { ok: true, status: "ready", request_id: id, snapshot: payload.snapshot };
  if (payload.status === "pending") return { ok: true, status: "pending", request_id: id };
  return { ok: false, error: text(payload.error) ?? "unavailable" };
}

export type AdoptReply = { ok: true; request_id?: string } | { ok: false; error: string; uncertain?: boolean };

export async function adoptKnownNode(cfg: HubConfig, nodeId: string, daemonNodeId: string, workdir: string): Promise<AdoptReply> {
  const network = (await networkArgs(cfg)).network_id;
  const dir = typeof workdir === "string" ? workdir.trim() : "";
  if (!network || !nodeId || !daemonNodeId || !dir) return { ok: false, error: "invalid_workdir" };
  const outcome = await callHubTool(cfg, "request_adopt_node", { node_id: nodeId, daemon_node_id: daemonNodeId, workdir: dir, network_id: network });
  if (outcome.kind !== "payload") return { ok: false, error: outcome.error || "lifecycle_error", uncertain: true };
  const payload = outcome.payload;
  if (!isObject(payload) || payload.ok !== true) return { ok: false, error: (isObject(payload) ? text(payload.error) : undefined) ?? "lifecycle_error" };
  const id = text(payload.request_id);
  return id ? { ok: true, request_id: id } : { ok: true };
}

// Whether a Hub takes the interrupt control, per account; "unknown" (the
// list could not be read) is asked again next time.
const interruptSupport = new Map<string, boolean>();
const supportKey = (cfg: HubConfig) => `${cfg.serverUrl}\u0000${cfg.token}`;

export function forgetInterruptSupport(): void {
  interruptSupport.clear();
}
registerClearMemoryCacheHook(forgetInterruptSupport);

export function toolsTakeInterrupt(result: unknown): boolean {
  const tools = isObject(result) && Array.isArray(result.tools) ? result.tools : [];
  return tools.some((tool) => {
    if (!isObject(tool) || tool.name !== "send_message") return false;
    const properties = isObject(tool.inputSchema) && isObject(tool.inputSchema.properties) ? tool.inputSchema.properties : {};
    return Object.hasOwn(properties, "control");
  });
}

export async function hubSupportsInterrupt(cfg: HubConfig): Promise<boolean | "unknown"> {
  const key = supportKey(cfg);
  const known = interruptSupport.get(key);
  if (known !== undefined) return known;
  const result = await listHubTools(cfg);
  if (result === undefined) return "unknown";
  const supported = toolsTakeInterrupt(result);
  interruptSupport.set(key, supported);
  return supported;
}

export type ControlReply = { ok: true; payload: unknown } | { ok: false; unsupported: boolean; error: string };

export async function interruptTurn(cfg: HubConfig, alias: string): Promise<ControlReply> {
  const supported = await hubSupportsInterrupt(cfg);
  if (supported === "unknown") return { ok: false, unsupported: false, error: t("nodeOps.interruptUnknown") };
  if (!supported) return { ok: false, unsupported: true, error: t("nodeOps.interruptUnsupported") };
  const outcome = await callHubTool(cfg, "send_message", {
    alias,
    message: t("nodeOps.interruptMessage"),
    control: "interrupt",
    ...(await networkArgs(cfg)),
  });
  if (outcome.kind === "payload") return { ok: true, payload: outcome.payload };
  return { ok: false, unsupported: outcome.kind === "unsupported", error: outcome.error };
}

export async function steerInFlight(cfg: HubConfig, alias: string, message: string): Promise<ControlReply> {
  const outcome = await callHubTool(cfg, "send_message", { alias, message, steer: true, ...(await networkArgs(cfg)) });
  if (outcome.kind === "payload" && isObject(outcome.payload) && outcome.payload.ok === true) return { ok: true, payload: outcome.payload };
  const error = outcome.kind === "payload" ? (isObject(outcome.payload) ? text(outcome.payload.error) : undefined) : outcome.error;
  return { ok: false, unsupported: false, error: error ?? emptyReply() };
}

// A tool call sent by this module itself, for the operations whose HTTP
// status means something of its own.
export type OwnReply = { kind: "status"; status: number; body: string } | { kind: "reply"; reply: ToolReply } | { kind: "exception"; error: string };

export async function ownToolRequest(cfg: HubConfig, name: string, args: Payload): Promise<OwnReply> {
  try {
    const { status, body } = await runWithAbortTimer(ABORT_TIMER_MS, async (signal) => {
      const response = await appFetch(cfg.serverUrl + hubPath(["mcp"]), {
        method: "POST",
        headers: { ...hubHeaders(cfg), Accept: MCP_ACCEPT, "MCP-Protocol-Version": MCP_PROTOCOL_VERSION },
        body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name, arguments: args } }),
        signal,
      });
      return { status: response.status, body: await response.text() };
    });
    if (status < 200 || status >= 300) return { kind: "status", status, body };
    return { kind: "reply", reply: parseToolReply(body) };
  } catch (error) {
    return { kind: "exception", error: messageOf(error) || String(error) };
  }
}

// The error a JSON error body names: its `error` text or `error.message`.
export function bodyError(body: string): string | undefined {
  try {
    const doc: unknown = JSON.parse(body);
    if (!isObject(doc)) return undefined;
    if (text(doc.error)) return doc.error as string;
    return isObject(doc.error) ? text(doc.error.message) : undefined;
  } catch {
    return undefined;
  }
}

export interface LifecycleNode {
  node_id?: string;
  alias?: string;
  managed?: string;
  adoption?: { status?: string } | null;
  lifecycle_daemon_node_id?: string;
}

export interface LifecycleOptions {
  force?: boolean;
  deleteConfig?: boolean;
  removeWorktree?: boolean;
}

export type LifecycleReply = Payload | { ok: false; error: string; unsupported?: boolean; uncertain?: boolean };

const LIFECYCLE_DAEMON_ID = /^node_[a-z0-9_-]+$/;
const LIGHT_LIST_MS = 15000;
const isAdopted = (node: LifecycleNode) => node.managed === "adopted" || node.adoption?.status === "active";

async function adoptionKnown(cfg: HubConfig, network: string | undefined, node: LifecycleNode): Promise<"adopted" | "own" | "unknown"> {
  if (!network || !node.node_id) return "unknown";
  try {
    const body = await withDeadline(fetchHubNodes({ ...cfg, networkId: network }, { light: true }), LIGHT_LIST_MS, () => null);
    const listed = Array.isArray(body?.nodes) ? (body.nodes as LifecycleNode[]).find((n) => isObject(n) && n.node_id === node.node_id) : undefined;
    if (!listed) return "unknown";
    return isAdopted(listed) ? "adopted" : "own";
  } catch {
    return "unknown";
  }
}

export function lifecycleArgs(action: string, node: LifecycleNode, network: string | undefined, options: LifecycleOptions = {}): Payload {
  const args: Payload = {};
  const put = (key: string, value: unknown) => {
    if (value !== undefined && value !== null && value !== "") args[key] = value;
  };
  if (action === "start_node") {
    put("node_id", node.node_id);
    const daemon = node.lifecycle_daemon_node_id;
    if (typeof daemon === "string" && LIFECYCLE_DAEMON_ID.test(daemon)) put("daemon_node_id", daemon);
    put("network_id", network);
  } else if (action === "restart_node") {
    put("node_id", node.node_id);
    put("network_id", network);
  } else if (action === "stop_node") {
    put("child_node_id", node.node_id);
    put("network_id", network);
    if (options.force) args.force = true;
  } else {
    put("child_node_id", node.node_id);
    put("confirm_alias", node.alias);
    put("network_id", network);
    if (options.force !== undefined) args.force = options.force;
    if (options.deleteConfig) args.delete_config = true;
    if (options.removeWorktree === true) args.remove_worktree = true;
  }
  return args;
}

export async function runNodeLifecycleAction(cfg: HubConfig, action: string, node: LifecycleNode, options: LifecycleOptions = {}): Promise<LifecycleReply> {
  if (action === "restart_node" && isAdopted(node)) return { ok: false, error: "adopted_restart_requires_daemon" };
  const network = (await networkArgs(cfg)).network_id as string | undefined;
  if (action === "restart_node" && (node.managed === undefined || node.adoption === undefined)) {
    const known = await adoptionKnown(cfg, network, node);
    if (known === "unknown") return { ok: false, error: "lifecycle_identity_unavailable" };
    if (known === "adopted") return { ok: false, error: "adopted_restart_requires_daemon" };
  }
  const answer = await ownToolRequest(cfg, action, lifecycleArgs(action, node, network, options));
  if (answer.kind === "exception") return { ok: false, error: answer.error, uncertain: true };
  if (answer.kind === "status") {
    if (answer.status === 404 || answer.status === 501) return { ok: false, unsupported: true, error: t("nodeOps.lifecycleUnsupported") };
    return { ok: false, error: `HTTP ${answer.status}`, ...(answer.status >= 500 ? { uncertain: true } : {}) };
  }
  const reply = answer.reply;
  if (reply.kind === "malformed") return { ok: false, unsupported: true, error: t("nodeOps.lifecycleIncompatible") };
  if (reply.kind === "tool-error") return { ok: false, error: reply.error };
  if (isObject(reply.payload)) return reply.payload;
  return { ok: false, error: emptyReply() };
}

export interface ConfigPatch {
  agent?: unknown;
  model?: unknown;
  runtime?: unknown;
  channels?: unknown;
  flags?: unknown;
  modelVariant?: unknown;
}

export type ConfigReply =
  | { ok: true; update_id?: unknown; apply_mode?: unknown }
  | { ok: false; error: string; status?: number; unsupported?: boolean; conflict?: boolean; uncertain?: boolean };

// The patch as sent: built from nothing, so no other key of the caller's
// object reaches the Hub. An agent change goes alone.
export function configPatchToSend(patch: ConfigPatch): Payload | null {
  if (typeof patch.agent === "string") {
    return Object.keys(patch).some((key) => key !== "agent") ? null : { agent: patch.agent };
  }
  const out: Payload = {};
  if (typeof patch.model === "string") out.model = patch.model;
  if (typeof patch.runtime === "string" && patch.runtime.trim() !== "") out.runtime = patch.runtime.trim();
  if (Array.isArray(patch.channels)) out.channels = patch.channels;
  if (isObject(patch.flags)) out.flags = patch.flags;
  if (Object.hasOwn(patch, "modelVariant")) out.modelVariant = patch.modelVariant;
  return out;
}

export async function updateNodeConfig(cfg: HubConfig, request: { nodeId: string; baseRevision: unknown; patch: ConfigPatch }): Promise<ConfigReply> {
  const patch = configPatchToSend(request.patch);
  if (!patch) return { ok: false, error: "invalid_patch" };
  const args = { node_id: request.nodeId, base_revision: request.baseRevision, patch, ...(await networkArgs(cfg)) };
  const answer = await ownToolRequest(cfg, "update_node_config", args);
  if (answer.kind === "exception") return { ok: false, uncertain: true, error: answer.error };
  if (answer.kind === "status") {
    const status = answer.status;
    if (status === 404 || status === 501) return { ok: false, unsupported: true, status, error: t("nodeOps.configUnsupported") };
    if (status === 409) return { ok: false, conflict: true, status, error: "revision conflict" };
    if (status === 408 || status >= 500) return { ok: false, uncertain: true, status, error: `HTTP ${status}` };
    return { ok: false, status, error: `HTTP ${status}` };
  }
  const reply = answer.reply;
  if (reply.kind === "malformed") return { ok: false, uncertain: true, error: reply.error || t("nodeOps.configIncompatible") };
  const refused = (error: string): ConfigReply => (isConflictText(error) ? { ok: false, conflict: true, error } : { ok: false, error });
  if (reply.kind === "tool-error") return refused(reply.error);
  const payload = reply.payload;
  if (!isObject(payload)) return { ok: false, uncertain: true, error: emptyReply() };
  if (payload.ok === false) return refused(text(payload.error) ?? "update_node_config failed");
  return { ok: true, update_id: payload.update_id, apply_mode: payload.apply_mode };
}

export interface CreateNodeRequest {
  daemon_node_id: string;
  network_id?: string;
  node_spec: unknown;
  department_id?: string;
}

export type CreateReply =
  | { ok: true; request_id: unknown; result: unknown }
  | { ok: false; error: string; unconfirmed?: boolean; field?: string };

export async function createNode(cfg: HubConfig, request: CreateNodeRequest): Promise<CreateReply> {
  const network = request.network_id ? { network_id: request.network_id } : await networkArgs(cfg);
  const args: Payload = { daemon_node_id: request.daemon_node_id, ...network, node_spec: request.node_spec };
  if (request.department_id) args.department_id = request.department_id;
  const answer = await ownToolRequest(cfg, "create_node", args);
  if (answer.kind === "exception") return { ok: false, unconfirmed: true, error: answer.error };
  if (answer.kind === "status") {
    const status = answer.status;
    if (status === 404 || status === 501) return { ok: false, unconfirmed: true, error: t("nodeOps.createUnsupported") };
    if (status === 408 || status >= 500) return { ok: false, unconfirmed: true, error: `HTTP ${status}` };
    return { ok: false, error: bodyError(answer.body) ?? `HTTP ${status}` };
  }
  const reply = answer.reply;
  if (reply.kind === "malformed") return { ok: false, unconfirmed: true, error: t("nodeOps.createUnsupported") };
  if (reply.kind === "tool-error") return { ok: false, error: reply.error };
  const payload = reply.payload;
  if (!isObject(payload)) return { ok: false, unconfirmed: true, error: "empty hub response" };
  if (payload.ok === false) {
    const out: CreateReply = { ok: false, error: text(payload.error) ?? "create_node failed" };
    if (typeof payload.field === "string") out.field = payload.field;
    return out;
  }
  return { ok: true, request_id: payload.request_id, result: payload.result ?? payload };
}
