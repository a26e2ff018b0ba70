import { describe, expect, it } from "vitest";
import type { Task } from "#/hub/requirements/rows";
import { judgeSwipe, settlesOpen, SWIPE_ACTION_W, swipeActions, swipeOffset } from "./swipe";

const task = (over: Partial<Task> = {}): Task => ({ id: "t", name: "t", column: "pool", priority: "normal", due: "", createdAt: "", updatedAt: "", ...over }) as Task;

describe("card swipe", () => {
  it.each([
    ["a backlog task", task(), ["doing", "done", "more"]],
    ["a task in progress", task({ column: "doing" }), ["done", "more"]],
    ["a done task", task({ column: "done" }), ["doing", "more"]],
    ["a read-only task", task({ readOnly: true }), []],
    ["a participant who may change the status", task({ readOnly: true, editFields: ["column"] }), ["doing", "done", "more"]],
  ] as const)("actions of %s", (_, t, want) => expect(swipeActions(t)).toEqual(want));

  it.each([
    [4, 3, false, "pending"],
    [-14, 4, false, "swipe"],
    [14, 2, false, "reject"],
    [14, 2, true, "swipe"],
    [-12, 20, false, "reject"],
  ] as const)("a drag of %d, %d (open %s) is %s", (dx, dy, open, want) => expect(judgeSwipe(dx, dy, open)).toBe(want));

  it("the offset stays between closed and fully open, and settles open past half", () => {
    const w = 3 * SWIPE_ACTION_W;
    expect(swipeOffset(false, -500, w)).toBe(-w);
    expect(swipeOffset(false, 40, w)).toBe(0);
    expect(swipeOffset(true, 30, w)).toBe(-w + 30);
    expect(settlesOpen(-(w / 2) - 1, w)).toBe(true);
    expect(settlesOpen(-(w / 2), w)).toBe(false);
    expect(settlesOpen(0, 0)).toBe(false);
  });
});
