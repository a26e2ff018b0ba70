import { hubHeaders, type HubConfig } from "./config";
import { messageOf } from "./errors";
import { appFetch } from "./http";
import { hubPath } from "./path";
import { hubRead } from "./request";
import { ABORT_TIMER_MS, runWithAbortTimer } from "./timers";

export const NODE_GRANTS_CAPABILITY = "node_grants";
export const NODE_LIFECYCLE_GRANTS_CAPABILITY = "node_lifecycle_grants";
export const INBOX_ALLOWLIST_CAPABILITY = "node_inbox_allowlist";
const DEFAULT_AUDIT_LIMIT = 50;
const NETWORK_ERROR = "网络错误";

type Reply = Record<string, unknown>;
type Failure = { ok: false; error: string; status?: number; [field: string]: unknown };

const trimmed = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const isText = (v: unknown): v is string => typeof v === "string";
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter(isText) : []);
const networkOf = (cfg: HubConfig) => trimmed(cfg.networkId) || undefined;
const baseUrl = (cfg: HubConfig) => cfg.serverUrl.replace(/\/$/, "");

interface Answer {
  status: number;
  reply: Reply | null;
  ok: boolean;
}

// One bounded request; the body is parsed when it is a JSON object.
function request(cfg: HubConfig, method: string, path: string, body?: unknown): Promise<Answer> {
  return runWithAbortTimer(ABORT_TIMER_MS, async (signal) => {
    const response = await appFetch(baseUrl(cfg) + path, {
      method,
      headers: hubHeaders(cfg),
      body: body === undefined ? undefined : JSON.stringify(body),
      signal,
    });
    let reply: Reply | null = null;
    try {
      const parsed: unknown = JSON.parse(await response.text());
      if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) reply = parsed as Reply;
    } catch {
      // Not JSON: the status alone decides.
    }
    const ok = response.status >= 200 && response.status < 300 && reply?.ok !== false;
    return { status: response.status, reply, ok };
  });
}

const errorOf = (a: Answer) => trimmed(a.reply?.error) || `HTTP ${a.status}`;

// Only the non-empty texts among the given fields.
function someTexts(reply: Reply | null, keys: string[]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const k of keys) if (trimmed(reply?.[k])) out[k] = reply?.[k] as string;
  return out;
}

export type PermissionModeResult = { ok: true; permission_mode: string; previous?: unknown } | Failure;

export async function putNodePermissionMode(cfg: HubConfig, nodeId: string, mode: string): Promise<PermissionModeResult> {
  try {
    const a = await request(cfg, "PUT", hubPath(["api", "nodes", nodeId, "permission-mode"]), { mode });
    if (!a.ok) return { ok: false, error: errorOf(a), status: a.status };
    const out: PermissionModeResult = { ok: true, permission_mode: trimmed(a.reply?.permission_mode) || mode };
    if (a.reply && "previous" in a.reply) out.previous = a.reply.previous;
    return out;
  } catch (error) {
    return { ok: false, error: messageOf(error) };
  }
}

export interface MachineAlias {
  hostname: string;
  alias: string | null;
  nodes_on_host?: number;
  updated_at: string | null;
}

export async function fetchMachineAlias(cfg: HubConfig, hostname: string): Promise<MachineAlias | null> {
  const host = trimmed(hostname);
  if (!host) return null;
  try {
    const a = await request(cfg, "GET", hubPath(["api", "machines", host]));
    if (!a.ok || !a.reply) return null;
    const out: MachineAlias = {
      hostname: trimmed(a.reply.hostname) || host,
      alias: trimmed(a.reply.alias) || null,
      updated_at: isText(a.reply.updated_at) ? a.reply.updated_at : null,
    };
    if (typeof a.reply.nodes_on_host === "number") out.nodes_on_host = a.reply.nodes_on_host;
    return out;
  } catch {
    return null;
  }
}

export async function putMachineAlias(cfg: HubConfig, hostname: string, alias: string): Promise<{ ok: true; alias: string | null } | Failure> {
  const host = trimmed(hostname);
  if (!host) return { ok: false, error: "missing_hostname" };
  try {
    const a = await request(cfg, "PUT", hubPath(["api", "machines", host]), { alias });
    if (!a.ok) return { ok: false, error: errorOf(a), status: a.status };
    return { ok: true, alias: trimmed(a.reply?.alias) || null };
  } catch (error) {
    return { ok: false, error: messageOf(error) };
  }
}

export interface Grant {
  capability: string;
  scope_kind: string;
  scope_id: string;
  level: string;
}

