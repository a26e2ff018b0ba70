// The owner scopes of the sidebar: which row a filter makes active, the
// filter a row sets, and the node and people rows with their task counts.
import { localeOrder } from "#/hub/localeOrder";
import type { SidePerson, SideTask } from "./sideFilter";

export const MORE_NODES_SHOWN = 50;

export interface ScopeFilter {
  owners: string[];
  participant: string;
}

export type OwnerScope = "all" | "mine" | "participating" | "unassigned" | string;

const keyOf = (p: SidePerson | null | undefined) => (p ? `${p.kind}:${p.id}` : "");

// The active row: a filter on exactly one owner or on the participant alone.
export function filterScope(f: ScopeFilter, meId: string | null): OwnerScope | null {
  const me = meId ? `user:${meId}` : null;
  if (!f.owners.length && !f.participant) return "all";
  if (f.participant) return !f.owners.length && f.participant === me ? "participating" : null;
  if (f.owners.length !== 1) return null;
  const [only] = f.owners;
  if (only === "none") return "unassigned";
  if (only === me) return "mine";
  return only;
}

export function scopeFilter(scope: OwnerScope, meId: string | null): ScopeFilter {
  const me = meId ? `user:${meId}` : "";
  switch (scope) {
    case "all":
      return { owners: [], participant: "" };
    case "mine":
      return { owners: [me], participant: "" };
    case "participating":
      return { owners: [], participant: me };
    case "unassigned":
      return { owners: ["none"], participant: "" };
    default:
      return { owners: [scope], participant: "" };
  }
}

export interface NamedPerson extends SidePerson {
  name: string;
}

export interface ScopeRow {
  key: string;
  name: string;
  count: number;
}

export interface ScopeRows {
  counts: { all: number; mine: number; participating: number; unassigned: number };
  // Nodes with tasks, most first.
  nodes: ScopeRow[];
  // Nodes without tasks, matching the search, at most 50; `moreHidden` the rest.
  idleNodes: ScopeRow[];
  moreHidden: number;
  // Other people owning tasks, and the members without any.
  otherOwners: ScopeRow[];
  otherMembers: ScopeRow[];
}

export function scopeRows(
  tasks: readonly SideTask[],
  people: readonly NamedPerson[],
  meId: string | null,
  nodeQuery: string,
  match: (text: string, q: string) => boolean,
): ScopeRows {
  const me = meId ? `user:${meId}` : "";
  const owned = new Map<string, number>();
  const counts = { all: 0, mine: 0, participating: 0, unassigned: 0 };
  for (const task of tasks) {
    if (task.archived) continue;
    counts.all++;
    const keys = new Set([keyOf(task.owner), keyOf(task.agentOwner)].filter(Boolean));
    if (!keys.size) counts.unassigned++;
    if (me && keys.has(me)) counts.mine++;
    if (me && (task.participants ?? []).some((p) => keyOf(p) === me)) counts.participating++;
    for (const k of keys) owned.set(k, (owned.get(k) ?? 0) + 1);
  }
  const byCount = (a: ScopeRow, b: ScopeRow) => b.count - a.count || localeOrder.compare(a.name, b.name);
  const rowOf = (p: NamedPerson): ScopeRow => ({ key: keyOf(p), name: p.name, count: owned.get(keyOf(p)) ?? 0 });
  const nodes = people.filter((p) => p.kind === "node").map(rowOf);
  const users = people.filter((p) => p.kind === "user" && keyOf(p) !== me).map(rowOf);
  const idle = nodes.filter((r) => r.count === 0 && match(r.name, nodeQuery)).sort(byCount);
  return {
    counts,
    nodes: nodes.filter((r) => r.count > 0).sort(byCount),
    idleNodes: idle.slice(0, MORE_NODES_SHOWN),
    moreHidden: Math.max(0, idle.length - MORE_NODES_SHOWN),
    otherOwners: users.filter((r) => r.count > 0).sort(byCount),
    otherMembers: users.filter((r) => r.count === 0).sort(byCount),
  };
}
