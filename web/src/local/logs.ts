import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import type { HubConfig } from "#/platform/hubConfig";
import { canInvokeLocal, canListenLocal, isRecord, localInvoke, localListen, safeCall, trimmed } from "./invoker";
import { rejectionText } from "./nativeText";
import { activateLocalNodesScope, clearLocalNodesStore, getLocalNodesGeneration, getLocalNodesSnapshot, isLocalNodeForScope, setLocalNodesForScope, type LocalNode } from "./nodes";
import { normalizeNodeId } from "./paths";
import { isUsableSession, localNodeLogsScope } from "./scope";

// A node's run logs read straight from its log files on this machine, and
// the list of nodes the signed-in account may reach that way. The log
// command refuses unknown request keys, so each op sends exactly its fields
// (never the server URL or the token: native looks the session up by profile).

export const LOCAL_LOGS_COMMAND = "read_node_log";
export const LOCAL_LOGS_EVENT_NAME = "local-node-logs-event";
export const LOCAL_LOGS_INITIAL_LINES = 500;
export const LOCAL_LOGS_PAGE_LINES = 500;
export const LOCAL_LOGS_KEEP_MAX = 20000;
export const AUTH_SYNC_THROTTLE_MS = 600000;
const TAIL_CACHE_MAX = 24;
const ALIAS_MEMORY_MAX = 64;

export type NodeLogLevel = "debug" | "info" | "warn" | "error";
export interface NodeLogLine {
  ts: number | null;
  level: NodeLogLevel | null;
  text: string;
  key: string;
}
export interface NodeLogTail {
  files: string[];
  lines: NodeLogLine[];
  truncated: boolean;
  matched: number;
  now_ts: number | null;
}
export interface NodeLogPage {
  matched: boolean;
  tail: NodeLogTail;
  hasMore: boolean;
  nextCursor: number | null;
}

export const canUseLocalNodeLogs = (): boolean => canInvokeLocal();

const profileId = (cfg: HubConfig) => trimmed(cfg.profileId) || null;
const networkId = (cfg: HubConfig) => trimmed(cfg.networkId) || null;
const baseName = (path: string) => path.split(/[/\\]/).pop() ?? path;

// ---- module memory -------------------------------------------------------

const tails = new Map<string, NodeLogTail>();
const aliasIds = new Map<string, string>();
const lastSync = new Map<string, number>();
const fingerprints = new Map<string, string>();
const inFlight = new Map<string, Promise<LocalNode[]>>();

function remember<V>(map: Map<string, V>, key: string, value: V, max: number): void {
  map.delete(key);
  map.set(key, value);
  while (map.size > max) map.delete(map.keys().next().value as string);
}

export function peekCachedLogTail(key: string): NodeLogTail | null {
  return tails.get(key) ?? null;
}
export function rememberCachedLogTail(key: string, tail: NodeLogTail): void {
  remember(tails, key, tail, TAIL_CACHE_MAX);
}

export function clearCachedLogTails(): void {
  tails.clear();
  aliasIds.clear();
  lastSync.clear();
  fingerprints.clear();
  inFlight.clear();
  clearLocalNodesStore();
}
registerClearMemoryCacheHook(clearCachedLogTails);

export function rememberNodeIdForAlias(scope: string, alias: string, nodeId: string): void {
  const a = alias.trim();
  const id = nodeId.trim();
  if (scope && a && id) remember(aliasIds, `${scope}|${a}`, id, ALIAS_MEMORY_MAX);
}
export const peekNodeIdForAlias = (scope: string, alias: string): string | null => aliasIds.get(`${scope}|${alias.trim()}`) ?? null;

export function replaceAuthorizedNodeIdsForScope(scope: string, nodes: readonly LocalNode[]): void {
  for (const key of [...aliasIds.keys()]) if (key.startsWith(`${scope}|`)) aliasIds.delete(key);
  for (const n of nodes) rememberNodeIdForAlias(scope, n.alias, n.nodeId);
}

// ---- pages ---------------------------------------------------------------

export const emptyLogPage = (): NodeLogPage => ({
  matched: false,
  tail: { files: [], lines: [], truncated: false, matched: 0, now_ts: null },
  hasMore: false,
  nextCursor: null,
});

function normalizeKey(key: unknown): string {
  const text = typeof key === "string" ? key : "";
  const colon = text.lastIndexOf(":");
  return colon < 0 ? baseName(text) : `${baseName(text.slice(0, colon))}${text.slice(colon)}`;
}

