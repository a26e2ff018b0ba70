import { describe, expect, it } from "vitest";
import type { Task } from "#/hub/requirements/rows";
import { localeOrder } from "#/hub/localeOrder";
import { THEME_STYLE_IDS, resolvePalette } from "#/platform/appearance/palettes";
import { boardNow, boardTasks } from "../../fixtures/tasks";
import { dayNumber, dayText } from "../../time";
import { axisMax, completionOf, computeDashboard, heatLevel, percentChange, streaks, tagStatusBoard } from "./dashboardModel";
import { HEAT_BASE, HEAT_MIN_CONTRAST, contrastRatio, heatPalette } from "./heatColors";

const base: Task = { id: "x", name: "x", priority: "normal", assignee: "", due: "", column: "done", createdAt: "2026-03-01T02:00:00Z" };
const node = (id: string) => ({ kind: "node" as const, id });
const user = (id: string) => ({ kind: "user" as const, id });
const dash = (rows: Task[], period: "today" | "week" | "month" | "all" = "week", now = boardNow(), partial = false) =>
  computeDashboard(rows, { now, period, projectId: null, partial });

describe("completion time and completer", () => {
  it.each([
    ["given time and completer", { completedAt: "2026-03-17T03:00:00Z", completedBy: user("u") }, "2026-03-17", "user:u", false],
    ["the last change without a completion time", { completedAt: null, updatedAt: "2026-03-11T08:00:00Z", updatedBy: user("u") }, "2026-03-11", "user:u", true],
    ["the creation time without either", { createdAt: "2026-03-02T20:00:00Z" }, "2026-03-03", "", true],
    ["nobody to credit: the given time stays exact", { completedAt: "2026-03-17T03:00:00Z" }, "2026-03-17", "", false],
    // Zone-less: 20:00 UTC is the next morning in Shanghai.
    ["a zone-less completion time as UTC", { completedAt: "2026-03-16 20:00:00", completedBy: user("u") }, "2026-03-17", "user:u", false],
    ["the agent owner when nobody is named", { completedAt: "2026-03-17T03:00:00Z", agentOwner: node("n"), owner: user("o") }, "2026-03-17", "node:n", true],
    ["the owner after that", { completedAt: "2026-03-17T03:00:00Z", owner: user("o") }, "2026-03-17", "user:o", true],
    // An approximate completion time does not credit the last editor.
    ["no last editor for an approximate time", { completedAt: "2026-03-17T03:00:00Z", completedAtApprox: true, updatedBy: user("u"), owner: user("o") }, "2026-03-17", "user:o", true],
  ])("%s", (_, over, day, by, approx) => {
    const c = completionOf({ ...base, ...over } as Task)!;
    expect([dayText(c.day), c.by ? `${c.by.kind}:${c.by.id}` : "", c.approx]).toEqual([day, by, approx]);
  });

  it("counts nothing for open tasks", () => {
    expect(completionOf({ ...base, column: "doing" })).toBeNull();
  });
});

describe("dashboard counts on the shared board", () => {
  const d = dash(boardTasks(), "week");
  it("counts today, yesterday, the week from Monday and the doing column", () => {
    expect([d.doneToday, d.doneYesterday, d.doneWeek, d.doing]).toEqual([1, 1, 3, 3]);
    // Last week up to Wednesday 10:00: t16 on the 11th was done at 16:00, after that moment.
    expect(d.doneLastWeek).toBe(0);
    expect(d.headline).toEqual({ value: 3, previous: 0, change: null });
  });

  it("rates completion over the tasks created in the period", () => {
    // Created since Monday 16 March: t13 and t14, neither done.
    expect([d.created, d.createdDone, d.completionRate]).toEqual([2, 0, 0]);
    const all = dash(boardTasks(), "all");
    expect([all.created, all.createdDone]).toEqual([16, 5]);
    expect(all.headline.value).toBe(5);
    expect(all.approx).toBe(true);
  });

  it("lists recent completions newest first and projects by count", () => {
    const all = dash(boardTasks(), "all");
    expect(all.recent.map((c) => c.id)).toEqual(["t12", "t06", "t07", "t16", "t15"]);
    expect(all.byProject).toEqual([
      { projectId: "app", n: 3 },
      { projectId: "web", n: 2 },
    ]);
  });
});

