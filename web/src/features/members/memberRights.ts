// What the signed-in user may do with the members of one network. These
// rules only shape what is offered; the Hub checks every write itself.

export interface Viewer {
  userId: string;
  // The Hub-wide role from the user record ("admin" for a Hub administrator).
  hubRole?: string;
  // The user's role in this network: owner, admin, member or viewer.
  memberRole?: string;
}

export interface MemberRowRights {
  canEditAccess: boolean;
  canChangeRole: boolean;
  canRemove: boolean;
}

const isManagerRole = (role: string | undefined) => role === "owner" || role === "admin";

export const canManageUsers = (viewer: Viewer): boolean => viewer.hubRole === "admin" || isManagerRole(viewer.memberRole);

export const canAddAdmins = (viewer: Viewer): boolean => viewer.hubRole === "admin" || viewer.memberRole === "owner";

// Owners and admins see every agent already, so their access is not edited;
// an owner row, and one's own row, are never changed or removed here.
export function memberRowRights(viewer: Viewer, member: { user_id: string; role?: string }): MemberRowRights {
  const manages = canManageUsers(viewer);
  const self = member.user_id === viewer.userId;
  const owner = member.role === "owner";
  return {
    canEditAccess: manages && !isManagerRole(member.role),
    canChangeRole: viewer.memberRole === "owner" && !owner && !self,
    canRemove: manages && !owner && !self,
  };
}

// The roles the role menu offers this viewer.
export const offeredRoles = (viewer: Viewer): string[] => (canAddAdmins(viewer) ? ["member", "viewer", "admin"] : ["member", "viewer"]);

export function managedDepartmentIds(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((id): id is string => typeof id === "string" && id.trim() !== "") : [];
}