export function parseNodeLogLine(value: unknown): NodeLogLine {
  const v = isRecord(value) ? value : {};
  const level = typeof v.level === "string" ? v.level.toLowerCase() : "";
  const text = (typeof v.text === "string" ? v.text : "").replace(/\r\n?/g, "\n").replace(/\n$/, "");
  return {
    ts: typeof v.ts === "number" && Number.isFinite(v.ts) ? v.ts : null,
    level: ["debug", "info", "warn", "error"].includes(level) ? (level as NodeLogLevel) : null,
    text,
    key: normalizeKey(v.key),
  };
}

const baseNames = (files: unknown): string[] => (Array.isArray(files) ? files.filter((f): f is string => typeof f === "string").map(baseName) : []);

// null: the reply is not a page at all.
export function parseNodeLogPage(reply: unknown): NodeLogPage | null {
  if (!isRecord(reply)) return null;
  if (reply.matched !== true) return emptyLogPage();
  if (!Array.isArray(reply.lines)) return null;
  const lines = reply.lines.map(parseNodeLogLine);
  const next = typeof reply.next_cursor === "number" && Number.isFinite(reply.next_cursor) && reply.next_cursor > 0 ? reply.next_cursor : null;
  return {
    matched: true,
    tail: {
      files: baseNames(reply.files),
      lines,
      truncated: reply.truncated === true,
      matched: typeof reply.matched_count === "number" && Number.isFinite(reply.matched_count) ? reply.matched_count : lines.length,
      now_ts: typeof reply.now_ts === "number" && Number.isFinite(reply.now_ts) ? reply.now_ts : null,
    },
    hasMore: reply.has_more === true && next !== null,
    nextCursor: next,
  };
}

export interface ReadNodeLogArgs {
  cfg: HubConfig;
  nodeId: string;
  lines?: number;
  cursor?: number | null;
  level?: NodeLogLevel | "all" | null;
  grep?: string | null;
  sinceTs?: number | null;
}
export type ReadNodeLogResult = { ok: true; page: NodeLogPage } | { ok: false; message: string };

const finiteAtLeast = (value: unknown, min: number, strict: boolean): number | null =>
  typeof value === "number" && Number.isFinite(value) && (strict ? value > min : value >= min) ? Math.floor(value) : null;

export async function readNodeLogDirect(args: ReadNodeLogArgs): Promise<ReadNodeLogResult> {
  const id = normalizeNodeId(args.nodeId);
  if (!canUseLocalNodeLogs() || id === null) return { ok: true, page: emptyLogPage() };
  const req = {
    op: "read",
    node_id: id,
    profile_id: profileId(args.cfg),
    network_id: networkId(args.cfg),
    // Native refuses fractions of its integer fields, which would fail the read.
    lines: finiteAtLeast(args.lines, 1, false) ?? LOCAL_LOGS_INITIAL_LINES,
    cursor: finiteAtLeast(args.cursor, 0, false),
    level: args.level && args.level !== "all" ? args.level : null,
    grep: trimmed(args.grep) || null,
    since_ts: finiteAtLeast(args.sinceTs, 0, true),
  };
  try {
    return { ok: true, page: parseNodeLogPage(await localInvoke(LOCAL_LOGS_COMMAND, req)) ?? emptyLogPage() };
  } catch (error) {
    return { ok: false, message: `读取日志失败：${rejectionText(error)}` };
  }
}

export function prependOlderLocalLines(current: readonly NodeLogLine[], older: readonly NodeLogLine[]): NodeLogLine[] {
  const seen = new Set(current.map((l) => l.key));
  const fresh: NodeLogLine[] = [];
  for (const line of older) {
    if (seen.has(line.key)) continue;
    seen.add(line.key);
    fresh.push(line);
  }
  return [...fresh, ...current];
}

// ---- watch ---------------------------------------------------------------

export interface WatchArgs {
  cfg: HubConfig;
  nodeId: string;
  level?: NodeLogLevel | "all" | null;
  grep?: string | null;
  onLines: (lines: NodeLogLine[], files: string[], nowTs: number | null) => void;
  onError?: (message: string) => void;
}

const randomBase36 = () =>
  Array.from({ length: 8 }, () => Math.floor(Math.random() * 36).toString(36)).join("");

