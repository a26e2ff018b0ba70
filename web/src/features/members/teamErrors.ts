// The Hub's refusals of a team write, as the texts' keys. A plain 403 reads
// as the scope refusal; anything unknown as "not saved".
const TEAM_ERRORS: Record<string, string> = {
  agent_team_scope_denied: "users.team.err.scope",
  team_name_taken: "users.team.err.nameTaken",
  invalid_team_name: "users.team.err.name",
  team_has_children: "users.team.err.children",
  team_cycle: "users.team.err.cycle",
  team_too_deep: "users.team.err.depth",
  parent_not_found: "users.team.err.gone",
  team_not_found: "users.team.err.gone",
  node_not_found: "users.team.err.node",
  lead_not_in_network: "users.team.err.lead",
  owner_not_member: "users.team.err.owner",
};

export function teamErrorKey(code: string | undefined, status: number): string {
  if (code && TEAM_ERRORS[code]) return TEAM_ERRORS[code];
  if (status === 403) return TEAM_ERRORS.agent_team_scope_denied;
  return "users.team.err.failed";
}
