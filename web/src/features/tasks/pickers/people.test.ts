import { describe, expect, it } from "vitest";
import type { RequirementPerson } from "#/hub/requirements/people";
import { canConfirm, nameGroup, pickPerson, pickerCandidates, staleChoices } from "./people";

const person = (kind: "user" | "node", id: string, name: string, more: Partial<RequirementPerson> = {}): RequirementPerson => ({
  kind,
  id,
  name,
  networkId: "n1",
  unavailable: false,
  displayName: null,
  role: "member",
  online: false,
  ...more,
});

const people = [
  person("user", "u-b1", "Bob"),
  person("user", "u-zhang", "张三"),
  person("user", "u-alice", "alice"),
  person("user", "u-li", "李四"),
  person("user", "u-a", "阿明"),
  person("node", "n-x", "研发-小王"),
  person("node", "n-y", "研发-小李"),
  person("node", "n-z", "测试机"),
  person("user", "u-other", "外人", { networkId: "n2" }),
];

const names = (list: ReturnType<typeof pickerCandidates>) => list.groups.map((g) => [g.kind, g.group, g.rows.map((r) => r.person.name)]);

describe("pickerCandidates", () => {
  it("sorts people by Chinese collation, humans first, the signed-in user on top, agents grouped by prefix", () => {
    const list = pickerCandidates(people, { query: "", meId: "u-li", networkId: "n1", kinds: "any" });
    expect(list.headed).toBe(true);
    expect(names(list)).toEqual([
      ["user", "", ["李四", "阿明", "张三", "alice", "Bob"]],
      ["node", "测试", ["测试机"]],
      ["node", "研发", ["研发-小李", "研发-小王"]],
    ]);
    expect(list.groups[0].rows[0].me).toBe(true);
  });

  it.each([
    ["name part, any case", "BO", ["Bob"], false],
    ["id only", "u-zh", ["张三"], true],
    ["name and id together", "alice u-al", ["alice"], false],
    ["no match", "zzz", [], false],
  ])("filters by name and id: %s", (_label, query, want, idMatched) => {
    const list = pickerCandidates(people, { query, meId: null, networkId: "n1", kinds: "user" });
    expect(list.groups.flatMap((g) => g.rows.map((r) => r.person.name))).toEqual(want);
    if (want.length) expect(list.groups[0].rows[0].idMatched).toBe(idMatched);
  });

  it("keeps one row per person and drops other networks and other kinds", () => {
    const list = pickerCandidates([...people, person("node", "n-z", "测试机 copy")], { query: "", meId: null, networkId: "n1", kinds: "node" });
    expect(list.headed).toBe(false);
    expect(list.count).toBe(3);
  });

  it("a single agent group carries no second-level header", () => {
    const list = pickerCandidates([person("node", "a", "研发-1"), person("node", "b", "研发-2")], { query: "", meId: null, networkId: "n1", kinds: "any" });
    expect(names(list)).toEqual([["node", "", ["研发-1", "研发-2"]]]);
  });
});

describe("nameGroup", () => {
  it.each([
    ["研发-小王", "研发"],
    ["研发/小李", "研发"],
    ["运维·甲", "运维"],
    ["小王", "小王"],
    ["王小明", "王小"],
    ["", "其他"],
    ["a b", "a"],
    ["build:linux", "build"],
    ["-lead", "-l"],
  ])("%j → %j", (name, want) => expect(nameGroup(name)).toBe(want));
});

describe("choosing and confirming", () => {
  const gone = person("user", "u-gone", "走了", { unavailable: true });
  it.each([
    ["owner picks another", "owner", [{ kind: "user", id: "u-b1" }], people[1], ["user:u-zhang"]],
    ["owner picks the chosen one again", "owner", [{ kind: "user", id: "u-b1" }], people[0], []],
    ["participants toggle on", "participants", [{ kind: "user", id: "u-b1" }], people[5], ["user:u-b1", "node:n-x"]],
    ["participants toggle off", "participants", [{ kind: "user", id: "u-b1" }, { kind: "node", id: "n-x" }], people[0], ["node:n-x"]],
    ["an unavailable person is not taken", "participants", [], gone, []],
    ["an unavailable chosen person can be removed", "owner", [{ kind: "user", id: "u-gone" }], gone, []],
  ] as const)("%s", (_l, mode, chosen, who, want) => {
    expect(pickPerson(mode, chosen, who).map((p) => `${p.kind}:${p.id}`)).toEqual(want);
  });

  it.each([
    ["no network", "owner", [], null, "noNetwork"],
    ["a pick missing from the list", "participants", [{ kind: "user", id: "u-left" }], "n1", "stale"],
    ["an unavailable pick", "participants", [{ kind: "user", id: "u-gone" }], "n1", "stale"],
    ["two owners", "owner", [{ kind: "user", id: "u-b1" }, { kind: "user", id: "u-li" }], "n1", "tooMany"],
    ["two participants", "participants", [{ kind: "user", id: "u-b1" }, { kind: "user", id: "u-li" }], "n1", null],
    ["nobody", "owner", [], "n1", null],
  ] as const)("canConfirm: %s", (_l, mode, chosen, network, want) => {
    expect(canConfirm(mode, chosen, [...people, gone], network)).toBe(want);
  });

  it("lists stale choices by key", () => {
    expect(staleChoices([{ kind: "user", id: "u-b1" }, { kind: "node", id: "gone" }], people)).toEqual(["node:gone"]);
  });
});
