import { t } from "#/i18n/translate";
import type { HubConfig } from "./config";
import "./nodeCloneTexts";
import { isValidNodeName, NODE_NAME_MAX, nodeNameKey, nodeNameLength } from "./nodeName";
import { bodyError, networkArgs, ownToolRequest } from "./nodeOps";
import { isToolMissing } from "./toolText";

export const CLONE_NODE_TOOL = "clone_node";
export const CLONE_WORKDIR_POLICIES = ["new_empty", "share_source"] as const;
export type CloneWorkdirPolicy = (typeof CLONE_WORKDIR_POLICIES)[number];
const isPolicy = (v: unknown): v is CloneWorkdirPolicy => CLONE_WORKDIR_POLICIES.includes(v as CloneWorkdirPolicy);

type Payload = Record<string, unknown>;
const isObject = (v: unknown): v is Payload => typeof v === "object" && v !== null && !Array.isArray(v);
const nonBlank = (v: unknown): string | undefined => (typeof v === "string" && v.trim() !== "" ? v : undefined);

export interface CloneSource {
  node_id?: string;
  alias?: string;
  name?: string;
  // Set when the node is itself a host supervisor.
  is_daemon?: boolean;
  // The supervisor that hosts the node, when one does.
  daemon_node_id?: string;
}

export type CloneAvailability = { enabled: true } | { enabled: false; reason: string };

export function cloneAvailability(loading: boolean, node: CloneSource | null | undefined): CloneAvailability {
  if (loading || !node) return { enabled: false, reason: t("nodeOps.clone.loading") };
  if (!nonBlank(node.node_id)) return { enabled: false, reason: t("nodeOps.clone.noNodeId") };
  if (node.is_daemon) return { enabled: false, reason: t("nodeOps.clone.isDaemon") };
  if (!nonBlank(node.daemon_node_id)) return { enabled: false, reason: t("nodeOps.clone.noDaemon") };
  return { enabled: true };
}

export interface CloneRequest {
  daemon_node_id: string;
  source_node_id: string;
  name: string;
  copy_session?: boolean;
  copy_secrets?: boolean;
  copy_skills?: boolean;
  copy_rules?: boolean;
  workdir_policy: CloneWorkdirPolicy;
  network_id?: string;
}

export interface CloneChoices {
  name: string;
  copySession: boolean;
  copySecrets: boolean;
  workdirPolicy?: CloneWorkdirPolicy;
}

export type CloneDraft = { ok: true; request: CloneRequest } | { ok: false; error: string };

export function cloneDraft(source: CloneSource, choices: CloneChoices, takenNames: readonly string[]): CloneDraft {
  const name = choices.name.trim();
  if (name === "") return { ok: false, error: t("nodeOps.clone.nameEmpty") };
  if (!isValidNodeName(name)) return { ok: false, error: t("nodeOps.clone.nameInvalid") };
  const wanted = nodeNameKey(name);
  const own = [source.alias, source.name].filter((v): v is string => typeof v === "string").map(nodeNameKey);
  if (own.includes(wanted)) return { ok: false, error: t("nodeOps.clone.sameAsSource") };
  if (takenNames.some((taken) => nodeNameKey(taken) === wanted)) return { ok: false, error: t("nodeOps.clone.nameTaken") };
  const request: CloneRequest = {
    daemon_node_id: source.daemon_node_id ?? "",
    source_node_id: source.node_id ?? "",
    name,
    copy_session: choices.copySession,
    workdir_policy: choices.workdirPolicy ?? "new_empty",
  };
  if (choices.copySecrets) request.copy_secrets = true;
  return { ok: true, request };
}

const HAN = /\p{Script=Han}/u;

// Cut by code points, so a name never ends in half a surrogate pair.
const cutTo = (name: string, max: number) => Array.from(name).slice(0, Math.max(0, max)).join("");

export function suggestCloneName(name: string, takenNames: readonly string[]): string {
  const base = name.trim();
  const taken = new Set(takenNames.map(nodeNameKey));
  const han = HAN.test(base);
  for (let n = 1; n <= 20; n++) {
    const suffix = han ? (n === 1 ? "副本" : `副本${n}`) : n === 1 ? "-copy" : `-copy-${n}`;
    const candidate = cutTo(base, NODE_NAME_MAX - nodeNameLength(suffix)) + suffix;
    if (isValidNodeName(candidate) && !taken.has(nodeNameKey(candidate))) return candidate;
  }
  return "node-copy";
}

export type CloneOutcome = { kind: "unsupported" } | { kind: "error"; error: string } | { kind: "payload"; payload: unknown };

