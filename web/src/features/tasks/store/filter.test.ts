import { describe, expect, it } from "vitest";
import type { Project } from "#/hub/requirements/projects";
import { readRequirementRow, type Task } from "#/hub/requirements/rows";
import { taskFilter } from "./filter";
import { emptyFilter, NO_PROJECT, type TaskFilter } from "./filterModel";
import { columnsOf, nextSort, sortTasks } from "./sort";

const task = (id: string, fields: Record<string, unknown> = {}): Task =>
  readRequirementRow({ id, name: id, createdAt: "2026-01-01T00:00:00Z", ...fields })!;

const tasks = [
  task("mine", { owner: { kind: "user", id: "me" }, participants: [{ kind: "user", id: "you" }], tags: ["ui"], project_id: "p1" }),
  task("agent", { owner: null, participants: [], agent_owner: { kind: "node", id: "bot" }, priority: "high", project_id: "p2", parent_id: "mine" }),
  task("nobody", { owner: null, participants: [], column: "doing", due: "2026-06-01", tags: ["ui/dark"] }),
  task("dropped", { column: "abandoned" }),
  task("closed", { column: "done", due: "2026-06-01" }),
];
const projects = [
  { id: "p1", name: "A", color: "#000000", sort: 0, archived: false, canEdit: true, parentId: null },
  { id: "p2", name: "B", color: "#000000", sort: 1, archived: false, canEdit: true, parentId: "p1" },
] as Project[];

describe("taskFilter", () => {
  const ids = (f: Partial<TaskFilter>) => tasks.filter(taskFilter({ ...emptyFilter(), ...f }, { now: new Date(2026, 5, 10), projects })).map((t) => t.id);
  it.each<[string, Partial<TaskFilter>, string[]]>([
    ["empty hides abandoned only", {}, ["mine", "agent", "nobody", "closed"]],
    ["showAbandoned", { showAbandoned: true }, ["mine", "agent", "nobody", "dropped", "closed"]],
    ["abandoned among statuses shows it without showAbandoned", { statuses: ["abandoned"] }, ["dropped"]],
    ["open statuses", { statuses: ["pool", "doing"] }, ["mine", "agent", "nobody"]],
    ["owner by user key", { owners: ["user:me"] }, ["mine"]],
    ["owner by the responsible agent", { owners: ["node:bot"] }, ["agent"]],
    ["none is unassigned", { owners: ["none"] }, ["nobody", "closed"]],
    ["priority", { priorities: ["high"] }, ["agent"]],
    ["a project takes its descendants", { project: "p1" }, ["mine", "agent"]],
    ["no project", { project: NO_PROJECT }, ["nobody", "closed"]],
    ["tag with descendants", { tag: "ui", tagDescendants: ["ui/dark"] }, ["mine", "nobody"]],
    ["untagged", { untagged: true }, ["agent", "closed"]],
    ["participant", { participant: "user:you" }, ["mine"]],
    ["overdue leaves closed tasks out", { overdue: true }, ["nobody"]],
    ["top level", { topLevel: true }, ["mine", "nobody", "closed"]],
  ])("%s", (_, f, expected) => expect(ids(f)).toEqual(expected));
});

describe("sorting", () => {
  it("orders a column by priority, then due (none last), then newest first", () => {
    const col = columnsOf([
      task("old", { createdAt: "2026-01-01T00:00:00Z" }),
      task("new", { createdAt: "2026-01-02T00:00:00Z" }),
      task("due", { due: "2026-03-01" }),
      task("high", { priority: "high" }),
      task("doing", { column: "doing" }),
    ]);
    expect(col.pool.map((t) => t.id)).toEqual(["high", "due", "new", "old"]);
    expect(col.doing.map((t) => t.id)).toEqual(["doing"]);
  });

  it("title sort uses Chinese collation and falls back to priority, then id", () => {
    const list = ["项目b", "阿", "Zeta", "张"].map((name, i) => task(`t${i}`, { name }));
    list.push(task("t9", { name: "阿", priority: "high" }), task("t8", { name: "阿", priority: "high" }));
    const ctx = { ownerLabel: () => "", projectOrder: [] };
    expect(sortTasks(list, { key: "title", dir: "asc" }, ctx).map((t) => `${t.name}:${t.id}`)).toEqual(["阿:t8", "阿:t9", "阿:t1", "项目b:t0", "张:t3", "Zeta:t2"]);
  });

  it("tasks without a due or a project stay last in both directions", () => {
    const list = [task("none"), task("early", { due: "2026-01-01", project_id: "b" }), task("late", { due: "2026-02-01", project_id: "a" })];
    const ctx = { ownerLabel: () => "", projectOrder: ["a", "b"] };
    expect(sortTasks(list, { key: "due", dir: "desc" }, ctx).map((t) => t.id)).toEqual(["late", "early", "none"]);
    expect(sortTasks(list, { key: "project", dir: "asc" }, ctx).map((t) => t.id)).toEqual(["late", "early", "none"]);
  });

  it("pressing the current key flips it, another key starts ascending", () => {
    expect(nextSort({ key: "status", dir: "asc" }, "status")).toEqual({ key: "status", dir: "desc" });
    expect(nextSort({ key: "status", dir: "desc" }, "due")).toEqual({ key: "due", dir: "asc" });
  });
});
