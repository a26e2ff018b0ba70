import { describe, expect, it } from "vitest";
import { commentsOf, readEvent, readEventsReply, sortedEvents, mergeEvents, type TaskEvent } from "./events";
import { activityType, applyRead, collapseRows, dayLabel, describeEvent, filterEvents, nextRead, noFeedFilter, olderRead, tally, type FeedState } from "./feed";

const T0 = Date.UTC(2026, 2, 10, 8, 0, 0);
let n = 0;
function ev(over: Partial<Record<string, unknown>> & { atMs?: number }): TaskEvent {
  n += 1;
  const { atMs, ...rest } = over;
  const raw = { id: String(n), requirement_id: "r1", kind: "changed", field: "name", old: "a", new: "b", actor: { kind: "user", id: "u1" }, at: new Date(atMs ?? T0).toISOString(), ...rest };
  const e = readEvent(raw);
  if (!e) throw new Error("fixture");
  return e;
}
const min = 60000;

describe("reading events", () => {
  it.each([
    ["numeric id", { id: 7 }],
    ["unknown kind", { kind: "updated" }],
    ["no task", { requirement_id: "" }],
    ["unparsable time", { at: "soon" }],
  ])("drops an event with %s", (_l, over) => {
    expect(readEvent({ id: "1", requirement_id: "r", kind: "comment", at: "2026-03-10T08:00:00Z", ...over })).toBeNull();
  });

  it("reads the reply's paging fields strictly", () => {
    expect(readEventsReply({ events: [{ id: "1", requirement_id: "r", kind: "created", at: "2026-03-10T08:00:00Z" }, null], next_cursor: "", server_time: 5, has_more: "yes" })).toMatchObject({
      nextCursor: null,
      serverTime: null,
      hasMore: false,
    });
  });

  it("reads a zone-less time as UTC", () => {
    expect(readEvent({ id: "1", requirement_id: "r", kind: "created", at: "2026-03-10 08:00:00" })?.atMs).toBe(T0);
  });

  it("merges by id, later copy wins, newest first then higher numeric id", () => {
    const a = ev({ id: "9", atMs: T0 });
    const b = ev({ id: "10", atMs: T0 });
    const c = ev({ id: "2", atMs: T0 + min });
    const again = { ...a, new: "changed" };
    const list = sortedEvents(mergeEvents(mergeEvents(new Map(), [a, b, c]), [again]));
    expect(list.map((e) => e.id)).toEqual(["2", "10", "9"]);
    expect(list[2].new).toBe("changed");
  });
});

describe("comments", () => {
  it("shows the last 20 non-empty comments of the task, oldest first, and counts the rest", () => {
    const events = [
      ...Array.from({ length: 25 }, (_, i) => ev({ kind: "comment", field: null, new: { text: `c${i}` }, atMs: T0 + i * min })),
      ev({ kind: "comment", new: { text: "  " }, atMs: T0 + 99 * min }),
      ev({ kind: "comment", new: { text: "other task" }, requirement_id: "r2" }),
      ev({ kind: "changed", new: { text: "not a comment" } }),
    ];
    const { shown, hidden } = commentsOf(events.reverse(), "r1");
    expect(hidden).toBe(5);
    expect(shown.map((c) => c.text)).toEqual(Array.from({ length: 20 }, (_, i) => `c${i + 5}`));
  });
});

describe("collapsing changes", () => {
  it.each([
    ["4 minutes apart", 4 * min, 1],
    ["exactly five minutes", 5 * min, 1],
    ["6 minutes apart", 6 * min, 2],
  ])("two changes by one person %s → %i row(s)", (_l, gap, rows) => {
    const list = [ev({ atMs: T0 + gap }), ev({ atMs: T0, field: "due" })];
    expect(collapseRows(list)).toHaveLength(rows);
  });

  it("measures from the row's newest event, so a chain never spans more than five minutes", () => {
    const list = [ev({ atMs: T0 + 8 * min }), ev({ atMs: T0 + 4 * min }), ev({ atMs: T0 })];
    expect(collapseRows(list).map((r) => r.events.length)).toEqual([2, 1]);
  });

  it.each([
    ["another actor", { actor: { kind: "node", id: "u1" } }],
    ["another task", { requirement_id: "r2" }],
    ["a comment", { kind: "comment", new: { text: "x" } }],
  ])("keeps %s on its own row", (_l, over) => {
    expect(collapseRows([ev({ atMs: T0 + min }), ev({ atMs: T0, ...over })])).toHaveLength(2);
  });
});

