import { describe, expect, it } from "vitest";
import { filterScope, scopeFilter, scopeRows, type NamedPerson } from "./ownerScopes";
import type { SideTask } from "./sideFilter";

describe("owner scopes", () => {
  it.each([
    [{ owners: [], participant: "" }, "me", "all"],
    [{ owners: ["user:me"], participant: "" }, "me", "mine"],
    [{ owners: ["user:me"], participant: "" }, null, "user:me"],
    [{ owners: [], participant: "user:me" }, "me", "participating"],
    [{ owners: [], participant: "user:bob" }, "me", null],
    [{ owners: ["none"], participant: "" }, "me", "unassigned"],
    [{ owners: ["node:n1"], participant: "" }, "me", "node:n1"],
    [{ owners: ["node:n1", "node:n2"], participant: "" }, "me", null],
    [{ owners: ["user:me"], participant: "user:me" }, "me", null],
  ])("%j with me %s is row %s", (f, me, want) => {
    expect(filterScope(f, me)).toBe(want);
  });

  it.each(["all", "mine", "participating", "unassigned", "node:n1"])("row %s sets a filter that makes it active again", (scope) => {
    expect(filterScope(scopeFilter(scope, "me"), "me")).toBe(scope);
  });
});

describe("scope rows", () => {
  const n = (id: string, name: string): NamedPerson => ({ kind: "node", id, name });
  const u = (id: string, name: string): NamedPerson => ({ kind: "user", id, name });
  const t = (id: string, extra: Partial<SideTask>): SideTask => ({ id, column: "pool", ...extra });
  const tasks = [
    t("1", { owner: { kind: "user", id: "me" }, agentOwner: { kind: "node", id: "n2" } }),
    t("2", { agentOwner: { kind: "node", id: "n2" }, participants: [{ kind: "user", id: "me" }] }),
    t("3", { agentOwner: { kind: "node", id: "n1" } }),
    t("4", {}),
    t("5", { owner: { kind: "user", id: "bob" } }),
    t("6", { agentOwner: { kind: "node", id: "n1" }, archived: true }),
  ];
  const people = [n("n1", "beta"), n("n2", "alpha"), n("n3", "gamma"), n("n4", "delta"), u("me", "me"), u("bob", "Bob"), u("cy", "Cy")];

  it("count each scope over the held tasks, archived left out", () => {
    const rows = scopeRows(tasks, people, "me", "", () => true);
    expect(rows.counts).toEqual({ all: 5, mine: 1, participating: 1, unassigned: 1 });
    expect(rows.nodes.map((r) => [r.name, r.count])).toEqual([
      ["alpha", 2],
      ["beta", 1],
    ]);
    expect(rows.idleNodes.map((r) => r.name)).toEqual(["delta", "gamma"]);
    expect(rows.otherOwners.map((r) => r.name)).toEqual(["Bob"]);
    expect(rows.otherMembers.map((r) => r.name)).toEqual(["Cy"]);
  });

  it("show at most 50 idle nodes matching the search and count the rest", () => {
    const many = Array.from({ length: 60 }, (_, i) => n(`x${i}`, `node-${String(i).padStart(2, "0")}`));
    const rows = scopeRows([], [...many, n("y", "other")], null, "node", (text, q) => text.includes(q));
    expect(rows.idleNodes).toHaveLength(50);
    expect(rows.idleNodes[0].name).toBe("node-00");
    expect(rows.moreHidden).toBe(10);
  });
});
