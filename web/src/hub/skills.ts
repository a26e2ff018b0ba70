// The network's shared skills: the catalogue, a skill's text, its review and
// sync setting, and installing or removing it on a node, with a bounded wait
// for the node's answer. Every call answers a value and never throws.
import type { HubConfig } from "./config";
import { hubJsonCall, type JsonCallReply } from "./jsonCall";
import { hubPath, type QueryValue } from "./path";
import { registerTranslations, t } from "#/i18n/translate";

registerTranslations({
  "skills.list.unsupported": ["当前 Hub 版本还没有技能目录接口，请先升级 Hub", "This Hub version has no skills catalogue yet; upgrade the Hub first"],
  "skills.list.forbidden": ["没有权限查看这个网络的技能目录", "You may not view this network's skills catalogue"],
  "skills.detail.unsupported": ["当前 Hub 版本暂不支持查看技能正文", "This Hub version cannot show a skill's text yet"],
  "skills.detail.forbidden": ["没有权限查看该技能正文", "You may not view this skill's text"],
  "skills.create.unsupported": ["当前 Hub 版本暂不支持新建技能", "This Hub version cannot create skills yet"],
  "skills.create.forbidden": ["没有权限新建技能", "You may not create skills"],
  "skills.review.unsupported": ["当前 Hub 版本暂不支持在线审核技能", "This Hub version cannot review skills online yet"],
  "skills.review.forbidden": ["仅管理员可审核技能", "Only administrators can review skills"],
  "skills.update.unsupported": ["当前 Hub 版本暂不支持修改技能同步设置", "This Hub version cannot change a skill's sync setting yet"],
  "skills.update.forbidden": ["仅管理员可调整同步设置", "Only administrators can change the sync setting"],
  "skills.install.unsupported": ["当前 Hub 版本暂不支持远程安装技能", "This Hub version cannot install skills remotely yet"],
  "skills.install.forbidden": ["没有权限向该节点安装技能", "You may not install skills on this node"],
  "skills.uninstall.unsupported": ["当前 Hub 版本暂不支持卸载技能", "This Hub version cannot uninstall skills yet"],
  "skills.uninstall.forbidden": ["没有权限卸载该节点的技能", "You may not uninstall skills from this node"],
  "skills.status.unsupported": ["当前 Hub 版本暂不支持查询安装状态", "This Hub version cannot report installation status yet"],
  "skills.missingSkillId": ["缺少技能标识", "The skill's identifier is missing"],
  "skills.missingNodeOrSkill": ["缺少节点或技能标识", "The node's or the skill's identifier is missing"],
  "skills.badSlug": ["技能标识格式不合法", "The skill identifier's format is invalid"],
  "skills.missingRequestId": ["缺少请求标识", "The request's identifier is missing"],
  "skills.emptyContent": ["技能正文为空", "The skill's text is empty"],
  "skills.conflict": ["该标识与版本已存在", "A skill with this identifier and version already exists"],
  "skills.emptyReply": ["Hub 返回空响应", "The Hub returned an empty reply"],
  "skills.cancelled": ["已取消", "Cancelled"],
  "skills.timeout": ["节点响应超时", "The node did not answer in time"],
});

export const SKILL_WAIT_DELAYS_MS = [300, 500, 800, 1200, 1500] as const;
export const SKILL_WAIT_DEFAULT_MS = 60000;
const SLUG = /^[a-z0-9][a-z0-9._-]{0,63}$/u;
export const validSkillSlug = (slug: unknown): slug is string => typeof slug === "string" && SLUG.test(slug);

type Doc = Record<string, unknown>;
export type SkillFailure = { ok: false; error: string; unsupported?: true; forbidden?: true; conflict?: true };
export type SkillReply<T extends Doc> = ({ ok: true } & T) | SkillFailure;
type Call = "list" | "detail" | "create" | "review" | "update" | "install" | "uninstall" | "status";

const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);
const blank = (v: unknown) => typeof v !== "string" || v.trim() === "";
const withNetwork = (cfg: HubConfig): Record<string, QueryValue> => ({ network_id: cfg.networkId || undefined });

type Raw = Extract<JsonCallReply, { status: number }>;


const WRITES: ReadonlySet<Call> = new Set(["create", "review", "update", "install", "uninstall"]);

