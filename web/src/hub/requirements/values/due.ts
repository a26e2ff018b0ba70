// Due values (also start values): a real calendar date, or a date-time with
// a zone. Validation never relies on Date.parse, whose rules differ between
// engines and roll impossible dates over.
export type DueTone = "none" | "normal" | "overdue" | "today" | "tomorrow";

const DUE = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?(Z|[+-]\d{2}:\d{2}))?$/;

export interface ParsedDue {
  dateOnly: boolean;
  // The instant: 23:59:59 local time of the day for a date.
  ms: number;
  y: number;
  m: number;
  d: number;
}

function realDate(y: number, m: number, d: number): boolean {
  const probe = new Date(Date.UTC(y, m - 1, d));
  return probe.getUTCFullYear() === y && probe.getUTCMonth() === m - 1 && probe.getUTCDate() === d;
}

export function parseDue(value: string): ParsedDue | null {
  const parts = DUE.exec(value);
  if (!parts) return null;
  const [, ys, ms, ds, hs, mins, ss, , zone] = parts;
  const y = Number(ys);
  const m = Number(ms);
  const d = Number(ds);
  if (y < 1 || !realDate(y, m, d)) return null;
  if (hs === undefined) return { dateOnly: true, ms: new Date(y, m - 1, d, 23, 59, 59).getTime(), y, m, d };
  const h = Number(hs);
  const min = Number(mins);
  const sec = ss === undefined ? 0 : Number(ss);
  if (h > 23 || min > 59 || sec > 59) return null;
  let offsetMin = 0;
  if (zone !== "Z") {
    const oh = Number(zone.slice(1, 3));
    const om = Number(zone.slice(4, 6));
    if (oh > 23 || om > 59) return null;
    offsetMin = (zone[0] === "-" ? -1 : 1) * (oh * 60 + om);
  }
  const instant = Date.UTC(y, m - 1, d, h, min, sec) - offsetMin * 60000;
  return { dateOnly: false, ms: instant, y, m, d };
}

// The stored form: a date as given, a date-time in UTC with whole seconds.
export function normalDue(value: unknown): string {
  if (typeof value !== "string") return "";
  const v = value.trim();
  if (!v) return "";
  const parsed = parseDue(v);
  if (!parsed) return "";
  if (parsed.dateOnly) return v;
  return new Date(parsed.ms).toISOString().replace(/\.\d{3}Z$/, "Z");
}

export const isDueValue = (value: string): boolean => value.trim() === "" || parseDue(value.trim()) !== null;

const pad = (n: number) => String(n).padStart(2, "0");
const hhmm = (t: Date) => `${pad(t.getHours())}:${pad(t.getMinutes())}`;
const localDayNumber = (y: number, m: number, d: number) => Math.round(Date.UTC(y, m - 1, d) / 86400000);
const dayOf = (t: Date) => localDayNumber(t.getFullYear(), t.getMonth() + 1, t.getDate());

export interface DueMarker {
  kind: "overdue" | "today" | "tomorrow";
  amount?: number;
  unit?: "day" | "hour" | "minute";
}

export function dueMarker(due: string, now: Date, closedOrArchived: boolean): DueMarker | null {
  if (closedOrArchived) return null;
  const parsed = parseDue(due);
  if (!parsed) return null;
  const today = dayOf(now);
  if (parsed.dateOnly) {
    const day = localDayNumber(parsed.y, parsed.m, parsed.d);
    if (day < today) return { kind: "overdue", amount: today - day, unit: "day" };
    if (day === today) return { kind: "today" };
    if (day === today + 1) return { kind: "tomorrow" };
    return null;
  }
  if (now.getTime() > parsed.ms) {
    const minutes = Math.floor((now.getTime() - parsed.ms) / 60000);
    if (minutes >= 1440) return { kind: "overdue", amount: Math.floor(minutes / 1440), unit: "day" };
    if (minutes >= 60) return { kind: "overdue", amount: Math.floor(minutes / 60), unit: "hour" };
    return { kind: "overdue", amount: Math.max(1, minutes), unit: "minute" };
  }
  const day = dayOf(new Date(parsed.ms));
  if (day === today) return { kind: "today" };
  if (day === today + 1) return { kind: "tomorrow" };
  return null;
}

export interface DueInfo {
  label: string;
  tone: DueTone;
}

const UNIT_TEXT = { day: "天", hour: "小时", minute: "分钟" } as const;

// The Chinese source label; screens pass it through the task texts.
export function dueInfo(due: string, now: Date, closedOrArchived: boolean): DueInfo {
  const parsed = parseDue(due);
  if (!parsed) return { label: "", tone: "none" };
  const marker = dueMarker(due, now, closedOrArchived);
  const at = new Date(parsed.ms);
  if (marker?.kind === "overdue") return { label: `已逾期 ${marker.amount} ${UNIT_TEXT[marker.unit!]}`, tone: "overdue" };
  if (marker?.kind === "today") return { label: parsed.dateOnly ? "今天到期" : `今天 ${hhmm(at)} 到期`, tone: "today" };
  if (marker?.kind === "tomorrow") return { label: parsed.dateOnly ? "明天到期" : `明天 ${hhmm(at)} 到期`, tone: "tomorrow" };
  return { label: plainDueLabel(parsed, now), tone: "normal" };
}

function plainDueLabel(parsed: ParsedDue, now: Date): string {
  if (parsed.dateOnly) {
    const md = `${parsed.m}月${parsed.d}日`;
    return parsed.y === now.getFullYear() ? md : `${parsed.y}年${md}`;
  }
  const at = new Date(parsed.ms);
  const day = dayOf(at);
  const today = dayOf(now);
  if (day === today) return `今天 ${hhmm(at)}`;
  if (day === today + 1) return `明天 ${hhmm(at)}`;
  const md = `${pad(at.getMonth() + 1)}-${pad(at.getDate())}`;
  return at.getFullYear() === now.getFullYear() ? `${md} ${hhmm(at)}` : `${at.getFullYear()}-${md} ${hhmm(at)}`;
}

export function formatDueFull(due: string): string {
  const parsed = parseDue(due);
  if (!parsed) return "";
  if (parsed.dateOnly) return `${parsed.y}-${pad(parsed.m)}-${pad(parsed.d)} 全天`;
  const at = new Date(parsed.ms);
  return `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())} ${hhmm(at)}:${pad(at.getSeconds())}`;
}

// Picker shortcuts as local dates: today, tomorrow, the next Monday (a week
// on when today is a Monday).
export function dueShortcut(kind: "today" | "tomorrow" | "nextMonday", now: Date): string {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  if (kind === "tomorrow") d.setDate(d.getDate() + 1);
  if (kind === "nextMonday") d.setDate(d.getDate() + (((8 - d.getDay()) % 7) || 7));
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}
