// The rules of Hub schedules: how a plan reads, what the editor accepts and
// the body it sends, and wall times of a schedule's own zone turned into
// instants.
import { localeOrder } from "#/hub/localeOrder";
import { t as translateNow } from "#/i18n/translate";
import { redactSecrets } from "#/platform/redact";
import "./texts";

export type Translate = (key: string, params?: Record<string, unknown>) => string;

export type ScheduleSpec =
  | { type: "once"; run_at?: string }
  | { type: "interval"; every_seconds?: number }
  | { type: "daily"; time?: string }
  | { type: "weekly"; time?: string; weekdays?: number[] };

export interface Schedule {
  schedule_id: string;
  name?: string;
  target_node_id?: string;
  target_alias?: string;
  task_content?: string;
  task?: string;
  priority?: string;
  timezone?: string;
  schedule?: ScheduleSpec | Record<string, unknown>;
  misfire_policy?: string;
  status?: string;
  next_run_at?: string | null;
  last_run_at?: string | null;
  revision?: number;
  [field: string]: unknown;
}

export const SCHEDULE_FILTERS = ["active", "paused", "completed", "cancelled"] as const;
export const DEFAULT_SCHEDULE_FILTER = "active";
export const SCHEDULE_MASTER_DETAIL_MIN_WIDTH = 720;
export const MIN_INTERVAL_SECONDS = 60;
export const deviceTimeZone = (): string => Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";

// Shown Monday first; 0 is Sunday on the wire.
export const WEEKDAY_ORDER = [1, 2, 3, 4, 5, 6, 0] as const;
export const weekdayName = (d: number, t: Translate = translateNow) => t(`schedules.weekday.${d}`);

export const isValidTimeZone = (zone: string): boolean => {
  if (!zone) return false;
  try {
    new Intl.DateTimeFormat("en", { timeZone: zone });
    return true;
  } catch {
    return false;
  }
};

const UNITS = [
  ["week", 604800],
  ["day", 86400],
  ["hour", 3600],
  ["minute", 60],
  ["second", 1],
] as const;

// The largest unit that divides the seconds exactly.
export function intervalUnit(seconds: number): { unit: (typeof UNITS)[number][0]; n: number } | null {
  if (!Number.isInteger(seconds) || seconds <= 0) return null;
  for (const [unit, size] of UNITS) if (seconds % size === 0) return { unit, n: seconds / size };
  return null;
}

interface Wall {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
}

function wallOf(ms: number, zone?: string): Wall {
  const parts = new Intl.DateTimeFormat("en-US", { timeZone: zone, year: "numeric", month: "numeric", day: "numeric", hour: "numeric", minute: "numeric", hourCycle: "h23" }).formatToParts(ms);
  const get = (type: string) => Number(parts.find((p) => p.type === type)?.value ?? 0);
  return { year: get("year"), month: get("month"), day: get("day"), hour: get("hour") % 24, minute: get("minute") };
}

const two = (n: number) => String(n).padStart(2, "0");

export function formatAbsolute(ms: number, now: number, zone?: string, t: Translate = translateNow): string {
  const w = wallOf(ms, zone);
  const text = t("schedules.time.absolute", { month: w.month, day: w.day, time: `${two(w.hour)}:${two(w.minute)}` });
  return w.year === wallOf(now, zone).year ? text : t("schedules.time.withYear", { year: w.year, text });
}

export function formatRelative(ms: number, now: number, zone?: string, t: Translate = translateNow): string {
  const delta = ms - now;
  const abs = Math.abs(delta);
  const future = delta > 0;
  if (abs < 60000) return t(future ? "schedules.time.soon" : "schedules.time.justNow");
  if (abs < 3600000) return t(future ? "schedules.time.minutesLater" : "schedules.time.minutesAgo", { n: Math.floor(abs / 60000) });
  if (abs < 86400000) return t(future ? "schedules.time.hoursLater" : "schedules.time.hoursAgo", { n: Math.floor(abs / 3600000) });
  if (abs < 7 * 86400000) return t(future ? "schedules.time.daysLater" : "schedules.time.daysAgo", { n: Math.floor(abs / 86400000) });
  return formatAbsolute(ms, now, zone, t);
}

function weekdaysText(days: readonly number[], t: Translate): string {
  const set = new Set(days);
  if (set.size === 7) return t("schedules.every.day");
  if (set.size === 5 && [1, 2, 3, 4, 5].every((d) => set.has(d))) return t("schedules.workdays");
  if (set.size === 2 && set.has(0) && set.has(6)) return t("schedules.weekend");
  return t("schedules.weekly", { days: WEEKDAY_ORDER.filter((d) => set.has(d)).map((d) => weekdayName(d, t)).join(t("schedules.daySeparator")) });
}

