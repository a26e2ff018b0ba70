import { describe, expect, it } from "vitest";
import type { Task } from "#/hub/requirements/rows";
import { boardNow, boardProjects, boardTasks } from "../../fixtures/tasks";
import { dayNumber, dayOf, dayText } from "../../time";
import { draggedEnd, firstVisibleGroup, ganttBar, ganttRange, ganttWeeks, planGantt, type GanttBar } from "./ganttModel";

const today = dayOf(boardNow());
const base: Task = { id: "x", name: "x", priority: "normal", assignee: "", due: "", column: "pool", createdAt: "2026-03-10T02:00:00Z" };
const bar = (over: Partial<Task>) => ganttBar({ ...base, ...over }, today)!;
const names = { "node:n-a": "张三", "node:n-b": "阿明", "node:n-c": "Bob", "user:u-1": "李四" } as Record<string, string>;
const ctx = { today, projects: boardProjects(), personName: (p: { kind: string; id: string }) => names[`${p.kind}:${p.id}`] ?? "" };

describe("gantt bars", () => {
  it.each([
    ["start to due", { start: "2026-03-09", due: "2026-03-20" }, ["2026-03-09", "2026-03-20", false]],
    ["the creation day without a start", { due: "2026-03-20" }, ["2026-03-10", "2026-03-20", false]],
    // A zone-less creation time is UTC: 23:30Z is already the next day in Shanghai.
    ["a zone-less creation time read as UTC", { due: "2026-03-20", createdAt: "2026-03-10 23:30:00" }, ["2026-03-11", "2026-03-20", false]],
    ["a start after the due collapsed on the due", { start: "2026-03-25", due: "2026-03-23" }, ["2026-03-23", "2026-03-23", true]],
    ["a timed due on its local day", { start: "2026-03-16", due: "2026-03-27T17:00:00Z" }, ["2026-03-16", "2026-03-28", false]],
  ])("%s", (_, over, [start, end, collapsed]) => {
    const b = bar(over);
    expect([dayText(b.start), dayText(b.end), b.collapsed]).toEqual([start, end, collapsed]);
  });

  it("marks only open tasks ending before today as overdue", () => {
    expect(bar({ due: "2026-03-17" }).overdue).toBe(true);
    expect(bar({ due: "2026-03-18" }).overdue).toBe(false);
    expect(bar({ due: "2026-03-17", column: "done" }).overdue).toBe(false);
    expect(bar({ due: "2026-03-17", column: "abandoned" }).overdue).toBe(false);
  });

  it("leaves undated tasks out of the chart, newest first", () => {
    const plan = planGantt(boardTasks(), "project", ctx);
    expect(plan.undated.map((t) => t.name)).toEqual(["清理过期分支", "调研竞品"]);
    expect(plan.groups.flatMap((g) => g.bars).length).toBe(boardTasks().length - 2);
  });
});

describe("gantt range", () => {
  const days = (b: number[]) => b.map((start) => ({ start, end: start + 1 }) as never);
  it.each([
    // Only near bars: a week behind (11 March, then the Monday of 8 March) and three weeks ahead.
    ["near bars", days([today]), "2026-03-02", "2026-04-19"],
    ["an early start", days([dayNumber(2026, 2, 2)]), "2026-01-26", "2026-04-19"],
    // 200 days back is cut at 120 (18 Nov 2025, Tuesday), then to the Monday three days before.
    ["a start far back clamped at 120 days", days([today - 200]), "2025-11-10", "2026-04-19"],
    ["a late end", [{ start: today, end: dayNumber(2026, 5, 6) }] as never, "2026-03-02", "2026-05-17"],
  ])("%s", (_, bars, first, last) => {
    const r = ganttRange(bars, today);
    expect([dayText(r.first), dayText(r.last)]).toEqual([first, last]);
  });

  it("starts on a Monday and ends on a Sunday", () => {
    const r = planGantt(boardTasks(), "project", ctx);
    expect(new Date(`${dayText(r.first)}T00:00:00Z`).getUTCDay()).toBe(1);
    expect(new Date(`${dayText(r.last)}T00:00:00Z`).getUTCDay()).toBe(0);
  });
});

