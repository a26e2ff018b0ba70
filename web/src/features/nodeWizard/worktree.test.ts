import { describe, expect, it } from "vitest";
import { EMPTY_GIT_WORKTREE_FORM, gitWorktreeForRequest, validateWorktreeForm } from "./worktree";

const on = { ...EMPTY_GIT_WORKTREE_FORM, enabled: true };

describe("validateWorktreeForm", () => {
  it.each([
    ["feature/.hidden", false],
    ["x.lock", false],
    ["@", false],
    ["HEAD", false],
    ["a//b", false],
    ["/a", false],
    ["a/", false],
    ["-x", false],
    ["a..b", false],
    ["a@{b", false],
    ["a b", false],
    // A leading tab would vanish in a trim: it is seen on the raw text.
    ["\tmain", false],
    ["a:b", false],
    ["a\u3000b", false],
    ["x".repeat(201), false],
    ["agent/worker-1", true],
    ["release-2.0", true],
    ["", true],
  ])("branch %j valid: %s", (branch, valid) => {
    expect(validateWorktreeForm({ ...on, branch }).branch).toBe(valid ? undefined : "git_worktree_invalid_branch");
  });

  it.each([
    ["x.lock", true],
    ["HEAD", true],
    ["main", true],
    ["-main", false],
    ["a..b", false],
    ["ma in", false],
    ["\u007fmain", false],
  ])("base branch %j valid: %s", (baseBranch, valid) => {
    expect(validateWorktreeForm({ ...on, baseBranch }).baseBranch).toBe(valid ? undefined : "git_worktree_invalid_base");
  });

  it.each([
    ["rel/p", false],
    ["/a/../b", false],
    ["/a;b", false],
    ["/a/b\n", false],
    ["/srv/wt/a", true],
    ["C:\\w", true],
    ["C:/w", true],
    ["~/w", true],
    ["~\\w", true],
    ["/a/..b/c", true],
  ])("path %j valid: %s", (worktreePath, valid) => {
    expect(validateWorktreeForm({ ...on, worktreePath }).worktreePath).toBe(valid ? undefined : "git_worktree_invalid_path");
  });

  it("refuses a working directory that climbs out, and checks nothing while switched off", () => {
    expect(validateWorktreeForm(on, "/srv/agents/../etc")).toEqual({ workdir: "git_worktree_invalid_path" });
    expect(validateWorktreeForm({ ...EMPTY_GIT_WORKTREE_FORM, branch: "HEAD" }, "/a/../b")).toEqual({});
  });
});

describe("gitWorktreeForRequest", () => {
  it.each([
    ["blanks send the switch alone", { ...on, branch: "  ", baseBranch: "", worktreePath: " " }, { enabled: true }],
    ["values are trimmed", { ...on, branch: " agent/a ", baseBranch: "main", worktreePath: "/w" }, { enabled: true, branch: "agent/a", base_branch: "main", worktree_path: "/w" }],
    ["switched off sends nothing", { ...EMPTY_GIT_WORKTREE_FORM, branch: "x" }, null],
  ])("%s", (_, form, expected) => {
    expect(gitWorktreeForRequest(form)).toEqual(expected);
  });
});
