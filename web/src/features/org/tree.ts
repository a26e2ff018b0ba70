// The department tree as the screens walk it. The Hub's rows are taken as
// they come, so a broken row must not break the walk: a parent that does not
// exist, a department that is its own parent and a longer loop of parents
// (A → B → A) all make roots, and every walk up is bounded by a visited set.
import { localeOrder } from "#/hub/localeOrder";
import type { Department } from "#/hub/org/departments";

export type { Department };


export const MAX_DEPARTMENT_DEPTH = 10;
export const MAX_DEPARTMENT_NAME = 40;

export interface DepartmentTree {
  byId: ReadonlyMap<string, Department>;
  // The parent each department is drawn under (null: a root).
  parentOf: ReadonlyMap<string, string | null>;
  roots: readonly string[];
  childrenOf: ReadonlyMap<string, readonly string[]>;
}

export function compareDepartments(a: Department, b: Department): number {
  if (a.sort !== b.sort) return a.sort - b.sort;
  const byName = localeOrder.compare(a.name, b.name);
  if (byName !== 0) return byName;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

// Whether walking up from `id`'s parent comes back to `id`.
function inLoop(id: string, parents: ReadonlyMap<string, string | null>): boolean {
  const seen = new Set<string>();
  let at = parents.get(id) ?? null;
  while (at !== null && !seen.has(at)) {
    if (at === id) return true;
    seen.add(at);
    at = parents.get(at) ?? null;
  }
  return false;
}

export function buildTree(departments: readonly Department[]): DepartmentTree {
  const byId = new Map<string, Department>();
  for (const d of departments) if (!byId.has(d.id)) byId.set(d.id, d);
  const given = new Map<string, string | null>();
  for (const d of byId.values()) given.set(d.id, d.parentId !== null && d.parentId !== d.id && byId.has(d.parentId) ? d.parentId : null);
  const parentOf = new Map<string, string | null>();
  for (const id of byId.keys()) parentOf.set(id, inLoop(id, given) ? null : (given.get(id) ?? null));
  const childrenOf = new Map<string, string[]>();
  const roots: string[] = [];
  for (const [id, parent] of parentOf) {
    if (parent === null) roots.push(id);
    else childrenOf.set(parent, [...(childrenOf.get(parent) ?? []), id]);
  }
  const order = (ids: string[]) => ids.sort((a, b) => compareDepartments(byId.get(a)!, byId.get(b)!));
  order(roots);
  for (const list of childrenOf.values()) order(list);
  return { byId, parentOf, roots, childrenOf };
}

// The department and its ancestors, root first.
export function ancestry(tree: DepartmentTree, id: string): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  let at: string | null = tree.byId.has(id) ? id : null;
  while (at !== null && !seen.has(at)) {
    seen.add(at);
    out.unshift(at);
    at = tree.parentOf.get(at) ?? null;
  }
  return out;
}

export const pathLabel = (tree: DepartmentTree, id: string): string =>
  ancestry(tree, id)
    .map((a) => tree.byId.get(a)!.name)
    .join(" / ");

export const rootOf = (tree: DepartmentTree, id: string): string | null => ancestry(tree, id)[0] ?? null;

// The department and everything below it, in tree order.
export function subtree(tree: DepartmentTree, id: string): string[] {
  if (!tree.byId.has(id)) return [];
  const out: string[] = [];
  const walk = (at: string) => {
    out.push(at);
    for (const child of tree.childrenOf.get(at) ?? []) walk(child);
  };
  walk(id);
  return out;
}

// Levels from the department down to its deepest descendant (1 for a leaf).
export function height(tree: DepartmentTree, id: string): number {
  const children = tree.childrenOf.get(id) ?? [];
  return 1 + children.reduce((most, child) => Math.max(most, height(tree, child)), 0);
}

// Every department in tree order with its level (0 for roots).
export function flatten(tree: DepartmentTree, collapsed: ReadonlySet<string> = new Set()): Array<{ id: string; level: number }> {
  const out: Array<{ id: string; level: number }> = [];
  const walk = (id: string, level: number) => {
    out.push({ id, level });
    if (collapsed.has(id)) return;
    for (const child of tree.childrenOf.get(id) ?? []) walk(child, level + 1);
  };
  for (const root of tree.roots) walk(root, 0);
  return out;
}

export type MoveCheck = { ok: true } | { ok: false; reason: "not_found" | "cycle" | "too_deep" };

// Whether `id` may go under `parent` (null: a root): never under itself or
// below itself, and the tree stays within ten levels.
export function checkReparent(tree: DepartmentTree, id: string, parent: string | null): MoveCheck {
  if (!tree.byId.has(id) || (parent !== null && !tree.byId.has(parent))) return { ok: false, reason: "not_found" };
  if (parent === null) return { ok: true };
  if (ancestry(tree, parent).includes(id)) return { ok: false, reason: "cycle" };
  if (ancestry(tree, parent).length + height(tree, id) > MAX_DEPARTMENT_DEPTH) return { ok: false, reason: "too_deep" };
  return { ok: true };
}

// The places `id` can move to, in the order the menu lists them.
export function reparentTargets(tree: DepartmentTree, id: string): string[] {
  return flatten(tree)
    .map((row) => row.id)
    .filter((target) => target !== tree.parentOf.get(id) && checkReparent(tree, id, target).ok);
}

// The tree as it reads after the move, for the pending view of a change the
// Hub has not confirmed yet.
export function withReparent(departments: readonly Department[], id: string, parent: string | null): Department[] {
  return departments.map((d) => (d.id === id ? { ...d, parentId: parent } : d));
}

// A name of 1 to 40 characters once trimmed (counted in code points).
export function validDepartmentName(name: string): boolean {
  const length = Array.from(name.trim()).length;
  return length >= 1 && length <= MAX_DEPARTMENT_NAME;
}

// Department options sorted by their path label, for a picker.
export function labelledDepartments(tree: DepartmentTree): Array<{ id: string; label: string }> {
  return [...tree.byId.keys()]
    .map((id) => ({ id, label: pathLabel(tree, id) }))
    .sort((a, b) => localeOrder.compare(a.label, b.label) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}
