import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { addMonths, dateOfDay, dayNumber, dayOf, dueClock, dueDay, localZoneName, mondayOf, shiftDue, weekdayOfDay } from "./time";

describe("local days", () => {
  it("counts calendar days, not 24-hour blocks, and starts weeks on Monday", () => {
    expect(dayNumber(2026, 3, 30) - dayNumber(2026, 3, 28)).toBe(2);
    // Thursday 1 January 2026.
    const thu = dayNumber(2026, 1, 1);
    expect(weekdayOfDay(thu)).toBe(3);
    expect(dateOfDay(mondayOf(thu))).toEqual({ y: 2025, m: 12, d: 29 });
    // A Sunday belongs to the week of the Monday before it, a Monday to its own.
    expect(dateOfDay(mondayOf(dayNumber(2026, 1, 4)))).toEqual({ y: 2025, m: 12, d: 29 });
    expect(dateOfDay(mondayOf(dayNumber(2026, 1, 5)))).toEqual({ y: 2026, m: 1, d: 5 });
  });

  it.each([
    [[2026, 1, 31], 1, { y: 2026, m: 2, d: 28 }],
    [[2024, 1, 31], 1, { y: 2024, m: 2, d: 29 }],
    [[2026, 3, 31], -1, { y: 2026, m: 2, d: 28 }],
    [[2026, 12, 15], 1, { y: 2027, m: 1, d: 15 }],
    [[2026, 1, 15], -1, { y: 2025, m: 12, d: 15 }],
    [[2026, 5, 31], 12, { y: 2027, m: 5, d: 31 }],
  ] as const)("a month step from %j by %i clamps to %j", ([y, m, d], n, want) => {
    expect(dateOfDay(addMonths(dayNumber(y, m, d), n))).toEqual(want);
  });

  it("puts a timed due on its local day (Shanghai is UTC+8) and a date on its own", () => {
    expect(dueDay("2026-03-01T17:00:00Z")).toBe(dayNumber(2026, 3, 2));
    expect(dueDay("2026-03-01T15:59:59Z")).toBe(dayNumber(2026, 3, 1));
    expect(dueDay("2026-03-01")).toBe(dayNumber(2026, 3, 1));
    expect(dueDay("")).toBeNull();
    expect(dueDay("2026-02-30")).toBeNull();
  });

  it.each([
    ["2026-01-31", 1, "2026-02-01"],
    ["2026-12-31", 1, "2027-01-01"],
    ["2026-03-01", -1, "2026-02-28"],
    // 10:00 in Shanghai, two days on: still 10:00 local, written in UTC.
    ["2026-03-01T02:00:00Z", 2, "2026-03-03T02:00:00Z"],
    ["2026-03-01T02:00:00+08:00", 0, "2026-03-01T02:00:00+08:00"],
    ["", 3, ""],
  ])("shifting %s by %i days gives %s", (due, n, want) => {
    expect(shiftDue(due, n)).toBe(want);
  });

  it("reads the zone name, saying UTC when the engine knows none", () => {
    expect(localZoneName(() => "Asia/Shanghai")).toBe("Asia/Shanghai");
    expect(localZoneName(() => "Etc/Unknown")).toBe("UTC");
    expect(localZoneName(() => undefined)).toBe("UTC");
    expect(localZoneName(() => {
      throw new Error("no Intl");
    })).toBe("UTC");
  });

  it("gives a timed due's local clock and none for a date", () => {
    expect(dueClock("2026-03-01T10:30:00Z")).toBe("18:30");
    expect(dueClock("2026-03-01")).toBe("");
  });

  it("reads today from the injected clock", () => {
    expect(dayOf(new Date(2026, 0, 31, 23, 59))).toBe(dayNumber(2026, 1, 31));
  });
});

describe("across a DST change (Europe/Berlin)", () => {
  const before = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = "Europe/Berlin";
  });
  afterAll(() => {
    process.env.TZ = before;
  });

  it("keeps 18:00 local when a due moves over the spring change", () => {
    // 27 March 2026 18:00 CET is 17:00Z; 29 March 18:00 CEST is 16:00Z.
    expect(shiftDue("2026-03-27T17:00:00Z", 2)).toBe("2026-03-29T16:00:00Z");
    expect(shiftDue("2026-10-24T16:00:00Z", 2)).toBe("2026-10-26T17:00:00Z");
  });

  it("counts the short day as one day", () => {
    expect(dueDay("2026-03-30T16:00:00Z")! - dueDay("2026-03-28T17:00:00Z")!).toBe(2);
    expect(dayOf(new Date(2026, 2, 29, 0, 30)) - dayOf(new Date(2026, 2, 28, 23, 30))).toBe(1);
  });
});