// The failure of a reply, or null when it is a success to read further.
function failureOf(call: Call, raw: Raw | { thrown: string }): SkillFailure | null {
  if ("thrown" in raw) return { ok: false, error: raw.thrown };
  const { status, body } = raw;
  const code = str(body?.error);
  if (status === 404 || status === 501 || (status === 405 && WRITES.has(call)) || body === null) {
    return { ok: false, error: t(`skills.${call}.unsupported`), unsupported: true };
  }
  if (status === 403) return { ok: false, error: code ?? (call === "status" ? "HTTP 403" : t(`skills.${call}.forbidden`)), forbidden: true };
  if (status === 409 && call === "create") return { ok: false, error: code ?? t("skills.conflict"), conflict: true };
  if (status < 200 || status >= 300) return { ok: false, error: code ?? `HTTP ${status}` };
  if (body.ok === false) return { ok: false, error: code ?? `HTTP ${status}` };
  return null;
}

export async function fetchHubSkills(
  cfg: HubConfig,
  options: { includePending?: boolean; limit?: number; query?: string } = {},
): Promise<SkillReply<{ reviewer: boolean; skills: unknown[]; pending_count?: number }>> {
  const query: Record<string, QueryValue> = { ...withNetwork(cfg) };
  if (options.includePending) query.include_pending = 1;
  if (options.limit !== undefined) query.limit = options.limit;
  if (options.query !== undefined && options.query.trim() !== "") query.query = options.query.trim();
  const raw = await hubJsonCall(cfg, "GET", hubPath(["api", "skills"], query));
  const failed = failureOf("list", raw);
  if (failed) return failed;
  const body = (raw as Raw).body as Doc;
  if (body.ok !== true || !Array.isArray(body.skills)) return { ok: false, error: t("skills.emptyReply") };
  const out: { ok: true; reviewer: boolean; skills: unknown[]; pending_count?: number } = { ok: true, reviewer: body.reviewer === true, skills: body.skills };
  if (typeof body.pending_count === "number") out.pending_count = body.pending_count;
  return out;
}

export async function fetchHubSkillDetail(cfg: HubConfig, skillId: string): Promise<SkillReply<{ skill: Doc }>> {
  if (blank(skillId)) return { ok: false, error: t("skills.missingSkillId") };
  const raw = await hubJsonCall(cfg, "GET", hubPath(["api", "skills", skillId], withNetwork(cfg)));
  const failed = failureOf("detail", raw);
  if (failed) return failed;
  const body = (raw as Raw).body as Doc;
  const skill = isObject(body.skill) ? body.skill : body;
  if (body.ok !== true || typeof skill.content !== "string") return { ok: false, error: str(body.error) ?? t("skills.emptyContent") };
  return { ok: true, skill };
}

async function skillWrite(call: Call, cfg: HubConfig, method: string, path: string, body: Doc): Promise<SkillReply<{ skill: Doc }>> {
  const raw = await hubJsonCall(cfg, method, path, body);
  const failed = failureOf(call, raw);
  if (failed) return failed;
  const reply = (raw as Raw).body as Doc;
  return { ok: true, skill: isObject(reply.skill) ? reply.skill : reply };
}

export function createHubSkill(
  cfg: HubConfig,
  input: { name: string; slug: string; version: string; description?: string; content: string; auto_sync_network?: boolean },
): Promise<SkillReply<{ skill: Doc }>> {
  const body: Doc = {
    name: input.name.trim(),
    slug: input.slug.trim(),
    version: input.version.trim(),
    description: (input.description ?? "").trim(),
    content: input.content,
    network_id: cfg.networkId,
  };
  if (input.auto_sync_network !== undefined) body.auto_sync_network = input.auto_sync_network;
  return skillWrite("create", cfg, "POST", hubPath(["api", "skills"], withNetwork(cfg)), body);
}

export function reviewHubSkill(cfg: HubConfig, skillId: string, input: { decision: string; review_note?: string }): Promise<SkillReply<{ skill: Doc }>> {
  if (blank(skillId)) return Promise.resolve({ ok: false, error: t("skills.missingSkillId") });
  const body: Doc = { decision: input.decision, network_id: cfg.networkId };
  if (input.review_note !== undefined && input.review_note.trim() !== "") body.review_note = input.review_note.trim();
  return skillWrite("review", cfg, "POST", hubPath(["api", "skills", skillId, "review"], withNetwork(cfg)), body);
}

export function updateHubSkill(cfg: HubConfig, skillId: string, input: { auto_sync_network?: boolean; status?: string }): Promise<SkillReply<{ skill: Doc }>> {
  if (blank(skillId)) return Promise.resolve({ ok: false, error: t("skills.missingSkillId") });
  const body: Doc = { network_id: cfg.networkId };
  if (input.auto_sync_network !== undefined) body.auto_sync_network = input.auto_sync_network;
  if (input.status !== undefined) body.status = input.status;
  return skillWrite("update", cfg, "PATCH", hubPath(["api", "skills", skillId], withNetwork(cfg)), body);
}

