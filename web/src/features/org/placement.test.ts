// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { AgentEntry } from "#/hub/org/directory";
import type { OrgSnapshot } from "#/hub/org/snapshot";
import { isLive, isStale, mergeStatus, placeAgents, statusByAlias, unsettledMoves } from "./placement";

const NOW = Date.parse("2026-03-12T12:00:00Z");
const daysAgo = (d: number) => new Date(NOW - d * 86400000).toISOString();
const dept = (id: string) => ({ id, name: id, parentId: null, leaderUserId: null, sort: 0, memberCount: 0 });

function snapshot(owners: Array<[string, string | null, AgentEntry[]]>, unowned: AgentEntry[] = [], agentDepartmentSupported = true): OrgSnapshot {
  return {
    departments: [dept("eng"), dept("ops")],
    members: [],
    owners: owners.map(([userId, departmentId, agents]) => ({ userId, username: userId, displayName: userId.toUpperCase(), departmentId, agents })),
    unowned,
    directory: true,
    departmentsApi: true,
    agentDepartmentSupported,
  };
}

const place = (s: OrgSnapshot, extra: Partial<Parameters<typeof placeAgents>[1]> = {}) => placeAgents(s, { now: NOW, ...extra });
const where = (s: OrgSnapshot, extra = {}) => Object.fromEntries(place(s, extra).map((a) => [a.nodeId, a.departmentId]));

describe("placeAgents: the department", () => {
  it.each([
    ["its own department", { departmentId: "eng" }, true, "eng"],
    ["an unknown own department", { departmentId: "gone" }, true, null],
    ["none, on a Hub that places agents", {}, true, null],
    ["null, on a Hub that places agents", { departmentId: null }, true, null],
    ["none, on a Hub that does not: the owner's", {}, false, "ops"],
    ["its own, on a Hub that does not", { departmentId: "eng" }, false, "eng"],
  ])("%s", (_, fields, supported, expected) => {
    const s = snapshot([["ann", "ops", [{ nodeId: "n1", alias: "bot", ...fields }]]], [], supported);
    expect(where(s)).toEqual({ n1: expected });
  });

  it("lists a node once, under its first owner", () => {
    const s = snapshot([["ann", null, [{ nodeId: "n1", alias: "bot" }]], ["bob", null, [{ nodeId: "n1", alias: "bot" }]]], [{ nodeId: "n1", alias: "bot" }]);
    const placed = place(s);
    expect(placed).toHaveLength(1);
    expect(placed[0]).toMatchObject({ ownerUserId: "ann", ownerName: "ANN" });
  });
});

describe("placeAgents: one agent per alias", () => {
  it.each([
    ["the newer one", [{ nodeId: "a", alias: "Bot", updatedAt: daysAgo(2) }, { nodeId: "b", alias: "bot", updatedAt: daysAgo(1) }], ["b"], ["a"]],
    [
      "at equal times the active one",
      [
        { nodeId: "a", alias: "Bot", updatedAt: daysAgo(1) },
        { nodeId: "b", alias: "bot", updatedAt: daysAgo(1), lifecycleState: "active" },
      ],
      ["b"],
      ["a"],
    ],
    ["then the node id", [{ nodeId: "b", alias: "Bot", updatedAt: daysAgo(1) }, { nodeId: "a", alias: "bot", updatedAt: daysAgo(1) }], ["a"], ["b"]],
    ["a timed one over an untimed one", [{ nodeId: "a", alias: "Bot" }, { nodeId: "b", alias: "bot", updatedAt: daysAgo(30) }], ["b"], ["a"]],
    ["no collapse when none has a time", [{ nodeId: "a", alias: "Bot" }, { nodeId: "b", alias: "bot", updatedAt: "not a time" }], ["a", "b"], []],
  ])("keeps %s", (_, agents, kept, duplicates) => {
    const placed = place(snapshot([["ann", null, agents]]));
    expect(placed.map((a) => a.nodeId).sort()).toEqual(kept);
    expect(placed.flatMap((a) => a.duplicateNodeIds)).toEqual(duplicates);
  });
});

