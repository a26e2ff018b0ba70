// The showcase chart's numbers: one column per root department with its
// sub-departments, agent totals that include what is below, running counts
// and a few avatars (live agents first, then by alias).
import { localeOrder } from "#/hub/localeOrder";
import { isLive, type PlacedAgent } from "./placement";
import { subtree, type DepartmentTree } from "./tree";

export const SHOWCASE_COLOURS = ["#56708c", "#5f8a6f", "#b06c4c", "#a3843a", "#80628f", "#4f8585", "#8a6b52", "#6f7f4a"] as const;
export const ROOT_AVATARS = 5;
export const CHILD_AVATARS = 3;

export interface AvatarAgent {
  nodeId: string;
  alias: string;
  live: boolean;
}

export interface ShowcaseCell {
  id: string;
  name: string;
  agents: number;
  running: number;
  avatars: AvatarAgent[];
}

export interface ShowcaseColumn extends ShowcaseCell {
  colour: string;
  children: ShowcaseCell[];
}

export interface Showcase {
  columns: ShowcaseColumn[];
  headline: { agents: number; departments: number; running: number; owners: number; unassigned: number };
}

export type LiveOf = (agent: PlacedAgent) => boolean;

export const liveBy =
  (statuses: ReadonlyMap<string, string>, now: number): LiveOf =>
  (agent) =>
    isLive(agent, statuses.get(agent.alias.toLowerCase()), now);

function cell(tree: DepartmentTree, id: string, agents: readonly PlacedAgent[], live: LiveOf, avatars: number): ShowcaseCell {
  const within = new Set(subtree(tree, id));
  const here = agents.filter((a) => a.departmentId !== null && within.has(a.departmentId));
  const marked = here.map((a) => ({ nodeId: a.nodeId, alias: a.alias, live: live(a) }));
  marked.sort((a, b) => Number(b.live) - Number(a.live) || localeOrder.compare(a.alias, b.alias));
  return { id, name: tree.byId.get(id)!.name, agents: here.length, running: marked.filter((a) => a.live).length, avatars: marked.slice(0, avatars) };
}

export function showcaseOf(tree: DepartmentTree, agents: readonly PlacedAgent[], live: LiveOf): Showcase {
  const columns = tree.roots.map((root, i) => ({
    ...cell(tree, root, agents, live, ROOT_AVATARS),
    colour: SHOWCASE_COLOURS[i % SHOWCASE_COLOURS.length],
    children: (tree.childrenOf.get(root) ?? []).map((child) => cell(tree, child, agents, live, CHILD_AVATARS)),
  }));
  const owners = new Set(agents.map((a) => a.ownerUserId).filter((o): o is string => o !== null));
  return {
    columns,
    headline: {
      agents: agents.length,
      departments: tree.byId.size,
      running: agents.filter(live).length,
      owners: owners.size,
      unassigned: agents.filter((a) => a.departmentId === null).length,
    },
  };
}

// The agents placed directly in a department.
export const directAgents = (agents: readonly PlacedAgent[], id: string | null): PlacedAgent[] => agents.filter((a) => a.departmentId === id);

export function countWithin(tree: DepartmentTree, agents: readonly PlacedAgent[], id: string): number {
  const within = new Set(subtree(tree, id));
  return agents.filter((a) => a.departmentId !== null && within.has(a.departmentId)).length;
}
