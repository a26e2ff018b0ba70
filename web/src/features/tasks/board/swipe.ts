// A card's swipe on paged phone boards: leftwards it uncovers up to three
// actions of SWIPE_ACTION_W each, and it settles open past half of them.
import type { Task } from "#/hub/requirements/rows";
import type { Column } from "#/hub/requirements/values/column";
import { accessRefusal } from "../store/access";

export const SWIPE_ACTION_W = 72;
const SLOP = 10;

export type SwipeAction = Extract<Column, "doing" | "done"> | "more";

// The open columns other than the task's own, then "more" (the quick menu);
// nothing when the viewer may not change the status.
export function swipeActions(task: Task): SwipeAction[] {
  if (accessRefusal(task, "column")) return [];
  return [...(["doing", "done"] as const).filter((c) => c !== task.column), "more"];
}

export type SwipeVerdict = "pending" | "swipe" | "reject";

// A drag that goes vertical first scrolls the column; a closed card swipes
// only leftwards, an open one either way.
export function judgeSwipe(dx: number, dy: number, open: boolean): SwipeVerdict {
  if (Math.abs(dx) < SLOP && Math.abs(dy) < SLOP) return "pending";
  if (Math.abs(dx) < 1.5 * Math.abs(dy)) return "reject";
  return dx < 0 || open ? "swipe" : "reject";
}

// The card's offset (0 or negative) for a drag of dx from where it rested.
export const swipeOffset = (open: boolean, dx: number, width: number): number => Math.min(0, Math.max(-width, (open ? -width : 0) + dx));

export const settlesOpen = (offset: number, width: number): boolean => width > 0 && -offset > width / 2;
