// Where the Gantt chart puts each task: its span in local days, the group
// it is drawn in, the days the chart covers, and the day a dragged bar ends
// on. Pure, with today given by the caller.
import { hubMs } from "#/hub/hubTime";
import type { Project } from "#/hub/requirements/projects";
import type { Person, Task } from "#/hub/requirements/rows";
import { isClosedColumn } from "#/hub/requirements/values/column";
import { localeOrder } from "#/hub/localeOrder";
import { dayOfMs, dueDay, mondayOf } from "../../time";

export const GANTT_DAY_PX = { day: 32, week: 10 } as const;
export type GanttScale = keyof typeof GANTT_DAY_PX;
export type GanttGrouping = "project" | "agent";
export const GANTT_MIN_AHEAD_DAYS = 21;
export const GANTT_BEHIND_DAYS = 7;
export const GANTT_MAX_BEHIND_DAYS = 120;
export const GANTT_LABEL_PX = 260;
export const GANTT_HEADER_PX = 48;
export const GANTT_ROW_PX = 34;
export const GANTT_GROUP_PX = 36;

export interface GanttBar {
  task: Task;
  start: number;
  end: number;
  // The start came after the due, so the bar is the due day alone.
  collapsed: boolean;
  overdue: boolean;
}

export interface GanttGroup {
  key: string;
  // null for the "none" group, which comes last.
  label: string | null;
  color: string | null;
  bars: GanttBar[];
}

export interface GanttPlan {
  groups: GanttGroup[];
  undated: Task[];
  first: number;
  last: number;
}

export interface GanttContext {
  today: number;
  projects: readonly Project[] | null;
  personName(p: Person): string;
}

export function ganttBar(task: Task, today: number): GanttBar | null {
  const end = dueDay(task.due);
  if (end === null) return null;
  const start = (task.start ? dueDay(task.start) : null) ?? dayOfMs(hubMs(task.createdAt));
  const collapsed = start > end;
  return { task, start: collapsed ? end : start, end, collapsed, overdue: end < today && !isClosedColumn(task.column) };
}

// From a week behind today (or the earliest start, at most 120 days back) to
// three weeks ahead (or the latest end), widened to whole weeks with a few
// days of margin.
export function ganttRange(bars: readonly GanttBar[], today: number): { first: number; last: number } {
  let from = today - GANTT_BEHIND_DAYS;
  let to = today + GANTT_MIN_AHEAD_DAYS;
  for (const b of bars) {
    from = Math.min(from, b.start);
    to = Math.max(to, b.end);
  }
  from = Math.max(from, today - GANTT_MAX_BEHIND_DAYS);
  return { first: mondayOf(from - 3), last: mondayOf(to + 7) + 6 };
}

const responsibleAgent = (t: Task): Person | null => t.agentOwner ?? (t.owner?.kind === "node" ? t.owner : null);

const byBar = (a: GanttBar, b: GanttBar) => a.start - b.start || a.end - b.end || localeOrder.compare(a.task.name, b.task.name);

export function planGantt(tasks: readonly Task[], grouping: GanttGrouping, ctx: GanttContext): GanttPlan {
  const bars: GanttBar[] = [];
  const undated: Task[] = [];
  for (const t of tasks) {
    const bar = ganttBar(t, ctx.today);
    if (bar) bars.push(bar);
    else undated.push(t);
  }
  undated.sort((a, b) => hubMs(b.createdAt) - hubMs(a.createdAt));
  const groups = new Map<string, GanttGroup>();
  const none: GanttGroup = { key: "", label: null, color: null, bars: [] };
  const projectOf = new Map((ctx.projects ?? []).map((p, i) => [p.id, { p, i }]));
  for (const bar of bars) {
    let key = "";
    let label = "";
    let color: string | null = null;
    if (grouping === "project") {
      const found = bar.task.projectId ? projectOf.get(bar.task.projectId) : undefined;
      if (found) [key, label, color] = [found.p.id, found.p.name, found.p.color];
    } else {
      const agent = responsibleAgent(bar.task);
      if (agent) [key, label] = [`${agent.kind}:${agent.id}`, ctx.personName(agent) || agent.id];
    }
    if (!key) {
      none.bars.push(bar);
      continue;
    }
    const group = groups.get(key) ?? { key, label, color, bars: [] };
    group.bars.push(bar);
    groups.set(key, group);
  }
  const ordered = [...groups.values()];
  if (grouping === "project") {
    const rank = (g: GanttGroup) => projectOf.get(g.key)!;
    ordered.sort((a, b) => rank(a).p.sort - rank(b).p.sort || rank(a).i - rank(b).i);
  } else {
    ordered.sort((a, b) => localeOrder.compare(a.label ?? "", b.label ?? ""));
  }
  if (none.bars.length) ordered.push(none);
  for (const g of ordered) g.bars.sort(byBar);
  return { groups: ordered, undated, ...ganttRange(bars, ctx.today) };
}

// The end day after a horizontal drag: whole days, never before the start
// unless the bar was already collapsed onto its due.
export function draggedEnd(bar: GanttBar, dx: number, dayPx: number): number {
  const days = Math.round(dx / dayPx);
  const end = bar.end + days;
  return bar.collapsed ? end : Math.max(bar.start, end);
}

// Projects are the first grouping once the Hub has any.
export const defaultGrouping = (projects: readonly Project[] | null): GanttGrouping => (projects && projects.some((p) => !p.archived) ? "project" : "agent");

// The row index of the group holding the first bar (in row order) that
// shows inside the horizontal window [left, right) of the chart, so the
// chart opens with that group at the top; 0 when no bar shows.
export function firstVisibleGroup(rows: ReadonlyArray<{ kind: "group" } | { kind: "bar"; bar: GanttBar }>, first: number, dayPx: number, left: number, right: number): number {
  let group = 0;
  for (let i = 0; i < rows.length; i++) {
    const r = rows[i];
    if (r.kind === "group") {
      group = i;
      continue;
    }
    const x0 = (r.bar.start - first) * dayPx;
    const x1 = (r.bar.end - first + 1) * dayPx;
    if (x1 > left && x0 < right) return group;
  }
  return 0;
}

export type WeekLabel = "this" | "last" | "next" | "range";

export interface GanttWeek {
  monday: number;
  label: WeekLabel;
  bars: GanttBar[];
}

// The phone's Gantt: dated tasks by the week (from Monday) of their due,
// oldest week first, each week in due order; `current` is the first week
// that is this week or later, where the list opens.
export function ganttWeeks(tasks: readonly Task[], today: number): { weeks: GanttWeek[]; current: number } {
  const thisWeek = mondayOf(today);
  const byWeek = new Map<number, GanttBar[]>();
  for (const t of tasks) {
    const bar = ganttBar(t, today);
    if (!bar) continue;
    const monday = mondayOf(bar.end);
    byWeek.set(monday, [...(byWeek.get(monday) ?? []), bar]);
  }
  const weeks = [...byWeek]
    .sort(([a], [b]) => a - b)
    .map(([monday, bars]) => ({
      monday,
      label: (monday === thisWeek ? "this" : monday === thisWeek - 7 ? "last" : monday === thisWeek + 7 ? "next" : "range") as WeekLabel,
      bars: bars.sort((a, b) => a.end - b.end || localeOrder.compare(a.task.name, b.task.name)),
    }));
  const current = weeks.findIndex((w) => w.monday >= thisWeek);
  return { weeks, current: current < 0 ? Math.max(0, weeks.length - 1) : current };
}
