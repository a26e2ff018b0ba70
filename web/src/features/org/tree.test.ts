// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Department } from "#/hub/org/departments";
import { ancestry, buildTree, checkReparent, flatten, labelledDepartments, pathLabel, reparentTargets, subtree, validDepartmentName } from "./tree";

const dept = (id: string, parentId: string | null = null, name = id, sort = 0): Department => ({
  id,
  name,
  parentId,
  leaderUserId: null,
  sort,
  memberCount: 0,
});

// eng ─ web ─ h5
//     └ api
// ops
const SMALL = [dept("web", "eng", "前端"), dept("eng", null, "研发"), dept("h5", "web", "H5"), dept("api", "eng", "后端"), dept("ops", null, "运维")];

describe("buildTree", () => {
  it.each([
    ["a missing parent", [dept("a", "gone")], ["a"]],
    ["its own parent", [dept("a", "a")], ["a"]],
    ["a two-department loop", [dept("a", "b"), dept("b", "a")], ["a", "b"]],
    ["a three-department loop", [dept("a", "c"), dept("b", "a"), dept("c", "b")], ["a", "b", "c"]],
  ])("makes roots of %s", (_, departments, roots) => {
    const tree = buildTree(departments);
    expect(tree.roots).toEqual(roots);
    // Every walk ends, and each department is listed once.
    expect(flatten(tree).map((r) => r.id).sort()).toEqual([...roots].sort());
  });

  it("keeps a department below a loop under the loop's member", () => {
    const tree = buildTree([dept("a", "b"), dept("b", "a"), dept("c", "a")]);
    expect(tree.roots).toEqual(["a", "b"]);
    expect(tree.childrenOf.get("a")).toEqual(["c"]);
    expect(pathLabel(tree, "c")).toBe("a / c");
  });

  it.each([
    ["sort first", [dept("b", null, "乙", 1), dept("a", null, "甲", 2)], ["b", "a"]],
    ["then the name in Chinese order", [dept("x", null, "运维"), dept("y", null, "安全")], ["y", "x"]],
    ["then the id in code-unit order", [dept("b", null, "同名"), dept("B", null, "同名"), dept("a", null, "同名")], ["B", "a", "b"]],
    ["a missing sort counted as 0", [dept("late", null, "a", 1), { ...dept("none", null, "b"), sort: 0 }], ["none", "late"]],
  ])("orders siblings: %s", (_, departments, order) => {
    expect(buildTree(departments).roots).toEqual(order);
  });

  it("ignores a repeated id", () => {
    const tree = buildTree([dept("a", null, "first"), dept("a", null, "second")]);
    expect(tree.byId.get("a")?.name).toBe("first");
    expect(tree.roots).toEqual(["a"]);
  });
});

describe("walks", () => {
  const tree = buildTree(SMALL);
  it("labels paths from the root and lists subtrees in tree order", () => {
    expect(pathLabel(tree, "h5")).toBe("研发 / 前端 / H5");
    expect(ancestry(tree, "h5")).toEqual(["eng", "web", "h5"]);
    expect(subtree(tree, "eng")).toEqual(["eng", "api", "web", "h5"]);
    expect(subtree(tree, "gone")).toEqual([]);
  });

  it("hides what is below a collapsed department", () => {
    expect(flatten(tree, new Set(["web"]))).toEqual([
      { id: "eng", level: 0 },
      { id: "api", level: 1 },
      { id: "web", level: 1 },
      { id: "ops", level: 0 },
    ]);
  });

  it("offers departments sorted by their path label", () => {
    expect(labelledDepartments(tree).map((d) => d.label)).toEqual(["研发", "研发 / 后端", "研发 / 前端", "研发 / 前端 / H5", "运维"]);
  });
});

// A chain of ten levels: l1 … l10.
const CHAIN = Array.from({ length: 10 }, (_, i) => dept(`l${i + 1}`, i === 0 ? null : `l${i}`));

describe("checkReparent", () => {
  it.each([
    ["under a sibling", SMALL, "api", "ops", { ok: true }],
    ["to the root", SMALL, "web", null, { ok: true }],
    ["under itself", SMALL, "web", "web", { ok: false, reason: "cycle" }],
    ["under its own child", SMALL, "eng", "web", { ok: false, reason: "cycle" }],
    ["under its grandchild", SMALL, "eng", "h5", { ok: false, reason: "cycle" }],
    ["under an unknown department", SMALL, "web", "gone", { ok: false, reason: "not_found" }],
    ["an unknown department", SMALL, "gone", "eng", { ok: false, reason: "not_found" }],
    ["a leaf to the tenth level", [...CHAIN, dept("x")], "x", "l9", { ok: true }],
    ["a leaf to the eleventh level", [...CHAIN, dept("x")], "x", "l10", { ok: false, reason: "too_deep" }],
    ["a two-level branch below the ninth level", [...CHAIN, dept("x"), dept("y", "x")], "x", "l9", { ok: false, reason: "too_deep" }],
  ])("moving %s", (_, departments, id, parent, expected) => {
    expect(checkReparent(buildTree(departments), id, parent)).toEqual(expected);
  });

  it("never offers the department itself, what is below it or its current parent", () => {
    expect(reparentTargets(buildTree(SMALL), "web")).toEqual(["api", "ops"]);
    expect(reparentTargets(buildTree(SMALL), "eng")).toEqual(["ops"]);
  });
});

describe("validDepartmentName", () => {
  it.each([
    ["", false],
    ["   ", false],
    ["研发", true],
    ["部".repeat(40), true],
    ["部".repeat(41), false],
    // Code points, not UTF-16 units: forty astral characters are forty.
    ["😀".repeat(40), true],
    ["  padded  ", true],
  ])("%j → %s", (name, ok) => {
    expect(validDepartmentName(name)).toBe(ok);
  });
});
