// Agent groups edited from the member editor: the name rule, the people a
// deletion takes access from, and the editor's state once a group is gone.
import type { AgentAccessState } from "./grantPayloads";

export const AGENT_GROUP_NAME_MAX = 64;

// 1 to 64 characters once trimmed, counted in code points.
export function validAgentGroupName(name: string): boolean {
  const n = Array.from(name.trim()).length;
  return n >= 1 && n <= AGENT_GROUP_NAME_MAX;
}

// How many members' agent grants name the group (each member once).
export function granteeCount(grantsByMember: ReadonlyArray<{ group_grants?: unknown } | null>, groupId: string): number {
  return grantsByMember.filter((g) => Array.isArray(g?.group_grants) && g.group_grants.some((x: unknown) => typeof x === "object" && x !== null && (x as { group_id?: unknown }).group_id === groupId)).length;
}

// A deleted group gives no access any more: the editor stops counting it
// among the grants, so that a later save does not name it.
export function withoutGroup(state: AgentAccessState, groupId: string): AgentAccessState {
  if (state.groupGrants === null || !state.groupGrants.some((g) => g.group_id === groupId)) return state;
  return { ...state, groupGrants: state.groupGrants.filter((g) => g.group_id !== groupId) };
}
