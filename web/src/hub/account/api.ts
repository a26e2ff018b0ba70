import type { HubConfig } from "#/hub/config";
import { hubPath } from "#/hub/path";
import { forgetAuthMeFor } from "./authMe";
import { accountCall, accountRequest, HubRequestError } from "./request";

export const ASSIGNABLE_ROLES = ["member", "viewer", "admin"] as const;
export type AssignableRole = (typeof ASSIGNABLE_ROLES)[number];

type Reply = Record<string, unknown>;
type Account = Pick<HubConfig, "serverUrl" | "token">;

export interface HubNetwork {
  network_id: string;
  name?: string;
  agent_access?: string;
  member_role?: string;
}

export interface NetworkMember {
  user_id: string;
  username?: string;
  display_name?: string;
  role?: string;
  agent_access?: string;
  agent_grant_count?: number;
  agent_group_count?: number;
}

export interface AgentGroup {
  group_id: string;
  name?: string;
  node_ids?: string[];
  member_count?: number;
}

const listOf = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
const memberPath = (networkId: string, userId: string, ...rest: string[]) => hubPath(["api", "networks", networkId, "members", userId, ...rest]);
const groupsPath = (networkId: string, ...rest: string[]) => hubPath(["api", "networks", networkId, "agent-groups", ...rest]);

// A Hub that does not have the feature answers 404 or 405 to its route.
const unsupported = (error: unknown) => error instanceof HubRequestError && (error.status === 404 || error.status === 405);

export async function putUserAvatar(cfg: Account, userId: string | null | undefined, avatarUrl: string | null | undefined): Promise<string | null> {
  if (!userId) throw new HubRequestError("avatar_identity_missing", 0);
  const sent = typeof avatarUrl === "string" && avatarUrl.trim() !== "" ? avatarUrl.trim() : null;
  const answer = await accountCall<Reply | null>(cfg, hubPath(["api", "auth", "me", "avatar"]), { method: "PUT", body: { avatar_url: sent } });
  // The receipt must name what was asked for, or a stale or foreign reply
  // would be shown as saved.
  if (answer?.ok !== true || answer.user_id !== userId || (answer.avatar_url ?? null) !== sent) {
    throw new HubRequestError("avatar_receipt_mismatch", 0);
  }
  forgetAuthMeFor(cfg);
  return sent;
}

export interface RegisterBody {
  username: string;
  password: string;
  client_label: string;
  display_name?: string;
}

export function registerHubAccount(serverUrl: string, body: RegisterBody): Promise<Reply> {
  const sent: RegisterBody = { username: body.username, password: body.password, client_label: body.client_label };
  if (body.display_name !== undefined) sent.display_name = body.display_name;
  return accountRequest<Reply>(serverUrl, hubPath(["api", "auth", "register"]), { method: "POST", body: sent });
}

export async function fetchNetworks(cfg: Account): Promise<HubNetwork[]> {
  return listOf<HubNetwork>((await accountCall<Reply | null>(cfg, hubPath(["api", "networks"])))?.networks);
}

export async function fetchNetworkMembers(cfg: Account, networkId: string): Promise<NetworkMember[]> {
  return listOf<NetworkMember>((await accountCall<Reply | null>(cfg, hubPath(["api", "networks", networkId, "members"])))?.members);
}

export const updateMemberRole = (cfg: Account, networkId: string, userId: string, role: string) =>
  accountCall<Reply>(cfg, memberPath(networkId, userId), { method: "PUT", body: { role } });

export const removeNetworkMember = (cfg: Account, networkId: string, userId: string) =>
  accountCall<Reply>(cfg, memberPath(networkId, userId), { method: "DELETE" });

export const fetchAgentGrants = (cfg: Account, networkId: string, userId: string) =>
  accountCall<Reply>(cfg, memberPath(networkId, userId, "agent-grants"));

export const saveAgentGrants = (cfg: Account, networkId: string, userId: string, body: object) =>
  accountCall<Reply>(cfg, memberPath(networkId, userId, "agent-grants"), { method: "PUT", body });

// Null when the Hub has no task grants; an unknown member is still an error.
export async function fetchTaskGrants(cfg: Account, networkId: string, userId: string): Promise<Reply | null> {
  try {
    return await accountCall<Reply>(cfg, memberPath(networkId, userId, "task-grants"));
  } catch (error) {
    if (unsupported(error) && (error as HubRequestError).message !== "member_not_found") return null;
    throw error;
  }
}

export const saveTaskGrants = (cfg: Account, networkId: string, userId: string, body: object) =>
  accountCall<Reply>(cfg, memberPath(networkId, userId, "task-grants"), { method: "PUT", body });

// Null when the Hub has no agent groups.
export async function fetchAgentGroups(cfg: Account, networkId: string): Promise<AgentGroup[] | null> {
  try {
    return listOf<AgentGroup>((await accountCall<Reply | null>(cfg, groupsPath(networkId)))?.groups);
  } catch (error) {
    if (unsupported(error)) return null;
    throw error;
  }
}

export const createAgentGroup = (cfg: Account, networkId: string, body: { name: string; node_ids?: string[] }) =>
  accountCall<Reply>(cfg, groupsPath(networkId), { method: "POST", body });

export const renameAgentGroup = (cfg: Account, networkId: string, groupId: string, name: string) =>
  accountCall<Reply>(cfg, groupsPath(networkId, groupId), { method: "PATCH", body: { name } });

export const saveAgentGroupMembers = (cfg: Account, networkId: string, groupId: string, nodeIds: string[]) =>
  accountCall<Reply>(cfg, groupsPath(networkId, groupId, "members"), { method: "PUT", body: { node_ids: nodeIds } });

export const deleteAgentGroup = (cfg: Account, networkId: string, groupId: string) =>
  accountCall<Reply>(cfg, groupsPath(networkId, groupId), { method: "DELETE" });

export const createHubUser = (cfg: Account, body: { username: string; password: string; display_name?: string; role?: string; network_id?: string }) =>
  accountCall<Reply>(cfg, hubPath(["api", "admin", "users"]), { method: "POST", body });
