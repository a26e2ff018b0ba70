import { describe, expect, it } from "vitest";
import { broadcastText, participatingNodes, runBroadcast } from "./broadcast";
import { projectTree } from "./projectRules";
import type { SideTask } from "./sideFilter";

const base = { id: "prj_1", name: "官网", goal: null, parentGoal: null, doc: "" };

describe("the broadcast text", () => {
  it("is null without goal and document", () => {
    expect(broadcastText({ ...base, goal: "  " })).toBeNull();
  });

  it("names the parent goal and the goal, without a document section", () => {
    const text = broadcastText({ ...base, goal: "上线", parentGoal: "增长" }) as string;
    expect(text.split("\n").slice(0, 4)).toEqual(["【项目大目标同步 · 官网】", "上级项目目标：增长", "项目大目标：上线", ""]);
    expect(text).not.toContain("项目方向文档：");
    expect(text.endsWith("读完简短回复「收到」即可。")).toBe(true);
  });

  it("cuts a 3000-character document after 2400 code points with the note", () => {
    const doc = "😀".repeat(3000);
    const text = broadcastText({ ...base, doc }) as string;
    const body = text.split("\n")[3];
    expect([...body]).toHaveLength(2400);
    expect(text.split("\n")[4]).toBe('…（正文较长已截断，完整文档请调 projects_list(id="prj_1") 查看）');
  });

  it("keeps a document of 2400 code points whole", () => {
    const text = broadcastText({ ...base, doc: "字".repeat(2400) }) as string;
    expect(text).not.toContain("正文较长已截断");
  });
});

describe("participating nodes", () => {
  const tree = projectTree([
    { id: "app", name: "app", color: "#2563eb", sort: 0, archived: false, canEdit: true },
    { id: "web", name: "web", color: "#2563eb", sort: 0, archived: false, canEdit: true, parentId: "app" },
  ]);
  const people = [
    { kind: "node" as const, id: "n1", name: "alpha" },
    { kind: "node" as const, id: "n2", name: "beta" },
  ];
  const t = (id: string, extra: Partial<SideTask>): SideTask => ({ id, column: "doing", projectId: "web", ...extra });

  it("counts open tasks of the project and its sub-projects, most active first", () => {
    const tasks = [
      t("1", { agentOwner: { kind: "node", id: "n2" } }),
      t("2", { agentOwner: { kind: "node", id: "n2" }, participants: [{ kind: "node", id: "n1" }, { kind: "node", id: "n2" }] }),
      t("3", { agentOwner: { kind: "node", id: "n9" }, assignee: " legacy " }),
      t("4", { agentOwner: { kind: "node", id: "n1" }, column: "done" }),
      t("5", { agentOwner: { kind: "node", id: "n1" }, archived: true }),
      t("6", { agentOwner: { kind: "node", id: "n1" }, projectId: "other" }),
    ];
    expect(participatingNodes(tasks, tree, "app", people)).toEqual([
      { alias: "beta", active: 2 },
      { alias: "alpha", active: 1 },
      { alias: "legacy", active: 1 },
    ]);
    expect(participatingNodes(tasks, tree, "web", people)).toHaveLength(3);
  });
});

describe("running a broadcast", () => {
  it("sends to each node in turn, once, and counts what failed", async () => {
    const order: string[] = [];
    let running = 0;
    const send = async (alias: string) => {
      running++;
      expect(running).toBe(1);
      order.push(alias);
      await Promise.resolve();
      running--;
      if (alias === "b") throw new Error("offline");
      return alias === "c" ? { ok: false } : { ok: true };
    };
    expect(await runBroadcast(["a", "b", "c", "d"], "text", send)).toEqual({ ok: 2, failed: 2 });
    expect(order).toEqual(["a", "b", "c", "d"]);
  });
});
