import { describe, expect, it } from "vitest";
import { filterOptions, pickerPlacement, stepHighlight } from "./pickerPlacement";

const screen = { width: 1200, height: 800 };

describe("pickerPlacement", () => {
  it.each([
    ["below a field near the top, as wide as 240 at least", { left: 100, top: 100, width: 180, height: 32 }, screen, 4, false, { left: 100, top: 132, width: 240, height: 186, below: true }],
    ["rows on touch are taller, capped at 320", { left: 100, top: 100, width: 300, height: 32 }, screen, 10, true, { left: 100, top: 132, width: 300, height: 320, below: true }],
    ["above when the rows do not fit below and there is more room above", { left: 100, top: 700, width: 300, height: 32 }, screen, 6, false, { left: 100, top: 446, width: 300, height: 254, below: false }],
    ["below with equal room, never lower than 120", { left: 100, top: 384, width: 300, height: 32 }, { width: 1200, height: 800 }, 20, false, { left: 100, top: 416, width: 300, height: 320, below: true }],
    ["kept 8 px from the right edge", { left: 1100, top: 100, width: 200, height: 32 }, screen, 2, false, { left: 952, top: 132, width: 240, height: 118, below: true }],
    ["a narrow screen caps the width", { left: 0, top: 100, width: 500, height: 32 }, { width: 300, height: 800 }, 2, false, { left: 8, top: 132, width: 284, height: 118, below: true }],
    ["a field wider than the maximum", { left: 10, top: 10, width: 600, height: 30 }, screen, 1, false, { left: 10, top: 40, width: 360, height: 84, below: true }],
  ])("%s", (_, field, viewport, rows, touch, expected) => expect(pickerPlacement(field, viewport, rows, touch)).toEqual(expected));

  it("with equal room it opens below, at least 120 px tall; with much more above it opens above", () => {
    expect(pickerPlacement({ left: 0, top: 117, width: 240, height: 16 }, { width: 800, height: 250 }, 8, false)).toMatchObject({ below: true, height: 120 });
    expect(pickerPlacement({ left: 0, top: 400, width: 240, height: 32 }, { width: 800, height: 500 }, 8, false)).toMatchObject({ below: false, top: 80, height: 320 });
  });
});

describe("picker options", () => {
  const options = [
    { value: "", label: "无" },
    { value: "a", label: "Alpha", subtitle: "first" },
    { value: "b", label: "Beta", keywords: "second", disabled: true },
    { value: "c", label: "Gamma" },
  ];
  it("search keeps label, subtitle and keyword matches, and the none entry", () => {
    expect(filterOptions(options, " SECOND ", "").map((o) => o.value)).toEqual(["", "b"]);
    expect(filterOptions(options, "fir", "").map((o) => o.value)).toEqual(["", "a"]);
  });
  it("the highlight skips disabled options and stops at the ends", () => {
    expect([stepHighlight(options, 1, 1), stepHighlight(options, 3, 1), stepHighlight(options, 0, -1)]).toEqual([3, 3, 0]);
  });
});
