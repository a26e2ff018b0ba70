// Calendar arithmetic for the task views, on local dates. Days are counted
// on calendar dates (a DST day is 23 or 25 hours long), weeks start on
// Monday, and a month step keeps the day only as far as the target month
// has it. Every rule takes its `now` from the caller.
import { parseDue } from "#/hub/requirements/values/due";

const DAY_MS = 86400000;
const pad = (n: number) => String(n).padStart(2, "0");

// Days since 1970-01-01 of a local calendar date.
export const dayNumber = (y: number, m: number, d: number): number => Math.round(Date.UTC(y, m - 1, d) / DAY_MS);
export const dayOf = (t: Date): number => dayNumber(t.getFullYear(), t.getMonth() + 1, t.getDate());
export const dayOfMs = (ms: number): number => dayOf(new Date(ms));

export interface LocalDate {
  y: number;
  m: number;
  d: number;
}

export function dateOfDay(day: number): LocalDate {
  const t = new Date(day * DAY_MS);
  return { y: t.getUTCFullYear(), m: t.getUTCMonth() + 1, d: t.getUTCDate() };
}

// 0 for Monday … 6 for Sunday.
export const weekdayOfDay = (day: number): number => (new Date(day * DAY_MS).getUTCDay() + 6) % 7;
export const mondayOf = (day: number): number => day - weekdayOfDay(day);

export const dayText = (day: number): string => {
  const { y, m, d } = dateOfDay(day);
  return `${y}-${pad(m)}-${pad(d)}`;
};

export const daysInMonth = (y: number, m: number): number => new Date(Date.UTC(y, m, 0)).getUTCDate();

// The same day `months` later, clamped to the target month's length.
export function addMonths(day: number, months: number): number {
  const { y, m, d } = dateOfDay(day);
  const index = y * 12 + (m - 1) + months;
  const ty = Math.floor(index / 12);
  const tm = (index % 12) + 1;
  return dayNumber(ty, tm, Math.min(d, daysInMonth(ty, tm)));
}

export const firstOfMonth = (day: number): number => {
  const { y, m } = dateOfDay(day);
  return dayNumber(y, m, 1);
};

// The local day a due value falls on, or null when it is none.
export function dueDay(due: string): number | null {
  const parsed = parseDue(due);
  if (!parsed) return null;
  return parsed.dateOnly ? dayNumber(parsed.y, parsed.m, parsed.d) : dayOfMs(parsed.ms);
}

// A due moved by whole days: a date stays a date; a timed due keeps its
// local time of day across a DST change and is written back in UTC.
export function shiftDue(due: string, days: number): string {
  const parsed = parseDue(due);
  if (!parsed || !days) return due;
  if (parsed.dateOnly) return dayText(dayNumber(parsed.y, parsed.m, parsed.d) + days);
  const t = new Date(parsed.ms);
  t.setDate(t.getDate() + days);
  return t.toISOString().replace(/\.\d{3}Z$/, "Z");
}

// The local time of day of a timed due, "" for a date.
export function dueClock(due: string): string {
  const parsed = parseDue(due);
  if (!parsed || parsed.dateOnly) return "";
  const t = new Date(parsed.ms);
  return `${pad(t.getHours())}:${pad(t.getMinutes())}`;
}

// The zone name the Hub is told; an engine that knows none says UTC.
export function localZoneName(resolved: () => string | undefined = () => Intl.DateTimeFormat().resolvedOptions().timeZone): string {
  let zone: string | undefined;
  try {
    zone = resolved();
  } catch {
    zone = undefined;
  }
  return !zone || zone === "Etc/Unknown" ? "UTC" : zone;
}

// Local midnight of a day, as an instant.
export const startOfDayMs = (day: number): number => {
  const { y, m, d } = dateOfDay(day);
  return new Date(y, m - 1, d).getTime();
};
