import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import type { HubConfig } from "#/hub/config";
import { hubPath } from "#/hub/path";
import { hubRead } from "#/hub/request";

export const NODE_FRESH_MS = 15000;
export const CACHE_SCOPES = 24;

export type HubNode = Record<string, unknown>;
export type HubSession = Record<string, unknown>;

export interface HubNodesBody {
  ok?: boolean;
  nodes?: HubNode[];
  [field: string]: unknown;
}

// Kept from the earlier copy when a light node list leaves them out: they are
// only sent in the full form and screens must not lose their catalogues.
const HEAVY_NODE_FIELDS = [
  "opencode_catalog",
  "opencode_catalog_variants",
  "codex_models",
  "codex_model_efforts",
  "grok_models",
  "grok_model_efforts",
  "grok_model_contexts",
  "agy_models",
];
// A status reply may leave these out or send them null while the node still has them.
const SESSION_KEEP_WHEN_MISSING = ["os_user", "system_user", "session_id", "project_dir", "codex_home", "hostname", "ip", "version"];
// Only absence keeps these: a null is the Hub saying the value is gone.
const SESSION_KEEP_WHEN_ABSENT = [
  "agy_quota",
  "codex_quota",
  "codex_provider_switch_capable",
  "codex_model_source",
  "grok_quota",
  "opencode_usage",
  "mcp_health",
  "channels",
];

export interface NodeEntry {
  node: HubNode;
  at: number;
  light: boolean;
}

interface SessionEntry {
  session: HubSession;
  at: number;
}

interface NodeScope {
  byId: Map<string, NodeEntry>;
  byAlias: Map<string, NodeEntry>;
  names: Set<string>;
}

const trimmed = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const baseUrl = (url: string) => url.trim().replace(/\/$/, "");

export const nodeScopeKey = (cfg: HubConfig) =>
  [cfg.profileId ?? "", baseUrl(cfg.serverUrl), cfg.token, trimmed(cfg.networkId)].join("\u0000");
export const sessionScopeKey = (cfg: HubConfig) => [cfg.profileId ?? "", baseUrl(cfg.serverUrl), cfg.token].join("\u0000");

// A use moves the scope to the newest place; past the bound the least
// recently used scope goes.
class ScopeLru<T> {
  private readonly scopes = new Map<string, T>();
  constructor(
    private readonly make: () => T,
    private readonly max = CACHE_SCOPES,
  ) {}

  peek(key: string): T | undefined {
    const scope = this.scopes.get(key);
    if (scope !== undefined) {
      this.scopes.delete(key);
      this.scopes.set(key, scope);
    }
    return scope;
  }

  use(key: string): T {
    let scope = this.peek(key);
    if (scope === undefined) {
      scope = this.make();
      this.scopes.set(key, scope);
      while (this.scopes.size > this.max) this.scopes.delete(this.scopes.keys().next().value as string);
    }
    return scope;
  }

  clear(): void {
    this.scopes.clear();
  }
}

export function mergeSession(previous: HubSession | undefined, next: HubSession): HubSession {
  if (!previous) return next;
  const out = { ...next };
  for (const k of SESSION_KEEP_WHEN_MISSING) if (out[k] === null || out[k] === undefined) if (k in previous) out[k] = previous[k];
  for (const k of SESSION_KEEP_WHEN_ABSENT) if (!(k in next) && k in previous) out[k] = previous[k];
  return out;
}

export class HubCaches {
  private readonly nodes = new ScopeLru<NodeScope>(() => ({ byId: new Map(), byAlias: new Map(), names: new Set() }));
  private readonly sessions = new ScopeLru<Map<string, SessionEntry>>(() => new Map());

  constructor(private readonly now: () => number = () => Date.now()) {}

  storeNodes(cfg: HubConfig, nodes: unknown, light: boolean): void {
    if (!Array.isArray(nodes)) return;
    const scope = this.nodes.use(nodeScopeKey(cfg));
    const now = this.now();
    for (const node of nodes) {
      if (typeof node !== "object" || node === null) continue;
      const n = node as HubNode;
      const id = trimmed(n.node_id);
      const alias = trimmed(n.alias);
      const previous = (id && scope.byId.get(id)) || (alias && scope.byAlias.get(alias)) || undefined;
      let entry: NodeEntry;
      if (!light) {
        entry = { node: n, at: now, light: false };
      } else {
        const filled = { ...n };
        if (previous) for (const k of HEAVY_NODE_FIELDS) if (filled[k] === undefined && previous.node[k] !== undefined) filled[k] = previous.node[k];
        const stillFull = previous !== undefined && !previous.light && now - previous.at <= NODE_FRESH_MS;
        entry = stillFull ? { node: filled, at: previous.at, light: false } : { node: filled, at: now, light: true };
      }
      // A renamed alias or a changed id must not keep answering with the old entry.
      if (previous) {
        const oldId = trimmed(previous.node.node_id);
        const oldAlias = trimmed(previous.node.alias);
        if (oldId && oldId !== id && scope.byId.get(oldId) === previous) scope.byId.delete(oldId);
        if (oldAlias && oldAlias !== alias && scope.byAlias.get(oldAlias) === previous) scope.byAlias.delete(oldAlias);
      }
      if (id) scope.byId.set(id, entry);
      if (alias) {
        scope.byAlias.set(alias, entry);
        scope.names.add(alias);
      }
      const name = trimmed(n.node_name);
      if (name) scope.names.add(name);
    }
  }

