// @vitest-environment node
import { describe, expect, it } from "vitest";
import { AMBIGUOUS, effectiveParents, groupUsage, selectionChanged, teamPlacement, type GroupNode } from "./grouping";
import type { UsageRow } from "./ranking";

const row = (id: string, total: number | null): UsageRow => ({
  id,
  alias: id,
  name: "",
  counts: total === null ? null : { input: total, output: 0, cache: 0, turns: 1, total },
  rank: null,
});
const g = (id: string, name: string, parentId: string | null = null, sort = 0): GroupNode => ({ id, name, parentId, sort });
const texts = { direct: "直属", none: "未加入团队", unknown: "归属未知" };

describe("usage groups", () => {
  const groups = [g("eng", "研发"), g("web", "前端", "eng", 2), g("app", "客户端", "eng", 1), g("ops", "运维")];
  const rows = [row("n1", 100), row("n2", 50), row("n3", null), row("n4", 7), row("n5", 3), row("n6", 1)];
  const placement = new Map<string, string | typeof AMBIGUOUS>([
    ["n1", "eng"],
    ["n2", "web"],
    ["n3", "web"],
    ["n4", "ops"],
    ["n5", AMBIGUOUS],
    ["n6", "gone"],
  ]);

  it("flattens in path order with a direct row for groups with children, and sums sub-groups", () => {
    const out = groupUsage(rows, groups, placement, texts);
    expect(out.map((x) => [x.label, x.depth, x.nodeIds.length, x.reported, x.counts.total])).toEqual([
      ["研发", 0, 3, 2, 150],
      ["研发 · 直属", 1, 1, 1, 100],
      ["研发 / 客户端", 1, 0, 0, 0],
      ["研发 / 前端", 1, 2, 1, 50],
      ["运维", 0, 1, 1, 7],
      ["归属未知", 0, 1, 1, 3],
      ["未加入团队", 0, 1, 1, 1],
    ]);
  });

  it("reports a vanished or renamed selection as a changed tree", () => {
    const out = groupUsage(rows, groups, placement, texts);
    expect(selectionChanged({ key: "group:web", label: "研发 / 前端" }, out)).toBe(false);
    const renamed = groupUsage(rows, [g("eng", "工程"), ...groups.slice(1)], placement, texts);
    expect(selectionChanged({ key: "group:web", label: "研发 / 前端" }, renamed)).toBe(true);
    expect(selectionChanged({ key: "group:web", label: "研发 / 前端" }, groupUsage(rows, [groups[0]], placement, texts))).toBe(true);
  });

  it("makes roots of self-parents, unknown parents and parent cycles", () => {
    const parents = effectiveParents([g("self", "s", "self"), g("orphan", "o", "missing"), g("a", "a", "b"), g("b", "b", "a"), g("c", "c", "a")]);
    expect(Object.fromEntries(parents)).toEqual({ self: null, orphan: null, a: null, b: null, c: null });
    expect(Object.fromEntries(effectiveParents([g("top", "t"), g("kid", "k", "top")]))).toEqual({ top: null, kid: "top" });
  });

  it("places a node listed by two teams nowhere for certain", () => {
    const placed = teamPlacement([
      { id: "t1", members: [{ node_id: "n1" }, { node_id: "n2" }] },
      { id: "t2", members: [{ node_id: "n2" }, { node_id: "" }] },
    ]);
    expect([...placed]).toEqual([
      ["n1", "t1"],
      ["n2", AMBIGUOUS],
    ]);
  });
});
