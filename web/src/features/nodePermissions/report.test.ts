import { describe, expect, it } from "vitest";
import { translate } from "#/i18n/translate";
import { auditLines, nodeReport, reportHeadline, routeLabel } from "./report";
import "./texts";

const zh = (key: string, params?: Record<string, unknown>) => translate(key, params, "zh");
const body = (row: Record<string, unknown>, mode = "enforce") => ({ mode, nodes: [{ node_id: "other", total: 9 }, { node_id: "n1", ...row }] });

describe("the permission report", () => {
  it("keeps the node's hits above zero, most first and then by name with Han before Latin", () => {
    const r = nodeReport(
      body({
        total: 7,
        by_reason: { tool_not_allowed: 2, peer_not_allowed: 2, mode_readonly: 3, sender_not_allowed: 0 },
        routes: [
          { route: "mcp:send_task", reason: "peer_not_allowed", hits: 2 },
          { route: "mcp:broadcast", reason: "mode_readonly", hits: 3 },
          { route: "SSE /events", reason: "x", hits: -1 },
          { route: "", reason: "x", hits: 4 },
        ],
      }),
      "n1",
    )!;
    expect(r.reasons.map((h) => h.key)).toEqual(["mode_readonly", "peer_not_allowed", "tool_not_allowed"]);
    expect(r.routes.map((h) => h.key)).toEqual(["mcp:broadcast", "mcp:send_task"]);
    expect(nodeReport({ nodes: [{ node_id: "n1", by_reason: { 甲: 1, b: 1 } }] }, "n1")!.reasons.map((h) => h.key)).toEqual(["甲", "b"]);
    expect(nodeReport(body({}), "missing")).toBeNull();
    expect(nodeReport(null, "n1")).toBeNull();
  });

  it.each([
    [{ total: 0 }, "enforce", "过去 7 天没有本来会被拦下的操作"],
    [{ total: 4 }, "enforce", "过去 7 天拦下了 4 次"],
    [{ total: 4 }, "log", "过去 7 天本来会拦下 4 次"],
    [{ total: 4 }, "off", "过去 7 天本来会拦下 4 次"],
  ])("%j in mode %s reads %s", (row, mode, want) => expect(reportHeadline(nodeReport(body(row, mode), "n1")!, zh)).toBe(want));

  it.each([
    ["mcp:send_task", "派活 / 发消息"],
    ["mcp:send_message", "派活 / 发消息"],
    ["mcp:broadcast", "群发"],
    ["mcp:reassign_task", "重派 / 撤回任务"],
    ["mcp:requirements_update", "任务看板"],
    ["mcp:projects_list", "任务看板"],
    ["SSE /events/network", "订阅消息推送"],
    ["mcp:read_file", "read_file"],
    ["PUT /api/x", "PUT /api/x"],
  ])("route %s reads %s", (route, want) => expect(routeLabel(route, zh)).toBe(want));
});

describe("the lifecycle audit", () => {
  it("lists readable entries newest first and marks the lifecycle ones", () => {
    const lines = auditLines([
      { action: "grants_changed", actor: "ann", at: "2027-01-01T08:00:00Z" },
      { action: "stop_node", actor: "bob", at: "2027-01-01T09:00:00Z" },
      { action: "", actor: "x" },
      "junk",
      { action: "start_node", actor: "ann", at: "not a time" },
    ]);
    expect(lines.map((l) => [l.action, l.lifecycle])).toEqual([
      ["stop_node", true],
      ["grants_changed", false],
      ["start_node", true],
    ]);
  });
});
