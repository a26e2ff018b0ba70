// @vitest-environment node
import { describe, expect, it } from "vitest";
import { hourlyPulse, hubEventMs, minuteActivity } from "./studioHud";
import { parseStudioWallTime } from "./studioModel";

// Hours must come out on the feed's clock whatever the machine's zone is.
process.env.TZ = "UTC";

const wall = (text: string) => parseStudioWallTime(text)!;
// 2026-01-01 10:20 on the feed's clock.
const NOW = wall("2026-01-01 10:20");

describe("the eight-hour pulse", () => {
  it("reads the feed's rows by wall time or by hour of day, the current hour last", () => {
    const pulse = hourlyPulse(
      [
        { ts: "2026-01-01 10:05", count: 2 },
        { hour: 9, commits: 5 },
        { hour: "08:00", value: "1" },
        // Outside the eight hours, in the future, or without a count.
        { ts: "2026-01-01 02:59", count: 40 },
        { ts: "2026-01-01 11:00", count: 40 },
        { hour: 7 },
      ],
      [],
      NOW,
    );
    expect(pulse.source).toBe("feed");
    expect(pulse.hours.map((h) => h.hour)).toEqual([3, 4, 5, 6, 7, 8, 9, 10]);
    expect(pulse.hours.map((h) => h.count)).toEqual([0, 0, 0, 0, 0, 1, 5, 2]);
    expect(pulse.total).toBe(8);
    expect(pulse.peak).toEqual({ hour: 9, count: 5 });
  });

  it("takes an hour of day after the current hour as yesterday's", () => {
    const pulse = hourlyPulse([{ hour: 23, count: 3 }], [], wall("2026-01-01 01:10"));
    expect(pulse.hours.map((h) => h.hour)).toEqual([18, 19, 20, 21, 22, 23, 0, 1]);
    expect(pulse.hours[5].count).toBe(3);
  });

  it("counts the events by hour without a feed pulse, the later of equal hours as peak", () => {
    const times = [wall("2026-01-01 09:10"), wall("2026-01-01 09:50"), wall("2026-01-01 10:01"), wall("2026-01-01 10:19"), null, wall("2026-01-01 10:30")];
    for (const rows of [null, [], "x"]) {
      const pulse = hourlyPulse(rows, times, NOW);
      expect(pulse.source).toBe("events");
      expect(pulse.hours.slice(-2).map((h) => h.count)).toEqual([2, 2]);
      expect(pulse.peak).toEqual({ hour: 10, count: 2 });
    }
  });

  it("has no peak when nothing happened", () => {
    expect(hourlyPulse(null, [], NOW).peak).toBeNull();
  });

  it("reads Hub record times as UTC with or without their zone", () => {
    expect(hubEventMs("2026-01-01 02:00:00")).toBe(Date.UTC(2026, 0, 1, 2));
    expect(hubEventMs("2026-01-01T02:00:00Z")).toBe(Date.UTC(2026, 0, 1, 2));
    expect(hubEventMs("2026-01-01T10:00:00+08:00")).toBe(Date.UTC(2026, 0, 1, 2));
    expect(hubEventMs("")).toBeNull();
    expect(hubEventMs("soon")).toBeNull();
  });
});

describe("records per minute", () => {
  const at = (min: number, sec = 0) => NOW + min * 60000 + sec * 1000;

  it("counts the last fifteen minutes, the running minute last", () => {
    const counts = minuteActivity([at(0), at(-0, -1), at(-1), at(-14), at(-15), null], NOW);
    expect(counts).toHaveLength(15);
    // One second before now is the minute before.
    expect(counts.slice(-2)).toEqual([2, 1]);
    expect(counts[0]).toBe(1);
    expect(counts.reduce((a, b) => a + b, 0)).toBe(4);
  });

  it("puts a slightly early clock's record in the running minute, not a far future one", () => {
    expect(minuteActivity([at(0, 30), at(5)], NOW).at(-1)).toBe(1);
  });
});