describe("types and descriptions", () => {
  it.each([
    [{ kind: "created" }, "created"],
    [{ kind: "deleted" }, "archive"],
    [{ field: "column", old: "pool", new: "done" }, "done"],
    [{ field: "column", old: "pool", new: "doing" }, "status"],
    [{ field: "description" }, "title"],
    [{ field: "agent_owner" }, "people"],
    [{ field: "priority" }, "schedule"],
    [{ field: "checklist_item" }, "checklist"],
    [{ field: "parent_id" }, "project"],
    [{ field: "archived" }, "archive"],
    [{ field: "something_new" }, "archive"],
  ])("%j filters as %s", (over, want) => expect(activityType(ev(over))).toBe(want));

  it.each([
    [{ field: "column", old: "pool", new: "done" }, { kind: "text", text: "完成了任务" }],
    [{ field: "column", old: "doing", new: "abandoned" }, { kind: "text", text: "废弃了任务" }],
    [{ field: "column", old: "done", new: "doing" }, { kind: "column", text: "重新打开了任务", to: "doing" }],
    [{ field: "column", old: "pool", new: "doing" }, { kind: "value", field: "column", from: "pool", to: "doing", quoted: false }],
    [{ field: "name", old: "", new: "新" }, { kind: "value", field: "name", from: null, to: "新", quoted: true }],
    [{ field: "owner", old: null, new: { kind: "user", id: "u2" } }, { kind: "person", text: "将负责人设为", who: { kind: "user", id: "u2" } }],
    [{ field: "agent_owner", old: { kind: "node", id: "n" }, new: null }, { kind: "text", text: "移除了负责 Agent" }],
    [{ field: "tags", old: ["a", "b"], new: ["b", "a"] }, { kind: "text", text: "调整了标签" }],
    [{ field: "tags", old: ["a"], new: ["b"] }, { kind: "set", text: "添加了标签", added: ["b"], removed: ["a"] }],
    [{ field: "participants", old: [], new: [{ kind: "node", id: "n1" }] }, { kind: "set", text: "添加了参与人", added: ["node:n1"], removed: [] }],
    [{ field: "checklist_item", new: "[x] 写测试" }, { kind: "item", text: "勾选了检查项", item: "写测试" }],
    [{ field: "checklist_item", new: "[ ] 写测试" }, { kind: "item", text: "取消勾选检查项", item: "写测试" }],
    [{ field: "checklist", old: [1], new: [1, 2, 3] }, { kind: "count", from: 1, to: 3 }],
    [{ field: "project_id", old: null, new: "p1" }, { kind: "project", from: null, to: "p1" }],
    [{ field: "parent_id", old: "x", new: null }, { kind: "text", text: "移出了父任务" }],
    [{ field: "archived", old: false, new: true }, { kind: "text", text: "归档了任务" }],
    [{ field: "archived", old: true, new: false }, { kind: "text", text: "取消归档了任务" }],
    [{ field: "archived", old: true, new: null }, { kind: "text", text: "取消归档了任务" }],
    [{ field: "whatever" }, { kind: "text", text: "修改了任务" }],
  ])("%j reads %j", (over, want) => expect(describeEvent(ev(over))).toEqual(want));
});

describe("the feed's reads", () => {
  const now = T0 + 60 * min;
  const reply = (events: TaskEvent[], more = false, cursor: string | null = null) => ({ events, nextCursor: cursor, serverTime: new Date(now).toISOString(), hasMore: more });

  it("starts with a seven-day window, then follows the server time", () => {
    const first = nextRead(null, now);
    expect(first).toEqual({ kind: "first", since: new Date(now - 7 * 24 * 3600 * 1000).toISOString(), limit: 500 });
    const state = applyRead(null, first, reply([ev({})]))!;
    expect(nextRead(state, now + 20000)).toEqual({ kind: "follow", since: new Date(now).toISOString(), limit: 500 });
  });

  it("a follow-up that has more discards the list and asks for a first read", () => {
    const state = applyRead(null, nextRead(null, now), reply([ev({})]))!;
    const follow = nextRead(state, now);
    expect(applyRead(state, follow, reply([ev({})], true))).toBeNull();
    expect(nextRead(null, now).kind).toBe("first");
  });

  it("pages back with the cursor, else the last event's id, until nothing is left", () => {
    const older = ev({ atMs: T0 - min });
    const newer = ev({ atMs: T0 });
    let state = applyRead(null, nextRead(null, now), reply([newer, older], true)) as FeedState;
    expect(olderRead(state)).toEqual({ kind: "older", cursor: older.id, limit: 500 });
    state = applyRead(state, olderRead(state)!, reply([ev({ atMs: T0 - 9 * min })], false, "c2")) as FeedState;
    expect(state.byId.size).toBe(3);
    expect(olderRead(state)).toBeNull();
  });
});

describe("filters and tally", () => {
  const ctx = {
    meKey: "user:me",
    taskOf: (id: string) =>
      ({ r1: { owner: { kind: "user" as const, id: "me" }, participants: [], projectId: "p-child" }, r2: { owner: null, participants: [{ kind: "user" as const, id: "me" }], projectId: null }, r3: { owner: null, participants: [], projectId: "p-other" } })[id],
    projectSet: (id: string) => new Set(id === "p" ? ["p", "p-child"] : [id]),
  };
  const events = [ev({ requirement_id: "r1" }), ev({ requirement_id: "r2", kind: "comment", new: { text: "x" } }), ev({ requirement_id: "r3", actor: { kind: "node", id: "bot" } }), ev({ requirement_id: "gone" })];
  it.each([
    ["mine: owner or participant", { mine: true }, ["r1", "r2"]],
    ["a project with its descendants", { project: "p" }, ["r1"]],
    ["no project, unknown tasks out", { project: "__none__" }, ["r2"]],
    ["actors", { actors: ["node:bot"] }, ["r3"]],
    ["types", { types: ["comment" as const] }, ["r2"]],
  ])("%s", (_l, over, want) => {
    expect(filterEvents(events, { ...noFeedFilter(), ...over }, ctx).map((e) => e.requirementId)).toEqual(want);
  });
  it("counts distinct members and agents", () => expect(tally(events)).toEqual({ total: 4, members: 1, agents: 1 }));
});

describe("day headers", () => {
  const now = new Date(2026, 2, 11, 9, 0).getTime();
  it.each([
    [new Date(2026, 2, 11, 0, 1).getTime(), "今天"],
    [new Date(2026, 2, 10, 23, 59).getTime(), "昨天"],
    [new Date(2026, 2, 8, 12, 0).getTime(), "周日"],
    [new Date(2026, 2, 1, 12, 0).getTime(), "2026-03-01"],
  ])("%i → %s", (ms, want) => expect(dayLabel(ms, now)).toBe(want));
});
