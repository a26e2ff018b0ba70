// @vitest-environment node
import { describe, expect, it } from "vitest";
import { scopeChoices, scopeDepartment, scopeErrorText, withAdminScope } from "./adminScope";

const other = { capability: "view_tasks", scope_kind: "network", scope_id: "n", level: "view" };
const scoped = (id: string) => ({ capability: "manage_nodes", scope_kind: "department", scope_id: id, level: "edit" });

describe("administrator scope", () => {
  it.each([
    ["limits an unscoped admin, keeping the others", [other], "d1", [other, scoped("d1")]],
    ["moves the scope in its place", [scoped("d1"), other], "d2", [scoped("d2"), other]],
    ["drops every manage_nodes entry for all departments", [other, scoped("d1"), scoped("d3")], null, [other]],
    ["keeps order around a replaced entry", [other, scoped("d1"), { ...other, capability: "x" }], "d9", [other, scoped("d9"), { ...other, capability: "x" }]],
  ])("%s", (_, grants, department, expected) => {
    expect(withAdminScope(grants, department)).toEqual(expected);
  });

  it("reads the scoped department back", () => {
    expect(scopeDepartment([other, scoped("d1")])).toBe("d1");
    expect(scopeDepartment([other, { ...scoped(""), scope_id: "" }])).toBeNull();
  });

  it("turns the Hub's codes into texts and shows unknown ones as they came", () => {
    const t = (key: string) => `<${key}>`;
    expect(scopeErrorText("invalid_scope", t)).toBe("<users.scope.err.kind>");
    expect(scopeErrorText("invalid_scope_kind", t)).toBe("<users.scope.err.kind>");
    expect(scopeErrorText("quota_exceeded", t)).toBe("quota_exceeded");
    expect(scopeErrorText(undefined, t)).toBe("<users.scope.err.failed>");
  });
});

describe("departments offered for a scope", () => {
  const tree = [
    { id: "root", name: "总部", parentId: null },
    { id: "rnd", name: "研发", parentId: "root" },
    { id: "web", name: "前端", parentId: "rnd" },
    { id: "ops", name: "运维", parentId: "root" },
    { id: "a", name: "A", parentId: "b" },
    { id: "b", name: "B", parentId: "a" },
  ];
  it.each([
    ["a manager gets every department", true, [], ["root", "rnd", "web", "ops", "a", "b"]],
    ["a head gets what it leads and below", false, ["rnd"], ["rnd", "web"]],
    ["a head of nothing gets none", false, [], []],
    ["a parent cycle neither loops nor leaks", false, ["web"], ["web"]],
  ])("%s", (_, manages, led, expected) => {
    expect(scopeChoices(tree, manages, led).map((d) => d.id)).toEqual(expected);
  });
});
