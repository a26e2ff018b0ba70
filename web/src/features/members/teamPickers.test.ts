// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { AgentTeam } from "#/hub/teams";
import { leadChoices, ownerChoices } from "./teamPickers";

const team = (ownerUserId: string | null, lead: string | null): AgentTeam => ({ id: "t", name: "t", parentId: null, sort: 0, ownerUserId, lead, members: [] });
const people = [{ user_id: "u-b", username: "bo" }, { user_id: "u-l", display_name: "林", username: "lin" }, { user_id: "" }];
const own = [
  { node_id: "n-1", alias: "writer", display_name: "写手" },
  { node_id: "n-2", alias: "scout", display_name: "scout" },
];

describe("team pickers", () => {
  it.each([
    ["no owner", null, [["u-l", "林"], ["u-b", "bo"]]],
    ["a member", "u-b", [["u-l", "林"], ["u-b", "bo"]]],
    ["someone who left, kept last", "u-gone", [["u-l", "林"], ["u-b", "bo"], ["u-gone", "u-gone"]]],
  ] as const)("owners with %s", (_, owner, choices) => {
    expect(ownerChoices(team(owner, null), people).map((c) => [c.id, c.label])).toEqual(choices);
  });

  it.each([
    ["the team's agents", own, null, [["n-1", "写手 · writer"], ["n-2", "scout"]]],
    ["none of its own", [], null, []],
    ["a lead that moved out, kept", [], "n-9", [["n-9", "n-9"]]],
  ] as const)("leads from %s", (_, agents, lead, choices) => {
    expect(leadChoices(team(null, lead), agents).map((c) => [c.id, c.label])).toEqual(choices);
  });
});
