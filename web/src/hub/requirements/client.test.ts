import { describe, expect, it } from "vitest";
import { HUB_CANNOT_EDIT, updateFailure } from "./client";
import { createRequirementBody, editPatch, patchApplied, type RequirementPatch } from "./patch";
import { reqPath } from "./request";
import { readRequirementRow, type Task } from "./rows";

describe("updateFailure", () => {
  it.each([
    [200, {}, null],
    [403, { message: "  nope  ", error: "empty_patch" }, "nope"],
    [403, { message: "x".repeat(300) }, "x".repeat(200)],
    [403, {}, "你没有修改这条需求的权限"],
    [400, { error: "invalid_tags" }, "invalid_tags"],
    [400, { error: "invalid_issues" }, "invalid_issues"],
    [400, { error: "empty_patch" }, HUB_CANNOT_EDIT],
    [400, { error: "parent_cycle" }, "不能挂到这个母任务下(会形成循环,或它已不存在)"],
    [400, { error: "something_new" }, "修改没有保存，请重试"],
    [404, { error: "requirement_not_found" }, "这条需求已不存在"],
    [500, null, "修改没有保存，请重试"],
  ])("%i %j", (status, body, message) => expect(updateFailure(status, body)?.message ?? null).toBe(message));
});

const task = (fields: Record<string, unknown> = {}): Task =>
  readRequirementRow({ id: "req_1", name: "Old", priority: "normal", due: "", createdAt: "", ...fields })!;

describe("patchApplied", () => {
  const withList = task({ tags: ["a", "b"], checklist: [{ id: "c1", text: "x" }, { id: "c2", text: "y" }] });
  it.each<[string, RequirementPatch, Task, boolean]>([
    ["a reply with the old name", { name: "New" }, task(), false],
    ["a reply with the new name", { name: "Old" }, task(), true],
    ["tags reordered", { tags: ["b", "a"] }, withList, false],
    ["tags in the same order", { tags: ["a", "b"] }, withList, true],
    ["checklist ids reordered", { checklist: [{ id: "c2" }, { id: "c1" }] }, withList, false],
    ["a cleared project against a Hub without the field", { project_id: null }, task(), true],
    ["an owner not taken", { owner: { kind: "user", id: "u" } }, task({ owner: null, participants: [] }), false],
  ])("%s", (_, patch, reply, expected) => expect(patchApplied(patch, reply)).toBe(expected));
});

describe("editPatch", () => {
  it("sends only what changed, and only fields the task's Hub knows", () => {
    const t = task({ description: "a\nb", owner: null, participants: [] });
    expect(editPatch(t, { name: " Old ", priority: "normal", due: "" })).toBeNull();
    expect(editPatch(t, { name: "New", priority: "high", due: "2026-01-01", description: "a\r\nb", owner: { kind: "user", id: "u" }, projectId: "p" })).toEqual({
      name: "New",
      priority: "high",
      due: "2026-01-01",
      owner: { kind: "user", id: "u" },
    });
  });
});

describe("request shape", () => {
  it("puts network_id last and encodes ids as one segment", () => {
    expect(reqPath({ serverUrl: "", token: "", networkId: "n 1" }, ["api", "requirements", "a/b?"], { network_id: "x", view: "summary" })).toBe(
      "/api/requirements/a%2Fb%3F?view=summary&network_id=n%201",
    );
  });

  it("builds the create body with only the set fields", () => {
    expect(createRequirementBody({ name: " T ", priority: "normal", due: "", checklist: ["one"], clientId: "loc1", tags: [] }, "net")).toEqual({
      name: "T",
      checklist: [{ text: "one", done: false }],
      priority: "normal",
      assignee: "",
      due: "",
      column: "pool",
      client_id: "loc1",
      network_id: "net",
    });
  });
});
