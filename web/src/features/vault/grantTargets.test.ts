// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import type { SecretGrant } from "#/hub/secrets/batch";
import { childSync, envNameConflicts, expiryPlan, filterBatchTargets, grantExpiry, grantWorld, leaseEligibility, leaseStates, planDeployLease, validEnvName, type VaultTarget } from "./grantTargets";

beforeEach(() => setLanguagePreference("zh"));

const world = grantWorld([
  { node_id: "d1", alias: "build-box", kind: "daemon" },
  { node_id: "n1", alias: "writer", daemon_node_id: "d1", department_id: "dev" },
  { node_id: "n2", alias: "old-bot", grants_capable: false, department_id: "ops" },
  { node_id: "v1", alias: "site-v2", runtime: "opencode-v2", secret_broker_capable: true },
  { node_id: "v2", alias: "docs-v2", opencode_generation: "v2", runtime: "opencode" },
]);

describe("grant targets", () => {
  it("puts machines first, keeps shared OpenCode V2 nodes out of ordinary grants and names each node's machine", () => {
    expect(world.targets.map((x) => [x.id, x.daemonAlias ?? null, x.grantsCapable ?? null])).toEqual([
      ["daemon:d1", null, null],
      ["node:n2", null, false],
      ["node:n1", "build-box", null],
    ]);
    expect(world.shared).toEqual([
      { nodeId: "v2", alias: "docs-v2", checked: false },
      { nodeId: "v1", alias: "site-v2", checked: true },
    ]);
  });

  it("filters the batch's step 2 by machine and department", () => {
    const ids = (f: Partial<{ query: string; machineId: string; departmentId: string }>) =>
      filterBatchTargets(world.targets, { query: "", machineId: "", departmentId: "", ...f }).map((x) => x.id);
    expect(ids({ machineId: "d1" })).toEqual(["daemon:d1", "node:n1"]);
    expect(ids({ departmentId: "ops" })).toEqual(["node:n2"]);
    expect(ids({ machineId: "d1", departmentId: "ops" })).toEqual([]);
    // A node is found by its machine's name.
    expect(ids({ query: "build" })).toEqual(["daemon:d1", "node:n1"]);
  });
});

describe("deploy-command leases", () => {
  it.each([
    ["VERCEL_TOKEN", "node", true, "ok"],
    ["VERCEL_PROJECT_ID", "node", true, "ok"],
    ["vercel_token", "node", true, "key_not_allowed"],
    ["GITHUB_TOKEN", "node", true, "key_not_allowed"],
    ["VERCEL_ORG_ID", "daemon", true, "node_only"],
    ["VERCEL_TOKEN", "node", false, "not_checked"],
  ] as const)("%s to a %s (self-check %s) is %s", (key, kind, checked, want) => {
    expect(leaseEligibility(key, { kind, checked })).toBe(want);
  });

  it("asks only for picked, checked nodes without a lease, and nothing for another key", () => {
    const picked = new Set(["v1", "v2"]);
    expect(planDeployLease("VERCEL_TOKEN", world.shared, picked, new Set())).toEqual({ key: "VERCEL_TOKEN", nodeIds: ["v1"] });
    expect(planDeployLease("VERCEL_TOKEN", world.shared, picked, new Set(["v1"]))).toEqual({ key: "VERCEL_TOKEN", nodeIds: [] });
    expect(planDeployLease("GITHUB_TOKEN", world.shared, picked, new Set())).toEqual({ key: null, nodeIds: [] });
  });

  it("reads a lease as pending until the node verified it, and ignores ordinary grants and ended leases", () => {
    const lease = (id: string, target: string, extra: Partial<SecretGrant>): SecretGrant => ({
      grant_id: id,
      vault_key: "VERCEL_TOKEN",
      target_type: "node",
      target_id: target,
      target_env_name: "VERCEL_TOKEN",
      status: "active",
      expires_at: null,
      usage_scope: "deploy_command",
      ...extra,
    });
    const states = leaseStates(
      [
        lease("a", "v1", { sync_state: "pending_verification" }),
        lease("b", "v2", { sync_state: "verified" }),
        lease("c", "v3", { usage_scope: "default" }),
        lease("d", "v4", { status: "revoked", sync_state: "verified" }),
      ],
      "VERCEL_TOKEN",
      0,
    );
    expect([...states]).toEqual([
      ["v1", "pending"],
      ["v2", "verified"],
    ]);
  });
});

describe("validity", () => {
  const adds = world.targets.filter((x) => x.kind === "node") as VaultTarget[];
  it.each([
    ["permanent asks nothing", null, true, [], { blocked: null, ask: [], send: ["node:n2", "node:n1"] }],
    ["a day asks for the node that cannot expire, unticked by default", 86400, true, [], { blocked: null, ask: ["node:n2"], send: ["node:n1"] }],
    ["a ticked node goes too", 86400, true, ["node:n2"], { blocked: null, ask: ["node:n2"], send: ["node:n2", "node:n1"] }],
    ["a Hub without expiry refuses a limited validity", 86400, false, [], { blocked: "这个 Hub 不支持有效期，授权会一直有效，请改为「永久」后再提交", ask: [], send: [] }],
  ] as const)("%s", (_, ttl, supported, ticked, want) => {
    const plan = expiryPlan(ttl, supported, adds, new Set(ticked));
    expect({ blocked: plan.blocked, ask: plan.ask.map((x) => x.id), send: plan.send.map((x) => x.id) }).toEqual(want);
  });

  it.each([
    [null, null],
    ["", null],
    ["not a time", null],
    ["2026-03-01T04:05:00Z", "2026-03-01 12:05"],
    [Date.UTC(2026, 11, 31, 16, 30), "2027-01-01 00:30"],
  ] as const)("expiry %s reads %s", (at, want) => {
    expect(grantExpiry({ expires_at: at })).toBe(want);
  });

  it("counts a machine grant's synced nodes", () => {
    const g = { grant_id: "g", vault_key: "K", target_type: "daemon", target_id: "d1", target_env_name: "K", status: "active", expires_at: null } as SecretGrant;
    expect(childSync({ ...g, children: [{ sync_state: "delivered" }, { sync_state: "pending" }] })).toEqual({ done: 1, total: 2 });
    expect(childSync(g)).toBeNull();
    expect(childSync({ ...g, target_type: "node", children: [] })).toBeNull();
  });
});

describe("variable names", () => {
  it.each([
    ["GITHUB_TOKEN", true],
    ["A", true],
    ["github_token", false],
    ["1TOKEN", false],
    ["_TOKEN", false],
    ["MY-TOKEN", false],
    ["A".repeat(65), false],
  ] as const)("%s is %s", (name, ok) => expect(validEnvName(name)).toBe(ok));

  it("names the targets where another key holds the variable, and only those", () => {
    const g = (vault_key: string, target_id: string, over: Partial<SecretGrant> = {}): SecretGrant => ({
      grant_id: `${vault_key}-${target_id}`,
      vault_key,
      target_type: "node",
      target_id,
      target_env_name: "NPM_TOKEN",
      status: "active",
      expires_at: null,
      ...over,
    });
    const grants = [g("NPM_TOKEN", "n1"), g("GITHUB_TOKEN", "n2"), g("OLD_KEY", "n2", { status: "revoked" }), g("NPM_TOKEN", "d1", { target_type: "daemon" })];
    const conflicts = envNameConflicts(grants, "GITHUB_TOKEN", "NPM_TOKEN", world.targets, 0);
    expect([...conflicts]).toEqual([
      ["daemon:d1", "NPM_TOKEN"],
      ["node:n1", "NPM_TOKEN"],
    ]);
  });
});
