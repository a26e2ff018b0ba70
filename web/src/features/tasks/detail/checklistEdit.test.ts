import { describe, expect, it } from "vitest";
import type { ChecklistItem } from "#/hub/requirements/values/checklist";
import { addChecklistItem, dropSlot, moveChecklistItem, nudgeChecklistItem, removeChecklistItem } from "./checklistEdit";

const items = (...ids: string[]): ChecklistItem[] => ids.map((id) => ({ id, text: id, done: false }));
const ids = (list: readonly ChecklistItem[] | null) => list?.map((i) => i.id).join("");

describe("adding and removing", () => {
  it("adds trimmed one-line text with a fresh id", () => {
    const r = addChecklistItem(items("a"), "  写\n测试  ", () => "ck_new");
    expect(r).toEqual({ ok: true, list: [...items("a"), { id: "ck_new", text: "写 测试", done: false }] });
  });

  it.each([
    ["blank text", 3, "   ", false],
    ["the hundred-and-first item", 100, "多一项", true],
  ])("refuses %s", (_, n, text, full) => {
    const list = Array.from({ length: n }, (_, i) => ({ id: `i${i}`, text: "x", done: false }));
    expect(addChecklistItem(list, text, () => "new")).toEqual({ ok: false, full });
  });

  it("removes by id only", () => {
    expect(ids(removeChecklistItem(items("a", "b", "c"), "b"))).toBe("ac");
  });
});

describe("drag drop slot", () => {
  // Items of 30 px: middles at 15, 45, 75, 105.
  const middles = [15, 45, 75, 105];
  it.each([
    ["above everything, dragging the third", 0, 2, 0],
    ["between the first two, dragging the fourth", 30, 3, 1],
    ["past the last, dragging the first", 200, 0, 3],
    ["just under the second's middle, dragging the first", 46, 0, 1],
    ["over its own place", 70, 2, 2],
  ])("%s", (_, y, from, slot) => {
    expect(dropSlot(middles, y, from)).toBe(slot);
  });

  it("moves the dragged item into the slot", () => {
    const list = items("a", "b", "c", "d");
    expect(ids(moveChecklistItem(list, 0, dropSlot(middles, 80, 0)))).toBe("bcad");
    expect(ids(moveChecklistItem(list, 3, dropSlot(middles, 20, 3)))).toBe("adbc");
  });
});

describe("Alt with arrows", () => {
  it.each([
    ["b", -1, "bacd"],
    ["b", 1, "acbd"],
    ["a", -1, null],
    ["d", 1, null],
    ["gone", 1, null],
  ] as const)("%s by %i", (id, step, want) => {
    expect(ids(nudgeChecklistItem(items("a", "b", "c", "d"), id, step)) ?? null).toBe(want);
  });
});
