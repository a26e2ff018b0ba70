// @vitest-environment node
import { describe, expect, it } from "vitest";
import { readTeamsReply, teamsGated, type AgentTeam } from "#/hub/teams";
import { teamErrorKey } from "./teamErrors";
import { teamRights } from "./teamRights";

const team = (id: string, parentId: string | null, ownerUserId: string | null = null): AgentTeam => ({ id, name: id, parentId, sort: 0, ownerUserId, lead: null, members: [] });
// top (admin's) → mid (owned by u-mid) → leaf; other is someone else's.
const tree = [team("top", null), team("mid", "top", "u-mid"), team("leaf", "mid"), team("other", null, "u-x")];

describe("team rights", () => {
  const owner = teamRights(tree, { userId: "u-mid", admin: false, viewer: false });
  const admin = teamRights(tree, { userId: "u-a", admin: true, viewer: false });
  const viewer = teamRights(tree, { userId: "u-mid", admin: false, viewer: true });

  it("lets an owner edit its team and the subtree, not above or beside", () => {
    expect(["top", "mid", "leaf", "other", "gone"].map(owner.canEdit)).toEqual([false, true, true, false, false]);
    expect(["top", "mid", "leaf", "other"].map(admin.canEdit)).toEqual([true, true, true, true]);
    expect(["mid", "leaf"].map(viewer.canEdit)).toEqual([false, false]);
  });

  it.each([
    ["leaf under mid", "leaf", "mid", true, true],
    ["mid under a parent it cannot edit", "mid", "other", false, true],
    ["mid to the top level", "mid", null, false, true],
    ["mid under its own child", "mid", "leaf", false, false],
    ["mid under itself", "mid", "mid", false, false],
  ] as const)("moving %s", (_, id, parent, byOwner, byAdmin) => {
    expect(owner.canMove(id, parent)).toBe(byOwner);
    expect(admin.canMove(id, parent)).toBe(byAdmin);
  });

  it.each([
    ["未分组 to an editable team", null, "leaf", true],
    ["an editable team to 未分组", "mid", null, true],
    ["between editable teams", "mid", "leaf", true],
    ["into a team it cannot edit", "leaf", "other", false],
    ["未分组 to 未分组", null, null, false],
  ] as const)("assigning an agent from %s", (_, from, to, allowed) => {
    expect(owner.canAssign(from, to)).toBe(allowed);
  });

  it("counts the sub-teams that block a delete, and survives a cycle in the data", () => {
    expect(admin.blockingChildren("top")).toBe(1);
    expect(admin.blockingChildren("leaf")).toBe(0);
    const looped = teamRights([team("a", "b"), team("b", "a")], { userId: "u", admin: false, viewer: false });
    expect(looped.canEdit("a")).toBe(false);
  });
});

describe("teams reply and version gate", () => {
  it("reads teams and refuses another network or a malformed team", () => {
    const ok = readTeamsReply({ network_id: "n", teams: [{ id: "t", name: "T", parent_id: "", owner: { user_id: "u" }, members: [{ node_id: "x" }, {}] }] }, "n");
    expect(ok).toEqual([{ id: "t", name: "T", parentId: null, sort: 0, ownerUserId: "u", lead: null, members: [{ node_id: "x", alias: "", display_name: "" }] }]);
    expect(readTeamsReply({ network_id: "m", teams: [] }, "n")).toBeNull();
    expect(readTeamsReply({ teams: [{ id: "", name: "x" }] }, "n")).toBeNull();
    expect(readTeamsReply({ teams: [{ id: "t" }] }, "n")).toBeNull();
  });

  it.each([
    ["0.9.0-preview.115", true],
    ["0.9.0-preview.116", false],
    ["0.9.0-preview.200", false],
    ["0.9.0", false],
    ["", false],
    [undefined, false],
    ["nightly", false],
  ])("Hub %j is gated: %s", (version, gated) => {
    expect(teamsGated(version)).toBe(gated);
  });
});

describe("team refusals", () => {
  it.each([
    ["team_cycle", 400, "users.team.err.cycle"],
    ["parent_not_found", 404, "users.team.err.gone"],
    ["team_not_found", 404, "users.team.err.gone"],
    ["forbidden", 403, "users.team.err.scope"],
    ["HTTP 500", 500, "users.team.err.failed"],
    [undefined, 0, "users.team.err.failed"],
  ])("%s (%d) reads %s", (code, status, key) => {
    expect(teamErrorKey(code, status)).toBe(key);
  });
});
