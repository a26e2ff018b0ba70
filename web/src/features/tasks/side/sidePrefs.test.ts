import { describe, expect, it } from "vitest";
import { MemoryStore } from "#/platform/storage";
import { COLLAPSED_TAGS_KEY, readCollapsedTags, readTagsSectionCollapsed, TAGS_COLLAPSED_KEY, writeCollapsedTags, writeTagsSectionCollapsed } from "./sidePrefs";

describe("sidebar preferences", () => {
  it.each([
    [null, []],
    ["not json", []],
    ['{"a":1}', []],
    ['["a", 3, "b"]', ["a", "b"]],
  ])("collapsed tags stored as %j read as %j", (raw, want) => {
    const store = new MemoryStore();
    if (raw !== null) store.setItem(COLLAPSED_TAGS_KEY, raw);
    expect([...readCollapsedTags(store)]).toEqual(want);
  });

  it("the tag section is folded until the user opens it, and stays as left", () => {
    const store = new MemoryStore();
    expect(readTagsSectionCollapsed(store)).toBe(true);
    writeTagsSectionCollapsed(false, store);
    expect(store.getItem(TAGS_COLLAPSED_KEY)).toBe("0");
    expect(readTagsSectionCollapsed(store)).toBe(false);
    writeCollapsedTags(new Set(["x"]), store);
    expect([...readCollapsedTags(store)]).toEqual(["x"]);
  });
});
