// @vitest-environment node
import { describe, expect, it } from "vitest";
import { agentGrantBody, saveSteps, taskGrantBody, type EditorState } from "./grantPayloads";
import { canAddAdmins, canManageUsers, managedDepartmentIds, memberRowRights, offeredRoles } from "./memberRights";
import { newAccountProblem } from "./newAccount";
import { readEditorState } from "./accessState";
import { runSaveSteps } from "./saveRun";

describe("member row rights", () => {
  const owner = { userId: "u-owner", memberRole: "owner" };
  const admin = { userId: "u-admin", memberRole: "admin" };
  const hubAdmin = { userId: "u-hub", hubRole: "admin", memberRole: "member" };
  const plain = { userId: "u-m", memberRole: "member" };
  const viewer = { userId: "u-v", memberRole: "viewer" };
  it.each([
    ["owner on a member", owner, { user_id: "u-x", role: "member" }, [true, true, true]],
    ["owner on an admin", owner, { user_id: "u-x", role: "admin" }, [false, true, true]],
    ["owner on the owner row (self)", owner, { user_id: "u-owner", role: "owner" }, [false, false, false]],
    ["admin on the owner", admin, { user_id: "u-owner", role: "owner" }, [false, false, false]],
    ["admin on a viewer", admin, { user_id: "u-x", role: "viewer" }, [true, false, true]],
    ["admin on self", admin, { user_id: "u-admin", role: "admin" }, [false, false, false]],
    ["hub admin on a member", hubAdmin, { user_id: "u-x", role: "member" }, [true, false, true]],
    ["member on a member", plain, { user_id: "u-x", role: "member" }, [false, false, false]],
    ["viewer on a member", viewer, { user_id: "u-x", role: "member" }, [false, false, false]],
  ] as const)("%s", (_, who, row, [access, role, remove]) => {
    expect(memberRowRights(who, row)).toEqual({ canEditAccess: access, canChangeRole: role, canRemove: remove });
  });

  it("lets Hub admins and network owners add admins, and every manager manage users", () => {
    expect([owner, admin, hubAdmin, plain].map(canManageUsers)).toEqual([true, true, true, false]);
    expect([owner, admin, hubAdmin, plain].map(canAddAdmins)).toEqual([true, false, true, false]);
    expect(offeredRoles(admin)).toEqual(["member", "viewer"]);
    expect(offeredRoles(owner)).toEqual(["member", "viewer", "admin"]);
  });

  it("keeps only non-empty department ids", () => {
    expect(managedDepartmentIds(["d1", "", "  ", 3, null, "d2"])).toEqual(["d1", "d2"]);
    expect(managedDepartmentIds("d1")).toEqual([]);
  });
});

describe("new account", () => {
  it.each([
    ["a", "password1", "username"],
    ["a b", "password1", "usernameChars"],
    ["x😀", "password1", "usernameChars"],
    ["张三", "password1", null],
    ["qa_bot-2", "password1", null],
    ["a".repeat(50), "password1", null],
    ["a".repeat(51), "password1", "username"],
    ["张".repeat(50), "password1", null],
    ["zhang", "1234567", "password"],
    ["zhang", "12345678", null],
    ["zhang", "密码密码密码密码", null],
  ])("%j with %j gives %j", (name, password, problem) => {
    expect(newAccountProblem(name, password)).toBe(problem);
  });
});

describe("access payloads", () => {
  const agents = {
    mode: "granted" as const,
    grants: [
      { alias: "old-bot", can_message: true },
      { node_id: "n-b", can_message: true },
      { node_id: "n-a", can_message: false },
    ],
    groupGrants: [
      { group_id: "g2", can_message: true },
      { group_id: "g1", can_message: true },
    ],
  };

  it("sorts node grants by id before alias-only grants, and groups by id", () => {
    expect(agentGrantBody(agents, "member")).toEqual({
      agent_access: "granted",
      grants: [
        { node_id: "n-a", can_message: false },
        { node_id: "n-b", can_message: true },
        { alias: "old-bot", can_message: true },
      ],
      group_grants: [
        { group_id: "g1", can_message: true },
        { group_id: "g2", can_message: true },
      ],
    });
  });

  it("makes every grant read-only for a viewer and leaves groups out without group support", () => {
    const body = agentGrantBody({ ...agents, groupGrants: null }, "viewer");
    expect(body.grants).toEqual([
      { node_id: "n-a", can_message: false },
      { node_id: "n-b", can_message: false },
      { alias: "old-bot", can_message: false },
    ]);
    expect("group_grants" in body).toBe(false);
    expect(taskGrantBody({ mode: "scoped", projects: [{ project_id: "p2", can_edit: true }, { project_id: "p1", can_edit: true }] }, "viewer")).toEqual({
      task_access: "scoped",
      project_grants: [
        { project_id: "p1", can_edit: false },
        { project_id: "p2", can_edit: false },
      ],
    });
  });
});

