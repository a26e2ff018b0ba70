// @vitest-environment node
import { describe, expect, it } from "vitest";
import { scopeDepartment, scopeErrorText, withAdminScope } from "./adminScope";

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
