// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  bulkToggle,
  filterAgents,
  grantableProjects,
  groupAgents,
  pickableAgents,
  setAgentMode,
  setProjectGrant,
  setTaskMode,
  toggleAgent,
  type PickableAgent,
} from "./accessEdits";
import { agentGrantBody, saveSteps, type AgentAccessState, type EditorState } from "./grantPayloads";

const agent = (node_id: string, alias: string, host = "", runtime = ""): PickableAgent => ({ node_id, alias, display_name: "", host, runtime });
const none: AgentAccessState = { mode: "granted", grants: [], groupGrants: null };

describe("pickable agents", () => {
  it("leaves out host supervisors, agents without alias and repeats, sorted by alias", () => {
    const nodes = [
      { node_id: "n3", alias: "writer", hostname: "box", runtime: "codex" },
      { node_id: "n1", alias: "Apex" },
      { node_id: "n2", alias: "" },
      { node_id: "n4", alias: "sup", role: "host_supervisor" },
      { node_id: "n1", alias: "dup" },
      null,
      "n5",
    ];
    expect(pickableAgents(nodes).map((a) => a.node_id)).toEqual(["n1", "n3"]);
  });

  it.each([
    ["alias", "WRI", ["n1"]],
    ["host", "desk", ["n2"]],
    ["runtime", "claude", ["n2"]],
    ["blank query", "  ", ["n1", "n2"]],
    ["nothing", "zzz", []],
  ])("filters by %s", (_, query, expected) => {
    const list = [agent("n1", "writer", "box", "codex"), agent("n2", "ops", "desk-2", "claude")];
    expect(filterAgents(list, query).map((a) => a.node_id)).toEqual(expected);
  });

  it("groups by machine with the unnamed group last", () => {
    const list = [agent("n1", "a", ""), agent("n2", "b", "zeta"), agent("n3", "c", "alpha")];
    expect(groupAgents(list, "host").map((g) => g.key)).toEqual(["alpha", "zeta", ""]);
  });
});

describe("agent access edits", () => {
  const pickable = [agent("n1", "a"), agent("n2", "b")];

  it.each([
    ["a member may message every pre-selected agent", "member", true],
    ["a viewer only sees them", "viewer", false],
  ])("switching from all to granted pre-selects every agent: %s", (_, role, canMessage) => {
    const from: AgentAccessState = { mode: "all", grants: [], groupGrants: null };
    expect(setAgentMode(from, "granted", pickable, role).grants).toEqual([
      { node_id: "n1", can_message: canMessage },
      { node_id: "n2", can_message: canMessage },
    ]);
  });

  it("keeps a kept grant once when switching, and adds nothing back to all", () => {
    const from: AgentAccessState = { mode: "all", grants: [{ node_id: "n2", can_message: false }, { alias: "old", can_message: true }], groupGrants: null };
    const to = setAgentMode(from, "granted", pickable, "member");
    expect(to.grants).toEqual([{ node_id: "n2", can_message: false }, { alias: "old", can_message: true }, { node_id: "n1", can_message: true }]);
    expect(setAgentMode(to, "all", pickable, "member").grants).toBe(to.grants);
  });

  it("bulk picks add the missing ones, or untick all when all are picked", () => {
    const one = toggleAgent(none, pickable[0]!, "member");
    const all = bulkToggle(one, pickable, "member");
    expect(all.grants.map((g) => g.node_id)).toEqual(["n1", "n2"]);
    expect(bulkToggle(all, pickable, "member").grants).toEqual([]);
  });

  it("an alias-only grant survives a bulk untick", () => {
    const kept: AgentAccessState = { mode: "granted", grants: [{ alias: "legacy", can_message: true }, { node_id: "n1", can_message: true }], groupGrants: null };
    expect(bulkToggle(kept, [pickable[0]!], "member").grants).toEqual([{ alias: "legacy", can_message: true }]);
  });

  it("a tick and untick of the same agent makes no save", () => {
    const loaded: EditorState = { role: "member", agents: { mode: "granted", grants: [{ node_id: "n2", can_message: true }], groupGrants: null }, tasks: null };
    const back = toggleAgent(toggleAgent(loaded.agents, pickable[0]!, "member"), pickable[0]!, "member");
    expect(saveSteps(loaded, { ...loaded, agents: back }, true)).toEqual([]);
    // Picked in another order the body is the same.
    const reordered = { ...loaded.agents, grants: [{ node_id: "n2", can_message: true }, { node_id: "n1", can_message: true }] };
    const forward = { ...loaded.agents, grants: [{ node_id: "n1", can_message: true }, { node_id: "n2", can_message: true }] };
    expect(agentGrantBody(reordered, "member")).toEqual(agentGrantBody(forward, "member"));
  });
});

describe("task access edits", () => {
  const projects = [
    { id: "p3", name: "官网", sort: 1, archived: false },
    { id: "p1", name: "Alpha", sort: 0, archived: false },
    { id: "p2", name: "Beta", sort: 0, archived: true },
  ];

  it("offers the open projects and the archived ones already granted, by sort then name", () => {
    expect(grantableProjects(projects, null).map((p) => p.id)).toEqual(["p1", "p3"]);
    expect(grantableProjects(projects, { mode: "scoped", projects: [{ project_id: "p2", can_edit: false }] }).map((p) => p.id)).toEqual(["p1", "p2", "p3"]);
  });

  it("switching to related-only with nothing picked pre-selects the open projects view-only", () => {
    expect(setTaskMode({ mode: "all", projects: [] }, "scoped", projects).projects).toEqual([
      { project_id: "p3", can_edit: false },
      { project_id: "p1", can_edit: false },
    ]);
    const picked = { mode: "all" as const, projects: [{ project_id: "p1", can_edit: true }] };
    expect(setTaskMode(picked, "scoped", projects).projects).toEqual(picked.projects);
  });

  it.each([
    ["grants a new project view-only", [], "p1", "view", [{ project_id: "p1", can_edit: false }]],
    ["makes a granted one editable in its place", [{ project_id: "p2", can_edit: false }, { project_id: "p1", can_edit: false }], "p2", "edit", [{ project_id: "p2", can_edit: true }, { project_id: "p1", can_edit: false }]],
    ["removes a grant", [{ project_id: "p1", can_edit: true }], "p1", "none", []],
  ] as const)("%s", (_, before, id, level, after) => {
    expect(setProjectGrant({ mode: "scoped", projects: before }, id, level).projects).toEqual(after);
  });
});
