// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Department } from "#/hub/org/departments";
import { buildTree } from "#/features/org/tree";
import { draftOf, settingsPlan } from "./departmentSettings";

const dept = (id: string, name: string, parentId: string | null, leaderUserId: string | null = null): Department => ({ id, name, parentId, leaderUserId, sort: 0, memberCount: 0 });
// 总部 > 研发 > 前端; 运维 at the root.
const departments = [dept("hq", "总部", null), dept("rnd", "研发", "hq", "u-lin"), dept("web", "前端", "rnd"), dept("ops", "运维", null)];
const tree = buildTree(departments);
const rnd = departments[1]!;

describe("department settings", () => {
  it.each([
    ["nothing changed", {}, { ok: true, patch: null }],
    ["a trimmed new name only", { name: "  研发中心 " }, { ok: true, patch: { name: "研发中心" } }],
    ["the same name with blanks", { name: " 研发 " }, { ok: true, patch: null }],
    ["a new parent and no head", { parentId: "ops", leaderUserId: null }, { ok: true, patch: { parent_id: "ops", leader_user_id: null } }],
    ["to the root", { parentId: null }, { ok: true, patch: { parent_id: null } }],
    ["below itself", { parentId: "web" }, { ok: false, problem: "hierarchy" }],
    ["an empty name", { name: "  " }, { ok: false, problem: "name" }],
    ["41 characters", { name: "研".repeat(41) }, { ok: false, problem: "name" }],
  ] as const)("%s", (_, change, plan) => {
    expect(settingsPlan(tree, rnd, { ...draftOf(rnd), ...change })).toEqual(plan);
  });

  it("refuses a parent that makes the tree deeper than ten levels", () => {
    const chain = Array.from({ length: 9 }, (_, i) => dept(`c${i}`, `层${i}`, i === 0 ? null : `c${i - 1}`));
    const deep = buildTree([...chain, dept("leaf", "叶", null), dept("below", "下", "leaf")]);
    const leaf = deep.byId.get("leaf")!;
    expect(settingsPlan(deep, leaf, { ...draftOf(leaf), parentId: "c7" })).toEqual({ ok: true, patch: { parent_id: "c7" } });
    expect(settingsPlan(deep, leaf, { ...draftOf(leaf), parentId: "c8" })).toEqual({ ok: false, problem: "hierarchy" });
  });
});