export function watchLocalNodeLogs(args: WatchArgs): () => void {
  const id = normalizeNodeId(args.nodeId);
  if (id === null || !canUseLocalNodeLogs() || !canListenLocal()) return () => {};
  const watchId = `local-log-${Date.now()}-${randomBase36()}`;
  let done = false;
  let off: (() => unknown) | null = null;
  let startCall: Promise<unknown> | null = null;
  const fail = (message: string) => {
    if (!done) args.onError?.(message);
  };
  const onPayload = (e: { payload: unknown }) => {
    const p = e?.payload;
    // Every window hears every watch.
    if (done || !isRecord(p) || p.watch_id !== watchId) return;
    if (p.kind === "lines" && Array.isArray(p.lines) && p.lines.length > 0) {
      args.onLines(p.lines.map(parseNodeLogLine), baseNames(p.files), typeof p.now_ts === "number" && Number.isFinite(p.now_ts) ? p.now_ts : null);
    } else if (p.kind === "error") {
      fail(trimmed(p.error) || "实时监听异常");
    }
  };
  localListen(LOCAL_LOGS_EVENT_NAME, onPayload).then(
    (unlisten) => {
      // Stopped before the listener was in place: the start is never sent.
      if (done) return safeCall(unlisten);
      off = unlisten;
      const req = {
        op: "watch_start",
        watch_id: watchId,
        node_id: id,
        profile_id: profileId(args.cfg),
        network_id: networkId(args.cfg),
        level: args.level && args.level !== "all" ? args.level : null,
        grep: trimmed(args.grep) || null,
      };
      startCall = localInvoke(LOCAL_LOGS_COMMAND, req).catch((error) => fail(rejectionText(error)));
    },
    (error) => fail(rejectionText(error)),
  );
  return () => {
    if (done) return;
    done = true;
    if (off) safeCall(off);
    // Native runs each call as its own task and a stop checks nothing, so a
    // stop sent while the start waits would finish first and leave the
    // start's watch running; it goes out only after the start answered.
    if (startCall) {
      const stop = () => localInvoke(LOCAL_LOGS_COMMAND, { op: "watch_stop", watch_id: watchId }).catch(() => {});
      void startCall.finally(stop);
    }
  };
}

// ---- authorised nodes ----------------------------------------------------

export function normalizeAuthorizedLocalNodes(value: unknown): LocalNode[] {
  const out: LocalNode[] = [];
  const aliases = new Set<string>();
  for (const entry of Array.isArray(value) ? value : []) {
    if (!isRecord(entry)) continue;
    const nodeId = trimmed(entry.node_id);
    const alias = trimmed(entry.alias);
    if (!nodeId || !alias || aliases.has(alias)) continue;
    aliases.add(alias);
    out.push({ nodeId, alias });
  }
  return out;
}

export async function listAuthorizedLocalNodes(cfg: HubConfig | null | undefined, options: { refresh?: boolean } = {}): Promise<LocalNode[]> {
  if (!canUseLocalNodeLogs() || !isUsableSession(cfg)) return [];
  const scope = localNodeLogsScope(cfg);
  const gen = getLocalNodesGeneration();
  let reply: unknown;
  try {
    reply = await localInvoke(LOCAL_LOGS_COMMAND, { op: "list_authorized", profile_id: profileId(cfg), network_id: networkId(cfg), refresh: options.refresh === true });
  } catch {
    return [];
  }
  if (getLocalNodesGeneration() !== gen) return [];
  const nodes = normalizeAuthorizedLocalNodes(isRecord(reply) ? reply.nodes : null);
  if (options.refresh) replaceAuthorizedNodeIdsForScope(scope, nodes);
  else for (const n of nodes) rememberNodeIdForAlias(scope, n.alias, n.nodeId);
  setLocalNodesForScope(scope, nodes, { expectedGeneration: gen });
  return nodes;
}

export function nodeIdSetFingerprint(ids: readonly unknown[]): string {
  return [...new Set(ids.map(trimmed).filter(Boolean))].sort().join("\u0000");
}

// Takes the throttle slot and answers how to give it back on failure, or
// null when no request is due. A stored time in the future counts as now.
export function consumeAuthSyncSlot(key: string, now: number, fingerprint?: { key: string; value: string }): (() => void) | null {
  const previous = lastSync.get(key);
  const changed = fingerprint !== undefined && fingerprints.get(fingerprint.key) !== fingerprint.value;
  const age = previous === undefined ? Infinity : Math.max(0, now - previous);
  if (age < AUTH_SYNC_THROTTLE_MS && !changed) return null;
  lastSync.set(key, now);
  if (fingerprint) fingerprints.set(fingerprint.key, fingerprint.value);
  return () => {
    if (previous === undefined) lastSync.delete(key);
    else lastSync.set(key, previous);
  };
}

