import type { HubConfig } from "#/platform/hubConfig";
import { canInvokeLocal, isRecord, localInvoke, trimmed } from "./invoker";
import { showablePathMessage } from "./nativeText";
import { isSafeEntryName, isValidSkillName, lastSegment, normalizeNodeId, normalizeRelPath } from "./paths";
import { isUsableSession, localNodeLogsScope, trimmedNetworkId } from "./scope";

// Which agent nodes of the signed-in account run on this machine, and the
// reader of their rules, skills and workspace files. A result that arrives
// after an account switch is dropped by the store's generation instead of
// filling the new account's store.

export const LOCAL_RESOURCE_COMMAND = "read_local_node_resource";
export const LOCAL_RESOURCE_CACHE_TTL_MS = 5000;
const RESOURCE_CACHE_MAX = 96;

export interface LocalNode {
  nodeId: string;
  alias: string;
}
export interface LocalNodesSnapshot {
  scope: string;
  hydrated: boolean;
  nodes: readonly LocalNode[];
  ids: ReadonlySet<string>;
  aliases: ReadonlySet<string>;
}

const snapshotOf = (scope: string, hydrated: boolean, nodes: LocalNode[]): LocalNodesSnapshot => ({
  scope,
  hydrated,
  nodes,
  ids: new Set(nodes.map((n) => n.nodeId)),
  aliases: new Set(nodes.map((n) => n.alias)),
});

let snapshot = snapshotOf("", false, []);
let generation = 0;
const listeners = new Set<() => void>();
const cache = new Map<string, { value: unknown; storedAt: number }>();
let clock: () => number = Date.now;

