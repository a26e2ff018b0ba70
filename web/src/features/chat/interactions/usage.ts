// Token counts, costs and the context ring of an agent's usage. Rounding is
// done on integers: a binary fraction like 1.45 would round down in toFixed.
export type UsageTone = "healthy" | "warning" | "critical";

// One token formatter for the whole interface: badges, rings and charts read alike.
export { formatTokenCount } from "#/features/usage/numbers";

export function formatUsageCost(usd: number): string {
  if (!Number.isFinite(usd) || usd < 0.01) return "<$0.01";
  const cents = Math.round(usd * 100);
  if (cents < 10000) return `$${(cents / 100).toFixed(2)}`;
  return `$${Math.round(usd)}`;
}

export function contextPercent(tokens: unknown, limit: unknown): number | null {
  if (typeof tokens !== "number" || typeof limit !== "number" || !Number.isFinite(tokens) || !Number.isFinite(limit) || tokens < 0 || limit <= 0) return null;
  return Math.min(100, Math.max(0, Math.round((tokens / limit) * 100)));
}

// The header's ring is stricter in its thresholds than the info panel's badge line.
export const contextRingTone = (pct: number): UsageTone => (pct > 90 ? "critical" : pct > 75 ? "warning" : "healthy");
export const contextBadgeTone = (pct: number): UsageTone => (pct >= 85 ? "critical" : pct >= 65 ? "warning" : "healthy");

export interface ContextUsage {
  observedAt: string | null;
  contextTokens: number;
  contextLimit: number;
  sessionInput: number | null;
  sessionOutput: number | null;
  sessionCacheRead: number | null;
  costUsd: number | null;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

function readContext(v: unknown): ContextUsage | null {
  if (!isObject(v)) return null;
  const tokens = num(v.context_tokens);
  const limit = num(v.context_limit);
  if (contextPercent(tokens, limit) === null) return null;
  return {
    observedAt: typeof v.observed_at === "string" ? v.observed_at : null,
    contextTokens: tokens as number,
    contextLimit: limit as number,
    sessionInput: num(v.session_input),
    sessionOutput: num(v.session_output),
    sessionCacheRead: num(v.session_cache_read),
    costUsd: num(v.cost_usd),
  };
}

// The node's own reading first, then the one inside its configuration snapshot.
export function extractContextUsage(node: Record<string, unknown> | null | undefined): ContextUsage | null {
  if (!node) return null;
  const snapshot = isObject(node.config_snapshot) ? node.config_snapshot : {};
  for (const v of [node.context_usage, node.opencode_usage, snapshot.context_usage, snapshot.opencode_usage]) {
    if (v === undefined || v === null) continue;
    const read = readContext(v);
    if (read) return read;
  }
  return null;
}

export type ContextReading = "ready" | "unsupported" | "empty";

export function contextReading(s: { usage: ContextUsage | null; runtime: string; antigravityQuota: boolean }): ContextReading {
  if (s.usage) return "ready";
  const runtime = s.runtime.trim().toLowerCase();
  if (!runtime) return s.antigravityQuota ? "unsupported" : "empty";
  return ["opencode", "claude", "codex"].some((name) => runtime.includes(name)) ? "empty" : "unsupported";
}

export interface UsageRow {
  network_id: string | null;
  node_id: string | null;
  alias: string;
}

const only = <R>(rows: R[]): R | null => (rows.length === 1 ? rows[0] : null);

// The index row of a conversation's agent. An alias is trusted only where it
// names one row and no node id contradicts it: the wrong agent's usage is
// worse than none.
export function resolveSessionTokenUsage<R extends UsageRow>(rows: readonly R[], who: { networkId?: string | null; nodeId?: string | null; alias: string }): R | null {
  const net = who.networkId || null;
  const nodeId = who.nodeId || null;
  const compatible = (r: R) => !nodeId || !r.node_id || r.node_id === nodeId;
  if (net) {
    if (nodeId) {
      const exact = only(rows.filter((r) => r.network_id === net && r.node_id === nodeId));
      if (exact) return exact;
      const byId = only(rows.filter((r) => r.node_id === nodeId && (!r.network_id || r.network_id === net)));
      if (byId) return byId;
    }
    const inNetwork = rows.filter((r) => r.network_id === net && r.alias === who.alias);
    if (inNetwork.length > 0) return inNetwork.length === 1 && compatible(inNetwork[0]) ? inNetwork[0] : null;
    const unscoped = only(rows.filter((r) => !r.network_id && r.alias === who.alias));
    return unscoped && compatible(unscoped) ? unscoped : null;
  }
  if (nodeId) return only(rows.filter((r) => r.node_id === nodeId));
  const networks = new Set(rows.map((r) => r.network_id).filter(Boolean));
  if (networks.size > 1) return null;
  return only(rows.filter((r) => r.alias === who.alias));
}