const grantsOf = (v: unknown): Grant[] => (Array.isArray(v) ? (v as Grant[]) : []);
const listsWhenGiven = (reply: Reply | null, keys: string[]) => {
  const out: Record<string, unknown[]> = {};
  for (const k of keys) if (Array.isArray(reply?.[k])) out[k] = reply?.[k] as unknown[];
  return out;
};

const userGrantsPath = (cfg: HubConfig, userId: string) => hubPath(["api", "users", userId, "grants"], { network_id: networkOf(cfg) });

export async function fetchUserGrants(cfg: HubConfig, userId: string) {
  try {
    const a = await request(cfg, "GET", userGrantsPath(cfg, userId));
    if (!a.ok) return { ok: false as const, error: errorOf(a), status: a.status };
    return {
      ok: true as const,
      user_id: trimmed(a.reply?.user_id) || userId,
      grants: grantsOf(a.reply?.grants),
      ...listsWhenGiven(a.reply, ["capabilities", "scopes", "levels"]),
    };
  } catch (error) {
    return { ok: false as const, error: messageOf(error) };
  }
}

export async function putUserGrants(cfg: HubConfig, userId: string, grants: Grant[]) {
  try {
    const body = { grants: grants.map(({ capability, scope_kind, scope_id, level }) => ({ capability, scope_kind, scope_id, level })) };
    const a = await request(cfg, "PUT", userGrantsPath(cfg, userId), body);
    if (!a.ok) return { ok: false as const, error: errorOf(a), status: a.status };
    return { ok: true as const, grants: grantsOf(a.reply?.grants) };
  } catch (error) {
    return { ok: false as const, error: messageOf(error) };
  }
}

export type AllowlistResult<K extends string> = ({ ok: true } & { [key in K]: string[] | null }) | Failure;

async function putAllowlist<K extends string>(
  cfg: HubConfig,
  nodeId: string,
  segment: string,
  key: K,
  // null lifts the restriction.
  list: string[] | null,
): Promise<AllowlistResult<K>> {
  try {
    const a = await request(cfg, "PUT", hubPath(["api", "nodes", nodeId, segment]), { [key]: list });
    if (!a.ok) return { ok: false, error: errorOf(a), status: a.status, ...someTexts(a.reply, ["reason", "hint", "message"]) };
    const given = a.reply?.[key];
    const value = given === null ? null : Array.isArray(given) ? texts(given) : list;
    return { ok: true, [key]: value } as AllowlistResult<K>;
  } catch (error) {
    return { ok: false, error: messageOf(error) };
  }
}

export const putNodePeerAllowlist = (cfg: HubConfig, nodeId: string, peers: string[] | null) =>
  putAllowlist(cfg, nodeId, "peer-allowlist", "peers", peers);
export const putNodeToolAllowlist = (cfg: HubConfig, nodeId: string, tools: string[] | null) =>
  putAllowlist(cfg, nodeId, "tool-allowlist", "tools", tools);
export const putNodeInboxAllowlist = (cfg: HubConfig, nodeId: string, senders: string[] | null) =>
  putAllowlist(cfg, nodeId, "inbox-allowlist", "senders", senders);

export const auditLimit = (limit: number): number =>
  Number.isFinite(limit) ? Math.min(200, Math.max(1, Math.floor(limit))) : DEFAULT_AUDIT_LIMIT;

export const nodeLifecycleAuditPath = (nodeId: string, limit = DEFAULT_AUDIT_LIMIT): string =>
  hubPath(["api", "nodes", nodeId, "lifecycle-audit"], { limit: auditLimit(limit) });

export const networkLifecycleAuditPath = (networkId: string, options: { nodeId?: string; limit?: number } = {}): string =>
  hubPath(["api", "node-lifecycle-audit"], {
    network_id: networkId,
    node_id: trimmed(options.nodeId) || undefined,
    limit: auditLimit(options.limit ?? DEFAULT_AUDIT_LIMIT),
  });

export type AuditResult =
  | { ok: true; audits: unknown[]; count: number; node_id?: string; network_id?: string }
  | { ok: false; status: number; error: string; message?: string };

async function readAudit(cfg: HubConfig, path: string): Promise<AuditResult> {
  try {
    const a = await request(cfg, "GET", path);
    if (!a.ok) return { ok: false, status: a.status, error: errorOf(a), ...someTexts(a.reply, ["message"]) };
    const audits = Array.isArray(a.reply?.audits) ? (a.reply.audits as unknown[]) : [];
    const out: AuditResult = { ok: true, audits, count: typeof a.reply?.count === "number" ? a.reply.count : audits.length };
    if (isText(a.reply?.node_id)) out.node_id = a.reply.node_id;
    if (isText(a.reply?.network_id)) out.network_id = a.reply.network_id;
    return out;
  } catch (error) {
    return { ok: false, status: 0, error: messageOf(error) || NETWORK_ERROR };
  }
}

