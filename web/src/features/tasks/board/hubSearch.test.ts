import { describe, expect, it } from "vitest";
import type { Task } from "#/hub/requirements/rows";
import { hubExtras } from "./hubSearch";

const task = (id: string, over: Partial<Task> = {}): Task => ({ id, name: id, column: "pool", priority: "normal", due: "", createdAt: "", updatedAt: "", ...over }) as Task;

describe("hubExtras", () => {
  it.each([
    ["a task the board does not hold is added", [], [], [task("old")], ["old"]],
    ["a task the local search found is not repeated", [task("a")], ["a"], [task("a")], []],
    ["a held task with its text is not added again", [task("a", { description: "x" })], [], [task("a")], []],
    ["a task held only as a summary without its description is added", [task("a", { summary: true })], [], [task("a", { description: "needle" })], ["a"]],
    ["a summary already matched locally is not repeated", [task("a", { summary: true })], ["a"], [task("a")], []],
    ["the Hub's repeated rows come once, in its order", [], [], [task("b"), task("a"), task("b")], ["b", "a"]],
  ] as const)("%s", (_, items, local, hub, ids) => {
    expect(hubExtras(items, new Set(local), hub).map((t) => t.id)).toEqual(ids);
  });
});
