// @vitest-environment node
import { describe, expect, it } from "vitest";
import { matrixOf } from "./matrix";
import type { PlacedAgent } from "./placement";
import { buildTree } from "./tree";

const dept = (id: string, name: string, parentId: string | null = null) => ({ id, name, parentId, leaderUserId: null, sort: 0, memberCount: 0 });
const agent = (nodeId: string, departmentId: string | null, alias = nodeId): PlacedAgent => ({
  nodeId,
  alias,
  ownerUserId: null,
  ownerName: "",
  sourceDepartmentId: departmentId,
  departmentId,
  demo: false,
  duplicateNodeIds: [],
});

// 研发中心 ─ 前端组
//         └ 测试组
// 运维
const tree = buildTree([dept("eng", "研发中心"), dept("web", "前端组", "eng"), dept("qa", "测试组", "eng"), dept("ops", "运维")]);
const agents = [agent("lead", "eng", "架构师"), agent("w1", "web", "builder"), agent("w2", "web", "helper"), agent("t1", "qa", "checker"), agent("o1", "ops", "deploy"), agent("free", null, "writer")];
const live = (a: PlacedAgent) => a.nodeId === "w1" || a.nodeId === "o1";
const cellOf = (m: ReturnType<typeof matrixOf>, key: string, role: string) => m.rows.find((r) => r.key === key)?.cells[role as "eng"];

describe("matrixOf", () => {
  it("lists the product lines and the unassigned agents, with only the roles that have agents", () => {
    const m = matrixOf(tree, agents, live, null, "直属", "未归属");
    expect(m.rows.map((r) => [r.key, r.kind])).toEqual([
      ["eng", "line"],
      ["ops", "line"],
      ["unassigned", "unassigned"],
    ]);
    expect(m.roles).toEqual(["pm", "client", "qa", "ops", "general"]);
    expect(cellOf(m, "eng", "client")).toMatchObject({ agents: 2, online: 1 });
    expect(cellOf(m, "eng", "client")?.avatars.map((a) => a.nodeId)).toEqual(["w1", "w2"]);
    expect(m.summary).toEqual({ online: 2, agents: 6, lines: 2 });
  });

  it("drills into a line: a direct row, then its children", () => {
    const m = matrixOf(tree, agents, live, "eng", "直属", "未归属");
    expect(m.rows.map((r) => [r.key, r.kind, r.name])).toEqual([
      ["eng:direct", "direct", "直属"],
      // Siblings in Chinese order: cè before qián.
      ["qa", "child", "测试组"],
      ["web", "child", "前端组"],
    ]);
    expect(cellOf(m, "eng:direct", "pm")).toMatchObject({ agents: 1 });
    expect(m.roles).toEqual(["pm", "client", "qa"]);
    expect(m.summary.agents).toBe(4);
  });

  it("shows a line without children as itself, and no direct row where nobody sits directly", () => {
    expect(matrixOf(tree, agents, live, "ops", "直属", "未归属").rows.map((r) => r.key)).toEqual(["ops"]);
    const m = matrixOf(tree, agents.filter((a) => a.nodeId !== "lead"), live, "eng", "直属", "未归属");
    expect(m.rows.map((r) => r.key)).toEqual(["qa", "web"]);
  });

  it("keeps three avatars a cell, live ones first", () => {
    const many = ["a", "b", "c", "d"].map((id) => agent(id, "web", `ui-${id}`));
    const cell = cellOf(matrixOf(tree, many, (a) => a.nodeId === "d", "eng", "直属", "未归属"), "web", "client");
    expect(cell?.agents).toBe(4);
    expect(cell?.avatars.map((a) => a.nodeId)).toEqual(["d", "a", "b"]);
  });
});
