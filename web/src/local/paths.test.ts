import { describe, expect, it } from "vitest";
import nodeIds from "../../../native/testdata/node-ids.json";
import relPaths from "../../../native/testdata/rel-paths.json";
import { isSafeEntryName, isValidSkillName, normalizeLocalRelPath, normalizeNodeId, normalizeRelPath } from "./paths";

// The same tables drive the native checks' tests: a case that differs here
// would let the interface send what native refuses, or refuse what it takes.
describe("node ids, as the native check reads them", () => {
  it.each(nodeIds.cases.map((c) => [c.input, c.id] as const))("%j -> %j", (input, id) => {
    expect(normalizeNodeId(input)).toBe(id);
  });
  it("refuses a lone surrogate, which is no UTF-8", () => {
    expect(normalizeNodeId("a\ud800b")).toBeNull();
  });
});

describe("node-relative paths", () => {
  it.each(relPaths.cases.map((c) => [c.input, c.clean] as const))("%j -> %j", (input, clean) => {
    // The root is a place to list, never a file.
    expect(normalizeLocalRelPath(input)).toBe(clean === "" ? null : clean);
  });
  // Browsing refuses only NUL of the control characters.
  const browsable = relPaths.cases.filter((c) => ![...c.input].some((ch) => ch !== "\u0000" && (ch < " " || ch === "\u007f")));
  it.each(browsable.map((c) => [c.input, c.clean] as const))(
    "browsing %j -> %j",
    (input, clean) => {
      expect(normalizeRelPath(input)).toBe(clean);
    },
  );
});

describe("entry and skill names", () => {
  it.each([
    ["notes.txt", true, true],
    [".env", true, true],
    [".", false, false],
    ["..", false, false],
    ["", false, false],
    ["a/b", false, false],
    ["a\u0000b", false, false],
    ["报告.md", true, false],
    ["a b", true, false],
    ["x".repeat(64), true, true],
    ["x".repeat(65), true, false],
    ["x".repeat(255), true, false],
    ["x".repeat(256), false, false],
  ])("%j: entry %s, skill %s", (name, entry, skill) => {
    expect(isSafeEntryName(name)).toBe(entry);
    expect(isValidSkillName(name)).toBe(skill);
  });
});
