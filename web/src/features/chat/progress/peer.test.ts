import { describe, expect, it } from "vitest";
import type { ChatRow } from "../model/chatRow";
import { isPeerDispatch, peerActivity, peerTimeline, peerToolOf } from "./peer";

const NOW = Date.parse("2026-03-10T10:10:00Z");
const row = (fields: Partial<ChatRow>): ChatRow => ({ task_id: "p1", from_name: "planner", from_node_id: "n1", to_name: "qa-bot", created_at: "2026-03-10 10:05:00", status: "delivered", ...fields });

describe("peer dispatch cards", () => {
  it.each([
    ["from a node, naming its target", row({}), {}, true],
    ["the user's own message", row({ from_node_id: null }), {}, false],
    ["towards a node in an agent's outgoing view", row({ from_node_id: null, to_node_id: "n2" }), { outgoingView: true }, true],
    ["a local failure", row({ _failed: true }), {}, false],
    ["no target", row({ to_name: "" }), {}, false],
  ] as const)("%s", (_name, r, options, peer) => {
    expect(isPeerDispatch(r, options)).toBe(peer);
  });

  it("lists the stamps in time order with the whole duration", () => {
    const timeline = peerTimeline(row({ delivered_at: "2026-03-10 10:05:01", started_at: "2026-03-10 10:05:03", completed_at: "2026-03-10 10:06:00", consumed_at: "2026-03-10 10:05:02" }));
    expect(timeline.stamps.map((s) => s.stamp)).toEqual(["created", "arrived", "consumed", "started", "finished"]);
    expect(timeline.durationMs).toBe(60_000);
  });

  it.each([
    ["replied", row({ status: "replied", result: "ok" }), "replied"],
    ["completed without text", row({ status: "completed" }), "completed"],
    ["timed out", row({ status: "timeout" }), "timeout"],
    ["canceled", row({ status: "canceled" }), "canceled"],
    ["stale after 10 minutes", row({ created_at: "2026-03-10 10:00:00" }), "stale"],
    ["queued", row({ status: "queued" }), "queued"],
    ["starting", row({ status: "acked" }), "starting"],
    ["responding", row({ status: "running", stage: "responding", stage_updated_at: "2026-03-10 10:09:00" }), "responding"],
    ["processing", row({ status: "running", stage: "thinking", stage_updated_at: "2026-03-10 10:09:00" }), "processing"],
    ["delivered", row({}), "delivered"],
  ] as const)("activity: %s", (_name, r, kind) => {
    expect(peerActivity(r, NOW).kind).toBe(kind);
  });

  it("names the tool and a plain file name only", () => {
    expect(peerToolOf("调用工具: read_file · report.md")).toEqual({ action: "read", file: "report.md" });
    expect(peerToolOf("调用工具: edit · src/a<b>.ts")).toEqual({ action: "edit", file: null });
    expect(peerToolOf("调用工具: bash · ls")).toEqual({ action: "bash", file: null });
    expect(peerActivity(row({ status: "running", stage: "tool", detail: "调用工具: grep", stage_updated_at: "2026-03-10 10:09:00", step_count: 3 }), NOW)).toEqual({ kind: "tool", tool: "grep", file: null, steps: 3 });
  });
});
