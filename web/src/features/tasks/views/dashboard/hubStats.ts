// The Hub's own statistics, read strictly and turned into the dashboard the
// local computation gives, so both sources draw the same cards. A reply
// without totals or daily counts is not statistics at all (the caller then
// counts the rows itself); a tag snapshot is used only when it describes
// exactly the tasks the board would count.
import { hubMs } from "#/hub/hubTime";
import { readPerson, type Person } from "#/hub/requirements/rows";
import type { Column } from "#/hub/requirements/values/column";
import { dayNumber, dayOf, dayOfMs, firstOfMonth, mondayOf } from "../../time";
import { DASH_DAYS, DASH_LEADERS, DASH_RECENT, DASH_SPARK_DAYS, percentChange, streaks, type Dashboard, type DashPeriod, type RecentDone, type TagStatusRow } from "./dashboardModel";

type Obj = Record<string, unknown>;
const obj = (v: unknown): Obj | null => (v && typeof v === "object" && !Array.isArray(v) ? (v as Obj) : null);
const count = (v: unknown): number | null => (typeof v === "number" && Number.isInteger(v) && v >= 0 ? v : null);

export interface HubTotals {
  done: number;
  doneApprox: number;
  created: number;
  createdDone: number;
  completionRate: number | null;
  doing: number;
  pool: number;
}

export interface HubStats {
  totals: HubTotals;
  // Completions by local day number.
  daily: Map<number, number>;
  byProject: Array<{ projectId: string | null; n: number }>;
  byCompleter: Array<{ person: Person; n: number; spark: number[] }>;
  unattributed: number;
  recent: RecentDone[];
  tagStatus: unknown;
}

const DATE_RE = /^(\d{4})-(\d{2})-(\d{2})$/;

function readTotals(v: unknown): HubTotals | null {
  const t = obj(v);
  if (!t) return null;
  const done = count(t.done);
  const doing = count(t.doing);
  if (done === null || doing === null) return null;
  const created = count(t.created) ?? 0;
  const createdDone = Math.min(count(t.created_done) ?? 0, created);
  const rate = typeof t.completion_rate === "number" && t.completion_rate >= 0 && t.completion_rate <= 1 ? t.completion_rate : created ? createdDone / created : null;
  return { done, doneApprox: Math.min(count(t.done_approx) ?? 0, done), created, createdDone, completionRate: created ? rate : null, doing, pool: count(t.pool) ?? 0 };
}

export function readHubStats(body: unknown): HubStats | null {
  const b = obj(body);
  if (!b || !Array.isArray(b.daily)) return null;
  const totals = readTotals(b.totals);
  if (!totals) return null;
  const daily = new Map<number, number>();
  for (const raw of b.daily) {
    const e = obj(raw);
    const m = typeof e?.date === "string" ? DATE_RE.exec(e.date) : null;
    const n = count(e?.n);
    if (!m || n === null) continue;
    const day = dayNumber(Number(m[1]), Number(m[2]), Number(m[3]));
    daily.set(day, (daily.get(day) ?? 0) + n);
  }
  const byProject: HubStats["byProject"] = [];
  for (const raw of Array.isArray(b.by_project) ? b.by_project : []) {
    const e = obj(raw);
    const n = count(e?.n);
    if (!e || !n) continue;
    byProject.push({ projectId: typeof e.project_id === "string" && e.project_id ? e.project_id : null, n });
  }
  const byCompleter: HubStats["byCompleter"] = [];
  for (const raw of Array.isArray(b.by_completer) ? b.by_completer : []) {
    const e = obj(raw);
    const person = e ? readPerson({ kind: e.kind, id: e.id }) : null;
    const n = count(e?.n);
    if (!person || !n) continue;
    const given = Array.isArray(e?.spark) ? e.spark.map((x) => count(x) ?? 0) : [];
    // The spark ends today: a short one is padded at the front, a long one cut there.
    const spark = [...new Array<number>(Math.max(0, DASH_SPARK_DAYS - given.length)).fill(0), ...given.slice(-DASH_SPARK_DAYS)];
    byCompleter.push({ person, n, spark });
  }
  const recent: RecentDone[] = [];
  for (const raw of Array.isArray(b.recent) ? b.recent : []) {
    const e = obj(raw);
    const ms = hubMs(e?.completed_at);
    if (!e || typeof e.id !== "string" || !e.id || !ms) continue;
    recent.push({ id: e.id, name: typeof e.name === "string" ? e.name : "", ms, day: dayOfMs(ms), approx: e.completed_at_approx === true });
  }
  recent.sort((a, b) => b.ms - a.ms);
  return { totals, daily, byProject: byProject.sort((a, b) => b.n - a.n), byCompleter: byCompleter.sort((a, b) => b.n - a.n), unattributed: count(b.unattributed) ?? 0, recent: recent.slice(0, DASH_RECENT), tagStatus: b.tag_status };
}

