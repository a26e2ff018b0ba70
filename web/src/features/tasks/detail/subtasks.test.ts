import { describe, expect, it } from "vitest";
import type { Task } from "#/hub/requirements/rows";
import type { Column } from "#/hub/requirements/values/column";
import { canAddSubtask, childProgress, childrenOf, depthOf, parentCandidates, parentLine, subtreeHeight } from "./subtasks";

const row = (id: string, parentId: string | null, column: Column = "pool", createdAt = "2026-03-01T00:00:00Z"): Task => ({
  id,
  name: id,
  priority: "normal",
  assignee: "",
  due: "",
  column,
  createdAt,
  parentId,
});

// A five-level chain a > b > c > d > e, a side branch a > x > y, and a loose task.
const chain = [row("a", null), row("b", "a"), row("c", "b"), row("d", "c"), row("e", "d"), row("x", "a"), row("y", "x"), row("z", null)];

describe("subtask depth", () => {
  it.each([
    ["a", 1, 5],
    ["c", 3, 3],
    ["e", 5, 1],
    ["x", 2, 2],
    ["z", 1, 1],
  ])("%s sits at depth %i with a subtree %i high", (id, depth, height) => {
    expect(depthOf(id, chain)).toBe(depth);
    expect(subtreeHeight(id, chain)).toBe(height);
  });

  it("refuses a new subtask only at the fifth level", () => {
    expect(canAddSubtask(chain[3], chain)).toBe(true);
    expect(canAddSubtask(chain[4], chain)).toBe(false);
  });

  it("survives a parent loop the Hub let through", () => {
    const loop = [row("p", "q"), row("q", "p")];
    expect(depthOf("p", loop)).toBe(2);
    expect(subtreeHeight("p", loop)).toBe(2);
    expect(parentLine(loop[0], loop).map((t) => t.id)).toEqual(["q"]);
  });
});

describe("parent line and children", () => {
  it("lists the ancestors root first", () => {
    expect(parentLine(chain[4], chain).map((t) => t.id)).toEqual(["a", "b", "c", "d"]);
    expect(parentLine(chain[0], chain)).toEqual([]);
  });

  it("orders children doing, pool, done, abandoned, then by creation", () => {
    const rows = [
      row("p", null),
      row("k1", "p", "done", "2026-03-01T00:00:00Z"),
      row("k2", "p", "pool", "2026-03-03T00:00:00Z"),
      row("k3", "p", "abandoned", "2026-03-01T00:00:00Z"),
      row("k4", "p", "doing", "2026-03-05T00:00:00Z"),
      row("k5", "p", "pool", "2026-03-02T00:00:00Z"),
      { ...row("k6", "p"), archived: true as const },
    ];
    const kids = childrenOf(rows[0], rows);
    expect(kids.map((t) => t.id)).toEqual(["k4", "k5", "k2", "k1", "k3"]);
    // The abandoned child is left out of the count.
    expect(childProgress(kids)).toEqual({ done: 1, total: 4 });
  });
});

describe("parent candidates", () => {
  const ids = (task: Task) => parentCandidates(task, chain).map((c) => `${c.task.id}${c.tooDeep ? "!" : ""}`);

  it("leaves out the task and everything under it", () => {
    // b heads four levels: only the root keeps it within five.
    expect(ids(chain[1])).toEqual(["a", "x!", "y!", "z"]);
  });

  it("marks a candidate too deep when the subtree would pass five levels", () => {
    // x heads a two-level subtree: under d (depth 4) it would reach 6.
    expect(ids(chain[5])).toEqual(["a", "b", "c", "d!", "e!", "z"]);
    // A leaf may go under anything but the fifth level.
    expect(ids(chain[7])).toEqual(["a", "b", "c", "d", "e!", "x", "y"]);
  });
});
