import { describe, expect, it } from "vitest";
import { appendLive, chipOf, feedList, historyEvents, liveEvent, LOGS_MAX, relativeTime, rowAction, type FeedEvent } from "./feedModel";

const hubTime = (v: unknown) => (typeof v === "string" ? Date.parse(v) || 0 : 0);
const ev = (extra: Partial<FeedEvent>): FeedEvent => ({ key: "k", kind: "task", type: "new_task", time: 0, source: "live", ...extra });

describe("history", () => {
  it("keeps tasks with an id, once, ordered by time then key", () => {
    const rows = historyEvents(
      [
        { task_id: "b", created_at: "2026-01-01T00:00:02Z", from_name: "ann", to_name: "bot", status: "queued", priority: "high" },
        { task_id: " a ", created_at: "2026-01-01T00:00:02Z" },
        { task_id: "b", created_at: "2026-01-01T00:00:09Z" },
        { task_id: "  " },
        { task_id: "c", created_at: "never" },
        null,
      ],
      hubTime,
    );
    expect(rows.map((r) => [r.key, r.time > 0])).toEqual([
      ["task:c", false],
      ["task:a", true],
      ["task:b", true],
    ]);
    expect(rows[2]).toMatchObject({ kind: "task", type: "new_task", from: "ann", to: "bot", status: "queued", priority: "high", source: "history" });
  });
});

describe("live frames", () => {
  it.each([
    ["keep-alive", { type: " Heartbeat " }, null],
    ["connected", { type: "connected" }, null],
    ["a task", { type: "new_task", task_id: "t", from: "ann", to_name: "bot", _at: 5 }, { kind: "task", type: "new_task", from: "ann", to: "bot", time: 5 }],
    ["a reply by name", { type: "task_replied", from_name: "bot", to: "ann" }, { kind: "reply", from: "bot", to: "ann" }],
    ["a node takes its alias as receiver", { type: "node_added", alias: "n1" }, { kind: "node", to: "n1" }],
    ["an untyped frame", { task_id: "t" }, { kind: "other", type: "(unknown)" }],
  ])("%s", (_name, frame, expected) => {
    const out = liveEvent(frame, 3);
    if (expected === null) expect(out).toBeNull();
    else expect(out).toMatchObject({ key: "live:3", source: "live", ...expected });
  });

  it("keeps the 500 newest live events", () => {
    let live: FeedEvent[] = [];
    for (let i = 0; i < LOGS_MAX + 3; i++) live = appendLive(live, ev({ key: `live:${i}` }));
    expect(live).toHaveLength(LOGS_MAX);
    expect(live[0].key).toBe("live:3");
  });
});

describe("feedList", () => {
  it("a live new_task hides its history row; newest first", () => {
    const history = [ev({ key: "task:a", task_id: "a", source: "history" }), ev({ key: "task:b", task_id: "b", source: "history" })];
    const live = [ev({ key: "live:1", task_id: "a" }), ev({ key: "live:2", type: "new_reply", kind: "reply", task_id: "b" })];
    expect(feedList(history, live).map((e) => e.key)).toEqual(["live:2", "live:1", "task:b"]);
  });

  it("keeps the last 500 of history and live together", () => {
    const history = Array.from({ length: 50 }, (_, i) => ev({ key: `task:${i}`, task_id: `h${i}`, source: "history" }));
    const live = Array.from({ length: LOGS_MAX }, (_, i) => ev({ key: `live:${i}`, type: "new_reply" }));
    const list = feedList(history, live);
    expect(list).toHaveLength(LOGS_MAX);
    expect(list.some((e) => e.source === "history")).toBe(false);
  });
});

describe("chips", () => {
  it.each([
    [{ status: "In_Progress" }, "eventFeed.chip.running", "busy", "In_Progress"],
    [{ status: "canceled" }, "eventFeed.chip.cancelled", "plain", "canceled"],
    [{ status: "paused" }, null, "plain", "paused"],
    [{ kind: "node", type: "node_renamed" }, "eventFeed.chip.nodeRenamed", "plain", "node_renamed"],
    [{ kind: "reply", type: "new_reply" }, "eventFeed.chip.reply", "plain", "new_reply"],
    [{ kind: "other", type: "custom_kind" }, null, "plain", "custom_kind"],
  ] as Array<[Partial<FeedEvent>, string | null, string, string]>)("%j", (extra, key, tone, raw) => {
    expect(chipOf(ev(extra))).toEqual({ key, tone, raw });
  });
});

describe("relativeTime", () => {
  // Local wall time, in a week without a clock change anywhere, so the date
  // form reads the same in every zone the suite runs in.
  const now = new Date(2026, 0, 20, 12, 0).getTime();
  it.each([
    [59000, "eventFeed.time.justNow", undefined],
    [60000, "eventFeed.time.minutes", { n: 1 }],
    [3600000 * 23 + 1, "eventFeed.time.hours", { n: 23 }],
    [86400000 * 7 - 1, "eventFeed.time.days", { n: 6 }],
    [86400000 * 7, "eventFeed.time.date", { date: "01-13 12:00" }],
    [-5000, "eventFeed.time.justNow", undefined],
  ])("%i ms ago", (age, key, params) => expect(relativeTime(now - age, now)).toEqual(params ? { key, params } : { key }));

  it("an unknown time has none", () => expect(relativeTime(0, 1)).toBeNull());
});

describe("rowAction", () => {
  it.each([
    ["sent by me", { from: "me", to: "bot", task_id: "t" }, { kind: "chat", peer: "bot", taskId: "t" }],
    ["sent to me", { from: "bot", to: "me", task_id: "t" }, { kind: "chat", peer: "bot", taskId: "t" }],
    ["between others", { from: "a", to: "b", task_id: "t" }, { kind: "task", taskId: "t" }],
    ["to myself", { from: "me", to: "me", task_id: "t" }, { kind: "task", taskId: "t" }],
    ["nothing to open", { from: "a", to: "b" }, null],
  ])("%s", (_name, extra, expected) => expect(rowAction(ev(extra), "me")).toEqual(expected));
});
