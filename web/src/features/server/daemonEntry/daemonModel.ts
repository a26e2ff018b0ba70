// The Hub's daemons as the daemon entry lists them: what the reply says
// (unsupported, none, exactly one, many), each daemon's row with its managed
// nodes and the notes that need someone's attention, search and order.
import type { HostSupervisorsResult } from "#/hub/nodes/hostSupervisors";

export type DaemonOnline = "online" | "offline" | "unknown";

export interface ChildNode {
  nodeId: string;
  alias: string;
  name: string;
  lifecycleState: string;
}

export interface DaemonRow {
  id: string;
  alias: string;
  hostname: string;
  online: DaemonOnline;
  lastSeen: string | null;
  version: string;
  // Online but not allowed to create nodes.
  blocked: boolean;
  children: ChildNode[];
}

export type DaemonReply = { kind: "unsupported" } | { kind: "failed"; error: string } | { kind: "missing" } | { kind: "single"; daemon: DaemonRow } | { kind: "list"; daemons: DaemonRow[] };

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export const daemonCollator = new Intl.Collator("zh", { numeric: true });

const FAILED_LIFECYCLE = /fail|error/i;

export function childIndex(nodes: readonly unknown[]): Map<string, ChildNode[]> {
  const index = new Map<string, ChildNode[]>();
  for (const n of nodes) {
    if (!isObject(n)) continue;
    const daemonId = str(n.lifecycle_daemon_node_id);
    if (!daemonId) continue;
    const child = { nodeId: str(n.node_id), alias: str(n.alias), name: str(n.name) || str(n.node_name), lifecycleState: str(n.lifecycle_state).toLowerCase() };
    const list = index.get(daemonId) ?? [];
    list.push(child);
    index.set(daemonId, list);
  }
  return index;
}

export function daemonRow(raw: Record<string, unknown>, children: Map<string, ChildNode[]>): DaemonRow {
  const id = str(raw.daemon_node_id);
  const online: DaemonOnline = raw.online === true ? "online" : raw.online === false ? "offline" : "unknown";
  return {
    id,
    alias: str(raw.alias) || str(raw.name) || id,
    hostname: str(raw.hostname),
    online,
    lastSeen: str(raw.last_seen_at) || str(raw.last_heartbeat_at) || null,
    version: str(raw.version),
    blocked: online === "online" && raw.can_create_nodes === false,
    children: children.get(id) ?? [],
  };
}

// A reply that does not plainly list daemons cannot open the management page.
export function classifyDaemons(result: HostSupervisorsResult, children: Map<string, ChildNode[]>): DaemonReply {
  if (!result.ok) return result.unconfirmed ? { kind: "unsupported" } : { kind: "failed", error: result.error };
  if (!result.listed) return { kind: "unsupported" };
  const rows = result.daemons.filter(isObject).map((d) => daemonRow(d, children)).filter((d) => d.id);
  if (rows.length === 0) return { kind: "missing" };
  if (rows.length === 1) return { kind: "single", daemon: rows[0] };
  return { kind: "list", daemons: sortDaemons(rows) };
}

const ONLINE_RANK: Record<DaemonOnline, number> = { online: 0, offline: 1, unknown: 2 };

export function sortDaemons(rows: readonly DaemonRow[]): DaemonRow[] {
  return [...rows].sort((a, b) => ONLINE_RANK[a.online] - ONLINE_RANK[b.online] || daemonCollator.compare(a.alias, b.alias) || daemonCollator.compare(a.id, b.id));
}

// `state` narrows the list to one of the counted states; null keeps all.
export function filterDaemons(rows: readonly DaemonRow[], query: string, state: DaemonOnline | null = null): DaemonRow[] {
  const q = query.trim().toLowerCase();
  const has = (s: string) => s.toLowerCase().includes(q);
  return rows.filter((d) => (state === null || d.online === state) && (!q || has(d.alias) || has(d.hostname) || has(d.version) || d.children.some((c) => has(c.alias) || has(c.name))));
}

export function countDaemons(rows: readonly DaemonRow[]): Record<DaemonOnline, number> {
  const counts = { online: 0, offline: 0, unknown: 0 };
  for (const d of rows) counts[d.online] += 1;
  return counts;
}

export type AttentionNote = { key: "blocked" } | { key: "failedChildren"; count: number } | { key: "verifyActive"; count: number };

export function attentionNotes(d: DaemonRow): AttentionNote[] {
  const notes: AttentionNote[] = [];
  if (d.blocked) notes.push({ key: "blocked" });
  const failed = d.children.filter((c) => FAILED_LIFECYCLE.test(c.lifecycleState)).length;
  if (failed > 0) notes.push({ key: "failedChildren", count: failed });
  if (d.online === "offline") {
    const active = d.children.filter((c) => c.lifecycleState === "active").length;
    if (active > 0) notes.push({ key: "verifyActive", count: active });
  }
  return notes;
}

// Clocks differ a little between hosts: a heartbeat up to a minute ahead is
// "just now", further ahead it is not believed.
const SKEW_MS = 60000;

export type HeartbeatLabel = { key: "unknown" } | { key: "now" } | { key: "minutes" | "hours" | "days"; n: number };

export function heartbeatLabel(lastSeen: string | null, now: number): HeartbeatLabel {
  if (!lastSeen) return { key: "unknown" };
  const at = Date.parse(lastSeen);
  if (!Number.isFinite(at)) return { key: "unknown" };
  const age = now - at;
  if (age < -SKEW_MS) return { key: "unknown" };
  if (age < 60000) return { key: "now" };
  if (age < 3600000) return { key: "minutes", n: Math.floor(age / 60000) };
  if (age < 86400000) return { key: "hours", n: Math.floor(age / 3600000) };
  return { key: "days", n: Math.floor(age / 86400000) };
}
