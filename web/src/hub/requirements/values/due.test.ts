// Runs under TZ=Asia/Shanghai (package.json), with an injected now.
import { describe, expect, it } from "vitest";
import { dueInfo, dueShortcut, formatDueFull, normalDue } from "./due";

describe("normalDue", () => {
  it.each([
    ["2026-02-30", ""],
    ["2026-02-29", ""],
    ["2028-02-29", "2028-02-29"],
    ["2026-10-01T09:00+08:00", "2026-10-01T01:00:00Z"],
    ["2026-10-01T09:00:07.123456789Z", "2026-10-01T09:00:07Z"],
    ["2026-10-01T09:00", ""],
    ["2026-10-01T24:00Z", ""],
    ["2026-10-01T23:60Z", ""],
    ["2026-10-01T23:59:60Z", ""],
    ["  2026-10-01  ", "2026-10-01"],
    ["2026-1-01", ""],
    [42, ""],
  ])("%s → %s", (input, expected) => expect(normalDue(input)).toBe(expected));
});

describe("dueInfo", () => {
  const now = new Date(2026, 5, 10, 12, 0, 0); // Wed 10 June 2026, 12:00 local
  const iso = (d: Date) => d.toISOString().replace(/\.\d{3}Z$/, "Z");
  const ago = (ms: number) => iso(new Date(now.getTime() - ms));
  it.each([
    ["overdue 90 minutes", ago(90 * 60000), false, "已逾期 1 小时", "overdue"],
    ["overdue 59 seconds", ago(59000), false, "已逾期 1 分钟", "overdue"],
    ["overdue 2 days by time", ago(2 * 86400000 + 5000), false, "已逾期 2 天", "overdue"],
    ["a date due yesterday", "2026-06-09", false, "已逾期 1 天", "overdue"],
    ["a date due yesterday on a closed task", "2026-06-09", true, "6月9日", "normal"],
    ["a date due today", "2026-06-10", false, "今天到期", "today"],
    ["a time due today", "2026-06-10T10:30:00Z", false, "今天 18:30 到期", "today"],
    ["a date due tomorrow", "2026-06-11", false, "明天到期", "tomorrow"],
    ["a later date this year", "2026-07-01", false, "7月1日", "normal"],
    ["a date of another year", "2027-01-05", false, "2027年1月5日", "normal"],
    ["a later time this year", "2026-08-01T01:02:00Z", false, "08-01 09:02", "normal"],
    ["empty", "", false, "", "none"],
  ])("%s", (_, due, closed, label, tone) => expect(dueInfo(due, now, closed)).toEqual({ label, tone }));

  it("the full form of a date and a time", () => {
    expect([formatDueFull("2026-06-10"), formatDueFull("2026-06-10T01:02:03Z")]).toEqual(["2026-06-10 全天", "2026-06-10 09:02:03"]);
  });
});

describe("dueShortcut", () => {
  it.each([
    ["next Monday on a Monday is a week on", new Date(2026, 5, 8, 9), "nextMonday", "2026-06-15"],
    ["next Monday on a Sunday is the day after", new Date(2026, 5, 14, 9), "nextMonday", "2026-06-15"],
    ["tomorrow across a month end", new Date(2026, 5, 30, 23, 30), "tomorrow", "2026-07-01"],
  ] as const)("%s", (_, now, kind, expected) => expect(dueShortcut(kind, now)).toBe(expected));
});