export type SyncSource = "sessions" | "nodes" | "chat";

export async function syncAuthorizedLocalNodes(
  cfg: HubConfig | null | undefined,
  options: { nodeIds?: readonly unknown[]; source?: SyncSource; now?: number } = {},
): Promise<LocalNode[] | null> {
  if (!canUseLocalNodeLogs() || !isUsableSession(cfg)) return null;
  const scope = localNodeLogsScope(cfg);
  const key = options.source === "chat" ? `${scope}|chat` : scope;
  const fingerprint = options.nodeIds ? { key: `${scope}|${options.source ?? "nodes"}`, value: nodeIdSetFingerprint(options.nodeIds) } : undefined;
  const giveBack = consumeAuthSyncSlot(key, options.now ?? Date.now(), fingerprint);
  if (!giveBack) return null;
  const gen = getLocalNodesGeneration();
  let reply: unknown;
  try {
    reply = await localInvoke(LOCAL_LOGS_COMMAND, { op: "list_authorized", profile_id: profileId(cfg), network_id: networkId(cfg), refresh: true });
  } catch {
    giveBack();
    return null;
  }
  if (getLocalNodesGeneration() !== gen) return [];
  const nodes = normalizeAuthorizedLocalNodes(isRecord(reply) ? reply.nodes : null);
  replaceAuthorizedNodeIdsForScope(scope, nodes);
  setLocalNodesForScope(scope, nodes, { expectedGeneration: gen });
  return nodes;
}

export function ensureLocalNodesForScope(
  cfg: HubConfig | null | undefined,
  options: { nodeId?: string | null; alias?: string | null; now?: number } = {},
): Promise<LocalNode[]> {
  if (!canUseLocalNodeLogs() || !isUsableSession(cfg)) return Promise.resolve([]);
  const scope = localNodeLogsScope(cfg);
  activateLocalNodesScope(scope);
  const named = !!(trimmed(options.nodeId) || trimmed(options.alias));
  const isLocal = () => isLocalNodeForScope(scope, options.nodeId, options.alias);
  const snap = getLocalNodesSnapshot();
  if (snap.hydrated && snap.scope === scope && (!named || isLocal())) return Promise.resolve([...snap.nodes]);
  const running = inFlight.get(scope);
  if (running) return running;
  const gen = getLocalNodesGeneration();
  const work = (async () => {
    const listed = await listAuthorizedLocalNodes(cfg);
    if (getLocalNodesGeneration() !== gen) return [];
    if (named ? isLocal() : listed.length > 0) return listed;
    const ids = trimmed(options.nodeId) ? [trimmed(options.nodeId)] : [];
    const synced = await syncAuthorizedLocalNodes(cfg, { nodeIds: ids, source: "chat", now: options.now });
    if (getLocalNodesGeneration() !== gen) return [];
    return synced ?? listed;
  })().finally(() => inFlight.delete(scope));
  inFlight.set(scope, work);
  return work;
}

export async function resolveAuthorizedNodeIdForAlias(cfg: HubConfig | null | undefined, alias: string): Promise<string | null> {
  if (!isUsableSession(cfg) || !alias.trim()) return null;
  const scope = localNodeLogsScope(cfg);
  const known = peekNodeIdForAlias(scope, alias);
  if (known) return known;
  const nodes = await listAuthorizedLocalNodes(cfg);
  return nodes.find((n) => n.alias === alias.trim())?.nodeId ?? null;
}

export interface AuthorizedSessionRow {
  alias: string;
  node_id?: string | null;
  status?: string;
  logs_capable?: boolean;
  [key: string]: unknown;
}

export function mergeOfflineAuthorizedSessions<T extends AuthorizedSessionRow>(sessions: T[], nodes: readonly LocalNode[]): T[] | Array<T | AuthorizedSessionRow> {
  const byAlias = new Map(nodes.map((n) => [n.alias, n.nodeId]));
  let changed = false;
  const rows: Array<T | AuthorizedSessionRow> = sessions.map((row) => {
    const id = byAlias.get(row.alias);
    if (id && !row.node_id) {
      changed = true;
      return { ...row, node_id: id };
    }
    return row;
  });
  const present = new Set(sessions.map((s) => s.alias));
  for (const n of nodes) {
    if (present.has(n.alias)) continue;
    present.add(n.alias);
    changed = true;
    rows.push({ alias: n.alias, node_id: n.nodeId, status: "offline", logs_capable: false });
  }
  return changed ? rows : sessions;
}
