import { registerClearMemoryCacheHook } from "./caches/hooks";
import type { HubConfig } from "./config";
import { hubCaches, type HubSession } from "./nodes/cache";
import { hubPath } from "./path";
import { hubRead } from "./request";

export const STATUS_PREFETCH_MS = 8000;

export interface StatusBody {
  ok?: boolean;
  sessions?: HubSession[];
  [field: string]: unknown;
}

const trimmed = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

// Which network each alias was last seen in: the send path starts there
// instead of asking the Hub first.
const aliasNetworks = new Map<string, string>();

export function rememberAliasNetwork(alias: string, networkId: string): void {
  const a = trimmed(alias);
  const n = trimmed(networkId);
  if (a && n) aliasNetworks.set(a, n);
}

export const rememberedAliasNetwork = (alias: string): string | undefined => aliasNetworks.get(trimmed(alias));

function absorbStatus(cfg: HubConfig, body: StatusBody): StatusBody {
  const sessions = Array.isArray(body?.sessions) ? body.sessions : [];
  for (const s of sessions) if (s && typeof s === "object") rememberAliasNetwork(trimmed(s.alias), trimmed(s.network_id));
  hubCaches.storeSessions(cfg, sessions);
  return body;
}

export async function fetchStatus(cfg: HubConfig): Promise<StatusBody> {
  return absorbStatus(cfg, await hubRead<StatusBody>(cfg, hubPath(["api", "status"], { light: 1 })));
}

export async function fetchScopedStatus(
  cfg: HubConfig,
  options: { includeNodeId?: boolean; alias?: string } = {},
): Promise<StatusBody> {
  const network = trimmed(cfg.networkId);
  const alias = trimmed(options.alias);
  const path = hubPath(["api", "status"], {
    light: 1,
    network_id: network || undefined,
    include_node_id: network && options.includeNodeId ? 1 : undefined,
    alias: network && alias ? alias : undefined,
  });
  return absorbStatus(cfg, await hubRead<StatusBody>(cfg, path));
}

export function nodeStatusPath(networkId: string | undefined, alias?: string): string {
  const network = trimmed(networkId);
  if (!network) throw new Error("network_id is required for node details");
  return hubPath(["api", "status"], { network_id: network, alias: trimmed(alias) || undefined });
}

export async function fetchNodeStatus(cfg: HubConfig, alias: string): Promise<StatusBody> {
  return absorbStatus(cfg, await hubRead<StatusBody>(cfg, nodeStatusPath(cfg.networkId, alias)));
}

interface Prefetch {
  serverUrl: string;
  token: string;
  promise: Promise<StatusBody>;
  at: number;
}

let prefetch: Prefetch | null = null;

export function prefetchStatus(cfg: HubConfig, now: () => number = Date.now): void {
  const promise = fetchStatus(cfg);
  // Nobody may take it: a failure must not surface as an unhandled rejection.
  promise.catch(() => {});
  prefetch = { serverUrl: cfg.serverUrl, token: cfg.token, promise, at: now() };
}

export function takeStatusPrefetch(cfg: HubConfig, now: () => number = Date.now): Promise<StatusBody> | null {
  const p = prefetch;
  prefetch = null;
  if (!p || p.serverUrl !== cfg.serverUrl || p.token !== cfg.token || now() - p.at >= STATUS_PREFETCH_MS) return null;
  return p.promise;
}

registerClearMemoryCacheHook(() => {
  aliasNetworks.clear();
  prefetch = null;
});
