// "部门设置": name, parent and head edited together and sent as one change
// holding only the fields that differ. A parent below the department itself
// (or one that would make the tree deeper than ten levels) is refused here
// before the Hub refuses it.
import type { Department, DepartmentFields } from "#/hub/org/departments";
import { checkReparent, validDepartmentName, type DepartmentTree } from "#/features/org/tree";

export interface SettingsDraft {
  name: string;
  parentId: string | null;
  leaderUserId: string | null;
}

export const draftOf = (d: Department): SettingsDraft => ({ name: d.name, parentId: d.parentId, leaderUserId: d.leaderUserId });

export type SettingsPlan = { ok: true; patch: DepartmentFields | null } | { ok: false; problem: "name" | "hierarchy" };

export function settingsPlan(tree: DepartmentTree, department: Department, draft: SettingsDraft): SettingsPlan {
  const name = draft.name.trim();
  if (!validDepartmentName(name)) return { ok: false, problem: "name" };
  const patch: DepartmentFields = {};
  if (name !== department.name) patch.name = name;
  if (draft.parentId !== department.parentId) {
    if (!checkReparent(tree, department.id, draft.parentId).ok) return { ok: false, problem: "hierarchy" };
    patch.parent_id = draft.parentId;
  }
  if (draft.leaderUserId !== department.leaderUserId) patch.leader_user_id = draft.leaderUserId;
  return { ok: true, patch: Object.keys(patch).length ? patch : null };
}
