// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Department } from "#/hub/org/departments";
import { addCandidates, asHeadDepartments, deleteBlock, departmentPeople, moveTargets, panelRows, panelTree, matchesPerson, searchDepartments, unassignedPeople } from "./departmentPanel";
import { headRules } from "./headRules";

const dept = (id: string, name: string, parentId: string | null, leaderUserId: string | null = null, sort = 0): Department => ({ id, name, parentId, leaderUserId, sort, memberCount: 0 });
// 总部 > 研发 (led by u-lin) > 前端, 后端; 总部 > 运维.
const departments = [dept("hq", "总部", null, "u-boss"), dept("rnd", "研发", "hq", "u-lin"), dept("web", "前端", "rnd", null, 1), dept("api", "后端", "rnd", null, 0), dept("ops", "运维", "hq")];
const tree = panelTree(departments);
const members = [
  { userId: "u-lin", departmentId: "rnd" },
  { userId: "u-amy", departmentId: "web" },
  { userId: "u-bo", departmentId: "ops" },
];
const people = [
  { user_id: "u-lin", display_name: "林", username: "lin" },
  { user_id: "u-amy", display_name: "Amy", username: "amy" },
  { user_id: "u-bo", username: "bo" },
  { user_id: "u-new", username: "newbie" },
];
const lin = headRules(asHeadDepartments(departments), "u-lin");

describe("department panel", () => {
  it("draws a head's own subtree only, in tree order", () => {
    expect(panelRows(tree, lin.roots.map((r) => r.id))).toEqual([
      { id: "rnd", level: 0 },
      { id: "api", level: 1 },
      { id: "web", level: 1 },
    ]);
    expect(panelRows(tree, null).map((r) => r.id)).toEqual(["hq", "rnd", "api", "web", "ops"]);
  });

  it("lists the leader first and the unplaced apart", () => {
    const withLeader = [...members, { userId: "u-amy", departmentId: "rnd" }];
    expect(departmentPeople(withLeader, people, departments[1]!).map((p) => p.user_id)).toEqual(["u-lin", "u-amy"]);
    expect(unassignedPeople(members, people).map((p) => p.user_id)).toEqual(["u-new"]);
  });

  it.each([
    ["a head moves a member within what it heads", lin, "web", ["rnd", "api"]],
    ["a head cannot move someone from outside", lin, "ops", []],
    ["a head cannot take in the unplaced", lin, null, []],
    ["a manager moves anywhere", null, "web", ["hq", "rnd", "api", "ops"]],
  ] as const)("%s", (_, rules, from, expected) => {
    expect(moveTargets(tree, rules, from)).toEqual(expected);
  });

  it("a head never unassigns", () => {
    expect(lin.canUnassign).toBe(false);
  });

  it.each([
    ["sub-departments", "rnd", { children: 2, members: 1 }],
    ["members only", "ops", { children: 0, members: 1 }],
    ["an empty leaf", "api", null],
  ])("blocks a delete by %s", (_, id, expected) => {
    expect(deleteBlock(tree, members, id)).toEqual(expected);
  });

  it.each([
    ["a department name", "运维", ["ops", "hq"]],
    ["a member's display name, any case", "AMY", ["web", "rnd", "hq"]],
    ["a user name", "bo", ["ops", "hq"]],
    ["nothing", "zz", []],
  ])("searching %s keeps its department and those above", (_, query, expected) => {
    expect([...(searchDepartments(tree, members, people, query) ?? [])].sort()).toEqual([...expected].sort());
  });

  it("an empty search keeps everything", () => {
    expect(searchDepartments(tree, members, people, "  ")).toBeNull();
  });

  it("offers to add people from elsewhere: anyone to an admin, a head only what it may move", () => {
    const offered = (rules: typeof lin | null, id: string) => addCandidates(members, people, rules, id).map((c) => [c.person.user_id, c.from]);
    expect(offered(null, "api")).toEqual([
      ["u-lin", "rnd"],
      ["u-amy", "web"],
      ["u-bo", "ops"],
      ["u-new", null],
    ]);
    expect(offered(lin, "api")).toEqual([
      ["u-lin", "rnd"],
      ["u-amy", "web"],
    ]);
    expect(offered(lin, "rnd")).toEqual([["u-amy", "web"]]);
  });

  it.each([
    ["", true],
    ["AM", true],
    ["林", true],
    ["bo", true],
    ["zz", false],
  ])("the picker's search %j keeps Amy or 林 or bo: %s", (query, kept) => {
    expect(people.slice(0, 3).some((p) => matchesPerson(p, query))).toBe(kept);
  });
});

