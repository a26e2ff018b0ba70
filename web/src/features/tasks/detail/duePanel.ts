// The due picker's panel state: the focused day, all-day or timed, and the
// time fields, read from the current value with the local clock.
import { parseDue } from "#/hub/requirements/values/due";
import { dayNumber, dayOf, dateOfDay } from "../time";
import { keyMove } from "../views/calendar/calendarModel";
import { commitDue, DEFAULT_TIME } from "./rules";

export const DUE_PANEL_WIDTH = 308;

export interface PanelTime {
  h: string;
  m: string;
  s: string;
}

export interface DuePanelState {
  day: number;
  allDay: boolean;
  time: PanelTime;
}

const p2 = (n: number) => String(n).padStart(2, "0");

export function openPanel(value: string, now: Date, timesAllowed: boolean): DuePanelState {
  const parsed = parseDue(value);
  if (!parsed) return { day: dayOf(now), allDay: true, time: { ...DEFAULT_TIME } };
  if (parsed.dateOnly || !timesAllowed) return { day: dayNumber(parsed.y, parsed.m, parsed.d), allDay: true, time: { ...DEFAULT_TIME } };
  const at = new Date(parsed.ms);
  return { day: dayOf(at), allDay: false, time: { h: p2(at.getHours()), m: p2(at.getMinutes()), s: p2(at.getSeconds()) } };
}

// Arrows by a day or a week, Page keys by a month keeping the day where the
// month has it; null for other keys.
export const panelKey = (day: number, key: string): number | null => keyMove(day, key);

// What "确定" writes, or null while a time field is out of range.
export function panelValue(state: DuePanelState, timesAllowed: boolean): string | null {
  return commitDue(dateOfDay(state.day), timesAllowed && !state.allDay ? state.time : null);
}
