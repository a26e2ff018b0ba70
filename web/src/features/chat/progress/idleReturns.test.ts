import { describe, expect, it } from "vitest";
import type { ChatRow } from "../model/chatRow";
import { IDLE_RETURN_MS, idleNode, idleReturns, returnPage } from "./idleReturns";

const T0 = Date.parse("2026-03-10T10:00:00Z");
const at = (ms: number) => new Date(T0 + ms).toISOString();
const RID = "0b9f5b8e-2c1d-4f3a-9e8d-7c6b5a4f3e2d";
const held = { version: 1, phase: "not_started", queued_at: at(0), reported_at: at(1000), deadline_at: at(600_000), receipt_id: RID, guarded: true, actions: ["retry"] };
const row = (fields: Partial<ChatRow> = {}): ChatRow => ({ task_id: "t1", from_name: "alice", to_name: "helper", content: "整理周报", status: "failed", created_at: at(0), queue: held, ...fields });
const input = (now = 60_000) => ({ alias: "helper", userName: "alice", now: T0 + now });

describe("idle returns", () => {
  it.each([
    ["working → idle", "working", "idle", true],
    ["busy → IDLE (case folded)", "busy", " IDLE ", true],
    ["the first status seen", null, "idle", false],
    ["an empty status before", "", "idle", false],
    ["idle stays idle", "idle", "idle", false],
    ["idle → working", "idle", "working", false],
  ])("%s", (_name, before, after, expected) => {
    expect(idleNode(before, after)).toBe(expected);
  });

  // [case, row fields, now, taken]
  const cases: Array<[string, Partial<ChatRow>, number, boolean]> = [
    ["an own held message with a retry id", {}, 60_000, true],
    ["another agent's row", { to_name: "other" }, 60_000, false],
    ["someone else's message", { from_name: "bob" }, 60_000, false],
    ["a row still waiting, not failed", { status: "queued", queue: { ...held, phase: "waiting" } }, 60_000, false],
    ["no text to send again", { content: "  " }, 60_000, false],
    ["an unguarded receipt gives no replacement id", { queue: { ...held, guarded: false } }, 60_000, false],
    ["retry not among the actions", { queue: { ...held, actions: ["transfer"] } }, 60_000, false],
    ["a requeued outcome is resolved", { queue: { ...held, outcome: "requeued" } }, 60_000, false],
    ["an invalid receipt", { queue: { ...held, version: 2 } }, 60_000, false],
    ["expiry 1 001 ms away", {}, 598_999, true],
    ["expiry exactly 1 000 ms away", {}, 599_000, false],
    ["a local pending row", { _localId: "l-1" }, 60_000, false],
    ["a proactive row", { _proactive: true }, 60_000, false],
  ];
  it.each(cases)("candidate: %s", (_name, fields, now, taken) => {
    expect(idleReturns([row(fields)], input(now)).length).toBe(taken ? 1 : 0);
  });

  it("lists the newest first and offers the newest to locate", () => {
    const rows = [row({ task_id: "old", created_at: at(0) }), row({ task_id: "new", created_at: at(5_000) })];
    const found = idleReturns(rows, input());
    expect(found.map((r) => r.task_id)).toEqual(["new", "old"]);
    expect(returnPage(found, T0, T0 + 1_000)).toEqual({ textKey: "chat.queue.idleMany", locateKey: "chat.queue.locateLatest", count: 2, taskId: "new" });
    expect(returnPage(found.slice(1), T0, T0 + 1_000)).toEqual({ textKey: "chat.queue.idleOne", locateKey: "chat.queue.locate", count: 1, taskId: "old" });
  });

  it("is up for 45 s after the agent fell idle, and only with something to return", () => {
    const found = idleReturns([row()], input());
    expect(returnPage(found, T0, T0 + IDLE_RETURN_MS - 1)).not.toBeNull();
    expect(returnPage(found, T0, T0 + IDLE_RETURN_MS)).toBeNull();
    expect(returnPage(found, null, T0)).toBeNull();
    expect(returnPage([], T0, T0)).toBeNull();
  });
});