describe("dashboard weeks and changes", () => {
  const doneAt = (at: string, id = at): Task => ({ ...base, id, completedAt: at, completedBy: user("u") });
  it("compares with last week only up to the same moment", () => {
    // Now: Wednesday 18 March 10:00. Wednesday the 11th at 09:00 counts, at 11:00 not.
    const d = dash([doneAt("2026-03-11T01:00:00Z"), doneAt("2026-03-11T03:00:00Z"), doneAt("2026-03-09T00:00:00Z"), doneAt("2026-03-08T15:00:00Z")]);
    expect(d.doneLastWeek).toBe(2);
    expect(d.doneWeek).toBe(0);
  });

  it.each([
    ["yesterday 0", "today", [doneAt("2026-03-18T01:00:00Z")], false, null],
    ["partial data", "today", [doneAt("2026-03-18T01:00:00Z"), doneAt("2026-03-17T01:00:00Z")], true, null],
    ["approximate data", "today", [doneAt("2026-03-18T01:00:00Z"), { ...base, id: "a", updatedAt: "2026-03-17T01:00:00Z" }], false, null],
    ["both known", "today", [doneAt("2026-03-18T01:00:00Z", "a"), doneAt("2026-03-18T01:30:00Z", "b"), doneAt("2026-03-17T01:00:00Z")], false, 100],
  ] as const)("%s: change %s", (_, period, rows, partial, change) => {
    expect(dash([...rows], period, boardNow(), partial).headline.change).toBe(change);
  });

  it("keeps the week's Monday start over a Sunday", () => {
    const sunday = new Date("2026-03-22T12:00:00+08:00");
    const d = dash([doneAt("2026-03-16T01:00:00Z"), doneAt("2026-03-15T12:00:00Z")], "week", sunday);
    expect(d.doneWeek).toBe(1);
  });

  it("shows no percentage for a previous value of zero", () => {
    expect(percentChange(3, 0, true)).toBeNull();
    expect(percentChange(1, 4, true)).toBe(-75);
  });
});

describe("dashboard charts", () => {
  it.each([
    [0, 4],
    [1, 2],
    [3, 4],
    [4, 4],
    [9, 10],
    [10, 10],
    [11, 20],
    [37, 40],
  ])("a peak of %i gives an axis of %i", (peak, max) => {
    expect(axisMax(peak)).toBe(max);
  });

  it.each([
    [0, 10, 0],
    [1, 10, 1],
    [5, 10, 2],
    [10, 10, 4],
    [3, 3, 4],
    [1, 0, 4],
  ])("%i of a maximum %i is level %i", (n, max, level) => {
    expect(heatLevel(n, max)).toBe(level);
  });

  it.each([
    [[0, 1, 1, 0, 1, 1, 1, 0], 3, 3],
    [[1, 1, 0, 0], 0, 2],
    // An empty today keeps the run that ended yesterday.
    [[1, 1, 1, 0], 3, 3],
    [[1, 0, 1, 1], 2, 2],
    [[0, 0], 0, 0],
  ])("streaks of %j: current %i, longest %i", (daily, current, longest) => {
    expect(streaks(daily)).toEqual({ current, longest });
  });

  it("names the busiest day, the latest of a tie", () => {
    const rows = ["2026-03-10T01:00:00Z", "2026-03-10T02:00:00Z", "2026-03-12T01:00:00Z", "2026-03-12T02:00:00Z"].map((at, i) => ({ ...base, id: `${i}`, completedAt: at }));
    expect(dash(rows).busiest).toEqual({ day: dayNumber(2026, 3, 12), n: 2 });
  });

  it("keeps every heat colour at the contrast floor on every light and dark background", () => {
    expect(contrastRatio("#9be9a8", "#ffffff")).toBeLessThan(HEAT_MIN_CONTRAST);
    for (const style of THEME_STYLE_IDS)
      for (const mode of ["light", "dark"] as const) {
        const p = resolvePalette(mode, style);
        for (const bg of [p.bg, p.card]) for (const c of heatPalette(p.text, bg)) expect(contrastRatio(c, bg)).toBeGreaterThanOrEqual(HEAT_MIN_CONTRAST);
      }
    // Colours already visible stay as they are.
    expect(heatPalette("#18181b", "#ffffff")[3]).toBe(HEAT_BASE[3]);
  });
});

describe("tag status board", () => {
  it("counts each tag and the untagged, open counts first, archived left out", () => {
    const tasks: Task[] = [...boardTasks(), { ...base, id: "z", column: "pool", tags: ["规划"], archived: true }];
    const board = tagStatusBoard(tasks, null, localeOrder.compare);
    expect(board.visible).toBe(16);
    expect(board.rows.map((r) => [r.tag, r.pool, r.doing, r.done, r.abandoned])).toEqual([
      [null, 4, 1, 0, 1],
      ["规划", 1, 1, 1, 0],
      ["后端", 1, 0, 3, 0],
      ["文档", 1, 0, 1, 0],
      ["设计", 0, 1, 0, 0],
      ["支付", 1, 0, 0, 0],
    ]);
  });

  it("keeps to the project filter", () => {
    const board = tagStatusBoard(boardTasks(), "web", localeOrder.compare);
    expect(board.visible).toBe(5);
    // Ties on open and total: the untagged row after the named tags.
    expect(board.rows.map((r) => r.tag)).toEqual(["文档", "设计", null, "规划"]);
  });
});