// The dashboard of a Hub reply. The headline days come from the daily
// counts; the period figures (created, completion rate, projects, leaders,
// recent) are the Hub's for the `from` it was asked with. Last week is
// compared by whole days, as the daily counts carry no time of day.
export function dashboardFromStats(s: HubStats, o: { now: Date; period: DashPeriod }): Dashboard {
  const today = dayOf(o.now);
  const firstDay = today - DASH_DAYS + 1;
  const daily = Array.from({ length: DASH_DAYS }, (_, i) => s.daily.get(firstDay + i) ?? 0);
  const on = (day: number) => s.daily.get(day) ?? 0;
  const sum = (from: number, to: number) => {
    let n = 0;
    for (let d = from; d <= to; d++) n += on(d);
    return n;
  };
  const week = mondayOf(today);
  const doneToday = on(today);
  const doneYesterday = on(today - 1);
  const doneWeek = sum(week, today);
  const doneLastWeek = sum(week - 7, today - 7);
  const approx = s.totals.doneApprox > 0;
  const value = o.period === "today" ? doneToday : o.period === "week" ? doneWeek : o.period === "month" ? sum(firstOfMonth(today), today) : s.totals.done;
  const previous = o.period === "today" ? doneYesterday : o.period === "week" ? doneLastWeek : null;
  let busiest: { day: number; n: number } | null = null;
  daily.forEach((n, i) => {
    if (n > 0 && (!busiest || n >= busiest.n)) busiest = { day: firstDay + i, n };
  });
  const byAgents = s.byCompleter.filter((c) => c.person.kind === "node").reduce((a, c) => a + c.n, 0);
  return {
    period: o.period,
    approx,
    partial: false,
    headline: { value, previous, change: percentChange(value, previous, !approx) },
    doneToday,
    doneYesterday,
    doneWeek,
    doneLastWeek,
    doing: s.totals.doing,
    created: s.totals.created,
    createdDone: s.totals.createdDone,
    completionRate: s.totals.completionRate,
    daily,
    firstDay,
    byProject: s.byProject,
    leaders: s.byCompleter.slice(0, DASH_LEADERS),
    recent: s.recent,
    streak: streaks(daily),
    busiest,
    agentShare: s.totals.done ? byAgents / s.totals.done : null,
  };
}

const STATUSES: readonly Column[] = ["pool", "doing", "done", "abandoned"];

// The Hub's tag board when it is current, complete, counts only unarchived
// tasks of the filtered project and its figures add up: every task counts
// once in the totals, which match the visible count, and in at least one
// row (untagged ones in theirs), so no row exceeds a total and the rows
// together reach each total. Null when any of that fails.
export function usableTagStatus(snapshot: unknown, projectId: string | null): { rows: TagStatusRow[]; visible: number } | null {
  const s = obj(snapshot);
  if (!s || s.complete !== true || s.include_archived !== false || s.stale === true) return null;
  if ((typeof s.project_id === "string" && s.project_id ? s.project_id : null) !== projectId) return null;
  const visible = count(s.visible);
  const totals = obj(s.totals);
  if (visible === null || !totals || !Array.isArray(s.rows)) return null;
  const total = STATUSES.map((c) => count(totals[c]));
  if (total.some((n) => n === null) || (total as number[]).reduce((a, b) => a + b, 0) !== visible) return null;
  const rows: TagStatusRow[] = [];
  const seen = new Set<string | null>();
  const reached = [0, 0, 0, 0];
  for (const raw of s.rows) {
    const r = obj(raw);
    if (!r) return null;
    const tag = r.tag === null ? null : typeof r.tag === "string" && r.tag ? r.tag : undefined;
    if (tag === undefined || seen.has(tag)) return null;
    seen.add(tag);
    const n = STATUSES.map((c) => count(r[c]));
    if (n.some((x, i) => x === null || x > (total[i] as number))) return null;
    n.forEach((x, i) => (reached[i] += x as number));
    const [pool, doing, done, abandoned] = n as number[];
    rows.push({ tag, pool, doing, done, abandoned });
  }
  if (reached.some((x, i) => x < (total[i] as number))) return null;
  return { rows, visible };
}