  storeSessions(cfg: HubConfig, sessions: unknown): void {
    if (!Array.isArray(sessions)) return;
    const scope = this.sessions.use(sessionScopeKey(cfg));
    const now = this.now();
    for (const session of sessions) {
      if (typeof session !== "object" || session === null) continue;
      const s = session as HubSession;
      const alias = trimmed(s.alias);
      if (!alias) continue;
      const network = trimmed(s.network_id) || trimmed(cfg.networkId);
      const previous = (network && scope.get(`${network}\u0000${alias}`)) || scope.get(alias);
      const entry = { session: mergeSession(previous?.session, s), at: now };
      scope.set(alias, entry);
      if (network) scope.set(`${network}\u0000${alias}`, entry);
    }
  }

  peekNode(cfg: HubConfig, selector: { nodeId?: string; alias?: string }): NodeEntry | null {
    const scope = this.nodes.peek(nodeScopeKey(cfg));
    if (!scope) return null;
    const id = trimmed(selector.nodeId);
    const alias = trimmed(selector.alias);
    return (id ? scope.byId.get(id) : alias ? scope.byAlias.get(alias) : undefined) ?? null;
  }

  peekNodeNames(cfg: HubConfig): string[] {
    return [...(this.nodes.peek(nodeScopeKey(cfg))?.names ?? [])];
  }

  peekSession(cfg: HubConfig, alias: string): HubSession | null {
    const a = trimmed(alias);
    if (!a) return null;
    const scope = this.sessions.peek(sessionScopeKey(cfg));
    if (!scope) return null;
    const network = trimmed(cfg.networkId);
    return ((network && scope.get(`${network}\u0000${a}`)) || scope.get(a))?.session ?? null;
  }

  age(entry: NodeEntry): number {
    return this.now() - entry.at;
  }

  clear(): void {
    this.nodes.clear();
    this.sessions.clear();
  }
}

export const hubCaches = new HubCaches();
const inflight = new Map<string, Promise<HubNode[]>>();

export function clearHubNodeAndSessionCaches(): void {
  hubCaches.clear();
  inflight.clear();
}
registerClearMemoryCacheHook(clearHubNodeAndSessionCaches);

export function peekCachedHubNode(
  cfg: HubConfig,
  selector: { nodeId?: string; alias?: string },
  options: { requireFull?: boolean; maxAgeMs?: number } = {},
): HubNode | null {
  const entry = hubCaches.peekNode(cfg, selector);
  if (!entry) return null;
  if (options.requireFull && entry.light) return null;
  if (options.maxAgeMs !== undefined && hubCaches.age(entry) > options.maxAgeMs) return null;
  return entry.node;
}

export const peekCachedHubNodeNames = (cfg: HubConfig): string[] => hubCaches.peekNodeNames(cfg);
export const peekCachedSession = (cfg: HubConfig, alias: string): HubSession | null => hubCaches.peekSession(cfg, alias);

export interface HubNodesQuery {
  light?: boolean;
  nodeId?: string;
  alias?: string;
}

export function hubNodesPath(cfg: HubConfig, options: HubNodesQuery = {}): string {
  const id = trimmed(options.nodeId);
  const alias = trimmed(options.alias);
  return hubPath(["api", "nodes"], {
    light: options.light && !id && !alias ? 1 : undefined,
    network_id: trimmed(cfg.networkId) || undefined,
    node_id: id || undefined,
    alias: alias || undefined,
  });
}

const copyBody = (value: unknown): HubNodesBody => {
  const body = { ...(value as HubNodesBody) };
  if (Array.isArray(body.nodes)) body.nodes = [...body.nodes];
  return body;
};

export async function fetchHubNodes(cfg: HubConfig, options: HubNodesQuery = {}): Promise<HubNodesBody> {
  const path = hubNodesPath(cfg, options);
  const body = await hubRead<HubNodesBody>(cfg, path, { reuseParsed: copyBody });
  hubCaches.storeNodes(cfg, body?.nodes, path.includes("light=1"));
  return body;
}

export interface HubNodeLookup {
  node: HubNode | null;
  matches: HubNode[];
  fromCache: boolean;
}

export async function fetchHubNode(
  cfg: HubConfig,
  options: { nodeId?: string; alias?: string; ttlMs?: number; force?: boolean },
): Promise<HubNodeLookup> {
  const id = trimmed(options.nodeId);
  const alias = trimmed(options.alias);
  if (!id && !alias) return { node: null, matches: [], fromCache: false };
  const ttlMs = options.ttlMs ?? NODE_FRESH_MS;
  if (!options.force && ttlMs > 0) {
    const entry = hubCaches.peekNode(cfg, { nodeId: id, alias });
    if (entry && !entry.light && hubCaches.age(entry) < ttlMs) return { node: entry.node, matches: [entry.node], fromCache: true };
  }
  const selector = id ? `id:${id}` : `alias:${alias}`;
  const key = `${nodeScopeKey(cfg)}\u0000${selector}`;
  let pending = inflight.get(key);
  if (!pending) {
    const read = fetchHubNodes(cfg, id ? { nodeId: id } : { alias }).then((body) => {
      const nodes = Array.isArray(body?.nodes) ? body.nodes : [];
      return nodes.filter((n) => (id ? trimmed(n?.node_id) === id : trimmed(n?.alias) === alias));
    });
    pending = read.finally(() => {
      if (inflight.get(key) === pending) inflight.delete(key);
    });
    inflight.set(key, pending);
  }
  const matches = await pending;
  return { node: matches[0] ?? null, matches, fromCache: false };
}
