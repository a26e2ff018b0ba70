// Pointer drag of a card between columns: the start threshold, the column
// under the pointer, the place the card would take there, and the click the
// drop must swallow.
import type { Task } from "#/hub/requirements/rows";
import { isColumn, type Column } from "#/hub/requirements/values/column";
import { readStoredJson, writeStored } from "#/platform/storage";
import { columnOrder } from "../store/sort";

export const DRAG_THRESHOLD = 5;
export const COLLAPSED_KEY = "ravo.taskBoard.collapsedColumns";

export const pastThreshold = (dx: number, dy: number): boolean => Math.hypot(dx, dy) >= DRAG_THRESHOLD;

// The column whose element is under the point, from the hit-tested elements.
export function columnAt(elements: readonly Element[]): Column | null {
  for (const el of elements) {
    const c = (el as HTMLElement).dataset?.dropColumn;
    if (isColumn(c)) return c;
  }
  return null;
}

// Where a task dropped into `tasks` (the column's shown order) would stand.
export function dropIndex(tasks: readonly Task[], moving: Task, column: Column): number {
  const placed = { ...moving, column };
  const others = tasks.filter((t) => t.id !== moving.id);
  const at = others.findIndex((t) => columnOrder(placed, t) < 0);
  return at < 0 ? others.length : at;
}

// The one click after a drop goes nowhere.
export function swallowNextClick(target: EventTarget = window): void {
  const stop = (e: Event) => {
    e.stopPropagation();
    e.preventDefault();
    target.removeEventListener("click", stop, true);
  };
  target.addEventListener("click", stop, true);
  // A drop outside any clickable element gives no click: forget it soon.
  setTimeout(() => target.removeEventListener("click", stop, true), 0);
}

export function loadCollapsed(): Set<Column> {
  const v = readStoredJson(COLLAPSED_KEY);
  return new Set(Array.isArray(v) ? v.filter(isColumn) : []);
}

export function saveCollapsed(set: ReadonlySet<Column>): void {
  writeStored(COLLAPSED_KEY, JSON.stringify([...set]));
}

// Shift+Left/Right: the neighbour among the open and done columns.
export function neighbourColumn(column: Column, step: -1 | 1): Column | null {
  const order: Column[] = ["pool", "doing", "done"];
  const at = order.indexOf(column);
  if (at < 0) return null;
  return order[at + step] ?? null;
}
