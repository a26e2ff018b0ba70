// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import type { GrantTarget, SecretGrant } from "./batch";
import { countOffFilterSelectedTargets, filterVaultTargets, selectVisibleTargets, summarizeAffectedGrantTargets } from "./targets";

beforeEach(() => setLanguagePreference("zh"));

const node = (nodeId: string, extra: Partial<GrantTarget> = {}): GrantTarget => ({ id: `node:${nodeId}`, kind: "node", nodeId, ...extra });
const machine = (nodeId: string, alias?: string): GrantTarget => ({ id: `daemon:${nodeId}`, kind: "daemon", nodeId, alias });

const targets = [
  node("n1", { alias: "Builder Ｏne", daemonId: "d1", daemonAlias: "Lab box", departmentId: "ops" }),
  node("n2", { alias: "writer", departmentId: "docs", grantsCapable: false }),
  node("n3", { alias: "tester", daemonId: "d1", daemonAlias: "Lab box", server: "hub-b" }),
  machine("d1", "Lab box"),
];

describe("the target picker", () => {
  it.each([
    ["everything without a filter", {}, ["node:n1", "node:n2", "node:n3", "daemon:d1"]],
    ["a full-width alias by its plain form", { query: "one" }, ["node:n1"]],
    ["every word of the query", { query: "lab  test" }, ["node:n3"]],
    ["by node id", { query: "N2" }, ["node:n2"]],
    ["by the machine's alias", { query: "lab", kind: "node" as const }, ["node:n1", "node:n3"]],
    ["machines only", { kind: "daemon" as const }, ["daemon:d1"]],
    ["one department", { departmentId: "docs" }, ["node:n2"]],
    ["legacy targets only", { legacyOnly: true }, ["node:n2"]],
    ["a server name", { query: "hub-b" }, ["node:n3"]],
    ["no match", { query: "nothing" }, []],
  ])("shows %s", (_label, filter, ids) => {
    expect(filterVaultTargets(targets, filter).map((x) => x.id)).toEqual(ids);
  });

  it("picks and drops only the visible targets, keeping hidden picks", () => {
    const visible = filterVaultTargets(targets, { kind: "node", query: "lab" });
    const picked = selectVisibleTargets(new Set(["daemon:d1"]), visible);
    expect([...picked].sort()).toEqual(["daemon:d1", "node:n1", "node:n3"]);
    expect([...selectVisibleTargets(picked, visible, false)]).toEqual(["daemon:d1"]);
    expect(countOffFilterSelectedTargets(picked, visible)).toBe(1);
    expect(countOffFilterSelectedTargets(picked, targets)).toBe(0);
  });
});

describe("where a key's grants reach", () => {
  const grant = (target_type: "node" | "daemon", target_id: string, extra: Partial<SecretGrant> = {}): SecretGrant => ({
    grant_id: `g-${target_id}`,
    vault_key: "GH_TOKEN",
    target_type,
    target_id,
    target_env_name: "GH_TOKEN",
    status: "active",
    expires_at: null,
    ...extra,
  });
  const now = Date.parse("2027-01-01T00:00:00Z");

  it("counts granted nodes and machines, and the nodes that hold it through their machine", () => {
    const grants = [
      grant("daemon", "d1"),
      grant("node", "n1"),
      grant("node", "n2", { status: "revoked" }),
      grant("node", "n9", { expires_at: "2026-12-31T00:00:00Z" }),
      grant("node", "n2", { vault_key: "OTHER" }),
      grant("node", "gone"),
    ];
    expect(summarizeAffectedGrantTargets("GH_TOKEN", grants, targets, now)).toEqual({
      nodes: 2,
      machines: 1,
      inheritedNodes: 1,
      labels: ["Lab box（整台机器）", "gone", "Builder Ｏne"],
    });
  });

  it("reaches nothing when no grant is in force", () => {
    expect(summarizeAffectedGrantTargets("GH_TOKEN", [grant("node", "n1", { expires_at: now - 1 })], targets, now)).toEqual({ nodes: 0, machines: 0, inheritedNodes: 0, labels: [] });
  });
});
