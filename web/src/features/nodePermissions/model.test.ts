import { describe, expect, it } from "vitest";
import type { Grant } from "#/hub/access";
import {
  allowlistErrorText,
  applyGrantDiff,
  applyListDiff,
  deriveReach,
  deriveRole,
  diffGrants,
  diffList,
  inboxListToSave,
  lifecycleGrantsOffered,
  narrows,
  parseListInput,
  reachInbox,
  roleSettings,
  toolListToSave,
} from "./model";

const echo = (key: string, params?: Record<string, unknown>) => (params ? `${key} ${JSON.stringify(params)}` : key);
const g = (capability: string, scope_kind: string, scope_id: string, level = "edit"): Grant => ({ capability, scope_kind, scope_id, level });

describe("list input", () => {
  it.each([
    ["a b,c，d、e", ["a", "b", "c", "d", "e"]],
    ["  a\n\ta  ,, b ", ["a", "b"]],
    ["user:bob、user:bob，dept:7", ["user:bob", "dept:7"]],
    ["", []],
    ["\u3000x\u3000", ["x"]],
  ])("%j", (text, want) => expect(parseListInput(text)).toEqual(want));

  it.each([
    [["report_status", "foo"], { ok: true, list: ["foo"] }],
    [["report_status"], { ok: false, reason: "only_always", tools: ["report_status"] }],
    [["get_inbox", "ack_inbox"], { ok: false, reason: "only_always", tools: ["get_inbox", "ack_inbox"] }],
    [[], { ok: true, list: null }],
  ])("tools %j", (entries, want) => expect(toolListToSave(entries)).toEqual(want));

  it.each([
    [["!strict"], false, { ok: false, reason: "only_strict" }],
    [[], true, { ok: false, reason: "only_strict" }],
    [["user:bob"], true, { ok: true, list: ["user:bob", "!strict"] }],
    [["!strict", "user:bob"], false, { ok: true, list: ["user:bob"] }],
    [[], false, { ok: true, list: null }],
  ])("inbox %j strict=%s", (entries, strict, want) => expect(inboxListToSave(entries, strict)).toEqual(want));
});

describe("reach presets", () => {
  const facts = { ownerUserId: "u1", ownerName: "ann", departmentId: "d7" };
  it.each([
    [null, "all"],
    [[], "all"],
    [["!strict"], "all"],
    [["user:u1"], "owner"],
    [["user:ann"], "owner"],
    [["user:ann", "user:u1", "!strict"], "owner"],
    [["dept:d7", "user:u1"], "dept"],
    [["user:ann", "dept:d7"], "dept"],
    [["dept:d7"], "custom"],
    [["dept:d8", "user:u1"], "custom"],
    [["user:u1", "user:bob"], "custom"],
  ])("%j reads as %s", (list, want) => expect(deriveReach(list, facts)).toBe(want));

  it("without an owner nothing reads as owner or dept", () => {
    expect(deriveReach(["user:u1"], {})).toBe("custom");
    expect(reachInbox("owner", {})).toEqual({ ok: false, error: "no_owner" });
    expect(reachInbox("dept", { ownerUserId: "u1" })).toEqual({ ok: false, error: "no_department" });
  });

  it("saves the department entry before the owner's, and the preset reads back", () => {
    const saved = reachInbox("dept", facts);
    expect(saved).toEqual({ ok: true, list: ["dept:d7", "user:u1"] });
    if (saved.ok) expect(deriveReach(saved.list, facts)).toBe("dept");
    expect(reachInbox("all", facts)).toEqual({ ok: true, list: null });
  });

  it.each([
    ["all", "dept", true],
    ["dept", "custom", true],
    ["custom", "owner", true],
    ["owner", "all", false],
    ["dept", "all", false],
  ] as const)("%s → %s narrows: %s", (from, to, want) => expect(narrows(from, to)).toBe(want));
});

