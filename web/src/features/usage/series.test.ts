// @vitest-environment node
import { describe, expect, it } from "vitest";
import { heatLevels, monotonePath, monotoneTangents } from "./series";

const pts = (ys: number[]) => ys.map((y, x) => ({ x, y }));

// Points of the drawn cubic segments, sampled.
function sampled(ys: number[]): number[] {
  const points = pts(ys);
  const m = monotoneTangents(points);
  const out: number[] = [];
  for (let i = 0; i < points.length - 1; i += 1) {
    const y0 = points[i].y;
    const y1 = y0 + m[i] / 3;
    const y2 = points[i + 1].y - m[i + 1] / 3;
    const y3 = points[i + 1].y;
    for (let s = 0; s <= 20; s += 1) {
      const t = s / 20;
      const u = 1 - t;
      out.push(u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3);
    }
  }
  return out;
}

describe("monotone curve", () => {
  it.each([[[0, 10, 10, 0]], [[0, 1, 100, 101]], [[5, 0, 5, 0, 5]], [[0, 0, 50, 0, 0]]])("stays within the data of %j", (ys) => {
    const values = sampled(ys);
    expect(Math.max(...values)).toBeLessThanOrEqual(Math.max(...ys) + 1e-9);
    expect(Math.min(...values)).toBeGreaterThanOrEqual(Math.min(...ys) - 1e-9);
  });

  it("limits a tangent to three times the smaller secant and flattens at a turn", () => {
    expect(monotoneTangents(pts([0, 1, 100]))[1]).toBe(3);
    expect(monotoneTangents(pts([0, 4, 0]))[1]).toBe(0);
    expect(monotoneTangents(pts([0, 2, 6]))[1]).toBe(3);
  });

  it("draws one cubic per segment from the first point", () => {
    expect(monotonePath(pts([0, 3]))).toBe("M0,0 C0.33,1 0.67,2 1,3");
    expect(monotonePath([])).toBe("");
  });
});

describe("heat levels", () => {
  it.each([
    // Three distinct active totals: quarters of the maximum.
    [[0, 10, 30, 100, 100], [0, 1, 2, 4, 4]],
    [[0, 25, 50, 50, 100], [0, 1, 2, 2, 4]],
    // Five distinct totals: quartiles of the active days.
    [[0, 10, 20, 30, 40, 50], [0, 1, 1, 2, 3, 4]],
    [[0, 25, 26, 75, 76, 100], [0, 1, 1, 2, 3, 4]],
    [[0, 0, 0], [0, 0, 0]],
    [[7], [4]],
  ])("%j gives %j", (totals, levels) => {
    expect(heatLevels(totals)).toEqual(levels);
  });
});
