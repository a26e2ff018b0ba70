import { describe, expect, it } from "vitest";
import { findCounter, findMatches, layoutMode, lineOffset, lineOfOffset, matchFrom, readSplitRatio, replaceAll, replaceMatch, rulesOutline, stepMatch, storedSplitRatio } from "./editorRules";

describe("outline", () => {
  it("lists headings to level 3 as plain text with their lines, not code lines", () => {
    const text = ["# House **rules**", "intro", "```sh", "# not a heading", "```", "## Build `make`", "#### too deep", "### [Links](https://x.example)"].join("\n");
    expect(rulesOutline(text)).toEqual([
      { level: 1, text: "House rules", line: 0 },
      { level: 2, text: "Build make", line: 5 },
      { level: 3, text: "Links", line: 7 },
    ]);
  });

  it.each([
    ["a\nb\nc", 0, 0],
    ["a\nb\nc", 2, 4],
    ["a\nb", 9, 3],
  ])("line start in %j of line %i is %i", (text, line, offset) => expect(lineOffset(text, line)).toBe(offset));
  it.each([
    ["a\nbb\nc", 0, 0],
    ["a\nbb\nc", 3, 1],
    ["a\nbb\nc", 5, 2],
  ])("offset in %j at %i is line %i", (text, offset, line) => expect(lineOfOffset(text, offset)).toBe(line));
});

describe("find", () => {
  it.each([
    ["Rule rule RULE", "rule", false, [0, 5, 10]],
    ["Rule rule RULE", "rule", true, [5]],
    ["aaaa", "aa", false, [0, 2]],
    // A letter whose lower case is longer does not fold, so offsets stay the text's.
    ["İx ix", "ix", false, [3]],
    ["abc", "", false, []],
  ])("%j for %j (case %s) at %j", (text, query, cs, starts) => expect(findMatches(text, query, cs).matches.map((m) => m.start)).toEqual(starts));

  it("caps at the limit and says so in the counter", () => {
    const capped = findMatches("x".repeat(12), "x", false, 10);
    expect([capped.matches.length, capped.capped, findCounter(9, capped)]).toEqual([10, true, "10/10+"]);
    expect(findCounter(0, findMatches("abc", "z", false))).toBeNull();
    expect(findCounter(1, findMatches("a a a", "a", false))).toBe("2/3");
  });

  it.each([
    [0, 3, 1, 1],
    [2, 3, 1, 0],
    [0, 3, -1, 2],
    [0, 0, 1, 0],
  ] as const)("step from %i of %i by %i is %i", (current, count, step, next) => expect(stepMatch(current, count, step)).toBe(next));

  it("starts at the match the cursor is in or before", () => {
    const r = findMatches("ab ab ab", "ab", false);
    expect([matchFrom(r, 0), matchFrom(r, 1), matchFrom(r, 2), matchFrom(r, 99)]).toEqual([0, 0, 1, 0]);
  });

  it("replaces one match or all matches found, keeping the rest of the text", () => {
    const r = findMatches("a-b-a-b", "a", false);
    expect(replaceMatch("a-b-a-b", r.matches[1], "XYZ")).toBe("a-b-XYZ-b");
    expect(replaceAll("a-b-a-b", r, "")).toBe("-b--b");
    expect(replaceAll("xxxx", findMatches("xxxx", "x", false, 2), "y")).toBe("yyxx");
  });
});

describe("split ratio", () => {
  it.each([
    ["0.9", 0.75],
    ["0.1", 0.25],
    ["abc", 0.5],
    ["0.6", 0.6],
    ["1", 0.5],
    ["0", 0.5],
    ["", 0.5],
    [null, 0.5],
  ])("stored %j reads %f", (stored, ratio) => expect(readSplitRatio(stored)).toBe(ratio));
  it("stores four decimals within the bounds", () => expect([storedSplitRatio(0.333333), storedSplitRatio(0.95)]).toEqual(["0.3333", "0.7500"]));
  it.each([
    ["split", 639, "edit"],
    ["split", 640, "split"],
    ["read", 300, "read"],
  ] as const)("%s at %i wide shows %s", (mode, width, shown) => expect(layoutMode(mode, width)).toBe(shown));
});