export function describeSchedule(s: Pick<Schedule, "schedule" | "timezone">, ctx: { now: number; viewerZone: string }, t: Translate = translateNow): string {
  const spec = (s.schedule ?? {}) as Record<string, unknown>;
  let text: string;
  switch (spec.type) {
    case "once": {
      const at = typeof spec.run_at === "string" ? Date.parse(spec.run_at) : NaN;
      text = t("schedules.once", { at: Number.isFinite(at) ? formatAbsolute(at, ctx.now, ctx.viewerZone, t) : "?" });
      break;
    }
    case "interval": {
      const unit = intervalUnit(Number(spec.every_seconds));
      text = !unit ? t("schedules.interval.unknown") : unit.n === 1 ? t(`schedules.every.${unit.unit}`) : t(`schedules.everyN.${unit.unit}`, { n: unit.n });
      break;
    }
    case "daily":
      text = `${t("schedules.every.day")} ${String(spec.time ?? "")}`;
      break;
    case "weekly":
      text = `${weekdaysText(Array.isArray(spec.weekdays) ? (spec.weekdays as number[]) : [], t)} ${String(spec.time ?? "")}`;
      break;
    default:
      return t("schedules.unknown");
  }
  return s.timezone && s.timezone !== ctx.viewerZone ? `${text} (${s.timezone})` : text;
}

// ---- wall times ------------------------------------------------------------

const WALL = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})$/;

// The instant of a wall time in a zone. A time that falls in a clock change's
// gap comes out moved forward by the gap.
export function wallTimeToInstant(text: string, zone: string): number | null {
  const m = WALL.exec(text.trim());
  if (!m || !isValidTimeZone(zone)) return null;
  const [year, month, day, hour, minute] = m.slice(1).map(Number);
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return null;
  const guess = Date.UTC(year, month - 1, day, hour, minute);
  const offsetAt = (ms: number) => {
    const w = wallOf(ms, zone);
    return Date.UTC(w.year, w.month - 1, w.day, w.hour, w.minute) - ms;
  };
  const first = guess - offsetAt(guess);
  const second = guess - offsetAt(first);
  const lands = (ms: number) => Date.UTC(year, month - 1, day, hour, minute) === ms + offsetAt(ms);
  if (lands(second)) return second;
  if (lands(first)) return first;
  // Neither lands: the time is in a gap, and the later one is moved forward by it.
  return Math.max(first, second);
}

// ---- the editor ------------------------------------------------------------

export type ScheduleKind = "once" | "interval" | "daily" | "weekly";
export type IntervalUnit = "second" | "minute" | "hour" | "day";
const UNIT_SECONDS: Record<IntervalUnit, number> = { second: 1, minute: 60, hour: 3600, day: 86400 };

export interface ScheduleForm {
  name: string;
  targetNodeId: string;
  task: string;
  priority: string;
  timezone: string;
  kind: ScheduleKind;
  runAt: string;
  amount: string;
  unit: IntervalUnit;
  time: string;
  weekdays: number[];
  misfire: "catch_up_once" | "skip";
}

export const newScheduleForm = (targetNodeId = "", timezone = deviceTimeZone()): ScheduleForm => ({
  name: "",
  targetNodeId,
  task: "",
  priority: "normal",
  timezone,
  kind: "once",
  runAt: "",
  amount: "1",
  unit: "hour",
  time: "09:00",
  weekdays: [1],
  misfire: "catch_up_once",
});

export type FormProblem = "name" | "task" | "target" | "timezone" | "runAt" | "interval" | "weekdays" | "time";

const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;

export function formProblem(f: ScheduleForm): FormProblem | null {
  if (!f.name.trim()) return "name";
  if (!f.targetNodeId) return "target";
  if (!f.task.trim()) return "task";
  if (!isValidTimeZone(f.timezone)) return "timezone";
  if (f.kind === "once" && wallTimeToInstant(f.runAt, f.timezone) === null) return "runAt";
  if (f.kind === "interval") {
    if (!/^\d+$/.test(f.amount)) return "interval";
    const seconds = Number(f.amount) * UNIT_SECONDS[f.unit];
    if (!Number.isSafeInteger(seconds) || Number(f.amount) < 1 || seconds < MIN_INTERVAL_SECONDS) return "interval";
  }
  if ((f.kind === "daily" || f.kind === "weekly") && !TIME.test(f.time)) return "time";
  if (f.kind === "weekly" && f.weekdays.length === 0) return "weekdays";
  return null;
}

