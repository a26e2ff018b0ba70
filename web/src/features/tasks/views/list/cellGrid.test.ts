import { describe, expect, it } from "vitest";
import type { Task } from "#/hub/requirements/rows";
import { cellEditable, gridKey, type CellCursor } from "./cellGrid";

const size = { rows: 3, cols: 4 };
const c = (row: number, col: number, editing = false): CellCursor => ({ row, col, editing });

describe("list cell keys", () => {
  it.each([
    ["ArrowDown", false, c(0, 0), c(1, 0)],
    ["ArrowDown", false, c(2, 0), c(2, 0)],
    ["ArrowUp", false, c(0, 1), c(0, 1)],
    ["ArrowRight", false, c(0, 3), c(0, 3)],
    ["Tab", false, c(1, 2), c(1, 3)],
    // Tab stops at the last field instead of wrapping to the next row.
    ["Tab", false, c(1, 3), c(1, 3)],
    ["Tab", true, c(1, 0), c(1, 0)],
    ["Escape", false, c(1, 1), null],
  ] as const)("%s (shift %s) from %j moves to %j", (key, shift, from, to) => {
    expect(gridKey(from, key, shift, size, true)).toEqual({ kind: "move", cursor: to });
  });

  it("opens the editor with Enter or F2 only on an editable cell", () => {
    expect(gridKey(c(1, 1), "F2", false, size, true)).toEqual({ kind: "move", cursor: c(1, 1, true) });
    expect(gridKey(c(1, 1), "Enter", false, size, true)).toEqual({ kind: "move", cursor: c(1, 1, true) });
    expect(gridKey(c(1, 1), "Enter", false, size, false)).toEqual({ kind: "none" });
  });

  it("commits with Enter and Tab, cancels with Escape, and leaves arrows to the editor", () => {
    expect(gridKey(c(1, 1, true), "Enter", false, size, true)).toEqual({ kind: "commit", then: c(1, 1) });
    expect(gridKey(c(1, 1, true), "Tab", false, size, true)).toEqual({ kind: "commit", then: c(1, 2) });
    expect(gridKey(c(1, 3, true), "Tab", false, size, true)).toEqual({ kind: "commit", then: c(1, 3) });
    expect(gridKey(c(1, 1, true), "Escape", false, size, true)).toEqual({ kind: "cancel", then: c(1, 1) });
    expect(gridKey(c(1, 1, true), "ArrowLeft", false, size, true)).toEqual({ kind: "none" });
  });

  it("does nothing without a cursor or rows", () => {
    expect(gridKey(null, "ArrowDown", false, size, true)).toEqual({ kind: "none" });
    expect(gridKey(c(0, 0), "ArrowDown", false, { rows: 0, cols: 4 }, true)).toEqual({ kind: "none" });
  });
});

describe("which list cells edit in place", () => {
  const base: Task = { id: "a", name: "a", priority: "normal", assignee: "", due: "", column: "pool", createdAt: "", projectId: null };
  it.each([
    ["an open task's title", base, "title", true, true],
    ["a system field", base, "created", true, false],
    ["an archived task", { ...base, archived: true as const }, "title", true, false],
    ["a read-only task's title", { ...base, readOnly: true as const, editFields: [] }, "title", true, false],
    ["the status of a task whose status alone may change", { ...base, readOnly: true as const, editFields: ["column" as const] }, "status", true, true],
    ["its priority", { ...base, readOnly: true as const, editFields: ["column" as const] }, "priority", true, false],
    ["the project without projects on the Hub", base, "project", false, false],
    ["the project of a Hub without the field", { ...base, projectId: undefined }, "project", true, false],
    ["tags where the Hub keeps them", { ...base, tags: [] }, "tags", true, true],
    ["tags of a Hub without them", base, "tags", true, false],
    ["issues of a Hub without them", base, "issues", true, false],
    ["the owner where the Hub keeps people", { ...base, owner: null, participants: [] }, "owner", true, true],
    ["participants of a Hub without people", base, "participants", true, false],
    ["a read-only task's tags", { ...base, tags: [], readOnly: true as const, editFields: ["column" as const] }, "tags", true, false],
  ] as const)("%s", (_, task, field, projects, want) => {
    expect(cellEditable(task as Task, field, projects)).toBe(want);
  });
});