export const fetchNodeLifecycleAudit = (cfg: HubConfig, nodeId: string, limit?: number) =>
  readAudit(cfg, nodeLifecycleAuditPath(nodeId, limit));

export async function fetchNetworkLifecycleAudit(cfg: HubConfig, options: { nodeId?: string; limit?: number } = {}): Promise<AuditResult> {
  const network = networkOf(cfg);
  if (!network) return { ok: false, status: 400, error: "missing_network_id" };
  return readAudit(cfg, networkLifecycleAuditPath(network, options));
}

export type NodeGrantsResult = { ok: true; grants: Grant[]; capabilities?: string[] } | { ok: false; status: number; error: string; message?: string };

async function nodeGrants(cfg: HubConfig, nodeId: string, grants?: Grant[]): Promise<NodeGrantsResult> {
  try {
    const path = hubPath(["api", "nodes", nodeId, "grants"]);
    const a = await request(cfg, grants ? "PUT" : "GET", path, grants ? { grants } : undefined);
    if (!a.ok) return { ok: false, status: a.status, error: errorOf(a), ...someTexts(a.reply, ["message"]) };
    const out: NodeGrantsResult = { ok: true, grants: grantsOf(a.reply?.grants) };
    if (Array.isArray(a.reply?.capabilities)) out.capabilities = texts(a.reply.capabilities);
    return out;
  } catch (error) {
    return { ok: false, status: 0, error: messageOf(error) };
  }
}

export const fetchNodeGrants = (cfg: HubConfig, nodeId: string) => nodeGrants(cfg, nodeId);
export const putNodeGrants = (cfg: HubConfig, nodeId: string, grants: Grant[]) => nodeGrants(cfg, nodeId, grants);

export async function fetchNodePermissionReport(cfg: HubConfig): Promise<unknown> {
  const network = networkOf(cfg);
  if (!network) return null;
  try {
    return await hubRead(cfg, hubPath(["api", "networks", network, "node-permission-report"], { network_id: network }));
  } catch {
    return null;
  }
}

// null puts the node back on its default picture.
export async function putNodeAvatar(cfg: HubConfig, nodeId: string, avatarUrl: string | null) {
  try {
    const a = await request(cfg, "PUT", hubPath(["api", "nodes", nodeId, "avatar"]), { avatar_url: avatarUrl });
    if (!a.ok) return { ok: false as const, error: errorOf(a), status: a.status, ...someTexts(a.reply, ["reason"]) };
    const echoed = a.reply && "avatar_url" in a.reply ? a.reply.avatar_url : avatarUrl;
    return { ok: true as const, avatar_url: isText(echoed) ? echoed : null };
  } catch (error) {
    return { ok: false as const, error: messageOf(error) || NETWORK_ERROR, status: 0 };
  }
}

export type AttrsResult =
  | { ok: true; description: string | null; attrs_revision: unknown }
  | { ok: false; error: string; status: number; reason?: string; current_attrs_revision?: unknown };

// Only a reply that carries the field shows the Hub stored it: an emptied
// description is as easy to drop as a written one. A Hub may keep an empty
// one as null.
function echoesDescription(reply: Reply | null, sent: string): boolean {
  if (!reply || !("description" in reply)) return false;
  const got = reply.description;
  if (got === null) return sent.trim() === "";
  return isText(got) && got.trim() === sent.trim();
}

export async function putNodeAttrs(cfg: HubConfig, nodeId: string, attrs: Record<string, unknown>): Promise<AttrsResult> {
  try {
    const a = await request(cfg, "PUT", hubPath(["api", "nodes", nodeId, "attrs"], { network_id: networkOf(cfg) }), attrs);
    if (!a.ok) {
      const out: AttrsResult = { ok: false, error: errorOf(a), status: a.status, ...someTexts(a.reply, ["reason"]) };
      if (a.reply && a.reply.current_attrs_revision !== undefined) out.current_attrs_revision = a.reply.current_attrs_revision;
      return out;
    }
    // A Hub that drops the description still answers ok: saying "saved"
    // there would lose the user's text silently.
    if (isText(attrs.description) && !echoesDescription(a.reply, attrs.description)) {
      return { ok: false, error: "unsupported", status: a.status };
    }
    const base = attrs.base_attrs_revision;
    const revision = a.reply?.attrs_revision ?? (typeof base === "number" ? base + 1 : undefined);
    return { ok: true, description: isText(a.reply?.description) ? a.reply.description : null, attrs_revision: revision };
  } catch (error) {
    return { ok: false, error: messageOf(error) || NETWORK_ERROR, status: 0 };
  }
}
