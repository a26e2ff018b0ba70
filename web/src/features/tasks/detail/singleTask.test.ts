import { describe, expect, it } from "vitest";
import { RequirementsHubError } from "#/hub/requirements/errors";
import type { Task } from "#/hub/requirements/rows";
import { SINGLE_TASK_GONE, singleTaskOutcome } from "./singleTask";

const task = (id: string, over: Partial<Task> = {}): Task => ({ id, name: id, column: "pool", priority: "normal", due: "", createdAt: "", updatedAt: "", ...over }) as Task;

describe("the task of a task window", () => {
  const full = task("t1", { description: "全文" });
  const summary = task("t1", { summary: true });
  it.each([
    ["the Hub's copy wins over the list's summary", { task: full }, [summary], { ok: true, task: full }],
    ["the Hub's copy when the list failed", { task: full }, null, { ok: true, task: full }],
    ["the list's row when the Hub's read failed", { error: new RequirementsHubError("Hub 20 秒内没有响应", 0) }, [summary], { ok: true, task: summary }],
    ["not found anywhere", { error: new RequirementsHubError("需求不存在", 404, "requirement_not_found") }, [task("other")], { ok: false, message: SINGLE_TASK_GONE }],
    ["an empty answer reads as not found", { task: null }, [], { ok: false, message: SINGLE_TASK_GONE }],
    ["another refusal is shown as it is", { error: new RequirementsHubError("你没有查看这条需求的权限", 403) }, null, { ok: false, message: "你没有查看这条需求的权限" }],
    ["a deadline is shown as it is", { error: new RequirementsHubError("Hub 20 秒内没有响应", 0) }, null, { ok: false, message: "Hub 20 秒内没有响应" }],
    ["a thrown non-Hub error reads as not found", { error: new TypeError("x") }, null, { ok: false, message: SINGLE_TASK_GONE }],
  ] as const)("%s", (_, fetched, list, expected) => {
    expect(singleTaskOutcome("t1", fetched, list)).toEqual(expected);
  });
});
