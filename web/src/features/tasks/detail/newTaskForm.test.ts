import { describe, expect, it } from "vitest";
import { emptyFilter, type TaskFilter } from "../store/filterModel";
import { formDefaults, formInput, formProblem } from "./newTaskForm";

const projects = [
  { id: "p1", name: "发布", archived: false, color: "", sort: 0, canEdit: true },
  { id: "p2", name: "旧项目", archived: true, color: "", sort: 1, canEdit: true },
];
const filter = (over: Partial<TaskFilter>): TaskFilter => ({ ...emptyFilter(), ...over });

describe("new task defaults from the filter", () => {
  it.each([
    ["a single human owner", filter({ owners: ["user:u1"] }), true, { owner: { kind: "user", id: "u1" }, agentOwner: null }],
    ["a node with two roles goes to the agent owner", filter({ owners: ["node:n1"] }), true, { owner: null, agentOwner: { kind: "node", id: "n1" } }],
    ["a node with one role is the owner", filter({ owners: ["node:n1"] }), false, { owner: { kind: "node", id: "n1" }, agentOwner: null }],
    ["two owners set nobody", filter({ owners: ["user:u1", "user:u2"] }), true, { owner: null, agentOwner: null }],
    ["the 'no owner' choice sets nobody", filter({ owners: ["none"] }), true, { owner: null, agentOwner: null }],
  ])("%s", (_, f, twoRoles, want) => {
    expect(formDefaults(f, projects, twoRoles)).toMatchObject(want);
  });

  it("takes a participant, a single priority and an editable project", () => {
    const form = formDefaults(filter({ participant: "user:u9", priorities: ["high"], project: "p1" }), projects, true);
    expect(form).toMatchObject({ participants: [{ kind: "user", id: "u9" }], priority: "high", projectId: "p1" });
    expect(formDefaults(filter({ priorities: ["high", "low"], project: "p2" }), projects, true)).toMatchObject({ priority: "normal", projectId: null });
  });

  it("places the check's message under the field it is about", () => {
    const base = formDefaults(emptyFilter(), projects, true);
    expect(formProblem({ ...base, name: "  " })?.field).toBe("name");
    expect(formProblem({ ...base, name: "x".repeat(81) })).toEqual({ field: "name", msg: { text: "标题最多 80 个字" } });
    expect(formProblem({ ...base, name: "写周报", due: "2026-02-30" })?.field).toBe("due");
    expect(formProblem({ ...base, name: "写周报" })).toBeNull();
  });

  it("sends the form's fields with the column and parent", () => {
    const input = formInput({ ...formDefaults(filter({ owners: ["user:u1"] }), projects, true), name: "写周报", tags: ["周报"] }, "doing", "r1");
    expect(input).toMatchObject({ name: "写周报", column: "doing", parentId: "r1", owner: { kind: "user", id: "u1" }, tags: ["周报"] });
  });
});
