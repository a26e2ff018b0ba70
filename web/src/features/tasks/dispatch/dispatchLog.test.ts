import { describe, expect, it } from "vitest";
import { dispatchBucket, dispatchCounts, filterDispatch, nextDispatchLimit, readDispatchRows } from "./dispatchLog";

describe("dispatch log", () => {
  it.each([
    ["running", "running"],
    ["working", "running"],
    [" Delivered ", "running"],
    ["failed", "failed"],
    ["error", "failed"],
    ["timeout", "failed"],
    ["replied", "replied"],
    ["completed", "replied"],
    ["pending", "pending"],
    ["created", "pending"],
    ["", "pending"],
    [undefined, "pending"],
    ["queued", "unknown"],
    ["cancelled", "unknown"],
    [3, "unknown"],
  ] as const)("status %j → %s", (status, bucket) => {
    expect(dispatchBucket(status)).toBe(bucket);
  });

  const rows = readDispatchRows([
    { task_id: "a", status: "running", priority: "HIGH", from_name: "alice", to_name: "coder", content: "  修登录  ", created_at: "2026-03-10 02:00:00" },
    { task_id: "b", status: "failed", from_name: "planner", to_name: "coder", content: "" },
    { task_id: "a", status: "replied" },
    { status: "replied" },
    { task_id: "c", status: "completed", created_at: "not a time" },
    { task_id: "d", status: "queued" },
  ]);

  it("reads each task once, in the Hub's order, with what a row shows", () => {
    expect(rows.map((r) => r.id)).toEqual(["a", "b", "c", "d"]);
    expect(rows[0]).toEqual({ id: "a", bucket: "running", status: "running", high: true, atMs: Date.parse("2026-03-10T02:00:00Z"), from: "alice", to: "coder", content: "修登录" });
    expect([rows[1].high, rows[1].content, rows[2].atMs]).toEqual([false, "", null]);
  });

  it("counts the chips and filters by them; an unknown status is only under all", () => {
    expect(dispatchCounts(rows)).toEqual({ all: 4, running: 1, failed: 1, replied: 1 });
    expect(filterDispatch(rows, "replied").map((r) => r.id)).toEqual(["c"]);
    expect(filterDispatch(rows, "all").map((r) => r.id)).toEqual(["a", "b", "c", "d"]);
  });

  it.each([
    ["a full page asks for 30 more", 30, 30, 60],
    ["a longer answer too", 60, 61, 90],
    ["a short answer was the whole log", 60, 42, 60],
  ])("%s", (_, limit, received, next) => {
    expect(nextDispatchLimit(limit, received)).toBe(next);
  });
});
