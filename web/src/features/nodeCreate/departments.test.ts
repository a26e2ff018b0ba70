import { beforeAll, describe, expect, it } from "vitest";
import type { AuthMe } from "#/hub/account/authMe";
import type { Department, OrgTree } from "#/hub/org/departments";
import { setLanguagePreference } from "#/i18n/translate";
import { defaultDepartment, departmentChoices, departmentLabel, deptScopeFor } from "./departments";

beforeAll(() => setLanguagePreference("zh"));

const dept = (id: string, name: string, parentId: string | null = null, extra: Partial<Department> = {}): Department => ({ id, name, parentId, leaderUserId: null, sort: 0, memberCount: 0, ...extra });

// 研发 has 前端 and 后端 below it; 运维 and 市场 stand alone. Ann belongs to 前端 and leads 运维.
const tree: OrgTree = {
  departments: [dept("ops", "运维", null, { sort: 2, leaderUserId: "ann" }), dept("fe", "前端", "rnd", { sort: 1 }), dept("rnd", "研发", null, { sort: 1 }), dept("be", "后端", "rnd", { sort: 2 }), dept("mkt", "市场", null, { sort: 3 })],
  members: [
    { userId: "ann", departmentId: "fe" },
    { userId: "bob", departmentId: "mkt" },
  ],
};

const me = (networkRow: Record<string, unknown>, hubRole = "user"): AuthMe => ({ user: { user_id: "ann", role: hubRole }, networks: [{ network_id: "n1", ...networkRow }] });

describe("departments for a new node", () => {
  it.each([
    ["a Hub administrator sees every department", me({ member_role: "member" }, "admin"), ["rnd", "fe", "be", "ops", "mkt"]],
    ["a network owner sees every department", me({ member_role: "owner" }), ["rnd", "fe", "be", "ops", "mkt"]],
    ["a member sees their own, the led one and the managed one, in tree order", me({ member_role: "member", managed_department_ids: ["mkt"] }), ["fe", "ops", "mkt"]],
    ["a member of another network's rights sees only their own and led ones", { user: { user_id: "ann" }, networks: [{ network_id: "n2", member_role: "owner" }] }, ["fe", "ops"]],
    ["no answer from who-am-I gives nothing", null, []],
  ])("%s", (_, who, ids) => {
    expect(departmentChoices(tree, deptScopeFor(who as AuthMe | null, "n1", tree)).map((c) => c.id)).toEqual(ids);
  });

  it("keeps each choice's depth in the whole tree", () => {
    const choices = departmentChoices(tree, deptScopeFor(me({ member_role: "admin" }), "n1", tree));
    expect(choices.map((c) => `${c.depth}:${c.name}`)).toEqual(["0:研发", "1:前端", "1:后端", "0:运维", "0:市场"]);
  });

  it.each([
    ["the only choice", { departments: [dept("ops", "运维")], members: [] }, me({ member_role: "owner" }), "ops"],
    ["two of one's own: none chosen", tree, me({ member_role: "member" }), null],
    ["the one own department among all", { ...tree, departments: tree.departments.map((d) => ({ ...d, leaderUserId: null })) }, me({ member_role: "owner" }), "fe"],
    ["no department of one's own among several", { ...tree, members: [] as OrgTree["members"], departments: tree.departments.map((d) => ({ ...d, leaderUserId: null })) }, me({ member_role: "owner" }), null],
  ])("default: %s", (_, t, who, expected) => {
    const scope = deptScopeFor(who, "n1", t);
    expect(defaultDepartment(departmentChoices(t, scope), scope)).toBe(expected);
  });

  it("labels a missing department as not assigned", () => {
    expect(departmentLabel(null)).toBe("暂不分配");
    expect(departmentLabel({ name: "运维" })).toBe("运维");
  });
});
