// @vitest-environment node
import { describe, expect, it } from "vitest";
import { headRules, type HeadDepartment } from "./headRules";

// company → product (headed by u-head) → web and apps (apps headed by
// u-head too); company → sales, which grants its viewer "manage"; and a
// parent cycle.
const tree: HeadDepartment[] = [
  { id: "company", name: "公司" },
  { id: "product", name: "产品", parent_id: "company", leader_user_id: "u-head" },
  { id: "web", name: "前端", parent_id: "product" },
  { id: "apps", name: "客户端", parent_id: "product", leader_user_id: "u-head" },
  { id: "sales", name: "销售", parent_id: "company", viewer_can: { manage: true } },
  { id: "loop-a", name: "环 A", parent_id: "loop-b" },
  { id: "loop-b", name: "环 B", parent_id: "loop-a" },
];

describe("head rules", () => {
  const rules = headRules(tree, "u-head");

  it("shows the highest headed departments only", () => {
    expect(rules.roots.map((d) => d.id)).toEqual(["product"]);
  });

  it.each([
    ["company", false, false, false],
    ["product", true, false, true],
    ["apps", true, true, true],
    ["web", false, false, true],
    ["sales", false, true, false],
    ["loop-a", false, false, false],
    ["gone", false, false, false],
  ])("%s: create child %s, manage %s, move its members %s", (id, create, manage, move) => {
    expect(rules.canCreateChild(id)).toBe(create);
    expect(rules.canManage(id)).toBe(manage);
    expect(rules.canMoveMember(id)).toBe(move);
  });

  it("never unassigns and never moves unassigned people", () => {
    expect(rules.canUnassign).toBe(false);
    expect(rules.canMoveMember(null)).toBe(false);
  });

  it("gives someone who heads nothing no roots", () => {
    expect(headRules(tree, "u-other").roots).toEqual([]);
    expect(headRules(tree, "").canCreateChild("product")).toBe(false);
  });
});
