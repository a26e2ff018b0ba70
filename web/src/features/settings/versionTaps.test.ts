import { describe, expect, it } from "vitest";
import { INITIAL_TAP_COUNTER, showPooledHttpDiagnostics, tapVersion } from "./versionTaps";

const tapsAt = (times: number[]) => times.reduce(tapVersion, INITIAL_TAP_COUNTER);

describe("tapVersion", () => {
  it.each([
    ["five taps 1.9 s apart reveal", [0, 1900, 3800, 5700, 7600], true],
    ["five quick taps reveal", [1000, 1100, 1200, 1300, 1400], true],
    ["four quick taps and a fifth after 3 s do not", [0, 100, 200, 300, 3300], false],
    ["a pause of exactly 2 s starts again", [0, 2000, 4000, 6000, 8000], false],
    ["four taps are not enough", [0, 100, 200, 300], false],
    ["a pause, then five quick taps reveal", [0, 100, 5000, 5100, 5200, 5300, 5400], true],
  ])("%s", (_, times, revealed) => {
    expect(tapsAt(times).revealed).toBe(revealed);
  });

  it("stays revealed after a later pause", () => {
    const after = tapsAt([0, 1, 2, 3, 4, 60_000]);
    expect(after).toMatchObject({ count: 1, revealed: true });
  });

  it("shows the switch only on the desktop", () => {
    expect([showPooledHttpDiagnostics(true, "desktop"), showPooledHttpDiagnostics(true, "web"), showPooledHttpDiagnostics(false, "desktop")]).toEqual([
      true,
      false,
      false,
    ]);
  });
});
