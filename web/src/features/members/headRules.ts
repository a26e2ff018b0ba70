// What a department head (who is no network admin) may do in the people's
// department tree. The Hub's own `viewer_can` for a department widens the
// head's reach where it is given; the Hub checks every write again.
import { localeOrder } from "#/hub/localeOrder";

export interface HeadDepartment {
  id: string;
  name: string;
  parent_id?: string | null;
  leader_user_id?: string | null;
  sort?: number;
  viewer_can?: { manage?: boolean; create_child?: boolean };
}

export interface HeadRules {
  // The highest departments the user heads, in tree order.
  roots: HeadDepartment[];
  canCreateChild(departmentId: string): boolean;
  canManage(departmentId: string): boolean;
  // A member of `departmentId` (null: unassigned) may be moved by the head.
  canMoveMember(departmentId: string | null): boolean;
  canUnassign: boolean;
}

const treeOrder = (a: HeadDepartment, b: HeadDepartment) =>
  (a.sort ?? 0) - (b.sort ?? 0) || localeOrder.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

export function headRules(departments: readonly HeadDepartment[], userId: string): HeadRules {
  const byId = new Map(departments.map((d) => [d.id, d]));
  const parentOf = (d: HeadDepartment) => (d.parent_id && d.parent_id !== d.id ? byId.get(d.parent_id) : undefined);
  // The department's ancestors, nearest first; a cycle ends the walk.
  const above = (d: HeadDepartment): HeadDepartment[] => {
    const out: HeadDepartment[] = [];
    for (let p = parentOf(d); p && p !== d && !out.includes(p); p = parentOf(p)) out.push(p);
    return out;
  };
  const heads = (d: HeadDepartment | undefined) => !!d && !!userId && d.leader_user_id === userId;
  const inHeadedTree = (d: HeadDepartment) => heads(d) || above(d).some(heads);
  const roots = departments.filter((d) => heads(d) && !above(d).some(heads)).sort(treeOrder);
  return {
    roots,
    canCreateChild: (id) => {
      const d = byId.get(id);
      return !!d && (heads(d) || d.viewer_can?.create_child === true);
    },
    canManage: (id) => {
      const d = byId.get(id);
      if (!d) return false;
      if (d.viewer_can?.manage === true) return true;
      return heads(d) && heads(parentOf(d));
    },
    canMoveMember: (id) => {
      const d = id ? byId.get(id) : undefined;
      return !!d && inHeadedTree(d);
    },
    canUnassign: false,
  };
}