describe("grant edits are differences", () => {
  const base = [g("schedules", "department", "d7"), g("board", "department", "d7", "read"), g("rules", "network", "ignored")];

  it("finds added, removed and level changes by slot; a network scope id does not count", () => {
    const edited = [g("schedules", "department", "d7"), g("board", "department", "d7", "edit"), g("rules", "network", ""), g("node_lifecycle", "node", "n1")];
    expect(diffGrants(base, edited)).toEqual({
      added: [g("node_lifecycle", "node", "n1")],
      removed: [],
      changed: [{ from: g("board", "department", "d7", "read"), to: g("board", "department", "d7", "edit") }],
    });
    expect(diffGrants(base, [base[1]])).toMatchObject({ added: [], removed: [g("schedules", "department", "d7"), g("rules", "network", "")], changed: [] });
  });

  it("replays on the Hub's newer list without undoing another's grant", () => {
    const mine = diffGrants(base, [g("board", "department", "d7", "edit"), g("rules", "network", "")]);
    const theirs = [...base, g("permissions", "node", "n9")];
    expect(applyGrantDiff(theirs, mine)).toEqual([g("board", "department", "d7", "edit"), g("rules", "network", ""), g("permissions", "node", "n9")]);
  });

  it("a grant removed by the user goes even when its level moved elsewhere", () => {
    const mine = diffGrants(base, base.slice(1));
    expect(applyGrantDiff([g("schedules", "department", "d7", "read"), ...base.slice(1)], mine)).not.toContainEqual(expect.objectContaining({ capability: "schedules" }));
  });

  it("list edits replay too, and a cleared list stays cleared", () => {
    const mine = diffList(["a", "b"], ["b", "user:bob"]);
    expect(mine).toEqual({ added: ["user:bob"], removed: ["a"] });
    expect(applyListDiff(["a", "b", "c"], mine, ["b", "user:bob"])).toEqual(["b", "c", "user:bob"]);
    expect(applyListDiff(null, mine, ["b", "user:bob"])).toEqual(["user:bob"]);
    expect(applyListDiff(["a", "c"], diffList(["a"], null), null)).toBeNull();
  });
});

describe("roles", () => {
  const dept = roleSettings("dept", "d7")!;
  it.each([
    ["readonly", [], "readonly"],
    ["normal", [], "member"],
    ["weird", [], "member"],
    ["restricted", [], "custom"],
    ["normal", dept.grants, "dept"],
    ["normal", dept.grants.slice(1), "custom"],
    ["readonly", dept.grants, "custom"],
    ["normal", roleSettings("network", undefined)!.grants, "network"],
    ["normal", dept.grants.map((x, i) => (i === 0 ? { ...x, level: "read" } : x)), "custom"],
    ["normal", [...dept.grants.slice(1), g("schedules", "department", "d8")], "custom"],
  ])("mode %s with %j is %s", (mode, grants, want) => expect(deriveRole(mode, grants as Grant[])).toBe(want));

  it("only the capabilities the Hub offers make up a role", () => {
    const two = roleSettings("network", undefined, ["schedules", "rules"])!;
    expect(two.grants.map((x) => x.capability)).toEqual(["schedules", "rules"]);
    expect(deriveRole("normal", two.grants, ["schedules", "rules"])).toBe("network");
    expect(roleSettings("dept", undefined)).toBeNull();
  });
});

it.each([
  [{ healthAnswered: true, grantsStatus: 200, capabilities: ["node_delete"] }, true],
  [{ healthAnswered: true, grantsStatus: 200, capabilities: ["schedules"] }, false],
  [{ healthAnswered: false, grantsStatus: 200, capabilities: ["node_lifecycle"] }, false],
  [{ healthAnswered: true, grantsStatus: 404, capabilities: ["node_lifecycle"] }, false],
  [{ healthAnswered: true, grantsStatus: 200 }, false],
])("lifecycle grants offered for %j: %s", (facts, want) => expect(lifecycleGrantsOffered(facts)).toBe(want));

it.each([
  [{ error: "user_token_required", status: 403 }, "nodePerms.error.userToken"],
  [{ error: "permission_denied" }, "nodePerms.error.forbidden"],
  [{ error: "whatever", status: 403 }, "nodePerms.error.forbidden"],
  [{ status: 404 }, "nodePerms.error.notFound"],
  [{ error: "too_many_tools", status: 400 }, 'nodePerms.error.tooMany {"max":500}'],
  [{ error: "too_many_senders", status: 400 }, 'nodePerms.error.tooMany {"max":200}'],
  [{ error: "invalid_peers", status: 400 }, "nodePerms.error.invalidList"],
  [{}, 'nodePerms.error.generic {"error":"nodePerms.error.network"}'],
  [{ error: "node_permission_denied", reason: "peer_not_allowed", hint: "ask ann" }, 'nodePerms.error.denied {"reason":"peer_not_allowed","text":"nodePerms.reason.peer_not_allowed"} nodePerms.error.hint {"hint":"ask ann"}'],
])("allowlist error %j", (failure, want) => expect(allowlistErrorText(failure, echo)).toBe(want));
