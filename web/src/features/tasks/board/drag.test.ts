// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { readRequirementRow, type Task } from "#/hub/requirements/rows";
import { columnAt, dropIndex, neighbourColumn, pastThreshold } from "./drag";

const task = (id: string, fields: Record<string, unknown> = {}): Task => readRequirementRow({ id, name: id, createdAt: "2026-01-01T00:00:00Z", ...fields })!;

describe("drag", () => {
  it.each([
    [3, 3, false],
    [4, 3, true],
    [0, 5, true],
    [0, 4.9, false],
  ])("a move of (%d, %d) starts a drag: %s", (dx, dy, expected) => expect(pastThreshold(dx, dy)).toBe(expected));

  it("finds the column among the hit elements, innermost first", () => {
    const el = (col?: string) => {
      const e = document.createElement("div");
      if (col) e.dataset.dropColumn = col;
      return e;
    };
    expect(columnAt([el(), el("doing"), el("pool")])).toBe("doing");
    expect(columnAt([el(), el("review")])).toBeNull();
  });

  it("places a dropped task by the column's order, itself left out", () => {
    const shown = [task("high", { priority: "high" }), task("due", { due: "2026-02-01" }), task("plain")];
    expect(dropIndex(shown, task("x", { priority: "high", createdAt: "2026-03-01T00:00:00Z" }), "doing")).toBe(0);
    expect(dropIndex(shown, task("y", { priority: "low" }), "doing")).toBe(3);
    expect(dropIndex(shown, shown[0], "doing")).toBe(0);
  });

  it.each([
    ["pool", 1, "doing"],
    ["done", 1, null],
    ["pool", -1, null],
    ["abandoned", -1, null],
  ] as const)("the neighbour of %s by %d is %s", (from, step, to) => expect(neighbourColumn(from, step)).toBe(to));
});
