// The agent page's department picker: whether it is offered, and its options
// ("unassigned" first, then every department under its path label, those the
// user may not move into disabled with the reason).
import type { DepartmentTree } from "./tree";
import { labelledDepartments } from "./tree";

export interface PickerOption {
  id: string | null;
  label: string;
  disabled: boolean;
}

// Offered when there is a tree, and the user manages the structure or some
// department lets them manage it or add to it.
export function pickerOffered(tree: DepartmentTree, manager: boolean): boolean {
  if (tree.byId.size === 0) return false;
  if (manager) return true;
  return [...tree.byId.values()].some((d) => d.viewerCan?.manage === true || d.viewerCan?.createChild === true);
}

export function pickerOptions(tree: DepartmentTree, unassignedLabel: string): PickerOption[] {
  return [
    { id: null, label: unassignedLabel, disabled: false },
    ...labelledDepartments(tree).map((d) => ({ id: d.id, label: d.label, disabled: tree.byId.get(d.id)?.viewerCan?.manage === false })),
  ];
}