type RequestReply = SkillReply<{ request_id: string; status: string }>;

async function nodeSkillRequest(call: "install" | "uninstall", cfg: HubConfig, nodeId: string, body: Doc): Promise<RequestReply> {
  const raw = await hubJsonCall(cfg, "POST", hubPath(["api", "nodes", nodeId, "skills", call], withNetwork(cfg)), { ...body, network_id: cfg.networkId });
  const failed = failureOf(call, raw);
  if (failed) return failed;
  const reply = (raw as Raw).body as Doc;
  const requestId = str(reply.request_id);
  if (!requestId) return { ok: false, error: str(reply.error) ?? t("skills.emptyReply") };
  return { ok: true, request_id: requestId, status: str(reply.status) ?? "pending" };
}

export function installNodeSkill(cfg: HubConfig, nodeId: string, skillId: string): Promise<RequestReply> {
  if (blank(nodeId) || blank(skillId)) return Promise.resolve({ ok: false, error: t("skills.missingNodeOrSkill") });
  return nodeSkillRequest("install", cfg, nodeId, { skill_id: skillId });
}

export function uninstallNodeSkill(cfg: HubConfig, nodeId: string, slug: string): Promise<RequestReply> {
  if (blank(nodeId)) return Promise.resolve({ ok: false, error: t("skills.missingNodeOrSkill") });
  if (!validSkillSlug(slug)) return Promise.resolve({ ok: false, error: t("skills.badSlug") });
  return nodeSkillRequest("uninstall", cfg, nodeId, { slug });
}

const STATUSES = new Set(["pending", "in_progress", "done", "failed", "timeout"]);
const TERMINAL = new Set(["done", "failed", "timeout"]);

export type SkillRequestStatus = SkillReply<{ request_id: string; status: string; result: unknown; result_content: unknown; error: string | null }>;

export async function getNodeSkillRequestStatus(cfg: HubConfig, nodeId: string, requestId: string): Promise<SkillRequestStatus> {
  if (blank(requestId)) return { ok: false, error: t("skills.missingRequestId") };
  if (blank(nodeId)) return { ok: false, error: t("skills.missingNodeOrSkill") };
  const raw = await hubJsonCall(cfg, "GET", hubPath(["api", "nodes", nodeId, "skills", "requests", requestId], withNetwork(cfg)));
  const failed = failureOf("status", raw);
  if (failed) return failed;
  const reply = (raw as Raw).body as Doc;
  const status = typeof reply.status === "string" && STATUSES.has(reply.status) ? reply.status : "failed";
  return {
    ok: true,
    request_id: str(reply.request_id) ?? requestId,
    status,
    result: reply.result ?? reply.result_content,
    result_content: reply.result_content ?? reply.content,
    error: typeof reply.error === "string" ? reply.error : null,
  };
}

export interface SkillWaitOptions {
  maxWaitMs?: number;
  isCancelled?: () => boolean;
  sleep?: (ms: number) => Promise<void>;
  now?: () => number;
  read?: typeof getNodeSkillRequestStatus;
}

// The node's first final answer, a failure, or "timeout" once the wait is spent.
export async function waitForNodeSkillRequest(cfg: HubConfig, nodeId: string, requestId: string, options: SkillWaitOptions = {}): Promise<SkillRequestStatus> {
  const now = options.now ?? (() => Date.now());
  const sleep = options.sleep ?? ((ms: number) => new Promise<void>((r) => setTimeout(r, ms)));
  const read = options.read ?? getNodeSkillRequestStatus;
  const deadline = now() + (options.maxWaitMs ?? SKILL_WAIT_DEFAULT_MS);
  for (let attempt = 0; ; attempt++) {
    if (options.isCancelled?.()) return { ok: false, error: t("skills.cancelled") };
    const answer = await read(cfg, nodeId, requestId);
    if (!answer.ok || TERMINAL.has(answer.status)) return answer;
    const left = deadline - now();
    if (left <= 0) return { ok: true, request_id: requestId, status: "timeout", result: undefined, result_content: undefined, error: t("skills.timeout") };
    await sleep(Math.min(left, SKILL_WAIT_DELAYS_MS[Math.min(attempt, SKILL_WAIT_DELAYS_MS.length - 1)]));
  }
}
