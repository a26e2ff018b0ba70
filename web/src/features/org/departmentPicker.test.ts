// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Department } from "#/hub/org/departments";
import { pickerOffered, pickerOptions } from "./departmentPicker";
import { canManageStructure } from "./rights";
import { buildTree } from "./tree";

const dept = (id: string, parentId: string | null, viewerCan?: Department["viewerCan"]): Department => ({
  id,
  name: id.toUpperCase(),
  parentId,
  leaderUserId: null,
  sort: 0,
  memberCount: 0,
  ...(viewerCan ? { viewerCan } : {}),
});

describe("pickerOffered", () => {
  const none = { manage: false, createChild: false };
  it.each([
    ["no tree, even for a manager", [], true, false],
    ["a manager", [dept("a", null, none)], true, true],
    ["a member without any right", [dept("a", null, none)], false, false],
    ["a member heading one department", [dept("a", null, none), dept("b", "a", { manage: true, createChild: true })], false, true],
    ["a member who may only add below one", [dept("a", null, { manage: false, createChild: true })], false, true],
    ["a member on a Hub that says nothing of rights", [dept("a", null)], false, false],
  ])("%s", (_, departments, manager, offered) => {
    expect(pickerOffered(buildTree(departments), manager)).toBe(offered);
  });
});

describe("pickerOptions", () => {
  it("lists unassigned first, then path labels, refusing what the Hub says the user may not manage", () => {
    const tree = buildTree([dept("b", null, { manage: false, createChild: false }), dept("a", "b", { manage: true, createChild: true }), dept("c", null)]);
    expect(pickerOptions(tree, "未归属")).toEqual([
      { id: null, label: "未归属", disabled: false },
      { id: "b", label: "B", disabled: true },
      { id: "a", label: "B / A", disabled: false },
      { id: "c", label: "C", disabled: false },
    ]);
  });
});

describe("canManageStructure", () => {
  it.each([
    ["a Hub administrator", { user: { role: "admin" }, networks: [{ network_id: "n", member_role: "member" }] }, true],
    ["the network's owner", { networks: [{ network_id: "n", member_role: "owner" }] }, true],
    ["an administrator of the network", { networks: [{ network_id: "n", member_role: "admin" }] }, true],
    ["a member", { networks: [{ network_id: "n", member_role: "member" }] }, false],
    ["the owner of another network", { networks: [{ network_id: "other", member_role: "owner" }] }, false],
    ["nobody known", null, false],
  ])("%s", (_, me, expected) => {
    expect(canManageStructure(me, "n")).toBe(expected);
  });
});
