import { describe, expect, it } from "vitest";
import { NO_SELECTION, pruneSelection, runBulk, selectionClick, type Selection } from "./selection";

const order = ["a", "b", "c", "d", "e"];
const ids = (s: Selection) => [...s.ids].sort();

describe("selection", () => {
  it("Shift-click without an anchor selects only the clicked task", () => {
    expect(ids(selectionClick(NO_SELECTION, "c", order, { toggle: false, range: true }))).toEqual(["c"]);
  });

  it("toggles with Ctrl and adds the range from the anchor with Shift, in either direction", () => {
    let s = selectionClick(NO_SELECTION, "d", order, { toggle: true, range: false });
    s = selectionClick(s, "b", order, { toggle: false, range: true });
    expect([ids(s), s.anchor]).toEqual([["b", "c", "d"], "d"]);
    s = selectionClick(s, "c", order, { toggle: true, range: false });
    expect(ids(s)).toEqual(["b", "d"]);
    s = selectionClick(s, "e", order, { toggle: false, range: true });
    expect(ids(s)).toEqual(["b", "c", "d", "e"]);
  });

  it("a plain click leaves the selection as it is", () => {
    const s = selectionClick(NO_SELECTION, "a", order, { toggle: true, range: false });
    expect(selectionClick(s, "b", order, { toggle: false, range: false })).toBe(s);
  });

  it("prunes tasks that are gone, and the anchor with them", () => {
    const s: Selection = { ids: new Set(["a", "x"]), anchor: "x" };
    expect(pruneSelection(s, new Set(["a"]))).toEqual({ ids: new Set(["a"]), anchor: null });
    const kept: Selection = { ids: new Set(["a"]), anchor: "a" };
    expect(pruneSelection(kept, new Set(["a", "b"]))).toBe(kept);
  });
});

describe("runBulk", () => {
  it("runs one task at a time and keeps the failed ones", async () => {
    const seen: string[] = [];
    let running = 0;
    const result = await runBulk(
      ["a", "b", "c"],
      async (id) => {
        running++;
        expect(running).toBe(1);
        await Promise.resolve();
        running--;
        if (id === "b") throw new Error("HTTP 500");
        return id !== "c";
      },
      (done, total) => seen.push(`${done}/${total}`),
    );
    expect([result, seen]).toEqual([{ done: 1, failed: ["b", "c"] }, ["0/3", "1/3", "2/3", "3/3"]]);
  });
});
