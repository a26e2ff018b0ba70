import { describe, expect, it } from "vitest";
import type { Task } from "#/hub/requirements/rows";
import { boardNow, boardTasks } from "../../fixtures/tasks";
import { dateOfDay, dayNumber, dayOf, dayText } from "../../time";
import { calendarDays, cellCapacity, cellFit, dayDot, keyMove, placeTasks, swipeStep, turnPage } from "./calendarModel";

const today = dayOf(boardNow());

describe("calendar days", () => {
  it.each([
    // March 2026 starts on a Sunday: the grid opens on Monday 23 February.
    [dayNumber(2026, 3, 18), "month", "2026-02-23", "2026-04-05"],
    // February 2027 starts on a Monday: the 1st is the first cell.
    [dayNumber(2027, 2, 10), "month", "2027-02-01", "2027-03-14"],
    [dayNumber(2026, 3, 22), "week", "2026-03-16", "2026-03-22"],
  ] as const)("from %i in %s mode: %s to %s", (anchor, mode, first, last) => {
    const days = calendarDays(anchor, mode);
    expect(days.length).toBe(mode === "month" ? 42 : 7);
    expect([dayText(days[0]), dayText(days[days.length - 1])]).toEqual([first, last]);
  });

  it.each([
    [dayNumber(2026, 1, 31), "month", 1, "2026-02-01"],
    [dayNumber(2026, 1, 31), "month", -1, "2025-12-01"],
    [dayNumber(2026, 12, 20), "month", 1, "2027-01-01"],
    [dayNumber(2026, 3, 29), "week", 1, "2026-04-05"],
  ] as const)("a page turn from %i (%s, %i) lands on %s", (anchor, mode, step, want) => {
    expect(dayText(turnPage(anchor, mode, step))).toBe(want);
  });
});

describe("calendar placement", () => {
  it("puts the five tasks of 20 March in the day's order and counts the undated", () => {
    const { byDay, undated } = placeTasks(boardTasks());
    expect(undated).toBe(2);
    // Open all-day by priority then name, the timed one, the closed one last.
    expect(byDay.get(dayNumber(2026, 3, 20))!.map((t) => t.name)).toEqual(["整理季度路线图", "回复客户反馈", "同步周会纪要", "准备演示环境", "评审接口文档"]);
  });

  it("places a timed due on its local day across a month end", () => {
    const t: Task = { id: "a", name: "a", priority: "normal", assignee: "", due: "2026-03-31T17:00:00Z", column: "pool", createdAt: "" };
    expect([...placeTasks([t]).byDay.keys()].map(dayText)).toEqual(["2026-04-01"]);
  });

  it.each([
    [100, 3, 5, { shown: 2, more: 3 }],
    [100, 3, 3, { shown: 3, more: 0 }],
    [49, 0, 2, { shown: 0, more: 2 }],
    [50, 1, 2, { shown: 0, more: 2 }],
    [72, 2, 0, { shown: 0, more: 0 }],
  ])("a %i px cell holds %i entries; %i due show %j", (height, capacity, count, fit) => {
    expect(cellCapacity(height)).toBe(capacity);
    expect(cellFit(capacity, count)).toEqual(fit);
  });

  it("dots a day open while one task is open, done when all are closed", () => {
    const { byDay } = placeTasks(boardTasks());
    expect(dayDot(byDay.get(dayNumber(2026, 3, 20)))).toBe("open");
    expect(dayDot(byDay.get(dayNumber(2026, 3, 17)))).toBe("done");
    expect(dayDot(byDay.get(today + 100))).toBeNull();
  });
});

describe("calendar moves", () => {
  it.each([
    [dayNumber(2026, 1, 31), "PageDown", { y: 2026, m: 2, d: 28 }],
    [dayNumber(2026, 3, 31), "PageUp", { y: 2026, m: 2, d: 28 }],
    [dayNumber(2026, 3, 2), "ArrowUp", { y: 2026, m: 2, d: 23 }],
    [dayNumber(2026, 2, 28), "ArrowRight", { y: 2026, m: 3, d: 1 }],
  ])("from %i, %s reaches %j", (day, key, want) => {
    expect(dateOfDay(keyMove(day, key)!)).toEqual(want);
  });

  it("ignores other keys", () => {
    expect(keyMove(today, "Enter")).toBeNull();
  });

  it.each([
    [-60, 30, 1],
    [60, 30, -1],
    [60, 45, null],
    [49, 0, null],
  ] as const)("a swipe of %i, %i turns %s", (dx, dy, step) => {
    expect(swipeStep(dx, dy)).toBe(step);
  });
});
