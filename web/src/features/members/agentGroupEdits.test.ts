// @vitest-environment node
import { describe, expect, it } from "vitest";
import { granteeCount, validAgentGroupName, withoutGroup } from "./agentGroupEdits";

describe("agent group edits", () => {
  it.each([
    ["", false],
    ["  ", false],
    ["写作组", true],
    ["a".repeat(64), true],
    ["a".repeat(65), false],
    // 64 characters outside the basic plane are 128 code units.
    ["😀".repeat(64), true],
  ])("name %j valid: %s", (name, valid) => {
    expect(validAgentGroupName(name)).toBe(valid);
  });

  it("counts the members whose grants name the group", () => {
    const lists = [
      { group_grants: [{ group_id: "g1" }, { group_id: "g2" }] },
      { group_grants: [{ group_id: "g2" }] },
      { group_grants: "g1" },
      null,
      { group_grants: [null, { group_id: "g1" }] },
    ];
    expect([granteeCount(lists, "g1"), granteeCount(lists, "g2"), granteeCount(lists, "g3")]).toEqual([2, 2, 0]);
  });

  it("drops a deleted group from the grants and leaves the rest as they are", () => {
    const state = { mode: "granted" as const, grants: [{ node_id: "n1", can_message: true }], groupGrants: [{ group_id: "g1", can_message: true }, { group_id: "g2", can_message: false }] };
    expect(withoutGroup(state, "g1").groupGrants).toEqual([{ group_id: "g2", can_message: false }]);
    expect(withoutGroup(state, "g9")).toBe(state);
    const none = { ...state, groupGrants: null };
    expect(withoutGroup(none, "g1")).toBe(none);
  });
});
