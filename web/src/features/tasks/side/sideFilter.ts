// The project and tag parts of the task filter, and the rows the sidebar
// draws for them with their counts.
import { localeOrder } from "#/hub/localeOrder";
import { tagChildren, tagRoots, tagSubtree, type TagCatalog } from "#/hub/requirements/tagCatalog";
import { projectDescendants, type ProjectTree } from "./projectRules";

export interface SidePerson {
  kind: "user" | "node";
  id: string;
}

// The fields of a task these rules read.
export interface SideTask {
  id: string;
  column: string;
  archived?: true;
  projectId?: string | null;
  tags?: readonly string[];
  owner?: SidePerson | null;
  agentOwner?: SidePerson | null;
  participants?: readonly SidePerson[];
  assignee?: string;
}

export const NO_PROJECT = "__none__";

// Whether a task is in the filtered project (or one of its sub-projects);
// an empty filter takes every task.
export function matchesProject(task: SideTask, project: string, tree: ProjectTree): boolean {
  if (!project) return true;
  if (project === NO_PROJECT) return !task.projectId;
  if (!task.projectId) return false;
  return projectDescendants(tree, project).has(task.projectId);
}

// Whether the task carries the tag, or with `descendants` one under it.
export function matchesTag(task: SideTask, tag: string, descendants: boolean, catalog: TagCatalog | null): boolean {
  if (!tag) return true;
  const tags = task.tags ?? [];
  if (!descendants || !catalog) return tags.includes(tag);
  const wanted = tagSubtree(tagChildren(catalog), tag);
  return tags.some((t) => wanted.has(t));
}

const counted = (tasks: readonly SideTask[]) => tasks.filter((t) => !t.archived);

export interface ProjectRow {
  id: string;
  name: string;
  color: string;
  depth: number;
  // Tasks in the project and all its sub-projects.
  count: number;
  hasChildren: boolean;
}

export interface ProjectRows {
  rows: ProjectRow[];
  // Projects without tasks anywhere in their subtree, folded away.
  empty: ProjectRow[];
  noProject: number;
}

// `match` decides a search hit (name or reading); with a query the rows come
// flat, each hit once.
export function projectRows(
  tasks: readonly SideTask[],
  tree: ProjectTree,
  query: string,
  match: (text: string, query: string) => boolean,
): ProjectRows {
  const own = new Map<string, number>();
  let noProject = 0;
  for (const task of counted(tasks)) {
    if (task.projectId && tree.byId.has(task.projectId)) own.set(task.projectId, (own.get(task.projectId) ?? 0) + 1);
    else if (!task.projectId) noProject++;
  }
  const total = (id: string) => {
    let n = 0;
    for (const d of projectDescendants(tree, id)) n += own.get(d) ?? 0;
    return n;
  };
  const rows: ProjectRow[] = [];
  const empty: ProjectRow[] = [];
  const seen = new Set<string>();
  const visit = (id: string, depth: number) => {
    if (seen.has(id)) return;
    seen.add(id);
    const p = tree.byId.get(id);
    if (!p || p.archived) return;
    const kids = (tree.children.get(id) ?? []).filter((k) => !tree.byId.get(k)?.archived);
    const row = { id, name: p.name, color: p.color, depth: query ? 0 : Math.min(depth, 6), count: total(id), hasChildren: kids.length > 0 };
    if (!query || match(p.name, query)) (row.count > 0 || query ? rows : empty).push(row);
    for (const kid of kids) visit(kid, depth + 1);
  };
  for (const root of tree.roots) visit(root, 0);
  return { rows, empty, noProject };
}

// How many held tasks carry each tag.
export function tagUsage(tasks: readonly SideTask[]): Map<string, number> {
  const usage = new Map<string, number>();
  for (const task of counted(tasks)) for (const tag of task.tags ?? []) usage.set(tag, (usage.get(tag) ?? 0) + 1);
  return usage;
}

export interface TagRow {
  name: string;
  depth: number;
  count: number;
  color: string | null;
  hasChildren: boolean;
  collapsed: boolean;
}

// The tag tree in sidebar order: each level by local usage, most used first,
// then by name; the subtree of a collapsed tag is left out. With a query the
// hits come flat.
export function tagRows(
  catalog: TagCatalog,
  usage: ReadonlyMap<string, number>,
  collapsed: ReadonlySet<string>,
  query: string,
  match: (text: string, query: string) => boolean,
): TagRow[] {
  const order = (a: string, b: string) => (usage.get(b) ?? 0) - (usage.get(a) ?? 0) || localeOrder.compare(a, b);
  const rowOf = (name: string, depth: number, hasChildren: boolean): TagRow => ({
    name,
    depth,
    count: usage.get(name) ?? 0,
    color: catalog.colors.get(name) ?? null,
    hasChildren,
    collapsed: collapsed.has(name),
  });
  if (query) return catalog.tags.filter((n) => match(n, query)).sort(order).map((n) => rowOf(n, 0, false));
  const children = tagChildren(catalog);
  const rows: TagRow[] = [];
  const seen = new Set<string>();
  const visit = (name: string, depth: number) => {
    if (seen.has(name)) return;
    seen.add(name);
    const kids = (children.get(name) ?? []).filter((k) => !seen.has(k)).sort(order);
    rows.push(rowOf(name, Math.min(depth, 6), kids.length > 0));
    if (collapsed.has(name)) {
      // Hidden, but never drawn again elsewhere.
      for (const d of tagSubtree(children, name)) seen.add(d);
      return;
    }
    for (const kid of kids) visit(kid, depth + 1);
  };
  for (const root of tagRoots(catalog).sort(order)) visit(root, 0);
  return rows;
}

// The catalog with the tags held tasks carry that it does not list yet (a
// tag typed on a task after the catalog was read), as roots.
export function withTaskTags(catalog: TagCatalog, usage: ReadonlyMap<string, number>): TagCatalog {
  const missing = [...usage.keys()].filter((t) => !catalog.tags.includes(t));
  if (!missing.length) return catalog;
  return { ...catalog, tags: [...catalog.tags, ...missing].sort(localeOrder.compare) };
}
