// The detail's own rules: the drawer width, which blur saves go out, what a
// field edit sends, and the due picker's time fields.
import { personKey, type Person, type Task } from "#/hub/requirements/rows";
import type { RequirementPatch } from "#/hub/requirements/patch";
import { normalDescription } from "#/hub/requirements/values/checklist";
import type { Priority } from "#/hub/requirements/values/priority";

export const DRAWER_WIDTH_KEY = "task_drawer_width_v1";
export const DRAWER_DEFAULT = 560;
export const DRAWER_MIN = 420;
export const DRAWER_TWO_COLUMNS = 520;
export const SAVED_TOAST_MS = 1600;

export function readDrawerWidth(stored: string | null): number {
  if (stored === null || !/^\d+$/.test(stored.trim())) return DRAWER_DEFAULT;
  const n = Number(stored.trim());
  return n >= DRAWER_MIN && n <= 4000 ? n : DRAWER_DEFAULT;
}

// At most 85 % of the board and never wider than it, but not under the minimum.
export const drawerWidth = (stored: number, board: number): number => Math.round(Math.max(DRAWER_MIN, Math.min(stored, 0.85 * board, board)));

export const TOUCH_DRAWER_MIN_BOARD = 860;

// The detail sits beside the board on pointer devices and on touch screens
// with a wide board; on a phone layout, where no drawer fits beside the
// board, and on narrower touch screens it takes the board's place.
export const detailAsPage = (o: { phone: boolean; finePointer: boolean; boardWidth: number }): boolean => o.phone || (!o.finePointer && o.boardWidth < TOUCH_DRAWER_MIN_BOARD);

export type TextField = "name" | "description";
export interface SentMark {
  taskId: string;
  field: TextField;
  value: string;
}

// A blur sends the field only when it differs from the task and from what
// was already sent for this task.
export function blurNeedsSave(task: Task, field: TextField, value: string, last: SentMark | null): boolean {
  const current = field === "name" ? task.name : (task.description ?? "");
  const v = field === "name" ? value.trim() : normalDescription(value);
  if (v === current) return false;
  return !(last && last.taskId === task.id && last.field === field && last.value === v);
}

export type FieldEdit =
  | { field: "name"; value: string }
  | { field: "description"; value: string }
  | { field: "priority"; value: Priority }
  | { field: "due" | "start"; value: string }
  | { field: "owner" | "agent_owner"; value: Person | null }
  | { field: "participants"; value: Person[] }
  | { field: "tags"; value: string[] }
  | { field: "project_id" | "parent_id"; value: string | null };

const samePeople = (a: readonly Person[], b: readonly Person[]) => a.length === b.length && a.every((p, i) => personKey(p) === personKey(b[i]));
const plain = (p: Person): Person => ({ kind: p.kind, id: p.id });

// The one-field patch an edit sends, or null when it changes nothing or the
// task's Hub does not keep the field.
export function fieldPatch(task: Task, edit: FieldEdit): RequirementPatch | null {
  switch (edit.field) {
    case "name": {
      const v = edit.value.trim();
      return v && v !== task.name ? { name: v } : null;
    }
    case "description": {
      if (task.description === undefined) return null;
      const v = normalDescription(edit.value);
      return v !== task.description ? { description: v } : null;
    }
    case "priority":
      return edit.value !== task.priority ? { priority: edit.value } : null;
    case "due":
      return edit.value.trim() !== task.due ? { due: edit.value.trim() } : null;
    case "start":
      return task.start !== undefined && edit.value.trim() !== task.start ? { start: edit.value.trim() } : null;
    case "owner":
      return task.owner !== undefined && personKey(edit.value) !== personKey(task.owner) ? { owner: edit.value && plain(edit.value) } : null;
    case "agent_owner":
      return task.agentOwner !== undefined && personKey(edit.value) !== personKey(task.agentOwner) ? { agent_owner: edit.value && plain(edit.value) } : null;
    case "participants":
      return task.participants !== undefined && !samePeople(edit.value, task.participants) ? { participants: edit.value.map(plain) } : null;
    case "tags": {
      const now = task.tags ?? [];
      return task.tags !== undefined && (edit.value.length !== now.length || edit.value.some((t, i) => t !== now[i])) ? { tags: [...edit.value] } : null;
    }
    case "project_id":
      return task.projectId !== undefined && (edit.value || null) !== task.projectId ? { project_id: edit.value || null } : null;
    case "parent_id":
      return task.parentId !== undefined && (edit.value || null) !== task.parentId ? { parent_id: edit.value || null } : null;
  }
}

// The due picker's hour, minute and second fields.
export const timeFieldAccepts = (text: string): boolean => /^\d{0,2}$/.test(text);
export function timeFieldValid(kind: "h" | "m" | "s", text: string): boolean {
  if (!/^\d{1,2}$/.test(text)) return false;
  return Number(text) <= (kind === "h" ? 23 : 59);
}
export const padTimeField = (text: string): string => (/^\d$/.test(text) ? `0${text}` : text);
export const DEFAULT_TIME = { h: "18", m: "00", s: "00" };

// The committed value: the date alone when all-day, else the local date and
// time in the stored UTC form; null while a time field is out of range.
export function commitDue(date: { y: number; m: number; d: number }, time: { h: string; m: string; s: string } | null): string | null {
  const p2 = (n: number) => String(n).padStart(2, "0");
  if (!time) return `${date.y}-${p2(date.m)}-${p2(date.d)}`;
  if (!timeFieldValid("h", time.h) || !timeFieldValid("m", time.m) || !timeFieldValid("s", time.s)) return null;
  const local = new Date(date.y, date.m - 1, date.d, Number(time.h), Number(time.m), Number(time.s));
  return local.toISOString().replace(/\.\d{3}Z$/, "Z");
}