export function scheduleBody(f: ScheduleForm, targetAlias?: string): Record<string, unknown> | null {
  if (formProblem(f)) return null;
  let schedule: Record<string, unknown>;
  switch (f.kind) {
    case "once":
      schedule = { type: "once", run_at: new Date(wallTimeToInstant(f.runAt, f.timezone) as number).toISOString() };
      break;
    case "interval":
      schedule = { type: "interval", every_seconds: Number(f.amount) * UNIT_SECONDS[f.unit] };
      break;
    case "daily":
      schedule = { type: "daily", time: f.time };
      break;
    case "weekly":
      schedule = { type: "weekly", time: f.time, weekdays: WEEKDAY_ORDER.filter((d) => f.weekdays.includes(d)) };
      break;
  }
  const body: Record<string, unknown> = {
    name: f.name.trim(),
    target_node_id: f.targetNodeId,
    task: f.task,
    priority: f.priority,
    timezone: f.timezone,
    schedule,
    misfire_policy: f.misfire,
  };
  if (targetAlias) body.target_alias = targetAlias;
  return body;
}

// Five fields of digits, "*", "/", "," and "-".
export const validCron = (text: string): boolean => {
  const fields = text.trim().split(/\s+/);
  return fields.length === 5 && fields.every((f) => /^[0-9*/,-]+$/.test(f));
};

export const scheduleDialogSize = (width: number, height: number) => ({
  width: Math.max(0, Math.min(560, width - 48)),
  height: Math.max(0, Math.min(720, height - 48)),
});

// ---- lists -----------------------------------------------------------------

const ms = (v: unknown) => (typeof v === "string" && v ? Date.parse(v) : NaN);

export function sortSchedules<S extends Schedule>(list: readonly S[]): S[] {
  return [...list].sort((a, b) => {
    const an = ms(a.next_run_at);
    const bn = ms(b.next_run_at);
    if (Number.isFinite(an) !== Number.isFinite(bn)) return Number.isFinite(an) ? -1 : 1;
    if (Number.isFinite(an) && an !== bn) return an - bn;
    const al = ms(a.last_run_at);
    const bl = ms(b.last_run_at);
    if (Number.isFinite(al) !== Number.isFinite(bl)) return Number.isFinite(al) ? -1 : 1;
    if (Number.isFinite(al) && al !== bl) return bl - al;
    return localeOrder.compare(a.name ?? "", b.name ?? "") || (a.schedule_id < b.schedule_id ? -1 : a.schedule_id > b.schedule_id ? 1 : 0);
  });
}

// A node's schedules: those aimed at its id, or at its alias when the Hub
// kept only that.
export const schedulesOfNode = <S extends Schedule>(list: readonly S[], nodeId: string, alias: string): S[] =>
  list.filter((s) => (s.target_node_id ? s.target_node_id === nodeId : s.target_alias === alias || s.alias === alias || s.to_name === alias));

// Every word must occur in the name or the task text, in any case.
export function matchesSearch(s: Schedule, query: string): boolean {
  const hay = `${s.name ?? ""}\n${String(s.task_content ?? s.task ?? "")}`.toLowerCase();
  return query
    .toLowerCase()
    .split(/\s+/)
    .filter(Boolean)
    .every((w) => hay.includes(w));
}

const SHOWN_ERROR_MAX = 200;

// A Hub or node error as it may be shown: redacted first, then cut, so a
// cut never leaves the start of a secret behind.
export function shownError(e: unknown): string {
  // eslint-disable-next-line no-control-regex
  const text = redactSecrets((e instanceof Error ? e.message : String(e)).replace(/[\u0000-\u001f\u007f]+/g, " ")).trim();
  const chars = Array.from(text);
  return chars.length > SHOWN_ERROR_MAX ? chars.slice(0, SHOWN_ERROR_MAX - 1).join("") + "…" : text;
}

const RUN_ERROR_CODES = ["previous_run_active", "target_node_not_found", "target_not_active"];

// Why a run did not reach its node: the known codes in words, another code
// as it is, else the Hub's message; nothing for a run without one.
export function runErrorText(run: Record<string, unknown>, t: Translate = translateNow): string {
  const code = typeof run.error_code === "string" ? run.error_code.trim() : "";
  if (code) return RUN_ERROR_CODES.includes(code) ? t(`schedules.runError.${code}`) : shownError(code);
  return typeof run.error_message === "string" && run.error_message.trim() ? shownError(run.error_message) : "";
}

