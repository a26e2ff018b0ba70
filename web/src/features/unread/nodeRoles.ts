// The aliases of host-supervisor nodes in the Hub's last node list: they
// run agents but are not conversations, so no count is kept for them. Fed by
// the root's light node refresh.
import { ListenerSet } from "#/platform/listenerSet";

export const HOST_SUPERVISOR_ROLE = "host_supervisor";

let supervisors: ReadonlySet<string> = new Set();
const listeners = new ListenerSet<[]>();

export const hostSupervisorAliases = (): ReadonlySet<string> => supervisors;

export function subscribeNodeRoles(listener: () => void): () => void {
  return listeners.add(listener);
}

function sameSet(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const v of a) if (!b.has(v)) return false;
  return true;
}

export function setHostSupervisorAliases(aliases: Iterable<string>): void {
  const next = new Set([...aliases].filter((a) => typeof a === "string" && a !== ""));
  if (sameSet(next, supervisors)) return;
  supervisors = next;
  listeners.notify();
}

// From the rows of /api/nodes: each row's alias (or name) whose role says so.
export function setNodeRolesFromRows(rows: unknown): void {
  if (!Array.isArray(rows)) return;
  const aliases: string[] = [];
  for (const row of rows) {
    if (typeof row !== "object" || row === null) continue;
    const r = row as Record<string, unknown>;
    const alias = typeof r.alias === "string" ? r.alias : typeof r.name === "string" ? r.name : "";
    if (r.role === HOST_SUPERVISOR_ROLE && alias) aliases.push(alias);
  }
  setHostSupervisorAliases(aliases);
}
