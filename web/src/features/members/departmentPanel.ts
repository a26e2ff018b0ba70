// The people's department panel as plain rules: which rows it draws, who is
// in a department, where a member may be moved, why a department cannot be
// deleted yet, and what a search keeps.
import { localeOrder } from "#/hub/localeOrder";
import type { Department, DepartmentMember } from "#/hub/org/departments";
import { buildTree, type DepartmentTree } from "#/features/org/tree";
import type { HeadDepartment, HeadRules } from "./headRules";

export interface PanelPerson {
  user_id: string;
  username?: string;
  display_name?: string;
}

export const personName = (p: PanelPerson | undefined, fallback = ""): string => p?.display_name || p?.username || fallback;

export const asHeadDepartments = (departments: readonly Department[]): HeadDepartment[] =>
  departments.map((d) => ({
    id: d.id,
    name: d.name,
    parent_id: d.parentId,
    leader_user_id: d.leaderUserId,
    sort: d.sort,
    viewer_can: d.viewerCan ? { manage: d.viewerCan.manage, create_child: d.viewerCan.createChild } : undefined,
  }));

export const panelTree = (departments: readonly Department[]): DepartmentTree => buildTree(departments);

// Rows in tree order below the given roots (all roots when none are given),
// each department once even when roots nest.
export function panelRows(tree: DepartmentTree, roots: readonly string[] | null, visible?: ReadonlySet<string>): Array<{ id: string; level: number }> {
  const out: Array<{ id: string; level: number }> = [];
  const seen = new Set<string>();
  const walk = (id: string, level: number) => {
    if (seen.has(id)) return;
    seen.add(id);
    if (!visible || visible.has(id)) out.push({ id, level });
    for (const child of tree.childrenOf.get(id) ?? []) walk(child, level + 1);
  };
  for (const root of roots ?? tree.roots) if (tree.byId.has(root)) walk(root, 0);
  return out;
}

// The department's own people, its leader first, then by name.
export function departmentPeople(members: readonly DepartmentMember[], people: readonly PanelPerson[], department: Department): PanelPerson[] {
  const byId = new Map(people.map((p) => [p.user_id, p]));
  const ids = members.filter((m) => m.departmentId === department.id).map((m) => m.userId);
  return [...new Set(ids)]
    .map((id) => byId.get(id) ?? { user_id: id })
    .sort((a, b) => Number(b.user_id === department.leaderUserId) - Number(a.user_id === department.leaderUserId) || localeOrder.compare(personName(a, a.user_id), personName(b, b.user_id)));
}

export function unassignedPeople(members: readonly DepartmentMember[], people: readonly PanelPerson[]): PanelPerson[] {
  const placed = new Set(members.map((m) => m.userId));
  return people.filter((p) => !placed.has(p.user_id)).sort((a, b) => localeOrder.compare(personName(a, a.user_id), personName(b, b.user_id)));
}

// Where a member of `from` may go: for a head, only the departments under
// what it heads; never where the member already is.
export function moveTargets(tree: DepartmentTree, rules: HeadRules | null, from: string | null): string[] {
  if (rules && !rules.canMoveMember(from)) return [];
  const rows = panelRows(tree, rules ? rules.roots.map((r) => r.id) : null);
  return rows.map((r) => r.id).filter((id) => id !== from);
}

// Null when the department may go; otherwise what still holds it, as the
// counts the reason text names.
export function deleteBlock(tree: DepartmentTree, members: readonly DepartmentMember[], id: string): { children: number; members: number } | null {
  const children = (tree.childrenOf.get(id) ?? []).length;
  const people = new Set(members.filter((m) => m.departmentId === id).map((m) => m.userId)).size;
  return children || people ? { children, members: people } : null;
}

// The departments a search keeps: a name that matches, or one of its people
// by name or user name (case-insensitive), with the departments above them
// so that the tree still reads. Null when there is nothing to search for.
export function searchDepartments(tree: DepartmentTree, members: readonly DepartmentMember[], people: readonly PanelPerson[], query: string): Set<string> | null {
  const q = query.trim().toLowerCase();
  if (!q) return null;
  const byId = new Map(people.map((p) => [p.user_id, p]));
  const hits = new Set<string>();
  for (const d of tree.byId.values()) if (d.name.toLowerCase().includes(q)) hits.add(d.id);
  for (const m of members) {
    const p = byId.get(m.userId);
    if (p && [p.display_name, p.username].some((s) => s && s.toLowerCase().includes(q))) hits.add(m.departmentId);
  }
  const kept = new Set<string>();
  for (const id of hits) {
    for (let at: string | null | undefined = id; at && !kept.has(at); at = tree.parentOf.get(at)) kept.add(at);
  }
  return kept;
}

// Who "+ 添加成员" offers for a department: people not in it yet, each with
// the department they are in now (null: none). A head may bring in only
// people it may move (never the unplaced: placing them is the admins').
export function addCandidates(
  members: readonly DepartmentMember[],
  people: readonly PanelPerson[],
  rules: HeadRules | null,
  departmentId: string,
): Array<{ person: PanelPerson; from: string | null }> {
  const placed = new Map(members.map((m) => [m.userId, m.departmentId]));
  return people
    .filter((p) => placed.get(p.user_id) !== departmentId)
    .map((person) => ({ person, from: placed.get(person.user_id) ?? null }))
    .filter((c) => !rules || rules.canMoveMember(c.from))
    .sort((a, b) => localeOrder.compare(personName(a.person, a.person.user_id), personName(b.person, b.person.user_id)));
}

// The people a search in the picker keeps: by display name or user name,
// case-insensitive.
export const matchesPerson = (p: PanelPerson, query: string): boolean => {
  const q = query.trim().toLowerCase();
  return !q || [p.display_name, p.username].some((s) => !!s && s.toLowerCase().includes(q));
};
