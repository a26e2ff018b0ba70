// Orders of the task views.
import { hubMs } from "#/hub/hubTime";
import { localeOrder } from "#/hub/localeOrder";
import type { Task } from "#/hub/requirements/rows";
import { COLUMNS, type Column } from "#/hub/requirements/values/column";
import { parseDue } from "#/hub/requirements/values/due";
import { priorityRank } from "#/hub/requirements/values/priority";

const dueMs = (t: Task): number => parseDue(t.due)?.ms ?? Infinity;
const cmpNum = (a: number, b: number) => (a === b ? 0 : a < b ? -1 : 1);

// Within a column: priority, then due (none last), then newest first.
export function columnOrder(a: Task, b: Task): number {
  return cmpNum(priorityRank(a.priority), priorityRank(b.priority)) || cmpNum(dueMs(a), dueMs(b)) || hubMs(b.createdAt) - hubMs(a.createdAt);
}

export const sortColumn = (tasks: readonly Task[]): Task[] => [...tasks].sort(columnOrder);

export function columnsOf(tasks: readonly Task[]): Record<Column, Task[]> {
  const out = { pool: [], doing: [], done: [], abandoned: [] } as Record<Column, Task[]>;
  for (const t of tasks) out[t.column].push(t);
  for (const c of COLUMNS) out[c].sort(columnOrder);
  return out;
}

export type SortKey = "created" | "updated" | "seq" | "title" | "owner" | "priority" | "due" | "status" | "project";
export interface TaskSort {
  key: SortKey;
  dir: "asc" | "desc";
}

export const nextSort = (current: TaskSort, key: SortKey): TaskSort =>
  current.key === key ? { key, dir: current.dir === "asc" ? "desc" : "asc" } : { key, dir: "asc" };

export interface SortContext {
  ownerLabel(t: Task): string;
  projectOrder: readonly string[];
}

const lastWhenMissing = (a: number | null, b: number | null) => (a === null ? (b === null ? 0 : 1) : b === null ? -1 : 0);

// Ties: priority, due, newest first, then id. Missing values stay last in
// either direction.
export function sortTasks(tasks: readonly Task[], sort: TaskSort, ctx: SortContext): Task[] {
  const sign = sort.dir === "asc" ? 1 : -1;
  const tie = (a: Task, b: Task) => columnOrder(a, b) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
  const primary = (a: Task, b: Task): number => {
    switch (sort.key) {
      case "created":
        return sign * (hubMs(a.createdAt) - hubMs(b.createdAt));
      case "updated":
        return sign * (hubMs(a.lastEvent?.at ?? a.updatedAt ?? a.createdAt) - hubMs(b.lastEvent?.at ?? b.updatedAt ?? b.createdAt));
      case "seq":
        return lastWhenMissing(a.seq ?? null, b.seq ?? null) || sign * cmpNum(a.seq ?? 0, b.seq ?? 0);
      case "title":
        return sign * localeOrder.compare(a.name, b.name);
      case "owner": {
        const la = ctx.ownerLabel(a);
        const lb = ctx.ownerLabel(b);
        return lastWhenMissing(la ? 0 : null, lb ? 0 : null) || sign * localeOrder.compare(la, lb);
      }
      case "priority":
        return sign * cmpNum(priorityRank(a.priority), priorityRank(b.priority));
      case "due": {
        const da = parseDue(a.due)?.ms ?? null;
        const db = parseDue(b.due)?.ms ?? null;
        return lastWhenMissing(da, db) || sign * cmpNum(da ?? 0, db ?? 0);
      }
      case "status":
        return sign * cmpNum(COLUMNS.indexOf(a.column), COLUMNS.indexOf(b.column));
      case "project": {
        const pa = a.projectId ? ctx.projectOrder.indexOf(a.projectId) : -1;
        const pb = b.projectId ? ctx.projectOrder.indexOf(b.projectId) : -1;
        return lastWhenMissing(pa < 0 ? null : pa, pb < 0 ? null : pb) || sign * cmpNum(pa, pb);
      }
    }
  };
  return [...tasks].sort((a, b) => primary(a, b) || tie(a, b));
}
