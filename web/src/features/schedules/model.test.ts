import { describe, expect, it } from "vitest";
import { translate } from "#/i18n/translate";
import { describeSchedule, formProblem, matchesSearch, runErrorText, shownError, formatRelative, intervalUnit, newScheduleForm, scheduleBody, scheduleDialogSize, sortSchedules, validCron, wallTimeToInstant, type Schedule, type ScheduleForm } from "./model";

const zh = (key: string, params?: Record<string, unknown>) => translate(key, params, "zh");
const now = Date.parse("2027-01-01T08:00:00Z");
const ctx = { now, viewerZone: "Asia/Shanghai" };
const read = (schedule: Record<string, unknown>, timezone = "Asia/Shanghai") => describeSchedule({ schedule, timezone }, ctx, zh);

describe("describeSchedule", () => {
  it.each([
    [{ type: "interval", every_seconds: 90 }, "每 90 秒"],
    [{ type: "interval", every_seconds: 7200 }, "每 2 小时"],
    [{ type: "interval", every_seconds: 604800 }, "每周"],
    [{ type: "interval", every_seconds: 1209600 }, "每 2 周"],
    [{ type: "interval", every_seconds: 86400 * 3 }, "每 3 天"],
    [{ type: "interval", every_seconds: 60 }, "每分钟"],
    [{ type: "interval", every_seconds: 0 }, "间隔未知"],
    [{ type: "interval", every_seconds: -60 }, "间隔未知"],
    [{ type: "interval" }, "间隔未知"],
    [{ type: "weekly", time: "09:00", weekdays: [0, 3] }, "每周三、日 09:00"],
    [{ type: "weekly", time: "09:00", weekdays: [5, 1, 2, 3, 4] }, "工作日 09:00"],
    [{ type: "weekly", time: "10:30", weekdays: [6, 0] }, "周末 10:30"],
    [{ type: "weekly", time: "10:30", weekdays: [0, 1, 2, 3, 4, 5, 6] }, "每天 10:30"],
    [{ type: "weekly", time: "10:30", weekdays: [1, 2, 3, 4, 5, 6] }, "每周一、二、三、四、五、六 10:30"],
    [{ type: "daily", time: "07:05" }, "每天 07:05"],
    [{ type: "once", run_at: "2027-03-05T01:30:00Z" }, "单次 · 3月5日 09:30"],
    [{ type: "once", run_at: "2028-01-01T00:00:00Z" }, "单次 · 2028年1月1日 08:00"],
    [{ type: "cron" }, "未知计划"],
  ])("%j reads %s", (schedule, want) => expect(read(schedule)).toBe(want));

  it("adds a foreign zone, and takes the year in the viewer's zone at a year boundary", () => {
    expect(read({ type: "daily", time: "09:00" }, "America/New_York")).toBe("每天 09:00 (America/New_York)");
    // 16:30 UTC on new year's eve is already 2027 in Shanghai: no year shown.
    expect(describeSchedule({ schedule: { type: "once", run_at: "2026-12-31T16:30:00Z" } }, ctx, zh)).toBe("单次 · 1月1日 00:30");
    expect(describeSchedule({ schedule: { type: "once", run_at: "2026-12-31T15:30:00Z" } }, ctx, zh)).toBe("单次 · 2026年12月31日 23:30");
  });

  it.each([
    [30000, "即将"],
    [-30000, "刚刚"],
    [5 * 60000, "5 分钟后"],
    [-3 * 3600000, "3 小时前"],
    [2 * 86400000, "2 天后"],
    [8 * 86400000, "1月9日 16:00"],
  ])("relative %d ms", (delta, want) => expect(formatRelative(now + delta, now, "Asia/Shanghai", zh)).toBe(want));

  it("interval units divide exactly", () => {
    expect(intervalUnit(3660)).toEqual({ unit: "minute", n: 61 });
    expect(intervalUnit(1.5)).toBeNull();
  });
});

