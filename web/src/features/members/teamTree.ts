// The agent team tree as rows: teams in tree order (sort, then name), each
// with its own agents, and the agents of no team apart. An agent listed by
// two teams counts for the first in tree order only.
import { localeOrder } from "#/hub/localeOrder";
import type { AgentTeam } from "#/hub/teams";

export interface TeamAgent {
  node_id: string;
  alias: string;
  display_name: string;
}

export interface TeamRow {
  team: AgentTeam;
  level: number;
  agents: TeamAgent[];
  // Teams somewhere below it.
  descendants: number;
}

const order = (a: AgentTeam, b: AgentTeam) => a.sort - b.sort || localeOrder.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

export function teamRows(teams: readonly AgentTeam[], agents: readonly TeamAgent[]): { rows: TeamRow[]; unassigned: TeamAgent[] } {
  const ids = new Set(teams.map((t) => t.id));
  const children = new Map<string | null, AgentTeam[]>();
  for (const t of teams) {
    // A missing or self parent makes a root.
    const parent = t.parentId && t.parentId !== t.id && ids.has(t.parentId) ? t.parentId : null;
    children.set(parent, [...(children.get(parent) ?? []), t]);
  }
  for (const list of children.values()) list.sort(order);
  const byNode = new Map(agents.map((a) => [a.node_id, a]));
  const placed = new Set<string>();
  const rows: TeamRow[] = [];
  const seen = new Set<string>();
  const walk = (t: AgentTeam, level: number): number => {
    if (seen.has(t.id)) return 0;
    seen.add(t.id);
    const own: TeamAgent[] = [];
    for (const m of t.members) {
      if (!m.node_id || placed.has(m.node_id)) continue;
      placed.add(m.node_id);
      own.push(byNode.get(m.node_id) ?? { node_id: m.node_id, alias: m.alias, display_name: m.display_name });
    }
    const row: TeamRow = { team: t, level, agents: own, descendants: 0 };
    rows.push(row);
    for (const c of children.get(t.id) ?? []) row.descendants += 1 + walk(c, level + 1);
    return row.descendants;
  };
  for (const root of children.get(null) ?? []) walk(root, 0);
  // Teams only reachable through a parent cycle still show, as roots.
  for (const t of [...teams].sort(order)) if (!seen.has(t.id)) walk(t, 0);
  const unassigned = agents.filter((a) => !placed.has(a.node_id)).sort((a, b) => localeOrder.compare(a.alias, b.alias));
  return { rows, unassigned };
}
