import { describe, expect, it } from "vitest";
import type { Task } from "#/hub/requirements/rows";
import { quickMenuModel } from "./quickMenu";

const task = (over: Partial<Task> = {}): Task => ({ id: "t1", name: "Ship", column: "pool", priority: "normal", due: "", createdAt: "", updatedAt: "", ...over }) as Task;
const ALL = ["archived", "column_abandoned", "priority_lowest"];

describe("quickMenuModel", () => {
  it.each([
    // [case, task, capabilities, statusLocked, priorityLocked, archive]
    ["an editable task", task(), ALL, false, false, true],
    ["a read-only task", task({ readOnly: true }), ALL, true, true, false],
    ["a participant who may change the status", task({ readOnly: true, editFields: ["column"] }), ALL, false, true, false],
    ["a participant who may change the checklist only", task({ readOnly: true, editFields: ["checklist"] }), ALL, true, true, false],
    ["an archived task", task({ archived: true }), ALL, false, false, false],
    ["a Hub without archiving", task(), [], false, false, false],
  ] as const)("%s", (_, t, caps, statusLocked, priorityLocked, archive) => {
    expect(quickMenuModel(t, caps)).toMatchObject({ statusLocked, priorityLocked, archive });
  });

  it("offers the abandoned column and the lowest priority only where the Hub knows them, or to keep the task's own", () => {
    expect(quickMenuModel(task(), []).columns).toEqual(["pool", "doing", "done"]);
    expect(quickMenuModel(task(), []).priorities).toEqual(["high", "normal", "low"]);
    expect(quickMenuModel(task({ column: "abandoned", priority: "lowest" }), []).columns).toContain("abandoned");
    expect(quickMenuModel(task({ column: "abandoned", priority: "lowest" }), []).priorities).toContain("lowest");
    expect(quickMenuModel(task(), ALL).columns).toContain("abandoned");
  });
});
