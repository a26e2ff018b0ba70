// Checklist edits the detail sends as a whole list: add, delete and move,
// with the drop slot of a drag worked out from the items' vertical middles.
import { CHECKLIST_MAX_ITEMS, checklistText, type ChecklistItem } from "#/hub/requirements/values/checklist";

export type AddResult = { ok: true; list: ChecklistItem[] } | { ok: false; full: boolean };

export function addChecklistItem(list: readonly ChecklistItem[], typed: string, newId: () => string): AddResult {
  const text = checklistText(typed);
  if (!text) return { ok: false, full: false };
  if (list.length >= CHECKLIST_MAX_ITEMS) return { ok: false, full: true };
  return { ok: true, list: [...list, { id: newId(), text, done: false }] };
}

export const removeChecklistItem = (list: readonly ChecklistItem[], id: string): ChecklistItem[] => list.filter((i) => i.id !== id);

// The index the dragged item lands on: the first item whose middle is below
// the pointer, one less when that slot is past the dragged item (it leaves
// its own place first).
export function dropSlot(middles: readonly number[], pointerY: number, from: number): number {
  let slot = middles.findIndex((m) => m > pointerY);
  if (slot < 0) slot = middles.length;
  return slot > from ? slot - 1 : slot;
}

export function moveChecklistItem(list: readonly ChecklistItem[], from: number, to: number): ChecklistItem[] {
  const next = [...list];
  if (from < 0 || from >= next.length) return next;
  const [item] = next.splice(from, 1);
  next.splice(Math.max(0, Math.min(to, next.length)), 0, item);
  return next;
}

// Alt with Up or Down: one step, or null at the edge.
export function nudgeChecklistItem(list: readonly ChecklistItem[], id: string, step: -1 | 1): ChecklistItem[] | null {
  const from = list.findIndex((i) => i.id === id);
  const to = from + step;
  if (from < 0 || to < 0 || to >= list.length) return null;
  return moveChecklistItem(list, from, to);
}
