// The git worktree part of a creation: the form, its checks before anything
// is sent, and the part of the request it becomes.
import { t } from "#/i18n/translate";
import "./texts";

export interface GitWorktreeForm {
  enabled: boolean;
  branch: string;
  baseBranch: string;
  worktreePath: string;
}

export const EMPTY_GIT_WORKTREE_FORM: GitWorktreeForm = { enabled: false, branch: "", baseBranch: "", worktreePath: "" };
export const MAX_WORKTREE_REF_LEN = 200;
export const MAX_WORKTREE_PATH_LEN = 1024;

export const GIT_WORKTREE_ERROR_CODES = [
  "git_worktree_invalid",
  "git_worktree_git_unavailable",
  "git_worktree_not_a_repo",
  "git_worktree_invalid_branch",
  "git_worktree_branch_exists",
  "git_worktree_invalid_base",
  "git_worktree_base_not_found",
  "git_worktree_invalid_path",
  "git_worktree_path_exists",
  "git_worktree_path_inside_repo",
  "git_worktree_add_failed",
  "git_worktree_not_registered",
  "git_worktree_in_use",
  "git_worktree_dirty",
  "git_worktree_remove_failed",
] as const;
export type GitWorktreeErrorCode = (typeof GIT_WORKTREE_ERROR_CODES)[number];

export const isGitWorktreeError = (code: string): code is GitWorktreeErrorCode => (GIT_WORKTREE_ERROR_CODES as readonly string[]).includes(code);
export const gitWorktreeErrorText = (code: GitWorktreeErrorCode): string => t(`gitWorktree.error.${code}`);

// Checked on the raw text: trimming would drop a leading tab or vertical tab.
// eslint-disable-next-line no-control-regex -- control characters are exactly what is refused
const CONTROL = /[\u0000-\u001f\u007f]/;
const REF_FORBIDDEN = /[`$;|&<>\\'"?*~^:[\]]/;
const PATH_FORBIDDEN = /[`$;|&<>'"?*]/;
const ABSOLUTE = /^(\/|[A-Za-z]:[\\/]|~[\\/])/;

function refProblem(raw: string, branch: boolean): boolean {
  if (CONTROL.test(raw)) return true;
  const v = raw.trim();
  if (!v) return false;
  if (v.length > MAX_WORKTREE_REF_LEN || v.startsWith("-") || /\s/u.test(v) || REF_FORBIDDEN.test(v)) return true;
  if (v.startsWith("/") || v.endsWith("/") || v.includes("//") || v.includes("..") || v.includes("@{")) return true;
  if (!branch) return false;
  if (v.endsWith(".lock") || v.endsWith(".") || v === "@" || v === "HEAD") return true;
  return v.split("/").some((part) => part === "" || part.startsWith(".") || part.endsWith(".lock"));
}

const hasDotDotSegment = (v: string) => v.split(/[\\/]/).some((part) => part === "..");

function pathProblem(raw: string): boolean {
  if (CONTROL.test(raw)) return true;
  const v = raw.trim();
  if (!v) return false;
  return v.length > MAX_WORKTREE_PATH_LEN || PATH_FORBIDDEN.test(v) || hasDotDotSegment(v) || !ABSOLUTE.test(v);
}

export interface WorktreeErrors {
  branch?: GitWorktreeErrorCode;
  baseBranch?: GitWorktreeErrorCode;
  worktreePath?: GitWorktreeErrorCode;
  workdir?: GitWorktreeErrorCode;
}

// Only a switched-on form is checked; the working directory may not climb out either.
export function validateWorktreeForm(form: GitWorktreeForm, workdir = ""): WorktreeErrors {
  if (!form.enabled) return {};
  const out: WorktreeErrors = {};
  if (refProblem(form.branch, true)) out.branch = "git_worktree_invalid_branch";
  if (refProblem(form.baseBranch, false)) out.baseBranch = "git_worktree_invalid_base";
  if (pathProblem(form.worktreePath)) out.worktreePath = "git_worktree_invalid_path";
  if (workdir && hasDotDotSegment(workdir.trim())) out.workdir = "git_worktree_invalid_path";
  return out;
}

// The first failing field's code, in the order the form shows them.
export const firstWorktreeError = (e: WorktreeErrors): GitWorktreeErrorCode | null => e.branch ?? e.baseBranch ?? e.worktreePath ?? e.workdir ?? null;

export function gitWorktreeForRequest(form: GitWorktreeForm): Record<string, unknown> | null {
  if (!form.enabled) return null;
  const out: Record<string, unknown> = { enabled: true };
  const put = (key: string, value: string) => {
    if (value.trim()) out[key] = value.trim();
  };
  put("branch", form.branch);
  put("base_branch", form.baseBranch);
  put("worktree_path", form.worktreePath);
  return out;
}
