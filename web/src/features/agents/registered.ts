// Nodes the Hub knows that have no session row: listed after the agents as
// read-only rows, each (network, node) once.
import type { HubNode, HubSession } from "#/hub/nodes/cache";
import { agentRow, type AgentRow } from "./rows";

export const REGISTERED_PAGE = 8;

export interface RegisteredRow extends AgentRow {
  unconfirmed: boolean;
}

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export function registeredRows(nodes: readonly HubNode[], sessions: readonly HubSession[]): RegisteredRow[] {
  const aliases = new Set(sessions.map((s) => text(s.alias)).filter(Boolean));
  const ids = new Set(sessions.map((s) => text(s.node_id)).filter(Boolean));
  const seen = new Set<string>();
  const out: RegisteredRow[] = [];
  for (const n of nodes) {
    if (text(n.kind) !== "registered" || text(n.association) === "matched") continue;
    const alias = text(n.alias);
    const nodeId = text(n.node_id);
    const networkId = text(n.network_id);
    if (!alias || !nodeId || !networkId || aliases.has(alias) || ids.has(nodeId)) continue;
    const key = `${networkId}\u0000${nodeId}`;
    if (seen.has(key)) continue;
    seen.add(key);
    const row = agentRow({ ...n, status: "offline" });
    if (row) out.push({ ...row, unconfirmed: text(n.association) !== "" && text(n.association) !== "none" });
  }
  return out;
}
