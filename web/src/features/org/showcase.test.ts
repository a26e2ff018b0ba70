// @vitest-environment node
import { describe, expect, it } from "vitest";
import { MemoryStore } from "#/platform/storage";
import { COLLAPSED_KEY, readCollapsed, writeCollapsed } from "./collapsed";
import type { PlacedAgent } from "./placement";
import { countWithin, SHOWCASE_COLOURS, showcaseOf } from "./showcase";
import { buildTree } from "./tree";

const dept = (id: string, parentId: string | null = null, sort = 0) => ({ id, name: id, parentId, leaderUserId: null, sort, memberCount: 0 });
const agent = (nodeId: string, departmentId: string | null, ownerUserId: string | null = "ann"): PlacedAgent => ({
  nodeId,
  alias: nodeId,
  ownerUserId,
  ownerName: "",
  sourceDepartmentId: departmentId,
  departmentId,
  demo: false,
  duplicateNodeIds: [],
});

describe("showcaseOf", () => {
  const departments = Array.from({ length: 9 }, (_, i) => dept(`r${i}`, null, i)).concat([dept("r0-a", "r0"), dept("r0-a-x", "r0-a")]);
  const tree = buildTree(departments);
  const agents = [agent("z", "r0-a-x"), agent("y", "r0-a"), agent("x", "r0"), agent("w", "r0", "bob"), agent("v", "r0"), agent("u", "r0"), agent("free", null, null)];
  const live = (a: PlacedAgent) => a.nodeId === "z" || a.nodeId === "free";
  const chart = showcaseOf(tree, agents, live);

  it("counts what is below a root and a child", () => {
    expect(chart.columns[0]).toMatchObject({ id: "r0", agents: 6, running: 1 });
    expect(chart.columns[0].children).toMatchObject([{ id: "r0-a", agents: 2, running: 1 }]);
    expect(countWithin(tree, agents, "r0-a")).toBe(2);
  });

  it("shows live agents first, at most five at a root and three at a child", () => {
    expect(chart.columns[0].avatars.map((a) => a.nodeId)).toEqual(["z", "u", "v", "w", "x"]);
    expect(chart.columns[0].children[0].avatars.map((a) => a.nodeId)).toEqual(["z", "y"]);
  });

  it("cycles the eight colours", () => {
    expect(chart.columns.map((c) => c.colour)).toEqual([...SHOWCASE_COLOURS, SHOWCASE_COLOURS[0]]);
  });

  it("gives the headline counts", () => {
    expect(chart.headline).toEqual({ agents: 7, departments: 11, running: 2, owners: 2, unassigned: 1 });
  });
});

describe("collapsed departments", () => {
  it.each([
    ['["a","b"]', ["a", "b"]],
    ['["a",3]', []],
    ['{"a":1}', []],
    ["not json", []],
    [null, []],
  ])("reads %j", (stored, expected) => {
    const store = new MemoryStore();
    if (stored !== null) store.setItem(COLLAPSED_KEY, stored);
    expect([...readCollapsed(store)]).toEqual(expected);
  });

  it("writes what it reads", () => {
    const store = new MemoryStore();
    writeCollapsed(new Set(["x", "y"]), store);
    expect([...readCollapsed(store)]).toEqual(["x", "y"]);
  });
});
