// The agents' own team tree of a network: reading it strictly, and the
// writes on teams and on an agent's team. Null means the Hub has no teams.
import { accountCall, HubRequestError } from "#/hub/account/request";
import type { HubConfig } from "#/hub/config";
import { compareNodeVersion } from "#/hub/nodeVersion";
import { hubPath } from "#/hub/path";

export const TEAMS_HUB_MIN = "0.9.0-preview.116";

export interface TeamMember {
  node_id: string;
  alias: string;
  display_name: string;
}

export interface AgentTeam {
  id: string;
  name: string;
  parentId: string | null;
  sort: number;
  ownerUserId: string | null;
  lead: string | null;
  members: TeamMember[];
}

type Account = Pick<HubConfig, "serverUrl" | "token">;
type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === "string" ? v : "");

// A Hub older than teams is not asked; an unknown version is, and its 404
// or 405 decides.
export const teamsGated = (hubVersion: string | undefined): boolean => !!hubVersion && compareNodeVersion(hubVersion, TEAMS_HUB_MIN) === -1;

// The teams of the reply, or null when it answers for another network or
// carries a malformed team.
export function readTeamsReply(reply: unknown, networkId: string): AgentTeam[] | null {
  if (!isObj(reply) || !Array.isArray(reply.teams)) return null;
  if (reply.network_id !== undefined && String(reply.network_id) !== networkId) return null;
  const teams: AgentTeam[] = [];
  for (const t of reply.teams) {
    if (!isObj(t) || typeof t.id !== "string" || !t.id || typeof t.name !== "string") return null;
    const owner = isObj(t.owner) && typeof t.owner.user_id === "string" && t.owner.user_id ? t.owner.user_id : null;
    const members = Array.isArray(t.members)
      ? t.members.filter(isObj).map((m) => ({ node_id: text(m.node_id), alias: text(m.alias), display_name: text(m.display_name) })).filter((m) => m.node_id || m.alias)
      : [];
    teams.push({
      id: t.id,
      name: t.name,
      parentId: typeof t.parent_id === "string" && t.parent_id ? t.parent_id : null,
      sort: typeof t.sort === "number" && Number.isFinite(t.sort) ? t.sort : 0,
      ownerUserId: owner,
      lead: typeof t.lead === "string" && t.lead ? t.lead : null,
      members,
    });
  }
  return teams;
}

const teamsPath = (networkId: string, ...rest: string[]) => hubPath(["api", "networks", networkId, "agent-teams", ...rest]);

export async function fetchTeams(cfg: Account, networkId: string): Promise<AgentTeam[] | null> {
  let reply: unknown;
  try {
    reply = await accountCall(cfg, teamsPath(networkId));
  } catch (error) {
    if (error instanceof HubRequestError && (error.status === 404 || error.status === 405) && error.message !== "network_not_found") return null;
    throw error;
  }
  const teams = readTeamsReply(reply, networkId);
  if (!teams) throw new HubRequestError("invalid_teams_reply", 0);
  return teams;
}

export const createTeam = (cfg: Account, networkId: string, name: string, parentId: string | null) =>
  accountCall(cfg, teamsPath(networkId), { method: "POST", body: { name, parent_id: parentId } });

export const patchTeam = (cfg: Account, networkId: string, teamId: string, change: { name?: string; parent_id?: string | null; owner_user_id?: string | null; lead?: string | null }) =>
  accountCall(cfg, teamsPath(networkId, teamId), { method: "PATCH", body: change });

export const deleteTeam = (cfg: Account, networkId: string, teamId: string) => accountCall(cfg, teamsPath(networkId, teamId), { method: "DELETE" });

export const setNodeTeam = (cfg: Account, networkId: string, nodeId: string, teamId: string | null) =>
  accountCall(cfg, hubPath(["api", "networks", networkId, "nodes", nodeId, "agent-team"]), { method: "PUT", body: { team_id: teamId } });
