import { registerTranslations, t } from "#/i18n/translate";
import { registerClearMemoryCacheHook } from "./caches/hooks";
import type { HubConfig } from "./config";
import {
  answerFailed,
  attachmentList,
  compactQuery,
  conversationCall,
  hasUserId,
  rowsOf,
  type ConversationAnswer,
  type OutgoingAttachment,
} from "./dm";
import { fetchHubHealthCapabilities } from "./identity";
import { hubPath } from "./path";

const GROUP_ERRORS: Record<string, readonly [string, string]> = {
  department_group_exists: ["这个部门已经有群了,刷新后再看", "This department already has a group. Refresh to see it."],
  department_not_found: ["这个部门已经不存在了", "This department no longer exists."],
  department_scope_denied: ["只能给你负责的部门建群", "You can only create groups for departments you manage."],
  group_manage_denied: ["你没有权限管理这个群", "You don't have permission to manage this group."],
  group_not_found: ["这个群已经不存在了,或你已不在群里", "This group no longer exists, or you are no longer in it."],
  invalid_group_name: ["群名称 1–40 个字", "Group names are 1–40 characters."],
  already_group_member: ["这个人已经在群里了", "This person is already in the group."],
  not_network_member: ["只能拉本网络的成员进群", "Only members of this network can be added."],
  department_member: [
    "这个人是随部门自动加入的,要移出请调整他的部门",
    "This person joined with their department. To remove them, change their department.",
  ],
  group_member_not_found: ["这个人已经不在群里了", "This person is no longer in the group."],
  message_required: ["不能发送空消息", "You can't send an empty message."],
  message_too_long: ["消息太长了(最多 1 万字)", "The message is too long (10,000 characters at most)."],
  attachment_not_accessible: [
    "有附件无法发到群里(没有权限使用这个文件)",
    "An attachment can't be sent to the group (you don't have access to that file).",
  ],
  humans_only: ["群只对成员开放", "Groups are open to members only."],
  unknown: ["操作失败,请重试", "Something went wrong. Please try again."],
};

registerTranslations(Object.fromEntries(Object.entries(GROUP_ERRORS).map(([code, pair]) => [`groups.error.${code}`, pair])));

// A code the page has no text for is shown as it is: it still tells the
// person (and support) what the Hub refused.
export function groupErrorText(code: string | null | undefined): string {
  const c = typeof code === "string" ? code.trim() : "";
  if (c === "") return t("groups.error.unknown");
  return c !== "unknown" && Object.hasOwn(GROUP_ERRORS, c) ? t(`groups.error.${c}`) : c;
}

export class GroupRequestError extends Error {
  readonly status: number;
  readonly code: string;
  constructor(status: number, code: string) {
    super(groupErrorText(code));
    this.name = "GroupRequestError";
    this.status = status;
    this.code = code;
  }
}

type Reply = Record<string, unknown>;

async function groupAnswer(cfg: HubConfig, method: string, path: string, body?: object): Promise<ConversationAnswer> {
  const answer = await conversationCall(cfg, method, path, body);
  if (answerFailed(answer)) {
    const code = answer.reply.error;
    throw new GroupRequestError(answer.status, typeof code === "string" ? code : "");
  }
  return answer;
}

const groupCall = async (cfg: HubConfig, method: string, path: string, body?: object): Promise<Reply> =>
  (await groupAnswer(cfg, method, path, body)).reply;

const groupPath = (networkId: string, groupId: string, ...rest: string[]) =>
  hubPath(["api", "networks", networkId, "chat-groups", groupId, ...rest]);
const departmentGroupPath = (networkId: string, departmentId: string) =>
  hubPath(["api", "networks", networkId, "departments", departmentId, "group"]);
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export interface GroupThread {
  group_id: string;
  name?: string;
  department_id?: string | null;
  unread?: number;
  last_at?: string;
  last_message?: {
    text?: string;
    attachment_count?: number;
    sender_user_id?: string;
    sender_name?: string;
    at?: string;
  } | null;
  [field: string]: unknown;
}

export interface GroupMember {
  user_id: string;
  username?: string;
  display_name?: string;
  source?: string;
  [field: string]: unknown;
}

export interface ChatGroup {
  group_id: string;
  name?: string;
  department_id?: string | null;
  viewer_can?: { manage?: unknown; post?: unknown };
  [field: string]: unknown;
}

export interface GroupDetail {
  group: ChatGroup;
  members: GroupMember[];
  is_member: boolean;
}

const probes = new Map<string, Promise<boolean>>();
registerClearMemoryCacheHook(() => probes.clear());
const probeKey = (cfg: Pick<HubConfig, "serverUrl">, networkId: string) => `${cfg.serverUrl.replace(/\/$/, "")}\u0000${networkId}`;

export function noteGroupSupport(cfg: Pick<HubConfig, "serverUrl">, networkId: string, value: boolean): void {
  probes.set(probeKey(cfg, networkId), Promise.resolve(value));
}

export async function healthHasChatGroups(cfg: Pick<HubConfig, "serverUrl">): Promise<boolean> {
  return (await fetchHubHealthCapabilities(cfg)).includes("chat_groups");
}