describe("placeAgents: age filter and order", () => {
  const agents = [
    { nodeId: "old", alias: "old", updatedAt: daysAgo(7.01) },
    { nodeId: "edge", alias: "edge", updatedAt: daysAgo(7) },
    { nodeId: "new", alias: "new", updatedAt: daysAgo(1) },
    { nodeId: "untimed", alias: "untimed" },
  ];
  it("drops only what is older than the limit, keeping the exact edge", () => {
    expect(place(snapshot([["ann", null, agents]]), { maxAgeDays: 7 }).map((a) => a.nodeId)).toEqual(["edge", "new", "untimed"]);
    expect(place(snapshot([["ann", null, agents]])).map((a) => a.nodeId)).toEqual(["edge", "new", "old", "untimed"]);
  });

  it("sorts by alias in Chinese order, then node id", () => {
    const s = snapshot([["ann", null, [{ nodeId: "z", alias: "运维" }, { nodeId: "b", alias: "安全" }, { nodeId: "a", alias: "安全" }]]]);
    // Two aliases "安全" without times stay two agents.
    expect(place(s).map((a) => a.nodeId)).toEqual(["a", "b", "z"]);
  });
});

describe("placeAgents: pending moves", () => {
  const s = snapshot([["ann", null, [{ nodeId: "n1", alias: "bot", departmentId: "eng" }, { nodeId: "n2", alias: "two" }]]]);
  it.each([
    ["a move elsewhere is drawn there and marked", new Map([["n1", "ops"]]), { departmentId: "ops", sourceDepartmentId: "eng", demo: true }],
    ["a move out is drawn unassigned", new Map([["n1", null]]), { departmentId: null, demo: true }],
    ["a move to where it is is no change", new Map([["n1", "eng"]]), { departmentId: "eng", demo: false }],
    ["a move to an unknown department is drawn unassigned", new Map([["n1", "gone"]]), { departmentId: null, demo: true }],
  ])("%s", (_, pending, expected) => {
    expect(place(s, { pending }).find((a) => a.nodeId === "n1")).toMatchObject(expected);
  });

  it("settles a move once the Hub shows it", () => {
    const pending = new Map<string, string | null>([
      ["n1", "ops"],
      ["n2", "eng"],
      ["gone", "eng"],
    ]);
    const moved = snapshot([["ann", null, [{ nodeId: "n1", alias: "bot", departmentId: "ops" }, { nodeId: "n2", alias: "two" }]]]);
    expect([...unsettledMoves(pending, place(moved))]).toEqual([["n2", "eng"]]);
  });
});

describe("status and liveness", () => {
  it.each([
    [["working", "blocked"], "blocked"],
    [["running", "online"], "running"],
    [["", "offline"], "offline"],
    [["offline", "idle"], "idle"],
    [["error", "failed"], "error"],
    [[], ""],
  ])("merges %j into %j", (statuses, expected) => {
    expect(mergeStatus(statuses)).toBe(expected);
  });

  it("merges the sessions of an alias in any case", () => {
    expect(statusByAlias([{ alias: "Bot", status: "working" }, { alias: "bot", status: "blocked" }, { alias: 3, status: "x" }])).toEqual(new Map([["bot", "blocked"]]));
  });

  it.each([
    ["a status that is not offline", { lifecycleState: "paused" }, "idle", true],
    ["an offline status, even when active", { lifecycleState: "active", updatedAt: daysAgo(1) }, "offline", false],
    ["no status: active and recent", { lifecycleState: "active", updatedAt: daysAgo(1) }, undefined, true],
    ["no status: active but stale", { lifecycleState: "active", updatedAt: daysAgo(8) }, undefined, false],
    ["no status: not active", { lifecycleState: "paused", updatedAt: daysAgo(1) }, undefined, false],
  ])("live with %s", (_, agent, status, expected) => {
    expect(isLive(agent, status, NOW)).toBe(expected);
  });

  it("calls stale what was last updated over seven days ago", () => {
    expect([isStale({ updatedAt: daysAgo(7) }, NOW), isStale({ updatedAt: daysAgo(7.5) }, NOW), isStale({}, NOW)]).toEqual([false, true, false]);
  });
});