describe("gantt groups", () => {
  it("orders projects by their sort order with the tasks without a project last", () => {
    const plan = planGantt(boardTasks(), "project", ctx);
    expect(plan.groups.map((g) => g.label)).toEqual(["移动端 3.0", "官网改版", null]);
    // Within a group: by start, then end, then name.
    expect(plan.groups[0].bars.map((b) => b.task.id)).toEqual(["t16", "t01", "t06", "t02", "t10", "t12", "t11"]);
  });

  it("groups by the responsible agent, names in Chinese order, the agent owner before a node owner", () => {
    const tasks: Task[] = [
      { ...base, id: "1", name: "a", due: "2026-03-20", agentOwner: { kind: "node", id: "n-a" } },
      { ...base, id: "2", name: "b", due: "2026-03-20", owner: { kind: "node", id: "n-b" } },
      { ...base, id: "3", name: "c", due: "2026-03-20", owner: { kind: "user", id: "u-1" } },
      { ...base, id: "4", name: "d", due: "2026-03-20", owner: { kind: "node", id: "n-b" }, agentOwner: { kind: "node", id: "n-c" } },
    ];
    const plan = planGantt(tasks, "agent", ctx);
    expect(plan.groups.map((g) => [g.label, g.bars.map((b) => b.task.id)])).toEqual([
      ["阿明", ["2"]],
      ["张三", ["1"]],
      ["Bob", ["4"]],
      [null, ["3"]],
    ]);
  });
});

describe("gantt drag", () => {
  const open = bar({ start: "2026-03-16", due: "2026-03-20" });
  const collapsed = bar({ start: "2026-03-25", due: "2026-03-23" });
  it.each([
    ["47 px at 32 px a day is one day", open, 47, 32, "2026-03-21"],
    ["15 px is none", open, 15, 32, "2026-03-20"],
    ["back two days", open, -64, 32, "2026-03-18"],
    ["never before the start", open, -320, 32, "2026-03-16"],
    ["a collapsed bar may go earlier", collapsed, -64, 32, "2026-03-21"],
    ["the week scale", open, 26, 10, "2026-03-23"],
  ])("%s", (_, b, dx, px, want) => {
    expect(dayText(draggedEnd(b, dx, px))).toBe(want);
  });
});

describe("gantt opening row", () => {
  const bar = (start: number, end: number) => ({ kind: "bar" as const, bar: { start, end } as GanttBar });
  const group = { kind: "group" as const };
  // Days from 100 at 10 px: group A holds a bar of days 100–104, group B one of 130–140.
  const rows = [group, bar(100, 104), group, bar(130, 140)];
  it.each([
    ["the window over the first bar", 0, 300, 0],
    ["the window past the first bar", 200, 500, 2],
    ["a window touching the first bar's last day", 49, 300, 0],
    ["a window between the bars, ending where the second starts", 60, 300, 0],
    ["a window over no bar", 600, 900, 0],
  ])("%s", (_, left, right, want) => {
    expect(firstVisibleGroup(rows, 100, 10, left, right)).toBe(want);
  });
});

describe("gantt weeks on a phone", () => {
  // Today is Wednesday 18 March 2026.
  const t = (id: string, due: string, name = id): Task => ({ ...base, id, name, due });
  it("groups by the Monday of the due, labels the near weeks and opens on the first current one", () => {
    const { weeks, current } = ganttWeeks([t("a", "2026-03-22"), t("b", "2026-03-16", "b2"), t("c", "2026-03-11"), t("d", "2026-04-02"), t("e", ""), t("f", "2026-03-16", "b1"), t("g", "2026-03-24T15:00:00Z")], today);
    expect(weeks.map((w) => [dayText(w.monday), w.label, w.bars.map((b) => b.task.id)])).toEqual([
      ["2026-03-09", "last", ["c"]],
      ["2026-03-16", "this", ["f", "b", "a"]],
      // 15:00Z on the 24th is the 24th in Shanghai, the next week's Tuesday.
      ["2026-03-23", "next", ["g"]],
      ["2026-03-30", "range", ["d"]],
    ]);
    expect(current).toBe(1);
  });
  it.each([
    ["only past weeks: the latest", ["2026-02-02", "2026-03-02"], 1],
    ["only future weeks: the first", ["2026-04-06", "2026-04-20"], 0],
    ["nothing dated", [], 0],
  ])("%s", (_, dues, current) => {
    expect(ganttWeeks(dues.map((d, i) => t(String(i), d)), today).current).toBe(current);
  });
});
