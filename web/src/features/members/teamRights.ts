// Who may change which agent team. Hub and network admins may change all;
// another member who is no viewer changes the teams it owns and what lies
// under them. These rules shape what is offered; the Hub checks again.
import type { AgentTeam } from "#/hub/teams";

export interface TeamViewer {
  userId: string;
  admin: boolean;
  viewer: boolean;
}

export interface TeamRights {
  canEdit(teamId: string): boolean;
  // Under `parentId`, null being the top level.
  canMove(teamId: string, parentId: string | null): boolean;
  // From one team to another, null being "未分组".
  canAssign(from: string | null, to: string | null): boolean;
  // The number of sub-teams that still block deleting, 0 when none.
  blockingChildren(teamId: string): number;
}

export function teamRights(teams: readonly AgentTeam[], viewer: TeamViewer): TeamRights {
  const byId = new Map(teams.map((t) => [t.id, t]));
  // Up the parents with a visited set: a cycle in the Hub's data ends the walk.
  const ancestry = (id: string): string[] => {
    const seen: string[] = [];
    for (let at = byId.get(id); at && !seen.includes(at.id); at = at.parentId ? byId.get(at.parentId) : undefined) seen.push(at.id);
    return seen;
  };
  const canEdit = (teamId: string) => {
    if (viewer.viewer || !byId.has(teamId)) return false;
    if (viewer.admin) return true;
    return ancestry(teamId).some((id) => byId.get(id)?.ownerUserId === viewer.userId);
  };
  return {
    canEdit,
    canMove: (teamId, parentId) => {
      if (!canEdit(teamId)) return false;
      if (parentId === null) return viewer.admin;
      if (parentId === teamId || ancestry(parentId).includes(teamId)) return false;
      return canEdit(parentId);
    },
    canAssign: (from, to) => {
      if (viewer.viewer || from === to) return false;
      if (from === null && to === null) return false;
      return (from === null || canEdit(from)) && (to === null || canEdit(to));
    },
    blockingChildren: (teamId) => teams.filter((t) => t.parentId === teamId).length,
  };
}
