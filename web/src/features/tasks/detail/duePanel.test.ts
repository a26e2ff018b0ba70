import { describe, expect, it } from "vitest";
import { dayNumber, dayText } from "../time";
import { openPanel, panelKey, panelValue } from "./duePanel";
import { taskLink, parseTaskLink } from "./taskLink";

// The suite runs in Asia/Shanghai (UTC+8).
const now = new Date(2026, 0, 31, 9, 0, 0);

describe("due panel", () => {
  it.each([
    ["no value: today, all day, 18:00:00", "", true, { day: "2026-01-31", allDay: true, time: "18:00:00" }],
    ["a date: that day, all day", "2026-02-14", true, { day: "2026-02-14", allDay: true, time: "18:00:00" }],
    ["a UTC time: the local day and clock", "2026-02-14T16:30:05Z", true, { day: "2026-02-15", allDay: false, time: "00:30:05" }],
    ["a time where times are not allowed: all day", "2026-02-14T16:30:05Z", false, { day: "2026-02-14", allDay: true, time: "18:00:00" }],
  ])("opens on %s", (_, value, times, want) => {
    const s = openPanel(value, now, times);
    expect({ day: dayText(s.day), allDay: s.allDay, time: `${s.time.h}:${s.time.m}:${s.time.s}` }).toEqual(want);
  });

  it.each([
    ["ArrowRight", "2026-02-01"],
    ["ArrowUp", "2026-01-24"],
    ["PageDown", "2026-02-28"],
    ["PageUp", "2025-12-31"],
  ])("%s from 31 January lands on %s", (key, want) => {
    expect(dayText(panelKey(dayNumber(2026, 1, 31), key)!)).toBe(want);
  });

  it("commits the date alone when all day, else the local time in UTC", () => {
    const day = dayNumber(2026, 3, 9);
    expect(panelValue({ day, allDay: true, time: { h: "07", m: "00", s: "00" } }, true)).toBe("2026-03-09");
    expect(panelValue({ day, allDay: false, time: { h: "07", m: "00", s: "00" } }, true)).toBe("2026-03-08T23:00:00Z");
    expect(panelValue({ day, allDay: false, time: { h: "07", m: "00", s: "00" } }, false)).toBe("2026-03-09");
    expect(panelValue({ day, allDay: false, time: { h: "24", m: "00", s: "00" } }, true)).toBeNull();
  });
});

describe("task link", () => {
  it.each([
    ["net 1", "r/7", "ravo://task/net%201/r%2F7"],
    [undefined, "r7", "ravo://task/_/r7"],
  ])("round-trips network %s", (net, id, link) => {
    expect(taskLink(net, id)).toBe(link);
    expect(parseTaskLink(link)).toEqual({ networkId: net ?? null, taskId: id });
  });

  it.each(["ravo://task/_", "ravo://task//r1", "https://x/task/a/b", "ravo://task/%E0/r1"])("refuses %s", (text) => {
    expect(parseTaskLink(text)).toBeNull();
  });
});
