// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { OrgSnapshot } from "#/hub/org/snapshot";
import { departmentPlacement } from "./departmentPlacement";

const NOW = Date.parse("2026-03-12T00:00:00Z");
const dept = (id: string) => ({ id, name: id, parentId: null, leaderUserId: null, sort: 0, memberCount: 0 });
const snapshot: OrgSnapshot = {
  departments: [dept("eng"), dept("ops")],
  members: [],
  owners: [
    {
      userId: "ann",
      username: "ann",
      displayName: "Ann",
      departmentId: "ops",
      agents: [
        // Long offline: still counted where it is placed.
        { nodeId: "n-old", alias: "old", departmentId: "eng", updatedAt: "2025-01-01T00:00:00Z", lifecycleState: "paused" },
        { nodeId: "n-free", alias: "free", departmentId: null, updatedAt: "2026-03-11T00:00:00Z", lifecycleState: "active" },
        { nodeId: "n-lost", alias: "lost", departmentId: "gone", updatedAt: "2026-03-11T00:00:00Z", lifecycleState: "active" },
      ],
    },
  ],
  unowned: [],
  directory: true,
  departmentsApi: true,
  agentDepartmentSupported: true,
};

describe("departmentPlacement", () => {
  it("follows the organisation's placement, stale agents included, and leaves the unplaced out", () => {
    const rows = [{ node_id: "n-free", department_id: "ops" }];
    expect([...departmentPlacement(snapshot, new Set(["eng", "ops"]), rows, NOW)]).toEqual([["n-old", "eng"]]);
  });

  it("without a snapshot takes the node rows' departments that are in the tree", () => {
    const rows = [{ node_id: "a", department_id: "eng" }, { node_id: "b", department_id: "gone" }, { node_id: "c" }, { department_id: "eng" }];
    expect([...departmentPlacement(null, new Set(["eng"]), rows, NOW)]).toEqual([["a", "eng"]]);
  });
});
