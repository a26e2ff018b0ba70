// The calendar's days and what each shows: a 6 × 7 month grid from the
// Monday on or before the 1st (or one week), tasks placed on the local day
// of their due, as many entries as a cell holds, and the key and swipe
// moves. Pure; today comes from the caller.
import type { Task } from "#/hub/requirements/rows";
import { isClosedColumn } from "#/hub/requirements/values/column";
import { parseDue } from "#/hub/requirements/values/due";
import { priorityRank } from "#/hub/requirements/values/priority";
import { localeOrder } from "#/hub/localeOrder";
import { addMonths, dueDay, firstOfMonth, mondayOf } from "../../time";

export type CalendarMode = "month" | "week";

export const CELL_HEADER_PX = 28;
export const ENTRY_PX = 22;
export const DRAG_START_PX = 4;
export const SWIPE_MIN_PX = 50;
export const SWIPE_RATIO = 1.5;

export function calendarDays(anchor: number, mode: CalendarMode): number[] {
  const first = mode === "month" ? mondayOf(firstOfMonth(anchor)) : mondayOf(anchor);
  return Array.from({ length: mode === "month" ? 42 : 7 }, (_, i) => first + i);
}

// The anchor after "previous" / "next": a month anchor is the first of its month.
export const turnPage = (anchor: number, mode: CalendarMode, step: -1 | 1): number =>
  mode === "month" ? addMonths(firstOfMonth(anchor), step) : anchor + 7 * step;

const closed = (t: Task) => isClosedColumn(t.column);

// Open before closed, all-day before timed, then by time, priority and name.
export function dayOrder(a: Task, b: Task): number {
  const pa = parseDue(a.due)!;
  const pb = parseDue(b.due)!;
  return (
    Number(closed(a)) - Number(closed(b)) ||
    Number(!pa.dateOnly) - Number(!pb.dateOnly) ||
    (pa.dateOnly ? 0 : pa.ms - pb.ms) ||
    priorityRank(a.priority) - priorityRank(b.priority) ||
    localeOrder.compare(a.name, b.name)
  );
}

export interface Placement {
  byDay: Map<number, Task[]>;
  undated: number;
}

export function placeTasks(tasks: readonly Task[]): Placement {
  const byDay = new Map<number, Task[]>();
  let undated = 0;
  for (const t of tasks) {
    const day = dueDay(t.due);
    if (day === null) {
      undated++;
      continue;
    }
    const list = byDay.get(day);
    if (list) list.push(t);
    else byDay.set(day, [t]);
  }
  for (const list of byDay.values()) list.sort(dayOrder);
  return { byDay, undated };
}

export const cellCapacity = (cellHeight: number): number => Math.max(0, Math.floor((cellHeight - CELL_HEADER_PX) / ENTRY_PX));

// How many entries a cell draws and the "+n" after them; the "+n" line
// takes the place of one entry.
export function cellFit(capacity: number, count: number): { shown: number; more: number } {
  if (count <= capacity) return { shown: count, more: 0 };
  const shown = Math.max(0, capacity - 1);
  return { shown, more: count - shown };
}

export const dayDot = (tasks: readonly Task[] | undefined): "open" | "done" | null =>
  !tasks?.length ? null : tasks.some((t) => !closed(t)) ? "open" : "done";

export const isOverdueEntry = (t: Task, day: number, today: number): boolean => day < today && !closed(t);

const KEY_STEPS: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };

// The focused day after a key, or null for a key the grid leaves alone.
export function keyMove(day: number, key: string): number | null {
  if (key in KEY_STEPS) return day + KEY_STEPS[key];
  if (key === "PageUp") return addMonths(day, -1);
  if (key === "PageDown") return addMonths(day, 1);
  return null;
}

// A page turn for a horizontal swipe: left shows the next page.
export function swipeStep(dx: number, dy: number): -1 | 1 | null {
  if (Math.abs(dx) < SWIPE_MIN_PX || Math.abs(dx) < SWIPE_RATIO * Math.abs(dy)) return null;
  return dx < 0 ? 1 : -1;
}