export async function cloneNode(cfg: HubConfig, request: CloneRequest): Promise<CloneOutcome> {
  const args: Payload = { daemon_node_id: request.daemon_node_id, source_node_id: request.source_node_id, name: request.name };
  for (const key of ["copy_session", "copy_secrets", "copy_skills", "copy_rules"] as const) {
    if (request[key] !== undefined) args[key] = request[key];
  }
  args.workdir_policy = request.workdir_policy;
  Object.assign(args, request.network_id ? { network_id: request.network_id } : await networkArgs(cfg));
  const answer = await ownToolRequest(cfg, CLONE_NODE_TOOL, args);
  if (answer.kind === "exception") return { kind: "error", error: answer.error };
  if (answer.kind === "status") {
    if (answer.status === 404 || answer.status === 501) return { kind: "unsupported" };
    const error = bodyError(answer.body) ?? `HTTP ${answer.status}`;
    return isToolMissing(error) ? { kind: "unsupported" } : { kind: "error", error };
  }
  const reply = answer.reply;
  if (reply.kind === "malformed") return { kind: "error", error: "clone_node response was not a tool result" };
  if (reply.kind === "tool-error") return isToolMissing(reply.error) ? { kind: "unsupported" } : { kind: "error", error: reply.error };
  return { kind: "payload", payload: reply.payload };
}

const CODE_TEXTS: Record<string, string> = {
  node_name_invalid: "nodeOps.clone.nameInvalid",
  workdir_policy_invalid: "nodeOps.clone.workdirInvalid",
  node_not_found: "nodeOps.clone.nodeNotFound",
  cross_network_node: "nodeOps.clone.crossNetwork",
  source_alias_missing: "nodeOps.clone.aliasMissing",
  cannot_clone_daemon: "nodeOps.clone.cannotCloneDaemon",
  source_not_daemon_child: "nodeOps.clone.notDaemonChild",
  cross_daemon_refused: "nodeOps.clone.crossDaemon",
  source_runtime_unknown: "nodeOps.clone.runtimeUnknown",
  daemon_not_found: "nodeOps.clone.daemonNotFound",
  insufficient_role_for_create_node: "nodeOps.clone.adminRequired",
  secret_admin_required: "nodeOps.clone.secretAdminRequired",
  auth_required: "nodeOps.clone.authRequired",
  network_id_required: "nodeOps.clone.networkRequired",
  access_denied: "nodeOps.clone.accessDenied",
  permission_denied: "nodeOps.clone.permissionDenied",
};

export function cloneErrorText(code: string, reason?: unknown): string | undefined {
  if (code === "node_name_conflict") {
    if (reason === "same_as_source") return t("nodeOps.clone.sameAsSource");
    if (reason === "inflight_create") return t("nodeOps.clone.inflightCreate");
    return t("nodeOps.clone.nameTaken");
  }
  const key = CODE_TEXTS[code];
  return key ? t(key) : undefined;
}

export type CloneResult =
  | { ok: false; demo: true; unsupported: true; preview: CloneRequest; error: string; acknowledgement: string }
  | { ok: false; error: string; code?: string; text?: string }
  | {
      ok: true;
      pending: true;
      request_id: string;
      child_name: string;
      copy_session?: boolean;
      copy_secrets?: boolean;
      workdir_policy: CloneWorkdirPolicy;
      sessionDetail?: string;
      departmentNotice?: string;
      notice: string;
    };

export function interpretCloneReply(outcome: CloneOutcome, request: CloneRequest): CloneResult {
  if (outcome.kind === "unsupported") {
    return { ok: false, demo: true, unsupported: true, preview: request, error: t("nodeOps.clone.demo"), acknowledgement: t("nodeOps.clone.demoAck") };
  }
  if (outcome.kind === "error") return { ok: false, error: outcome.error };
  const payload = outcome.payload;
  if (!isObject(payload)) return { ok: false, error: "empty hub response" };
  if (payload.ok === false) {
    const code = nonBlank(payload.error) ?? "clone_node failed";
    const text = cloneErrorText(code, payload.reason);
    return text ? { ok: false, error: code, code, text } : { ok: false, error: code };
  }
  const requestId = nonBlank(payload.request_id);
  if (payload.ok !== true || !requestId) return { ok: false, error: t("nodeOps.clone.unconfirmed") };
  const childName = nonBlank(payload.child_name) ?? request.name;
  const policy = isPolicy(payload.workdir_policy) ? payload.workdir_policy : request.workdir_policy;
  const contract = isObject(payload.session_contract) ? payload.session_contract : {};
  const sessionDetail = nonBlank(contract.detail);
  const departmentNotice = nonBlank(payload.department_notice);
  const copySession = typeof payload.copy_session === "boolean" ? payload.copy_session : request.copy_session;
  const copySecrets = typeof payload.copy_secrets === "boolean" ? payload.copy_secrets : request.copy_secrets;
  const notice = [
    t("nodeOps.clone.submitted", { name: childName }),
    t(policy === "share_source" ? "nodeOps.clone.workdirShared" : "nodeOps.clone.workdirNew"),
    sessionDetail,
    departmentNotice,
  ]
    .filter((line): line is string => !!line)
    .join("\n");
  const result: CloneResult = { ok: true, pending: true, request_id: requestId, child_name: childName, workdir_policy: policy, notice };
  if (copySession !== undefined) result.copy_session = copySession;
  if (copySecrets !== undefined) result.copy_secrets = copySecrets;
  if (sessionDetail) result.sessionDetail = sessionDetail;
  if (departmentNotice) result.departmentNotice = departmentNotice;
  return result;
}
