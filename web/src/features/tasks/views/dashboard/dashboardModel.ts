// The completion dashboard computed from the tasks themselves: one pass
// over the rows gathers completions by day, project and completer, then the
// period's figures are read off those. Completion times fall back to the
// last change and the creation time, and what came from a fallback is
// marked approximate so that no percentage is claimed for it.
import { hubMs } from "#/hub/hubTime";
import { personKey, type Person, type Task } from "#/hub/requirements/rows";
import { dayOf, dayOfMs, firstOfMonth, mondayOf, startOfDayMs } from "../../time";

export type DashPeriod = "today" | "week" | "month" | "all";
export const DASH_DAYS = 371;
export const DASH_SPARK_DAYS = 14;
export const DASH_RECENT = 20;
export const DASH_LEADERS = 20;

export interface Completion {
  task: Task;
  ms: number;
  day: number;
  by: Person | null;
  approx: boolean;
}

export function completionOf(task: Task): Completion | null {
  if (task.column !== "done") return null;
  const at = task.completedAt || task.updatedAt || task.createdAt;
  const ms = hubMs(at);
  if (!ms) return null;
  const givenApprox = !!task.completedAt && task.completedAtApprox === true;
  let by: Person | null = task.completedBy ?? null;
  let fallback = false;
  if (!by) {
    // A completer guessed from another field makes the count approximate; no
    // completer at all leaves the count as it is.
    by = (!givenApprox ? task.updatedBy : null) ?? task.agentOwner ?? task.owner ?? null;
    fallback = by !== null;
  }
  return { task, ms, day: dayOfMs(ms), by, approx: !task.completedAt || givenApprox || fallback };
}

export interface Leader {
  person: Person;
  n: number;
  // Completions per day, oldest first, ending today.
  spark: number[];
}

// A completion as the recent list shows it, from the rows or from the Hub.
export interface RecentDone {
  id: string;
  name: string;
  ms: number;
  day: number;
  approx: boolean;
}

export interface Dashboard {
  period: DashPeriod;
  approx: boolean;
  partial: boolean;
  headline: { value: number; previous: number | null; change: number | null };
  doneToday: number;
  doneYesterday: number;
  doneWeek: number;
  doneLastWeek: number;
  doing: number;
  created: number;
  createdDone: number;
  // null when nothing was created in the period.
  completionRate: number | null;
  // Completions per day over DASH_DAYS, oldest first, ending today.
  daily: number[];
  firstDay: number;
  byProject: Array<{ projectId: string | null; n: number }>;
  leaders: Leader[];
  recent: RecentDone[];
  streak: { current: number; longest: number };
  busiest: { day: number; n: number } | null;
  agentShare: number | null;
}

export function periodStartDay(period: DashPeriod, today: number): number | null {
  if (period === "today") return today;
  if (period === "week") return mondayOf(today);
  if (period === "month") return firstOfMonth(today);
  return null;
}

// The same moment a week earlier, on the local clock.
const weekEarlier = (now: Date): number => {
  const t = new Date(now.getTime());
  t.setDate(t.getDate() - 7);
  return t.getTime();
};

// Current run of days with completions (an empty today does not end it) and the longest.
export function streaks(daily: readonly number[]): { current: number; longest: number } {
  let longest = 0;
  let run = 0;
  for (const n of daily) {
    run = n > 0 ? run + 1 : 0;
    longest = Math.max(longest, run);
  }
  let i = daily.length - 1;
  if (i >= 0 && daily[i] === 0) i--;
  let current = 0;
  while (i >= 0 && daily[i] > 0) {
    current++;
    i--;
  }
  return { current, longest };
}

export function percentChange(value: number, previous: number | null, trusted: boolean): number | null {
  if (!trusted || previous === null || previous <= 0) return null;
  return Math.round(((value - previous) / previous) * 100);
}

export interface DashOptions {
  now: Date;
  period: DashPeriod;
  projectId: string | null;
  partial: boolean;
}

