import { describe, expect, it } from "vitest";
import { dayNumber, dayText } from "../../time";
import { dashboardFromStats, readHubStats, usableTagStatus } from "./hubStats";

// Wednesday 18 March 2026, 10:00 in Shanghai.
const now = new Date(2026, 2, 18, 10, 0, 0);
const totals = { done: 6, done_approx: 0, created: 4, created_done: 1, completion_rate: 0.25, doing: 2, pool: 3 };
const daily = [
  { date: "2026-03-09", n: 1 }, // last Monday
  { date: "2026-03-11", n: 2 }, // last Wednesday: inside "same time last week"
  { date: "2026-03-12", n: 4 }, // last Thursday: after it
  { date: "2026-03-16", n: 1 },
  { date: "2026-03-17", n: 0 },
  { date: "2026-03-18", n: 2 },
];
const reply = (over: Record<string, unknown> = {}) => ({ ok: true, totals, daily, by_project: [], by_completer: [], recent: [], ...over });

describe("reading the Hub's statistics", () => {
  it.each([
    ["no totals", { totals: undefined }],
    ["no daily counts", { daily: undefined }],
    ["totals without a done count", { totals: { doing: 1 } }],
    ["a negative done count", { totals: { ...totals, done: -1 } }],
  ])("is not statistics with %s", (_, over) => {
    expect(readHubStats(reply(over))).toBeNull();
  });

  it("skips malformed entries and keeps the rest", () => {
    const s = readHubStats(
      reply({
        daily: [{ date: "2026-3-18", n: 1 }, { date: "2026-03-18", n: 1.5 }, { date: "2026-03-18", n: 2 }, null],
        by_completer: [{ kind: "robot", id: "x", n: 3 }, { kind: "node", id: "n1", n: 2, spark: [1, 1] }, { kind: "user", id: "u1", n: 0 }],
        recent: [{ id: "a", name: "old", completed_at: "2026-03-16 02:00:00" }, { id: "b", name: "new", completed_at: "2026-03-18T01:00:00Z" }, { name: "no id", completed_at: "2026-03-18T01:00:00Z" }],
      }),
    )!;
    expect([...s.daily]).toEqual([[dayNumber(2026, 3, 18), 2]]);
    expect(s.byCompleter).toEqual([{ person: { kind: "node", id: "n1" }, n: 2, spark: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1] }]);
    // Newest first; the zone-less time reads as UTC (10:00 in Shanghai).
    expect(s.recent.map((r) => [r.id, dayText(r.day)])).toEqual([
      ["b", "2026-03-18"],
      ["a", "2026-03-16"],
    ]);
  });
});

describe("the dashboard of the Hub's statistics", () => {
  const stats = (over: Record<string, unknown> = {}) => readHubStats(reply(over))!;
  it.each([
    // today 2 vs yesterday 0: no percentage without a previous value.
    ["today", 2, 0, null],
    // Monday 16 to today 3 vs last Monday to last Wednesday 3.
    ["week", 3, 3, 0],
    ["month", 10, null, null],
    ["all", 6, null, null],
  ] as const)("%s reads %d against %s", (period, value, previous, change) => {
    const d = dashboardFromStats(stats(), { now, period });
    expect([d.headline.value, d.headline.previous, d.headline.change]).toEqual([value, previous, change]);
  });

  it("claims no change when some completions are estimates", () => {
    const d = dashboardFromStats(stats({ totals: { ...totals, done_approx: 1 } }), { now, period: "week" });
    expect([d.approx, d.headline.change]).toEqual([true, null]);
    expect(dashboardFromStats(stats({ daily: [...daily, { date: "2026-03-10", n: 1 }] }), { now, period: "week" }).headline.change).toBe(-25);
  });

  it("takes doing, the rate, streaks and the agents' share from the reply", () => {
    const d = dashboardFromStats(stats({ by_completer: [{ kind: "node", id: "n", n: 3 }, { kind: "user", id: "u", n: 1 }] }), { now, period: "all" });
    expect([d.doing, d.completionRate, d.created, d.createdDone]).toEqual([2, 0.25, 4, 1]);
    expect(d.streak).toEqual({ current: 1, longest: 2 });
    expect(d.agentShare).toBe(0.5);
    expect(d.daily[d.daily.length - 1]).toBe(2);
    expect(dayText(d.busiest!.day)).toBe("2026-03-12");
  });
});

describe("the Hub's tag board", () => {
  const good = {
    project_id: null,
    complete: true,
    include_archived: false,
    visible: 3,
    totals: { pool: 1, doing: 1, done: 1, abandoned: 0 },
    // The doing task carries both tags.
    rows: [
      { tag: "ops", pool: 0, doing: 1, done: 1, abandoned: 0 },
      { tag: "ui", pool: 0, doing: 1, done: 0, abandoned: 0 },
      { tag: null, pool: 1, doing: 0, done: 0, abandoned: 0 },
    ],
  };
  it("is used when it describes the filtered, unarchived tasks", () => {
    expect(usableTagStatus(good, null)?.rows.map((r) => r.tag)).toEqual(["ops", "ui", null]);
    expect(usableTagStatus({ ...good, project_id: "p1" }, "p1")?.visible).toBe(3);
  });
  it.each([
    ["another project", { project_id: "p2" }, "p1"],
    ["no project filter in the snapshot", {}, "p1"],
    ["archived tasks counted", { include_archived: true }, null],
    ["an incomplete snapshot", { complete: false }, null],
    ["a stale snapshot", { stale: true }, null],
    ["totals not matching the visible count", { visible: 4 }, null],
    ["a row above its total", { rows: [...good.rows, { tag: "x", pool: 2, doing: 0, done: 0, abandoned: 0 }] }, null],
    ["rows short of a total", { rows: good.rows.slice(0, 2) }, null],
    ["a repeated tag", { rows: [...good.rows, good.rows[1]] }, null],
    ["no totals", { totals: undefined }, null],
  ])("is refused with %s", (_, over, project) => {
    expect(usableTagStatus({ ...good, ...over }, project)).toBeNull();
  });
});
