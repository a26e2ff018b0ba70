// The list's cell cursor: which cell is selected, whether its editor is
// open, and where each key takes it. Moves stop at the table's edges.
import type { Task } from "#/hub/requirements/rows";
import { accessRefusal } from "../../store/access";
import type { ListFieldId } from "./listFields";

export interface CellCursor {
  row: number;
  col: number;
  editing: boolean;
}

export interface GridSize {
  rows: number;
  cols: number;
}

// Fields the list edits in place, and what each needs from the task and Hub.
export const IN_PLACE: ReadonlySet<ListFieldId> = new Set(["title", "priority", "due", "status", "project", "owner", "participants", "tags", "issues"]);
// The people cells open the people picker instead of an editor in the cell.
export const PICKER_CELLS: ReadonlySet<ListFieldId> = new Set(["owner", "participants"]);

export function cellEditable(task: Task, field: ListFieldId, hasProjects: boolean): boolean {
  if (task.archived || !IN_PLACE.has(field)) return false;
  if (field === "status") return accessRefusal(task, "column") === null;
  if (accessRefusal(task, "other") !== null) return false;
  if (field === "owner") return task.owner !== undefined;
  if (field === "participants") return task.participants !== undefined;
  if (field === "tags") return task.tags !== undefined;
  if (field === "issues") return task.issues !== undefined;
  return field !== "project" || (hasProjects && task.projectId !== undefined);
}

export type GridAction = { kind: "move"; cursor: CellCursor | null } | { kind: "commit"; then: CellCursor } | { kind: "cancel"; then: CellCursor } | { kind: "none" };

const clamp = (n: number, max: number) => Math.min(Math.max(0, n), Math.max(0, max - 1));
const at = (row: number, col: number, size: GridSize, editing = false): CellCursor => ({ row: clamp(row, size.rows), col: clamp(col, size.cols), editing });

// What a key does. `editable` tells whether the cursor's cell may open an editor.
export function gridKey(cursor: CellCursor | null, key: string, shift: boolean, size: GridSize, editable: boolean): GridAction {
  if (!cursor || !size.rows || !size.cols) return { kind: "none" };
  const { row, col } = cursor;
  if (cursor.editing) {
    if (key === "Escape") return { kind: "cancel", then: { row, col, editing: false } };
    if (key === "Enter") return { kind: "commit", then: { row, col, editing: false } };
    if (key === "Tab") return { kind: "commit", then: at(row, col + (shift ? -1 : 1), size) };
    return { kind: "none" };
  }
  switch (key) {
    case "ArrowUp":
      return { kind: "move", cursor: at(row - 1, col, size) };
    case "ArrowDown":
      return { kind: "move", cursor: at(row + 1, col, size) };
    case "ArrowLeft":
      return { kind: "move", cursor: at(row, col - 1, size) };
    case "ArrowRight":
      return { kind: "move", cursor: at(row, col + 1, size) };
    case "Tab":
      return { kind: "move", cursor: at(row, col + (shift ? -1 : 1), size) };
    case "Enter":
    case "F2":
      return editable ? { kind: "move", cursor: { row, col, editing: true } } : { kind: "none" };
    case "Escape":
      return { kind: "move", cursor: null };
    default:
      return { kind: "none" };
  }
}