export function computeDashboard(rows: readonly Task[], o: DashOptions): Dashboard {
  const today = dayOf(o.now);
  const nowMs = o.now.getTime();
  const firstDay = today - DASH_DAYS + 1;
  const startDay = periodStartDay(o.period, today);
  const startMs = startDay === null ? -Infinity : startOfDayMs(startDay);
  const week = mondayOf(today);
  const lastWeekStart = startOfDayMs(week - 7);
  const lastWeekEnd = weekEarlier(o.now);
  const daily = new Array<number>(DASH_DAYS).fill(0);
  const projects = new Map<string | null, number>();
  const leaders = new Map<string, Leader>();
  const completions: Completion[] = [];
  let doneToday = 0;
  let doneYesterday = 0;
  let doneWeek = 0;
  let doneLastWeek = 0;
  let doing = 0;
  let created = 0;
  let createdDone = 0;
  let approx = false;
  // Whether a headline figure holds an approximate completion.
  const rough = { today: false, yesterday: false, week: false, lastWeek: false };
  let inPeriod = 0;
  let byAgents = 0;
  for (const t of rows) {
    if (o.projectId && t.projectId !== o.projectId) continue;
    if (t.column === "doing" && !t.archived) doing++;
    const createdMs = hubMs(t.createdAt);
    const c = completionOf(t);
    if (createdMs >= startMs && createdMs <= nowMs) {
      created++;
      if (c) createdDone++;
    }
    if (!c || c.ms > nowMs) continue;
    completions.push(c);
    if (c.day === today) {
      doneToday++;
      rough.today ||= c.approx;
    }
    if (c.day === today - 1) {
      doneYesterday++;
      rough.yesterday ||= c.approx;
    }
    if (c.day >= week) {
      doneWeek++;
      rough.week ||= c.approx;
    }
    if (c.ms >= lastWeekStart && c.ms <= lastWeekEnd) {
      doneLastWeek++;
      rough.lastWeek ||= c.approx;
    }
    if (c.day >= firstDay) daily[c.day - firstDay]++;
    if (c.ms < startMs) continue;
    inPeriod++;
    if (c.approx) approx = true;
    projects.set(t.projectId ?? null, (projects.get(t.projectId ?? null) ?? 0) + 1);
    if (c.by) {
      if (c.by.kind === "node") byAgents++;
      const key = personKey(c.by);
      const leader = leaders.get(key) ?? { person: c.by, n: 0, spark: new Array<number>(DASH_SPARK_DAYS).fill(0) };
      leader.n++;
      const back = today - c.day;
      if (back >= 0 && back < DASH_SPARK_DAYS) leader.spark[DASH_SPARK_DAYS - 1 - back]++;
      leaders.set(key, leader);
    }
  }
  const roughHeadline = o.period === "today" ? rough.today || rough.yesterday : o.period === "week" ? rough.week || rough.lastWeek : approx;
  const trusted = !o.partial && !roughHeadline;
  const headline =
    o.period === "today"
      ? { value: doneToday, previous: doneYesterday }
      : o.period === "week"
        ? { value: doneWeek, previous: doneLastWeek }
        : { value: inPeriod, previous: null };
  let busiest: { day: number; n: number } | null = null;
  daily.forEach((n, i) => {
    if (n > 0 && (!busiest || n >= busiest.n)) busiest = { day: firstDay + i, n };
  });
  return {
    period: o.period,
    approx,
    partial: o.partial,
    headline: { ...headline, change: percentChange(headline.value, headline.previous, trusted) },
    doneToday,
    doneYesterday,
    doneWeek,
    doneLastWeek,
    doing,
    created,
    createdDone,
    completionRate: created ? createdDone / created : null,
    daily,
    firstDay,
    byProject: [...projects].map(([projectId, n]) => ({ projectId, n })).sort((a, b) => b.n - a.n),
    leaders: [...leaders.values()].sort((a, b) => b.n - a.n || personKey(a.person).localeCompare(personKey(b.person))).slice(0, DASH_LEADERS),
    recent: completions
      .filter((c) => c.ms >= startMs)
      .sort((a, b) => b.ms - a.ms)
      .slice(0, DASH_RECENT)
      .map((c) => ({ id: c.task.id, name: c.task.name, ms: c.ms, day: c.day, approx: c.approx })),
    streak: streaks(daily),
    busiest,
    agentShare: inPeriod ? byAgents / inPeriod : null,
  };
}

// The bar chart's top: 4 for an empty chart, the peak rounded up to an even
// number up to 10, else up to a multiple of 10.
export function axisMax(peak: number): number {
  if (peak <= 0) return 4;
  if (peak <= 10) return Math.ceil(peak / 2) * 2;
  return Math.ceil(peak / 10) * 10;
}

export const heatLevel = (n: number, max: number): number => (n <= 0 ? 0 : Math.min(4, 1 + Math.floor((n / Math.max(1, max)) * 3.999)));

export interface TagStatusRow {
  tag: string | null;
  pool: number;
  doing: number;
  done: number;
  abandoned: number;
}

// Per tag (and once for untagged tasks), the non-archived tasks by status;
// a task with two tags counts in both rows.
export function tagStatusBoard(rows: readonly Task[], projectId: string | null, collate: (a: string, b: string) => number): { rows: TagStatusRow[]; visible: number } {
  const byTag = new Map<string | null, TagStatusRow>();
  let visible = 0;
  for (const t of rows) {
    if (t.archived || (projectId && t.projectId !== projectId)) continue;
    visible++;
    const tags = t.tags?.length ? t.tags : [null];
    for (const tag of tags) {
      const row = byTag.get(tag) ?? { tag, pool: 0, doing: 0, done: 0, abandoned: 0 };
      row[t.column]++;
      byTag.set(tag, row);
    }
  }
  return { rows: sortTagRows([...byTag.values()], collate), visible };
}

// Most open (pool + doing) first, then the most tasks, then by name with the untagged row last.
export function sortTagRows(rows: TagStatusRow[], collate: (a: string, b: string) => number): TagStatusRow[] {
  const open = (r: TagStatusRow) => r.pool + r.doing;
  const total = (r: TagStatusRow) => open(r) + r.done + r.abandoned;
  return rows.sort((a, b) => open(b) - open(a) || total(b) - total(a) || (a.tag === null ? 1 : b.tag === null ? -1 : collate(a.tag, b.tag)));
}
