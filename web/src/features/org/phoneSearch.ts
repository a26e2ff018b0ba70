// The phone Org tab's search and its "needs attention" list. Search keeps
// departments whose path and agents whose alias, owner or node id contain
// the query (case-insensitive), at most 14 of each kind; needing attention
// means a blocked or failing agent.
import type { PlacedAgent } from "./placement";
import { labelledDepartments, type DepartmentTree } from "./tree";

export const PHONE_SEARCH_CAP = 14;
const ATTENTION = new Set(["blocked", "error"]);

export interface PhoneHits {
  departments: Array<{ id: string; label: string }>;
  agents: PlacedAgent[];
  // Some kind had more hits than it shows.
  capped: boolean;
}

const fold = (s: string) => s.normalize("NFKC").toLowerCase();

export function phoneSearch(tree: DepartmentTree, agents: readonly PlacedAgent[], query: string, cap = PHONE_SEARCH_CAP): PhoneHits | null {
  const q = fold(query.trim());
  if (!q) return null;
  const departments = labelledDepartments(tree).filter((d) => fold(d.label).includes(q));
  const found = agents.filter((a) => [a.alias, a.ownerName, a.nodeId].some((v) => fold(v).includes(q)));
  return { departments: departments.slice(0, cap), agents: found.slice(0, cap), capped: departments.length > cap || found.length > cap };
}

export function needsAttention(agents: readonly PlacedAgent[], statuses: ReadonlyMap<string, string>): PlacedAgent[] {
  return agents.filter((a) => ATTENTION.has(statuses.get(a.alias.toLowerCase()) ?? ""));
}
