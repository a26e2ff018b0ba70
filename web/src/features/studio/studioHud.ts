// The head-up display's time figures: the last eight hours hour by hour and
// the last minutes minute by minute. Hours are the feed's wall-clock hours
// (UTC+08:00), the clock its own times are read in, so a peak reads as the
// feed's people would name it.
import { parseStudioWallTime } from "./studioModel";

export const PULSE_HOURS = 8;
export const MINUTE_WINDOW = 15;
const HOUR_MS = 3600000;
const MINUTE_MS = 60000;
const WALL_OFFSET_MS = 8 * HOUR_MS;

export interface PulseHour {
  hour: number; // 0..23 on the feed's clock
  count: number;
}

export interface HourlyPulse {
  hours: PulseHour[]; // oldest first, the current hour last
  total: number;
  peak: PulseHour | null; // the busiest hour (the later of equals); none when all are 0
  source: "feed" | "events";
}

type Doc = Record<string, unknown>;
const isDoc = (v: unknown): v is Doc => !!v && typeof v === "object" && !Array.isArray(v);
const count = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? Math.floor(v) : typeof v === "string" && /^\d+$/.test(v.trim()) ? Number(v) : 0);

// The start of the feed-clock hour holding `ms`.
const hourStart = (ms: number) => Math.floor((ms + WALL_OFFSET_MS) / HOUR_MS) * HOUR_MS - WALL_OFFSET_MS;
const wallHour = (start: number) => new Date(start + WALL_OFFSET_MS).getUTCHours();

// The feed's pulse rows as [start of hour, count]. A row names its hour by a
// time (`ts`, `time`, `hour` as a wall time) or by the hour of day alone (a
// number 0..23 or "HH:00"), which is taken as the latest such hour not after
// `now`; its count is `count`, `commits` or `value`.
export function readFeedPulse(rows: unknown, now: number): [number, number][] | null {
  if (!Array.isArray(rows) || rows.length === 0) return null;
  const out: [number, number][] = [];
  const current = hourStart(now);
  for (const row of rows) {
    if (!isDoc(row)) continue;
    const n = count(row.count ?? row.commits ?? row.value);
    const stamp = [row.ts, row.time, row.hour].find((v) => typeof v === "string" && /^\d{4}-/.test(v.trim())) as string | undefined;
    let start: number | null = null;
    if (stamp) {
      const at = parseStudioWallTime(stamp.trim());
      if (at !== null) start = hourStart(at);
    } else {
      const h = typeof row.hour === "number" ? row.hour : typeof row.hour === "string" ? Number(/^(\d{1,2})(?::00)?$/.exec(row.hour.trim())?.[1] ?? NaN) : NaN;
      if (Number.isInteger(h) && h >= 0 && h <= 23) start = current - (((wallHour(current) - h) % 24) + 24) % 24 * HOUR_MS;
    }
    if (start !== null) out.push([start, n]);
  }
  return out.length ? out : null;
}

// The feed's pulse when it has one, else the events counted by their hour.
export function hourlyPulse(feedRows: unknown, eventTimes: readonly (number | null)[], now: number): HourlyPulse {
  const current = hourStart(now);
  const first = current - (PULSE_HOURS - 1) * HOUR_MS;
  const counts = new Array<number>(PULSE_HOURS).fill(0);
  const feed = readFeedPulse(feedRows, now);
  const add = (start: number, n: number) => {
    if (start < first || start > current) return;
    counts[(start - first) / HOUR_MS] += n;
  };
  if (feed) for (const [start, n] of feed) add(start, n);
  else for (const at of eventTimes) if (at !== null && at <= now) add(hourStart(at), 1);
  const hours = counts.map((n, i) => ({ hour: wallHour(first + i * HOUR_MS), count: n }));
  let peak: PulseHour | null = null;
  for (const h of hours) if (h.count > 0 && (!peak || h.count >= peak.count)) peak = h;
  return { hours, total: counts.reduce((a, b) => a + b, 0), peak, source: feed ? "feed" : "events" };
}

// Records per minute over the last `MINUTE_WINDOW` minutes, oldest first,
// the running minute last. A time a little ahead of `now` (a skewed clock)
// counts in the running minute rather than vanishing.
export function minuteActivity(eventTimes: readonly (number | null)[], now: number, minutes = MINUTE_WINDOW): number[] {
  const current = Math.floor(now / MINUTE_MS);
  const counts = new Array<number>(minutes).fill(0);
  for (const at of eventTimes) {
    if (at === null) continue;
    const m = Math.min(Math.floor(at / MINUTE_MS), current);
    const i = minutes - 1 - (current - m);
    if (i >= 0 && at <= now + MINUTE_MS) counts[i] += 1;
  }
  return counts;
}

export const twoDigits = (hour: number) => String(hour).padStart(2, "0");

// A Hub record's time (UTC, with or without its zone), in ms.
export function hubEventMs(ts: string): number | null {
  if (!ts) return null;
  const text = ts.trim();
  const ms = Date.parse(/[zZ]|[+-]\d{2}:?\d{2}$/.test(text) ? text.replace(" ", "T") : text.replace(" ", "T") + "Z");
  return Number.isNaN(ms) ? null : ms;
}
