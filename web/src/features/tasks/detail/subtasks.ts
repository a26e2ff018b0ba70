// Subtask rules over the board's rows: the parent line, the children in
// their order, progress, and which tasks may become the parent. Depth counts
// the task itself (a root is depth 1), and no chain may pass five levels.
import { ancestorsOf } from "#/hub/requirements/tree";
import type { Task } from "#/hub/requirements/rows";
import type { Column } from "#/hub/requirements/values/column";

export const MAX_SUBTASK_DEPTH = 5;

type Rows = readonly Task[];

const parentMap = (rows: Rows) => {
  const byId = new Map(rows.map((t) => [t.id, t.parentId ?? null]));
  return (id: string) => byId.get(id) ?? null;
};

// Root first, at most five ancestors.
export function parentLine(task: Task, rows: Rows): Task[] {
  const byId = new Map(rows.map((t) => [t.id, t]));
  return ancestorsOf(parentMap(rows), task.id, MAX_SUBTASK_DEPTH)
    .map((id) => byId.get(id))
    .filter((t): t is Task => !!t)
    .reverse();
}

export const depthOf = (id: string, rows: Rows): number => 1 + ancestorsOf(parentMap(rows), id, rows.length).length;

// Levels of the subtree under and including the task; a loop counts once.
export function subtreeHeight(id: string, rows: Rows): number {
  const kids = new Map<string, string[]>();
  for (const t of rows) if (t.parentId) kids.set(t.parentId, [...(kids.get(t.parentId) ?? []), t.id]);
  const walk = (at: string, seen: Set<string>): number => {
    let best = 0;
    for (const k of kids.get(at) ?? []) if (!seen.has(k)) best = Math.max(best, walk(k, new Set(seen).add(k)));
    return 1 + best;
  };
  return walk(id, new Set([id]));
}

const COLUMN_ORDER: Record<Column, number> = { doing: 0, pool: 1, done: 2, abandoned: 3 };

export function childrenOf(task: Task, rows: Rows): Task[] {
  return rows
    .filter((t) => t.parentId === task.id && t.id !== task.id && !t.archived)
    .sort((a, b) => COLUMN_ORDER[a.column] - COLUMN_ORDER[b.column] || a.createdAt.localeCompare(b.createdAt) || a.id.localeCompare(b.id));
}

// Abandoned children do not count.
export function childProgress(children: Rows): { done: number; total: number } {
  const live = children.filter((c) => c.column !== "abandoned");
  return { done: live.filter((c) => c.column === "done").length, total: live.length };
}

export const canAddSubtask = (task: Task, rows: Rows): boolean => depthOf(task.id, rows) < MAX_SUBTASK_DEPTH;

export interface ParentCandidate {
  task: Task;
  tooDeep: boolean;
}

// Every other live task outside the task's own subtree; a candidate is too
// deep when hanging the whole subtree under it passes five levels.
export function parentCandidates(task: Task, rows: Rows): ParentCandidate[] {
  const height = subtreeHeight(task.id, rows);
  const below = new Set<string>([task.id]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const t of rows) {
      if (t.parentId && below.has(t.parentId) && !below.has(t.id)) {
        below.add(t.id);
        grew = true;
      }
    }
  }
  return rows
    .filter((t) => !below.has(t.id) && !t.archived)
    .map((t) => ({ task: t, tooDeep: depthOf(t.id, rows) + height > MAX_SUBTASK_DEPTH }));
}
