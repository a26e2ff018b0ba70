// One agent row of the list, read from a status session as the Hub sends it:
// every field a text (empty when missing), the raw record kept for the
// fields other screens read.
import type { HubSession } from "#/hub/nodes/cache";

export interface AgentRow {
  alias: string;
  status: string;
  nodeId: string;
  networkId: string;
  runtime: string;
  model: string;
  version: string;
  hostname: string;
  updatedAt: string;
  raw: HubSession;
}

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : typeof v === "number" && Number.isFinite(v) ? String(v) : "");

export function agentRow(session: HubSession): AgentRow | null {
  const alias = text(session.alias);
  if (!alias) return null;
  return {
    alias,
    status: text(session.status).toLowerCase(),
    nodeId: text(session.node_id),
    networkId: text(session.network_id),
    runtime: text(session.runtime),
    model: text(session.model),
    version: text(session.version),
    hostname: text(session.hostname),
    updatedAt: text(session.updated_at),
    raw: session,
  };
}

// One row per alias: the first session the Hub lists wins.
export function agentRows(sessions: readonly HubSession[], networkId?: string): AgentRow[] {
  const out: AgentRow[] = [];
  const seen = new Set<string>();
  for (const s of sessions) {
    if (!s || typeof s !== "object") continue;
    const row = agentRow(s);
    if (!row || seen.has(row.alias)) continue;
    if (networkId && row.networkId && row.networkId !== networkId) continue;
    seen.add(row.alias);
    out.push(row);
  }
  return out;
}

export type StatusBucket = "working" | "online" | "error" | "offline" | "other";

export function statusBucket(status: string): StatusBucket {
  switch (status) {
    case "working":
    case "running":
      return "working";
    case "online":
    case "idle":
      return "online";
    case "error":
    case "failed":
      return "error";
    case "offline":
    case "down":
      return "offline";
    default:
      return "other";
  }
}

export const isOffline = (status: string): boolean => status === "offline" || status === "down";
export const isOnline = (status: string): boolean => !isOffline(status);
export const isWorking = (status: string): boolean => status === "working" || status === "running";

// The model catalogue a node reported, by its size; null when it reported none.
const CATALOG_FIELDS = ["opencode_catalog", "codex_models", "grok_models", "agy_models", "model_catalog"];
export function reportedCatalogSize(session: HubSession): number | null {
  for (const key of CATALOG_FIELDS) {
    const v = session[key];
    if (Array.isArray(v) && v.length > 0) return v.length;
    if (v && typeof v === "object" && !Array.isArray(v) && Object.keys(v).length > 0) return Object.keys(v).length;
  }
  return null;
}
