// @vitest-environment node
import { describe, expect, it } from "vitest";
import { arrowWidth, clusterCentres, curvePoint, dotOffsets, liveMapOf, MAP_CORE, MAP_DOT_R, MAP_UNASSIGNED } from "./liveMap";
import type { PlacedAgent } from "./placement";
import { buildTree } from "./tree";

const dept = (id: string, parentId: string | null = null, sort = 0) => ({ id, name: id.toUpperCase(), parentId, leaderUserId: null, sort, memberCount: 0 });
const agent = (alias: string, departmentId: string | null): PlacedAgent => ({
  nodeId: `n-${alias}`,
  alias,
  ownerUserId: null,
  ownerName: "",
  sourceDepartmentId: departmentId,
  departmentId,
  demo: false,
  duplicateNodeIds: [],
});

const NOW = Date.parse("2026-03-12T01:30:00Z");
const ago = (minutes: number) => new Date(NOW - minutes * 60000).toISOString();
const tree = buildTree([dept("eng", null, 0), dept("web", "eng"), dept("core", "eng"), dept("ops", null, 1), dept("gone", "ghost")]);
const agents = [agent("Lead", "eng"), agent("builder", "web"), agent("engine", "core"), agent("watch", "ops"), agent("free", null)];
const live = (a: PlacedAgent) => a.alias === "engine" || a.alias === "free";
const names = { direct: "直属", unassigned: "未归属" };
const task = (from: string, to: string, minutes: number) => ({ from_name: from, to_name: to, created_at: ago(minutes) });

describe("liveMapOf clusters", () => {
  it("at the top: one cluster per root, the unassigned last, agents of sub-departments in their root", () => {
    const map = liveMapOf(tree, agents, live, [], NOW, null, names);
    expect(map.clusters.map((c) => [c.id, c.dots.length, c.running, c.drillable])).toEqual([
      ["eng", 3, 1, true],
      // "gone" has an unknown parent and is a root of its own.
      ["gone", 0, 0, false],
      ["ops", 1, 0, false],
      [MAP_UNASSIGNED, 1, 1, false],
    ]);
    // Live agents first.
    expect(map.clusters[0].dots.map((d) => d.alias)).toEqual(["engine", "builder", "Lead"]);
  });

  it("inside a department: its children, its own agents as the direct cluster, nothing from outside", () => {
    const map = liveMapOf(tree, agents, live, [], NOW, "eng", names);
    expect(map.clusters.map((c) => [c.id, c.name, c.kind, c.dots.map((d) => d.alias)])).toEqual([
      ["eng", "直属", "direct", ["Lead"]],
      ["core", "CORE", "department", ["engine"]],
      ["web", "WEB", "department", ["builder"]],
    ]);
  });

  it("drops the direct cluster of a department without agents of its own", () => {
    const map = liveMapOf(tree, agents.filter((a) => a.alias !== "Lead"), live, [], NOW, "eng", names);
    expect(map.clusters.map((c) => c.id)).toEqual(["core", "web"]);
  });
});

describe("liveMapOf arrows", () => {
  it.each([
    ["two hand-overs between teams add up", [task("watch", "builder", 1), task("watch", "engine", 2)], [{ from: "ops", to: "eng", count: 2 }]],
    ["within one cluster is no arrow", [task("builder", "engine", 1)], []],
    ["the scheduler starts at the core", [task("scheduler", "watch", 1)], [{ from: MAP_CORE, to: "ops", count: 1 }]],
    ["so does a sender that is not an agent here", [task("ann", "watch", 1)], [{ from: MAP_CORE, to: "ops", count: 1 }]],
    ["aliases match whatever their case", [task("LEAD", "WATCH", 1)], [{ from: "eng", to: "ops", count: 1 }]],
    ["older than ten minutes is left out", [task("watch", "builder", 11)], []],
    ["an unknown receiver is left out", [task("watch", "nobody", 1)], []],
    ["an unreadable time is left out", [{ from_name: "watch", to_name: "builder", created_at: "soon" }], []],
    [
      "more first, then newer",
      [task("Lead", "watch", 2), task("free", "watch", 3), task("watch", "builder", 1), task("free", "watch", 4)],
      [{ from: MAP_UNASSIGNED, to: "ops", count: 2 }, { from: "ops", to: "eng", count: 1 }, { from: "eng", to: "ops", count: 1 }],
    ],
  ])("%s", (_, tasks, expected) => {
    const map = liveMapOf(tree, agents, live, tasks, NOW, null, names);
    expect(map.arrows.map(({ from, to, count }) => ({ from, to, count }))).toEqual(expected);
  });

  it("inside a department, the sub-teams trade and the outside is the core", () => {
    const map = liveMapOf(tree, agents, live, [task("builder", "engine", 1), task("watch", "Lead", 1)], NOW, "eng", names);
    expect(map.arrows.map(({ from, to }) => [from, to]).sort()).toEqual([
      [MAP_CORE, "eng"],
      ["web", "core"],
    ]);
  });
});

describe("live map geometry", () => {
  it.each([1, 3, 8])("%i cluster centres stay inside the map and apart", (n) => {
    const points = clusterCentres(n, 900, 520);
    for (const p of points) {
      expect(p.x).toBeGreaterThan(0);
      expect(p.x).toBeLessThan(900);
      expect(p.y).toBeGreaterThan(0);
      expect(p.y).toBeLessThan(520);
    }
    for (let i = 0; i < n; i += 1) for (let j = i + 1; j < n; j += 1) expect(Math.hypot(points[i].x - points[j].x, points[i].y - points[j].y)).toBeGreaterThan(120);
  });

  it.each([
    [0, 0],
    [1, 1],
    [7, 7],
    [20, 20],
  ])("%i dots get %i places that do not overlap", (count, places) => {
    const { offsets, radius } = dotOffsets(count);
    expect(offsets).toHaveLength(places);
    for (let i = 0; i < offsets.length; i += 1) {
      expect(Math.hypot(offsets[i].x, offsets[i].y) + MAP_DOT_R).toBeLessThanOrEqual(radius);
      for (let j = i + 1; j < offsets.length; j += 1) expect(Math.hypot(offsets[i].x - offsets[j].x, offsets[i].y - offsets[j].y)).toBeGreaterThanOrEqual(2 * MAP_DOT_R);
    }
  });

  it("arrow widths grow with the count and stop at 7", () => {
    expect([1, 2, 8, 1000].map((n) => Math.round(arrowWidth(n) * 10) / 10)).toEqual([1.5, 3.1, 6.3, 7]);
  });

  it("a curve runs from its start to its end, and opposite arrows bend apart", () => {
    const a = { x: 0, y: 0 };
    const b = { x: 100, y: 0 };
    expect(curvePoint(a, b, 0)).toEqual(a);
    expect(curvePoint(a, b, 1)).toEqual(b);
    expect(curvePoint(a, b, 0.5).y).toBeGreaterThan(0);
    expect(curvePoint(b, a, 0.5).y).toBeLessThan(0);
  });
});
