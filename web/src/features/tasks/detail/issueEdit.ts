// Binding an issue typed as a link or owner/repo#n, and the texts of a
// failed save. The Hub's own sync source is shown apart and never edited.
import { issueLabel, MAX_REQUIREMENT_ISSUES, parseIssueUrl, type IssueLink } from "#/hub/requirements/values/issues";

export type IssueAdd = { ok: true; list: IssueLink[] } | { ok: false; error: string };

export const ISSUE_BAD_INPUT = "请输入 GitHub Issue 链接或 owner/repo#123（编号 1–10000000）。";
export const ISSUE_DUPLICATE = "这个 Issue 已绑定。";
export const ISSUE_TOO_MANY = "最多手动绑定 8 个 Issue。";

export function addIssue(list: readonly IssueLink[], typed: string): IssueAdd {
  const found = parseIssueUrl(typed, true);
  if (!found) return { ok: false, error: ISSUE_BAD_INPUT };
  if (list.some((i) => issueLabel(i) === issueLabel(found))) return { ok: false, error: ISSUE_DUPLICATE };
  if (list.length >= MAX_REQUIREMENT_ISSUES) return { ok: false, error: ISSUE_TOO_MANY };
  return { ok: true, list: [...list, { ...found, title: "" }] };
}

// The Hub's refusal comes back as its code for the message.
export function issueSaveError(message: string): string {
  if (message === "invalid_issues") return "Hub 拒绝了 Issue 关联（invalid_issues），请检查链接后重试。";
  return "关联未保存，请重试。";
}

// The sync source, when the Hub's external address reads as an issue.
export const syncSource = (externalUrl: string | null | undefined) => (externalUrl ? parseIssueUrl(externalUrl) : null);