// Only a Hub that says it lacks the route (404, 405) is remembered as
// lacking groups; any other failure is asked again next time.
async function probeOnce(cfg: HubConfig, networkId: string): Promise<{ value: boolean; keep: boolean }> {
  if (await healthHasChatGroups(cfg)) return { value: true, keep: true };
  try {
    const { status, reply } = await conversationCall(cfg, "GET", hubPath(["api", "networks", networkId, "chat-groups"]));
    if (status >= 200 && status < 300 && Array.isArray(reply.groups)) return { value: true, keep: true };
    if (status === 404 || status === 405) return { value: false, keep: true };
  } catch {
    // Not an answer about groups.
  }
  return { value: false, keep: false };
}

export function probeGroupSupport(cfg: HubConfig, networkId: string): Promise<boolean> {
  const key = probeKey(cfg, networkId);
  const known = probes.get(key);
  if (known) return known;
  const probe: Promise<boolean> = probeOnce(cfg, networkId).then(({ value, keep }) => {
    if (!keep && probes.get(key) === probe) probes.delete(key);
    return value;
  });
  probes.set(key, probe);
  return probe;
}

export async function fetchConversationThreads(
  cfg: HubConfig,
  networkId: string,
): Promise<{ threads: unknown[]; groupThreads: GroupThread[] | null }> {
  const reply = await groupCall(cfg, "GET", hubPath(["api", "dm", "threads"], compactQuery({ network_id: networkId })));
  const threads = rowsOf(reply.threads);
  if (!Array.isArray(reply.group_threads)) return { threads, groupThreads: null };
  const groupThreads = reply.group_threads.filter(
    (g): g is GroupThread => isRecord(g) && typeof g.group_id === "string" && g.group_id !== "",
  );
  noteGroupSupport(cfg, networkId, true);
  return { threads, groupThreads };
}

export async function fetchGroupMessages(cfg: HubConfig, networkId: string, groupId: string, before?: string | number, limit = 50) {
  const path = hubPath(["api", "networks", networkId, "chat-groups", groupId, "messages"], compactQuery({ limit, before }));
  const reply = await groupCall(cfg, "GET", path);
  return {
    messages: rowsOf<Record<string, unknown>>(reply.messages),
    nextBefore: reply.next_before ?? null,
    unread: typeof reply.unread === "number" && Number.isFinite(reply.unread) ? reply.unread : 0,
  };
}

export interface GroupSendInput {
  message: string;
  attachments?: readonly OutgoingAttachment[];
  clientRequestId: string;
}

export function groupSendBody(input: GroupSendInput): Record<string, unknown> {
  const body: Record<string, unknown> = { message: input.message };
  if (input.attachments && input.attachments.length > 0) body.attachments = attachmentList(input.attachments);
  body.client_request_id = input.clientRequestId;
  return body;
}

export const sendGroupMessage = (cfg: HubConfig, networkId: string, groupId: string, body: Record<string, unknown>) =>
  groupCall(cfg, "POST", groupPath(networkId, groupId, "messages"), body);

export const markGroupRead = (cfg: HubConfig, networkId: string, groupId: string, seq?: number | null) =>
  groupCall(cfg, "POST", groupPath(networkId, groupId, "read"), typeof seq === "number" && Number.isFinite(seq) ? { seq } : {});

// null: the reply names no group, which the group screens could not show.
const detailOf = (reply: Reply): GroupDetail | null =>
  isRecord(reply.group)
    ? { group: reply.group as ChatGroup, members: rowsOf<GroupMember>(reply.members, hasUserId), is_member: reply.is_member === true }
    : null;

export async function fetchGroup(cfg: HubConfig, networkId: string, groupId: string): Promise<GroupDetail> {
  const { status, reply } = await groupAnswer(cfg, "GET", groupPath(networkId, groupId));
  const detail = detailOf(reply);
  if (!detail) throw new GroupRequestError(status, "");
  return detail;
}

// A department without a group yet: 404, or a reply that names none.
export async function fetchDepartmentGroup(cfg: HubConfig, networkId: string, departmentId: string): Promise<GroupDetail | null> {
  try {
    return detailOf(await groupCall(cfg, "GET", departmentGroupPath(networkId, departmentId)));
  } catch (error) {
    if (error instanceof GroupRequestError && error.status === 404) return null;
    throw error;
  }
}

export const createDepartmentGroup = (cfg: HubConfig, networkId: string, departmentId: string, name?: string) =>
  groupCall(cfg, "POST", departmentGroupPath(networkId, departmentId), name ? { name } : {});

export const renameGroup = async (cfg: HubConfig, networkId: string, groupId: string, name: string) =>
  (await groupCall(cfg, "PATCH", groupPath(networkId, groupId), { name })).group as ChatGroup;

export const addGroupMember = async (cfg: HubConfig, networkId: string, groupId: string, userId: string) =>
  (await groupCall(cfg, "POST", groupPath(networkId, groupId, "members"), { user_id: userId })).member as GroupMember;

export const removeGroupMember = (cfg: HubConfig, networkId: string, groupId: string, userId: string) =>
  groupCall(cfg, "DELETE", groupPath(networkId, groupId, "members", userId));
