import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { foldCode, foldLabel } from "./fold";
import { desktopBubbleCap, listIndent, replyOuterWidth } from "./geometry";
import { planTableLayout, reportTableLayout, type TableLayoutOptions } from "./tableLayout";

// Half the font size per character: "abc" at 14 px is 21 px.
const measure = (text: string, px: number) => (text.length * px) / 2;
const wide: TableLayoutOptions = { compact: false, fontScale: 1, borderWidth: 1, contentWidth: 600 };
const sum = (xs: number[]) => xs.reduce((s, x) => s + x, 0);

describe("planTableLayout", () => {
  it("scrolls at the columns' own widths when their minimums do not fit", () => {
    const rows = [["a", "b", "c", "d", "e"], ["1x", "2x", "3x", "4x", "5x"]];
    const got = planTableLayout(rows, { ...wide, contentWidth: 200 }, measure);
    expect(got.scroll).toBe(true);
    expect(got.columns.every((c) => c.width >= 56)).toBe(true);
    expect(got.width).toBe(sum(got.columns.map((c) => c.width)));
  });

  it("fits a table into the pane exactly, minus its borders", () => {
    const rows = [["name", "count", "note"], ["x", "12", "short"], ["y", "3", "ok"]];
    const got = planTableLayout(rows, wide, measure);
    expect(got.scroll).toBe(false);
    expect(sum(got.columns.map((c) => c.width))).toBeCloseTo(600 - 4);
  });

  it.each<[string, string[][], Array<[string, string]>]>([
    ["numbers right-aligned, words left", [["id", "amount"], ["a", "1,200.50"], ["b", "-3%"]], [["ordinary", "left"], ["numeric", "right"]]],
    ["an empty column is not numeric", [["a", "b"], ["x", ""]], [["ordinary", "left"], ["ordinary", "left"]]],
    ["a number with words is text", [["a"], ["12 apples"]], [["ordinary", "left"]]],
    ["long text", [["k", "v"], ["a", "a sentence well over the long-text width"]], [["ordinary", "left"], ["long", "left"]]],
  ])("%s", (_name, rows, want) => {
    expect(planTableLayout(rows, wide, measure).columns.map((c) => [c.kind, c.align])).toEqual(want);
  });

  it("gives the spare width to long text, and little to numbers", () => {
    const rows = [["n", "what", "tag"], ["1", "a sentence well over the long-text width", "x"]];
    const [n, what, tag] = planTableLayout(rows, { ...wide, contentWidth: 1000 }, measure).columns;
    expect(what.width).toBeGreaterThan(tag.width * 2);
    expect(n.width).toBeLessThan(tag.width);
  });

  it("without long text the last text column takes most of what is left", () => {
    const rows = [["a", "b", "c", "n"], ["x", "y", "z", "1"]];
    const [a, b, c, n] = planTableLayout(rows, { ...wide, contentWidth: 1000 }, measure).columns;
    expect(a.width).toBeCloseTo(b.width);
    expect(c.width).toBeGreaterThan(a.width * 2);
    expect(n.width).toBeLessThan(a.width);
  });

  it("fills the pane with a one-column table however narrow", () => {
    const got = planTableLayout([["only"], ["a sentence well over the long-text width"]], { ...wide, contentWidth: 90 }, measure);
    expect(got).toEqual({ scroll: false, columns: [{ kind: "long", align: "left", width: 88 }], width: 88 });
  });

  it("clamps the font scale: a huge scale sizes as 1.6", () => {
    const rows = [["a", "b"], ["x", "y"]];
    const narrow = { ...wide, contentWidth: 150 };
    const atMax = planTableLayout(rows, { ...narrow, fontScale: 1.6 }, measure);
    expect(atMax.scroll).toBe(true);
    expect(planTableLayout(rows, { ...narrow, fontScale: 9 }, measure)).toEqual(atMax);
    expect(planTableLayout(rows, { ...narrow, fontScale: 0.1 }, measure)).toEqual(planTableLayout(rows, { ...narrow, fontScale: 0.8 }, measure));
  });

  it.each<[number, number, "grid" | "scroll"]>([
    [3, 192, "grid"],
    [3, 191, "scroll"],
    [4, 248, "grid"],
    [4, 247, "scroll"],
    [5, 380, "grid"],
    [5, 379, "scroll"],
  ])("a %i-column status report in %i px: %s", (columns, pane, want) => expect(reportTableLayout(columns, pane)).toBe(want));
});

describe("code folding", () => {
  beforeEach(() => setLanguagePreference("zh"));
  const lines = (n: number) => Array.from({ length: n }, (_, i) => `line ${i + 1}`).join("\n");

  it.each<[number, boolean, number, string | null]>([
    [40, false, 40, null],
    [41, false, 40, "展开还有 1 行"],
    [41, true, 41, "收起(共 41 行)"],
    [100, false, 40, "展开还有 60 行"],
  ])("%i lines, expanded %s: %i shown, %j", (n, expanded, shown, label) => {
    const fold = foldCode(lines(n), expanded);
    expect(fold.text.split("\n")).toHaveLength(shown);
    expect(fold.text.split("\n").at(-1)).toBe(`line ${shown}`);
    expect(foldLabel(fold)).toBe(label);
  });
});

describe("geometry", () => {
  it.each<[number, number]>([
    [2000, 640],
    [700, 595],
    [0, 0],
  ])("bubble cap in a %i px pane: %i", (pane, want) => expect(desktopBubbleCap(pane)).toBe(want));

  it.each<[number, number, number]>([
    [1200, 40, 704],
    [500, 40, 460],
    [30, 40, 1],
  ])("reply width of %i px less %i: %i", (available, reserved, want) => expect(replyOuterWidth(available, reserved)).toBe(want));

  it.each<[boolean, number, number]>([
    [false, 99, 16],
    [true, 9, 16],
    [true, 12, 24],
    [true, 100, 33],
  ])("list marker column, ordered %s up to %i: %i px", (ordered, last, want) => expect(listIndent(ordered, last)).toBe(want));
});