describe("the editor", () => {
  const valid = (over: Partial<ScheduleForm>): ScheduleForm => ({ ...newScheduleForm("n1", "Asia/Shanghai"), name: "日报", task: "写日报", ...over });

  it.each([
    [{}, "runAt"],
    [{ runAt: "2027-01-02T09:00" }, null],
    [{ name: "  " }, "name"],
    [{ task: "" }, "task"],
    [{ targetNodeId: "" }, "target"],
    [{ timezone: "Mars/Base" }, "timezone"],
    [{ timezone: "UTC", runAt: "2027-01-02T09:00" }, null],
    [{ timezone: "Asia/Kolkata", runAt: "2027-01-02T09:00" }, null],
    [{ runAt: "2027-13-02T09:00" }, "runAt"],
    [{ kind: "interval", amount: "30", unit: "second" }, "interval"],
    [{ kind: "interval", amount: "60", unit: "second" }, null],
    [{ kind: "interval", amount: "0", unit: "hour" }, "interval"],
    [{ kind: "interval", amount: "1e3", unit: "second" }, "interval"],
    [{ kind: "interval", amount: " 12 ", unit: "minute" }, "interval"],
    [{ kind: "interval", amount: "１", unit: "hour" }, "interval"],
    [{ kind: "interval", amount: "1.5", unit: "hour" }, "interval"],
    [{ kind: "weekly", weekdays: [] }, "weekdays"],
    [{ kind: "weekly", time: "9:00" }, "time"],
    [{ kind: "daily", time: "24:00" }, "time"],
    [{ kind: "daily" }, null],
  ] as Array<[Partial<ScheduleForm>, string | null]>)("%j → %s", (over, want) => expect(formProblem(valid(over))).toBe(want));

  it("sends the Hub's body: seconds for an interval, days in wire order, the instant of a once time", () => {
    expect(scheduleBody(valid({ kind: "interval", amount: "2", unit: "day" }), "dev-writer")).toEqual({
      name: "日报",
      target_node_id: "n1",
      target_alias: "dev-writer",
      task: "写日报",
      priority: "normal",
      timezone: "Asia/Shanghai",
      schedule: { type: "interval", every_seconds: 172800 },
      misfire_policy: "catch_up_once",
    });
    expect(scheduleBody(valid({ kind: "weekly", weekdays: [0, 3, 1] }))?.schedule).toEqual({ type: "weekly", time: "09:00", weekdays: [1, 3, 0] });
    expect(scheduleBody(valid({ runAt: "2027-01-02T09:00" }))?.schedule).toEqual({ type: "once", run_at: "2027-01-02T01:00:00.000Z" });
    expect(scheduleBody(valid({}))).toBeNull();
  });

  it.each([
    ["2026-07-01T09:00", "America/New_York", "2026-07-01T13:00:00.000Z"],
    ["2026-01-15T09:00", "America/New_York", "2026-01-15T14:00:00.000Z"],
    // The clocks jump from 02:00 to 03:00: 02:30 does not exist and moves on to 03:30.
    ["2026-03-08T02:30", "America/New_York", "2026-03-08T07:30:00.000Z"],
    ["2026-03-08T03:30", "America/New_York", "2026-03-08T07:30:00.000Z"],
    ["2026-03-08T01:30", "America/New_York", "2026-03-08T06:30:00.000Z"],
    ["2027-01-01T00:00", "UTC", "2027-01-01T00:00:00.000Z"],
  ])("wall time %s in %s", (wall, zone, iso) => expect(new Date(wallTimeToInstant(wall, zone)!).toISOString()).toBe(iso));

  it.each([
    ["*/5 * * * *", true],
    [" 0 9 * * 1-5 ", true],
    ["0 9 * *", false],
    ["0 9 * * 1 2026", false],
    ["0 9 * * MON", false],
  ])("cron %j is %s", (text, want) => expect(validCron(text)).toBe(want));

  it("the dialog fits small windows and never goes below zero", () => {
    expect(scheduleDialogSize(40, 40)).toEqual({ width: 0, height: 0 });
    expect(scheduleDialogSize(1280, 800)).toEqual({ width: 560, height: 720 });
    expect(scheduleDialogSize(360, 640)).toEqual({ width: 312, height: 592 });
  });
});

it("sorts by next run, then last run newest first, then name, then id", () => {
  const s = (id: string, name: string, next?: string, last?: string): Schedule => ({ schedule_id: id, name, next_run_at: next ?? null, last_run_at: last ?? null });
  const list = [
    s("a", "乙"),
    s("b", "z", undefined, "2027-01-01T00:00:00Z"),
    s("c", "y", "2027-01-03T00:00:00Z"),
    s("d", "x", "2027-01-02T00:00:00Z"),
    s("e", "w", undefined, "2027-01-02T00:00:00Z"),
    s("g", "甲"),
    s("f", "甲"),
  ];
  expect(sortSchedules(list).map((x) => x.schedule_id)).toEqual(["d", "c", "e", "b", "f", "g", "a"]);
});

it.each([
  ["", true],
  ["周报", true],
  ["DEPLOY 周报", true],
  ["deploy 日报", false],
  ["记录", true],
])("search %j matches the weekly digest: %s", (query, want) => expect(matchesSearch({ schedule_id: "s", name: "周报 Deploy", task: "汇总部署记录" }, query)).toBe(want));

it("a Hub error is redacted before it is cut, so no start of a token shows", () => {
  const token = "utsv_" + "a".repeat(40);
  // Cut first, the text would end on the token's first letters, too short for any rule to catch.
  const shown = shownError(new Error(`${"x".repeat(195)} ${token}`));
  expect(shown).toBe(`${"x".repeat(195)} ***`);
  expect(shownError(new Error(`${"x".repeat(300)}`))).toHaveLength(200);
  expect(shownError("line\u0007one")).toBe("line one");
});

it.each([
  [{ error_code: "previous_run_active" }, "上一次还没结束"],
  [{ error_code: "target_node_not_found", error_message: "gone" }, "节点已不存在"],
  [{ error_code: "target_not_active" }, "节点不可用"],
  [{ error_code: "quota_exceeded" }, "quota_exceeded"],
  [{ error_message: "send failed: Bearer abcdefghijkl" }, "send failed: Bearer ***"],
  [{ status: "delivered" }, ""],
])("a run's error %j reads %j", (run, text) => {
  expect(runErrorText(run, zh)).toBe(text);
});

