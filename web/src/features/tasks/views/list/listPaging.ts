// The list's pages over the sorted rows, and its relative times.
import { parseDue } from "#/hub/requirements/values/due";
import type { Msg } from "../../texts";
import { dayOf } from "../../time";

export const TASK_LIST_PAGE_SIZE = 50;
export const LIST_TIME_REFRESH_MS = 30000;

export interface PageSpan {
  page: number;
  pages: number;
  first: number;
  last: number;
}

export function pageSpan(total: number, page: number, size = TASK_LIST_PAGE_SIZE): PageSpan {
  const pages = Math.max(1, Math.ceil(total / size));
  const p = Math.min(Math.max(1, page), pages);
  return { page: p, pages, first: total ? (p - 1) * size + 1 : 0, last: Math.min(total, p * size) };
}

const pad = (n: number) => String(n).padStart(2, "0");
const clock = (t: Date) => `${pad(t.getHours())}:${pad(t.getMinutes())}`;

// A task time near now: minutes, hours today, yesterday with its time, then
// the date (with the year when it is another year's).
export function listTime(ms: number, now: Date): Msg {
  const t = new Date(ms);
  const ago = now.getTime() - ms;
  if (ago < 60000) return { text: "刚刚" };
  if (ago < 3600000) return { text: "{count} 分钟前", params: { count: Math.floor(ago / 60000) } };
  const days = dayOf(now) - dayOf(t);
  if (days === 1) return { text: "昨天 {time}", params: { time: clock(t) } };
  if (days === 0) return { text: "{count} 小时前", params: { count: Math.floor(ago / 3600000) } };
  const md = `${pad(t.getMonth() + 1)}-${pad(t.getDate())} ${clock(t)}`;
  return { text: t.getFullYear() === now.getFullYear() ? md : `${t.getFullYear()}-${md}` };
}

export const exactTime = (ms: number): string => {
  const t = new Date(ms);
  return `${t.getFullYear()}-${pad(t.getMonth() + 1)}-${pad(t.getDate())} ${clock(t)}:${pad(t.getSeconds())}`;
};

// The due in a cell: the date (month and day, with the year when it is
// another year's) or month-day and time in local time.
export function shortDue(due: string, now: Date, md: (m: number, d: number) => string): string {
  const parsed = parseDue(due);
  if (!parsed) return "";
  if (parsed.dateOnly) return parsed.y === now.getFullYear() ? md(parsed.m, parsed.d) : `${parsed.y}-${pad(parsed.m)}-${pad(parsed.d)}`;
  const at = new Date(parsed.ms);
  const text = `${pad(at.getMonth() + 1)}-${pad(at.getDate())} ${clock(at)}`;
  return at.getFullYear() === now.getFullYear() ? text : `${at.getFullYear()}-${text}`;
}
