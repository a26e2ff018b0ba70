// Usage summed by organisation (departments) or by agent team. The tree is
// flattened in path order; each group counts its own nodes and those of
// its sub-groups, and a group with children gets a row of its own for the
// nodes placed directly in it.
import { localeOrder } from "#/hub/localeOrder";
import type { RankedCounts, UsageRow } from "./ranking";

export interface GroupNode {
  id: string;
  name: string;
  parentId: string | null;
  sort: number;
}

// A node in two teams belongs nowhere for certain.
export const AMBIGUOUS = Symbol("ambiguous");
export type Placement = ReadonlyMap<string, string | typeof AMBIGUOUS>;

export type GroupKind = "group" | "direct" | "none" | "unknown";

export interface UsageGroup {
  key: string;
  kind: GroupKind;
  groupId: string | null;
  // The path of names from the top, " / " between levels.
  label: string;
  depth: number;
  nodeIds: string[];
  reported: number;
  counts: RankedCounts;
}

const byOrder = (a: GroupNode, b: GroupNode) => a.sort - b.sort || localeOrder.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

// Parents as given, except that a missing parent, a self-parent or a parent
// chain that comes back round makes a root.
export function effectiveParents(groups: readonly GroupNode[]): Map<string, string | null> {
  const byId = new Map(groups.map((g) => [g.id, g]));
  const parents = new Map<string, string | null>();
  for (const g of groups) {
    let parent = g.parentId && g.parentId !== g.id && byId.has(g.parentId) ? g.parentId : null;
    const seen = new Set([g.id]);
    for (let at = parent; at; at = byId.get(at)?.parentId ?? null) {
      if (seen.has(at)) {
        parent = null;
        break;
      }
      seen.add(at);
      const next = byId.get(at)?.parentId;
      if (!next || next === at || !byId.has(next)) break;
    }
    parents.set(g.id, parent);
  }
  return parents;
}

export function teamPlacement(teams: ReadonlyArray<{ id: string; members: ReadonlyArray<{ node_id: string }> }>): Map<string, string | typeof AMBIGUOUS> {
  const placed = new Map<string, string | typeof AMBIGUOUS>();
  for (const team of teams) {
    for (const { node_id } of team.members) {
      if (!node_id) continue;
      const known = placed.get(node_id);
      placed.set(node_id, known === undefined || known === team.id ? team.id : AMBIGUOUS);
    }
  }
  return placed;
}

function sum(rows: readonly UsageRow[]): { reported: number; counts: RankedCounts } {
  const counts: RankedCounts = { input: 0, output: 0, cache: 0, turns: 0, total: 0 };
  let reported = 0;
  for (const r of rows) {
    if (!r.counts) continue;
    reported += 1;
    counts.input += r.counts.input;
    counts.output += r.counts.output;
    counts.cache += r.counts.cache;
    counts.turns += r.counts.turns;
    counts.total += r.counts.total;
  }
  return { reported, counts };
}

export interface GroupTexts {
  direct: string;
  none: string;
  unknown: string;
}

export function groupUsage(rows: readonly UsageRow[], groups: readonly GroupNode[], placement: Placement, texts: GroupTexts): UsageGroup[] {
  const parents = effectiveParents(groups);
  const children = new Map<string | null, GroupNode[]>();
  for (const g of groups) {
    const p = parents.get(g.id) ?? null;
    children.set(p, [...(children.get(p) ?? []), g]);
  }
  for (const list of children.values()) list.sort(byOrder);
  const rowsOf = (ids: readonly string[]) => rows.filter((r) => ids.includes(r.id));
  const directIds = (groupId: string) => rows.filter((r) => placement.get(r.id) === groupId).map((r) => r.id);
  const out: UsageGroup[] = [];
  const walk = (g: GroupNode, path: string, depth: number): string[] => {
    const label = path ? `${path} / ${g.name}` : g.name;
    const index = out.length;
    out.push({ key: `group:${g.id}`, kind: "group", groupId: g.id, label, depth, nodeIds: [], reported: 0, counts: sum([]).counts });
    const kids = children.get(g.id) ?? [];
    const own = directIds(g.id);
    if (kids.length) {
      const direct = rowsOf(own);
      out.push({ key: `direct:${g.id}`, kind: "direct", groupId: g.id, label: `${label} · ${texts.direct}`, depth: depth + 1, nodeIds: own, ...sum(direct) });
    }
    const all = [...own, ...kids.flatMap((k) => walk(k, label, depth + 1))];
    Object.assign(out[index], { nodeIds: all, ...sum(rowsOf(all)) });
    return all;
  };
  for (const root of children.get(null) ?? []) walk(root, "", 0);
  const known = new Set(groups.map((g) => g.id));
  const none = rows.filter((r) => {
    const at = placement.get(r.id);
    return at === undefined || (at !== AMBIGUOUS && !known.has(at));
  });
  const unknown = rows.filter((r) => placement.get(r.id) === AMBIGUOUS);
  if (unknown.length) out.push({ key: "unknown", kind: "unknown", groupId: null, label: texts.unknown, depth: 0, nodeIds: unknown.map((r) => r.id), ...sum(unknown) });
  if (none.length) out.push({ key: "none", kind: "none", groupId: null, label: texts.none, depth: 0, nodeIds: none.map((r) => r.id), ...sum(none) });
  return out;
}

// A picked group is kept by its key; when it is gone or its path reads
// differently after a reload, the tree changed under the selection.
export const selectionChanged = (picked: { key: string; label: string }, groups: readonly UsageGroup[]): boolean =>
  !groups.some((g) => g.key === picked.key && g.label === picked.label);
