import { describe, expect, it } from "vitest";
import { readRequirementRow, type Task } from "#/hub/requirements/rows";
import { defaultRailTab, requirementsForAgent } from "./agentTasks";

const task = (id: string, fields: Record<string, unknown>): Task =>
  readRequirementRow({ id, name: id, createdAt: "", updatedAt: "2026-01-01T00:00:00Z", column: "pool", ...fields })!;

describe("requirementsForAgent", () => {
  it("finds the agent by alias or node id in every role, skipping archived tasks", () => {
    const rows = [
      task("agent-owner", { agent_owner: { kind: "node", id: "n-7" } }),
      task("owner-by-alias", { owner: { kind: "user", id: "writer" }, participants: [] }),
      task("participant", { owner: null, participants: [{ kind: "node", id: "n-7" }], column: "doing" }),
      task("legacy", { assignee: " writer " }),
      task("archived", { agent_owner: { kind: "node", id: "n-7" }, archived: true }),
      task("someone-else", { agent_owner: { kind: "node", id: "n-8" } }),
      task("abandoned", { agent_owner: { kind: "node", id: "n-7" }, column: "abandoned" }),
    ];
    const got = requirementsForAgent(rows, "writer", "n-7");
    expect([got.doing.map((t) => t.id), got.pool.map((t) => t.id).sort(), got.open]).toEqual([
      ["participant"],
      ["agent-owner", "legacy", "owner-by-alias"],
      4,
    ]);
  });

  it("keeps the eight most recently updated done tasks, newest first", () => {
    const rows = Array.from({ length: 10 }, (_, i) =>
      task(`d${i}`, { assignee: "writer", column: "done", updatedAt: `2026-01-${String(i + 1).padStart(2, "0")}T00:00:00Z` }),
    );
    const done = requirementsForAgent(rows, "writer", null).done.map((t) => t.id);
    expect(done).toEqual(["d9", "d8", "d7", "d6", "d5", "d4", "d3", "d2"]);
  });

  it.each([
    [0, "dispatched"],
    [2, "board"],
  ] as const)("with %d open tasks the rail starts on %s", (open, tab) => expect(defaultRailTab(open)).toBe(tab));
});
