// The overview's editors: the responsibilities text and the machine alias,
// what they send and how their answers read.
import type { AttrsResult } from "#/hub/access";

export const DESCRIPTION_MAX = 1000;
export const DESCRIPTION_TEMPLATE = ["负责：", "能干什么：", "什么事找我：", "不做："];
const TEMPLATE_LABEL = /^(负责|能干什么|什么事找我|不做)\s*[：:]\s*$/u;

export const normalizeLineEndings = (s: string): string => s.replace(/\r\n?/g, "\n");

// Code points of the trimmed text.
export const descriptionLength = (draft: string): number => Array.from(normalizeLineEndings(draft).trim()).length;

// The text to store; null when every line is empty or a template label without content.
export function descriptionToSend(draft: string): string | null {
  const text = normalizeLineEndings(draft).trim();
  const meaningful = text.split("\n").some((line) => line.trim() !== "" && !TEMPLATE_LABEL.test(line.trim()));
  return meaningful ? text : null;
}

export type SaveErrorKey = "conflict" | "invalid" | "unsupported" | "permission" | "notFound" | "other";

export function saveErrorKey(r: Extract<AttrsResult, { ok: false }>): SaveErrorKey {
  if (r.error === "attrs_revision_conflict" || r.status === 409) return "conflict";
  if (r.error === "invalid_description") return "invalid";
  if (r.error === "unsupported") return "unsupported";
  if (r.error === "permission_denied" || r.status === 401 || r.status === 403) return "permission";
  if (r.status === 404) return "notFound";
  return "other";
}

export const SAVE_ERROR_TEXT: Readonly<Record<SaveErrorKey, string>> = {
  conflict: "别人刚改过这个节点的信息，已读回最新的，请再保存一次",
  invalid: "Hub 拒收了这段文字（格式或长度不对）",
  unsupported: "这个 Hub 版本还不支持职责介绍，升级 Hub 后再写",
  permission: "没有权限改这个节点（需要网络管理员或节点负责人）",
  notFound: "Hub 上找不到这个节点",
  other: "没存上，请重试",
};

// ---- machine alias ---------------------------------------------------------------

export const MACHINE_ALIAS_MAX = 64;
export const MACHINE_ALIAS_TTL_MS = 300000;
// eslint-disable-next-line no-control-regex -- control characters are what is refused
const CONTROL = /[\u0000-\u001f\u007f]/;

export function machineAliasValid(value: string): boolean {
  const trimmed = value.trim();
  return !CONTROL.test(value) && trimmed !== "" && Array.from(trimmed).length <= MACHINE_ALIAS_MAX;
}

// The name a machine shows: its alias without control characters, else the hostname.
export function machineDisplayName(alias: string | null | undefined, hostname: string): string {
  // eslint-disable-next-line no-control-regex -- control characters are dropped
  const clean = (alias ?? "").replace(/[\u0000-\u001f\u007f]/g, "").trim();
  return clean || hostname;
}