describe("save plan", () => {
  const loaded = (fields: Partial<EditorState> = {}): EditorState => ({
    role: "member",
    agents: { mode: "granted", grants: [{ node_id: "n1", can_message: false }], groupGrants: null },
    tasks: { mode: "scoped", projects: [{ project_id: "p1", can_edit: false }] },
    ...fields,
  });
  const kinds = (steps: { kind: string }[]) => steps.map((s) => s.kind);

  it.each([
    ["nothing changed", loaded(), loaded(), true, []],
    ["member to viewer with read-only grants", loaded(), loaded({ role: "viewer" }), true, ["role", "agentGrants"]],
    [
      "member to viewer with an editable project",
      loaded({ tasks: { mode: "scoped", projects: [{ project_id: "p1", can_edit: true }] } }),
      loaded({ role: "viewer", tasks: { mode: "scoped", projects: [{ project_id: "p1", can_edit: true }] } }),
      true,
      ["role", "taskGrants", "agentGrants"],
    ],
    ["member to admin sends only the role", loaded(), loaded({ role: "admin" }), true, ["role"]],
    ["a role change without access rights", loaded(), loaded({ role: "viewer" }), false, ["role"]],
    ["agents only", loaded(), loaded({ agents: { mode: "all", grants: [], groupGrants: null } }), true, ["agentGrants"]],
    ["tasks unknown to the Hub", loaded({ tasks: null }), loaded({ tasks: null, role: "viewer" }), true, ["role", "agentGrants"]],
  ] as const)("%s", (_, before, after, canEdit, expected) => {
    expect(kinds(saveSteps(before, after, canEdit))).toEqual(expected);
  });

  it("sends the viewer's grants with every can_message false", () => {
    const before = loaded({ agents: { mode: "granted", grants: [{ node_id: "n1", can_message: true }], groupGrants: null } });
    const steps = saveSteps(before, { ...before, role: "viewer" }, true);
    expect(steps.at(-1)).toEqual({ kind: "agentGrants", body: { agent_access: "granted", grants: [{ node_id: "n1", can_message: false }] } });
  });
});

describe("loaded access", () => {
  it("reads grants by node id, then alias, and drops malformed rows", () => {
    const state = readEditorState(
      "member",
      { agent_access: "granted", grants: [{ node_id: "n1", can_message: true }, { alias: "a" }, { can_message: true }, "x"], group_grants: [{ group_id: "g", can_message: 1 }, {}] },
      { task_access: "scoped", project_grants: [{ project_id: "p", can_edit: true }, { can_edit: true }] },
      true,
    );
    expect(state.agents).toEqual({
      mode: "granted",
      grants: [
        { node_id: "n1", can_message: true },
        { alias: "a", can_message: false },
      ],
      groupGrants: [{ group_id: "g", can_message: false }],
    });
    expect(state.tasks).toEqual({ mode: "scoped", projects: [{ project_id: "p", can_edit: true }] });
  });

  it("takes the member's access when the grants body has none, and no groups or tasks the Hub lacks", () => {
    const state = readEditorState("viewer", { grants: [] }, null, false, "all");
    expect(state).toEqual({ role: "viewer", agents: { mode: "all", grants: [], groupGrants: null }, tasks: null });
  });
});

describe("save run", () => {
  it("sends in order and stops at the first failure, keeping what was saved", async () => {
    const sent: string[] = [];
    const steps = [
      { kind: "role" as const, role: "viewer" },
      { kind: "taskGrants" as const, body: {} },
      { kind: "agentGrants" as const, body: {} },
    ];
    const outcome = await runSaveSteps(steps, async (step) => {
      sent.push(step.kind);
      if (step.kind === "taskGrants") throw new Error("invalid_grants");
    });
    expect(sent).toEqual(["role", "taskGrants"]);
    expect(outcome).toEqual({ saved: ["role"], failed: { kind: "taskGrants", reason: "invalid_grants" } });
    expect(await runSaveSteps(steps, async () => undefined)).toEqual({ saved: ["role", "taskGrants", "agentGrants"], failed: null });
  });
});