export const getLocalNodesSnapshot = (): LocalNodesSnapshot => snapshot;
export const getLocalNodesGeneration = (): number => generation;
export function subscribeLocalNodes(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
const notify = () => [...listeners].forEach((l) => l());

// Fake timers reach the cache through this.
export function setLocalResourceClock(now: (() => number) | null): void {
  clock = now ?? Date.now;
}

export function activateLocalNodesScope(scope: string): void {
  const next = scope.trim();
  if (next === snapshot.scope) return;
  generation += 1;
  cache.clear();
  snapshot = snapshotOf(next, false, []);
  notify();
}

export function setLocalNodesForScope(scope: string, nodes: ReadonlyArray<Partial<LocalNode>>, options: { expectedGeneration?: number } = {}): void {
  const key = scope.trim();
  if (!key || (options.expectedGeneration !== undefined && options.expectedGeneration !== generation)) return;
  if (snapshot.scope && snapshot.scope !== key) return;
  const list = nodes.map((n) => ({ nodeId: trimmed(n.nodeId), alias: trimmed(n.alias) })).filter((n) => n.nodeId && n.alias);
  const same =
    snapshot.hydrated &&
    snapshot.scope === key &&
    snapshot.nodes.length === list.length &&
    list.every((n, i) => n.nodeId === snapshot.nodes[i].nodeId && n.alias === snapshot.nodes[i].alias);
  if (same) return;
  snapshot = snapshotOf(key, true, list);
  notify();
}

export function clearLocalNodesStore(): void {
  generation += 1;
  cache.clear();
  snapshot = snapshotOf("", false, []);
  notify();
}

const forScope = (scope: string) => (snapshot.scope !== "" && snapshot.scope === scope.trim() ? snapshot : null);

export const localNodeCountForScope = (scope: string): number => forScope(scope)?.nodes.length ?? 0;

export function isLocalNodeForScope(scope: string, nodeId?: string | null, alias?: string | null): boolean {
  const s = forScope(scope);
  if (!s || s.nodes.length === 0) return false;
  const id = trimmed(nodeId);
  if (id && s.ids.has(id)) return true;
  const name = trimmed(alias);
  return !!name && s.aliases.has(name);
}

export function findLocalNodeIdForScope(scope: string, nodeIdOrAlias: string | null | undefined): string | null {
  const s = forScope(scope);
  const key = trimmed(nodeIdOrAlias);
  if (!s || !key) return null;
  if (s.ids.has(key)) return key;
  return s.nodes.find((n) => n.alias === key)?.nodeId ?? null;
}

export function logSourceBadgeLabel(source: unknown): string | null {
  if (source === "local") return "本机直连";
  if (source === "remote") return "经 Hub";
  return null;
}

// ---- resource reader -----------------------------------------------------

export type LocalResourceResult<T> = { matched: false } | { matched: true; ok: false; message: string } | ({ matched: true; ok: true } & T);

function cacheGet(key: string): unknown {
  const hit = cache.get(key);
  if (!hit) return undefined;
  if (clock() - hit.storedAt > LOCAL_RESOURCE_CACHE_TTL_MS) {
    cache.delete(key);
    return undefined;
  }
  cache.delete(key);
  cache.set(key, hit);
  return hit.value;
}

function cacheSet(key: string, value: unknown): void {
  cache.delete(key);
  cache.set(key, { value, storedAt: clock() });
  while (cache.size > RESOURCE_CACHE_MAX) cache.delete(cache.keys().next().value as string);
}

// The request fields that locate the node: native binds the read to the
// session's Hub and network exactly as the session holds them.
export function nodeRequestFields(cfg: HubConfig, nodeId: string): Record<string, unknown> {
  return { node_id: nodeId, server_url: cfg.serverUrl, token: cfg.token, network_id: trimmedNetworkId(cfg) };
}

interface ReadSpec<T> {
  op: string;
  arg: string;
  extra?: Record<string, unknown>;
  fallback: string;
  parse: (reply: Record<string, unknown>) => T | string;
}

async function readResource<T>(cfg: HubConfig | null | undefined, nodeId: unknown, spec: ReadSpec<T>, bypassCache: boolean): Promise<LocalResourceResult<T>> {
  const id = normalizeNodeId(nodeId);
  if (!canInvokeLocal() || !isUsableSession(cfg) || id === null) return { matched: false };
  const key = [localNodeLogsScope(cfg), id, spec.op, spec.arg].join("|");
  if (!bypassCache) {
    const hit = cacheGet(key);
    if (hit !== undefined) return hit as LocalResourceResult<T>;
  }
  let reply: unknown;
  try {
    reply = await localInvoke(LOCAL_RESOURCE_COMMAND, { op: spec.op, ...nodeRequestFields(cfg, id), ...spec.extra });
  } catch {
    return { matched: false };
  }
  if (!isRecord(reply) || reply.matched !== true) return { matched: false };
  if (trimmed(reply.error)) return { matched: true, ok: false, message: showablePathMessage(reply.error) ?? spec.fallback };
  const parsed = spec.parse(reply);
  if (typeof parsed === "string") return { matched: true, ok: false, message: parsed };
  const result: LocalResourceResult<T> = { matched: true, ok: true, ...parsed };
  cacheSet(key, result);
  return result;
}

const refused = (message: string) => Promise.resolve({ matched: true as const, ok: false as const, message });

export interface LocalSkillsPayload {
  skills: Record<string, unknown>[];
  roots: unknown[];
  warnings: string[];
}

export const parseSkillsPayload = (reply: Record<string, unknown>): LocalSkillsPayload => ({
  skills: Array.isArray(reply.skills) ? reply.skills.filter(isRecord) : [],
  roots: Array.isArray(reply.roots) ? reply.roots : [],
  warnings: Array.isArray(reply.warnings) ? reply.warnings.filter((w): w is string => typeof w === "string") : [],
});

interface ReadOptions {
  bypassCache?: boolean;
}

export function readLocalNodeRules(cfg: HubConfig | null | undefined, nodeId: unknown, options: ReadOptions = {}) {
  return readResource(
    cfg,
    nodeId,
    {
      op: "read_rules",
      arg: "",
      fallback: "本机读取规则文件失败，请稍后重试",
      parse: (r) => ({ fileName: trimmed(r.file_name) || "AGENTS.md", exists: r.exists === true, content: typeof r.content === "string" ? r.content : "" }),
    },
    !!options.bypassCache,
  );
}

export function listLocalNodeSkills(cfg: HubConfig | null | undefined, nodeId: unknown, options: ReadOptions = {}) {
  return readResource(cfg, nodeId, { op: "list_skills", arg: "", fallback: "本机读取技能列表失败，请稍后重试", parse: (r) => ({ payload: parseSkillsPayload(r) }) }, !!options.bypassCache);
}

export function readLocalNodeSkill(cfg: HubConfig | null | undefined, nodeId: unknown, name: string, options: ReadOptions = {}) {
  if (!isValidSkillName(name)) return refused("技能名称格式不合法，无法读取");
  return readResource(
    cfg,
    nodeId,
    {
      op: "read_skill",
      arg: name,
      extra: { name },
      fallback: "本机读取技能内容失败，请刷新后重试",
      parse: (r) => (isRecord(r.skill) && typeof r.skill.name === "string" ? { skill: r.skill } : "技能正文解析失败，请刷新技能列表后重试"),
    },
    !!options.bypassCache,
  );
}

export function listLocalNodeFiles(cfg: HubConfig | null | undefined, nodeId: unknown, path: string, options: ReadOptions = {}) {
  const clean = normalizeRelPath(path);
  if (clean === null) return refused("目录路径不合法，仅允许浏览节点工作目录以内的路径");
  return readResource(
    cfg,
    nodeId,
    {
      op: "list_files",
      arg: clean,
      extra: { path: clean },
      fallback: "本机读取目录失败，请检查目录权限后重试",
      parse: (r) => (isRecord(r.listing) && Array.isArray(r.listing.entries) ? { listing: r.listing } : "目录内容无法解析，请刷新后重试"),
    },
    !!options.bypassCache,
  );
}

export function readLocalNodeFile(cfg: HubConfig | null | undefined, nodeId: unknown, path: string, options: ReadOptions = {}) {
  const clean = normalizeRelPath(path);
  if (!clean) return refused("文件路径不合法，仅允许查看工作目录以内的文件");
  if (!isSafeEntryName(lastSegment(clean))) return refused("文件名不合法，无法读取");
  return readResource(
    cfg,
    nodeId,
    {
      op: "read_file",
      arg: clean,
      extra: { path: clean },
      fallback: "本机读取文件失败，请稍后重试",
      parse: (r) => (isRecord(r.file) && typeof r.file.path === "string" ? { file: r.file } : "文件内容无法解析，请重试"),
    },
    !!options.bypassCache,
  );
}
