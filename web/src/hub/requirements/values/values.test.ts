import { describe, expect, it } from "vitest";
import { issueCount, readIssues } from "./issues";
import { queryMatchesId } from "./shortId";
import { readTags } from "./tags";
import { parseIssueUrl } from "./issues";

describe("readTags", () => {
  it.each([
    ["eleven tags", Array.from({ length: 11 }, (_, i) => `t${i}`), null],
    ["ten tags", Array.from({ length: 10 }, (_, i) => `t${i}`), Array.from({ length: 10 }, (_, i) => `t${i}`)],
    ["21 code points ending in an emoji", ["a".repeat(20) + "😀"], null],
    ["20 code points ending in an emoji", ["a".repeat(19) + "😀"], ["a".repeat(19) + "😀"]],
    ["a control character", ["a\u007f"], null],
    ["trimmed (U+3000 too) and deduplicated", [" x ", "\u3000x", "y"], ["x", "y"]],
    ["a blank element", ["x", "  "], null],
    ["not a list", "x", null],
  ])("%s", (_, input, expected) => expect(readTags(input)).toEqual(expected));
});

describe("issue links", () => {
  const url = (n: number) => `https://github.com/o/r/issues/${n}`;
  it.each([
    ["a ninth issue drops the list", Array.from({ length: 9 }, (_, i) => url(i + 1)), null],
    ["two URL forms of one issue keep one", [url(5), { repo: "o/r", number: 5, title: " T " }, url(5) + "/"], [{ repo: "o/r", number: 5, title: "" }]],
    ["a query refused", ["https://github.com/o/r/issues/1?x=1"], null],
    ["a fragment refused", ["https://github.com/o/r/issues/1#c"], null],
    ["http refused", ["http://github.com/o/r/issues/1"], null],
    ["another host refused", ["https://gitlab.com/o/r/issues/1"], null],
    ["credentials refused", ["https://me@github.com/o/r/issues/1"], null],
    ["host case folded, path case kept", ["https://GitHub.com/O/R/issues/2"], [{ repo: "O/R", number: 2, title: "" }]],
  ])("%s", (_, input, expected) => expect(readIssues(input)).toEqual(expected));

  it.each([
    ["o/r#10000001", null],
    ["o/r#10000000", { repo: "o/r", number: 10000000 }],
    ["o/r#0", null],
    ["o r/x#1", null],
  ])("short form %s", (input, expected) => expect(parseIssueUrl(input, true)).toEqual(expected));

  it("counts distinct labels of the issues and the external url", () => {
    const issues = readIssues([url(1), url(2)])!;
    expect([issueCount(issues, url(2)), issueCount(issues, url(3)), issueCount(undefined, "https://x.org")]).toEqual([2, 3, 0]);
  });
});

describe("queryMatchesId", () => {
  const task = { id: "req_1a2b3c4d-5e6f", seq: 12 };
  it.each([
    ["#12", true],
    ["12", true],
    ["#1", false],
    ["req_1a2b3c4d-5e6f", true],
    ["REQ_1A2B3C4D-5E6F", true],
    ["req_1a2b3c4", false],
    ["1a2b3c4d", true],
    ["1a2b3c4", false],
  ])("%s → %s", (q, expected) => expect(queryMatchesId(q, task)).toBe(expected));
});
