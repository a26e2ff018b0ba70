// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { AgentTeam } from "#/hub/teams";
import { teamRows } from "./teamTree";

const team = (id: string, parentId: string | null, sort = 0, members: string[] = []): AgentTeam => ({
  id,
  name: id,
  parentId,
  sort,
  ownerUserId: null,
  lead: null,
  members: members.map((node_id) => ({ node_id, alias: node_id, display_name: "" })),
});
const agent = (node_id: string) => ({ node_id, alias: node_id, display_name: "" });

describe("team rows", () => {
  it("orders by sort then name, nests children and counts what lies below", () => {
    const { rows } = teamRows([team("b", null, 0), team("a", null, 1), team("c", "b"), team("d", "c")], []);
    expect(rows.map((r) => [r.team.id, r.level, r.descendants])).toEqual([
      ["b", 0, 2],
      ["c", 1, 1],
      ["d", 2, 0],
      ["a", 0, 0],
    ]);
  });

  it.each([
    ["a self parent", [team("x", "x")], ["x"]],
    ["an unknown parent", [team("x", "gone")], ["x"]],
    ["a two-team cycle", [team("x", "y"), team("y", "x")], ["x", "y"]],
  ])("%s still shows every team once", (_, teams, expected) => {
    expect(teamRows(teams, []).rows.map((r) => r.team.id)).toEqual(expected);
  });

  it("puts an agent in its first team only and the rest under no team", () => {
    const { rows, unassigned } = teamRows([team("a", null, 0, ["n1"]), team("b", null, 1, ["n1", "n2"])], [agent("n3"), agent("n2"), agent("n1")]);
    expect(rows.map((r) => r.agents.map((a) => a.node_id))).toEqual([["n1"], ["n2"]]);
    expect(unassigned.map((a) => a.node_id)).toEqual(["n3"]);
  });
});
