// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { PlacedAgent } from "./placement";
import { needsAttention, phoneSearch } from "./phoneSearch";
import { buildTree } from "./tree";

const dept = (id: string, name: string, parentId: string | null = null) => ({ id, name, parentId, leaderUserId: null, sort: 0, memberCount: 0 });
const agent = (alias: string, ownerName = "", departmentId: string | null = null): PlacedAgent => ({
  nodeId: `node-${alias}`,
  alias,
  ownerUserId: null,
  ownerName,
  sourceDepartmentId: departmentId,
  departmentId,
  demo: false,
  duplicateNodeIds: [],
});
const tree = buildTree([dept("eng", "研发中心"), dept("web", "前端组", "eng"), dept("ops", "运维")]);

describe("phoneSearch", () => {
  it.each([
    ["", null],
    ["   ", null],
    ["前端", { departments: ["研发中心 / 前端组"], agents: [] }],
    // A department is found by its parent's name too: the path counts.
    ["研发", { departments: ["研发中心", "研发中心 / 前端组"], agents: [] }],
    ["BOT", { departments: [], agents: ["web-bot", "Bot2"] }],
    ["王", { departments: [], agents: ["Bot2"] }],
    ["node-web", { departments: [], agents: ["web-bot"] }],
    // Full-width letters read as their plain forms.
    ["ｂｏｔ２", { departments: [], agents: ["Bot2"] }],
  ])("%j", (query, expected) => {
    const hits = phoneSearch(tree, [agent("web-bot"), agent("Bot2", "王五"), agent("writer")], query);
    expect(hits && { departments: hits.departments.map((d) => d.label), agents: hits.agents.map((a) => a.alias) }).toEqual(expected);
  });

  it("shows at most 14 of each kind and says so", () => {
    const many = Array.from({ length: 15 }, (_, i) => agent(`bot-${i}`));
    const hits = phoneSearch(tree, many, "bot")!;
    expect(hits.agents).toHaveLength(14);
    expect(hits.capped).toBe(true);
    expect(phoneSearch(tree, many.slice(0, 14), "bot")!.capped).toBe(false);
  });
});

describe("needsAttention", () => {
  it("holds the blocked and the failing, whatever the alias's case", () => {
    const statuses = new Map([
      ["stuck", "blocked"],
      ["broken", "error"],
      ["busy", "working"],
      ["gone", "offline"],
    ]);
    expect(needsAttention([agent("Stuck"), agent("broken"), agent("busy"), agent("gone"), agent("quiet")], statuses).map((a) => a.alias)).toEqual(["Stuck", "broken"]);
  });
});
