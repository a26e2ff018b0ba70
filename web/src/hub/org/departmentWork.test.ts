// @vitest-environment node
import { describe, expect, it } from "vitest";
import { readDepartmentNodes } from "./departmentWork";

describe("readDepartmentNodes", () => {
  it.each([
    ["no body", null, []],
    ["no list", { ok: true }, []],
    [
      "a full row",
      { nodes: [{ node_id: "n1", alias: "bot", display_name: "Bot", department_id: "eng", owner_user_id: "u1", status: "online", degraded: [{ label: "lifecycle", reason: "paused" }] }] },
      [{ nodeId: "n1", alias: "bot", displayName: "Bot", departmentId: "eng", ownerUserId: "u1", status: "online", degraded: [{ label: "lifecycle", reason: "paused" }] }],
    ],
    [
      "names fall back to the node id, bad degraded entries and rows without an id drop, a repeated id counts once",
      { nodes: [{ node_id: "n2", degraded: [{ reason: "x" }, "offline", { label: "offline" }] }, { alias: "ghost" }, { node_id: "n2", alias: "again" }, 7] },
      [{ nodeId: "n2", alias: "n2", displayName: "n2", departmentId: null, ownerUserId: null, status: "", degraded: [{ label: "offline" }] }],
    ],
  ])("%s", (_, body, expected) => {
    expect(readDepartmentNodes(body)).toEqual(expected);
  });
});
