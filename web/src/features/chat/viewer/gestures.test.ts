import { describe, expect, it } from "vitest";
import { isDoubleTap, pinchView, releaseOutcome, settlePinchScale } from "./gestures";
import type { View } from "./model";

const image = { width: 1000, height: 800 };
const box = { width: 500, height: 400 };
const fitted: View = { scale: 0.5, x: 0, y: 0 };

describe("two-finger zoom", () => {
  it.each([
    // name, start fingers, fingers now, expected view
    ["spreading to twice the distance doubles the scale around the midpoint", [{ x: 200, y: 200 }, { x: 300, y: 200 }], [{ x: 150, y: 200 }, { x: 350, y: 200 }], { scale: 1, x: -250, y: -200 }],
    ["moving both fingers pans at the same scale, held inside the edges", [{ x: 200, y: 200 }, { x: 300, y: 200 }], [{ x: 220, y: 210 }, { x: 320, y: 210 }], { scale: 0.5, x: 0, y: 0 }],
    ["fingers that went down on one spot only move the picture", [{ x: 250, y: 200 }, { x: 250, y: 200 }], [{ x: 260, y: 200 }, { x: 300, y: 200 }], { scale: 0.5, x: 0, y: 0 }],
    ["pinching in stops at the smallest scale", [{ x: 100, y: 200 }, { x: 400, y: 200 }], [{ x: 249, y: 200 }, { x: 251, y: 200 }], { scale: 0.125, x: 187.5, y: 150 }],
  ] as const)("%s", (_, [a0, b0], [a1, b1], view) => {
    const out = pinchView({ view: fitted, a: a0, b: b0 }, a1, b1, image, box);
    expect(out.scale).toBeCloseTo(view.scale, 6);
    expect(out.x).toBeCloseTo(view.x, 6);
    expect(out.y).toBeCloseTo(view.y, 6);
  });

  it("the picture point under the fingers stays under them while zoomed in", () => {
    const start: View = { scale: 2, x: -600, y: -500 };
    const out = pinchView({ view: start, a: { x: 200, y: 150 }, b: { x: 300, y: 250 } }, { x: 175, y: 125 }, { x: 325, y: 275 }, image, box);
    const before = { x: (250 - start.x) / start.scale, y: (200 - start.y) / start.scale };
    expect(out.scale).toBeCloseTo(3, 6);
    expect((250 - out.x) / out.scale).toBeCloseTo(before.x, 6);
    expect((200 - out.y) / out.scale).toBeCloseTo(before.y, 6);
  });

  it("the in-page viewer overshoots between 0.7 and 5 and settles into 1 to 4", () => {
    const start = { view: { scale: 1, x: 0, y: 0 }, a: { x: 100, y: 0 }, b: { x: 200, y: 0 } };
    expect(pinchView(start, { x: 0, y: 0 }, { x: 1000, y: 0 }, image, box, { min: 0.7, max: 5 }).scale).toBe(5);
    expect(pinchView(start, { x: 140, y: 0 }, { x: 160, y: 0 }, image, box, { min: 0.7, max: 5 }).scale).toBe(0.7);
    expect([0.7, 1.009, 1.011, 3, 5].map(settlePinchScale)).toEqual([1, 1, 1.011, 3, 4]);
  });
});

describe("taps and releases", () => {
  it.each([
    ["within 280 ms and 30 px", { x: 10, y: 10, at: 0 }, { x: 30, y: 30, at: 280 }, true],
    ["too late", { x: 10, y: 10, at: 0 }, { x: 10, y: 10, at: 281 }, false],
    ["too far", { x: 0, y: 0, at: 0 }, { x: 31, y: 0, at: 100 }, false],
    ["no first tap", null, { x: 0, y: 0, at: 100 }, false],
  ])("a second tap %s: %s", (_, first, second, double) => {
    expect(isDoubleTap(first, second)).toBe(double);
  });

  it.each([
    ["a small movement is a tap", { dx: 6, dy: 7, ms: 400 }, "tap"],
    ["a long slow swipe left steps on", { dx: -111, dy: 5, ms: 2000 }, "next"],
    ["a short slow swipe right stays", { dx: 100, dy: 0, ms: 2000 }, "none"],
    ["a short fast swipe right steps back", { dx: 60, dy: 0, ms: 100 }, "prev"],
    ["a long drag down closes", { dx: 0, dy: 121, ms: 2000 }, "close"],
    ["a short fast flick down closes", { dx: 0, dy: 30, ms: 30 }, "close"],
    ["a short slow drag down stays", { dx: 0, dy: 60, ms: 1000 }, "none"],
  ] as const)("%s", (_, move, outcome) => {
    expect(releaseOutcome({ ...move, width: 500 })).toBe(outcome);
  });
});
