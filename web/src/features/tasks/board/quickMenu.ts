// What a card's quick menu offers for one task: locked entries are shown
// but cannot be picked, so the viewer sees why nothing happens.
import type { Task } from "#/hub/requirements/rows";
import { offeredColumns, type Column } from "#/hub/requirements/values/column";
import { offeredPriorities, type Priority } from "#/hub/requirements/values/priority";
import { accessRefusal } from "../store/access";

export interface QuickMenuModel {
  columns: Column[];
  statusLocked: boolean;
  priorities: Priority[];
  priorityLocked: boolean;
  archive: boolean;
}

export function quickMenuModel(task: Task, capabilities: readonly string[]): QuickMenuModel {
  const readOnlyFully = task.readOnly === true;
  return {
    columns: offeredColumns(capabilities, task.column),
    statusLocked: accessRefusal(task, "column") !== null,
    priorities: offeredPriorities(capabilities, task.priority),
    priorityLocked: readOnlyFully,
    archive: capabilities.includes("archived") && !readOnlyFully && task.archived !== true,
  };
}

// Long press on touch screens opens the menu; a pointer that travels
// further than this first is a scroll or a drag.
export const QUICK_MENU_PRESS_MS = 350;
export const QUICK_MENU_PRESS_SLOP_PX = 10;
export const UNDO_MS = 5000;
