// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import {
  batchLimitErrorText,
  chunkBatchCellGroups,
  formatBatchConfirmSummary,
  formatBatchDisabledSubmitLabel,
  formatCustomEnvConflictMessage,
  formatTtlLabel,
  previewBatchSecretGrants,
  reconcileUnknownBatchCells,
  summarizeBatchResults,
  type GrantTarget,
  type SecretGrant,
} from "./batch";

beforeEach(() => setLanguagePreference("zh"));

const NOW = Date.parse("2027-01-01T00:00:00Z");
const grant = (over: Partial<SecretGrant>): SecretGrant => ({
  grant_id: "g1",
  vault_key: "GH_TOKEN",
  target_type: "node",
  target_id: "node_a",
  target_env_name: "GH_TOKEN",
  status: "active",
  expires_at: null,
  ...over,
});
const node = (id: string, daemonId?: string): GrantTarget => ({ id: `node:${id}`, kind: "node", nodeId: id, daemonId });
const machine = (id: string): GrantTarget => ({ id: `daemon:${id}`, kind: "daemon", nodeId: id });
const targets = (n: number) => Array.from({ length: n }, (_, i) => ({ target_type: "node" as const, target_id: `node_${i}` }));

describe("batch chunks", () => {
  it.each<[string, number, number, Array<[number, number]>]>([
    ["3 keys × 150 targets", 3, 150, [[3, 66], [3, 66], [3, 18]]],
    ["120 keys × 1 target", 120, 1, [[50, 1], [50, 1], [20, 1]]],
    ["1 key × 250 targets", 1, 250, [[1, 100], [1, 100], [1, 50]]],
    ["50 keys × 5 targets", 50, 5, [[50, 4], [50, 1]]],
  ])("%s", (_name, keys, count, expected) => {
    const chunks = chunkBatchCellGroups([{ keys: Array.from({ length: keys }, (_, i) => `K${i}`), targets: targets(count) }]);
    expect(chunks.map((c) => [c.vault_keys.length, c.targets.length])).toEqual(expected);
    expect(chunks.every((c) => c.vault_keys.length * c.targets.length <= 200)).toBe(true);
  });

  it("drops repeated and blank keys and repeated targets", () => {
    const chunks = chunkBatchCellGroups([{ keys: [" A ", "A", "", "B"], targets: [...targets(2), ...targets(2)] }]);
    expect(chunks).toEqual([{ vault_keys: ["A", "B"], targets: targets(2) }]);
  });
});

describe("batch preview", () => {
  const all = [node("node_a", "node_d"), node("node_b", "node_d"), node("node_c"), machine("node_d")];

  it.each<[string, GrantTarget[], SecretGrant[], string | undefined, Array<Record<string, unknown>>]>([
    ["a target without grants", [node("node_c")], [], undefined, [{ kind: "create" }]],
    ["the same key already in force", [node("node_a")], [grant({})], undefined, [{ kind: "unchanged" }]],
    ["an expired grant", [node("node_a")], [grant({ expires_at: "2026-12-31T00:00:00Z" })], undefined, [{ kind: "create" }]],
    ["a revoked grant", [node("node_a")], [grant({ status: "revoked" })], undefined, [{ kind: "create" }]],
    ["another key under the name", [node("node_a")], [grant({ vault_key: "GITHUB_PAT" })], undefined, [{ kind: "conflict", conflictKey: "GITHUB_PAT" }]],
    ["inherited from the machine", [node("node_a", "node_d")], [grant({ target_type: "daemon", target_id: "node_d" })], undefined, [{ kind: "unchanged", inherited: true }]],
    [
      "a conflict from the host",
      [node("node_b", "node_d")],
      [grant({ target_type: "daemon", target_id: "node_d", vault_key: "OTHER" })],
      undefined,
      [{ kind: "conflict", conflictKey: "OTHER", fromHost: true }],
    ],
    ["a custom name", [node("node_a")], [grant({ target_env_name: "GITHUB_TOKEN" })], "GITHUB_TOKEN", [{ kind: "unchanged" }]],
  ])("%s", (_name, chosen, grants, envName, expected) => {
    const preview = previewBatchSecretGrants(["GH_TOKEN"], chosen, all, grants, { now: NOW, targetEnvName: envName });
    expect(preview.cells).toMatchObject(expected);
  });

  it("lists the machine's nodes that hold their own grant, and summarises", () => {
    const preview = previewBatchSecretGrants(["GH_TOKEN", "NPM_TOKEN"], [machine("node_d"), node("node_c")], all, [grant({}), grant({ target_id: "node_c", vault_key: "X", target_env_name: "NPM_TOKEN" })], { now: NOW });
    expect(preview.childOverrides.map((x) => x.nodeId)).toEqual(["node_a"]);
    expect(formatBatchConfirmSummary(preview)).toBe("新增 3 项，冲突 1 项跳过；有 1 台节点已有自己的设置，不受影响");
    expect(formatBatchConfirmSummary({ cells: [], childOverrides: [] })).toBe("暂无需变更的授权项");
  });

  it.each([
    [[], "请先选择密钥和目标"],
    [["unchanged"], "这些密钥都已授权，不用再授"],
    [["conflict", "conflict"], "所选目标均有同名冲突，无需再授"],
    [["unchanged", "conflict"], "这些密钥都已授权或冲突，不用再授"],
  ])("the disabled submit label for %j", (kinds, label) => {
    const cells = kinds.map((kind) => ({ key: "K", target: node("n"), kind, conflictKey: "X" })) as never;
    expect(formatBatchDisabledSubmitLabel({ cells, childOverrides: [] })).toBe(label);
  });

  it("names the limit with the chosen counts, and the conflict with its key", () => {
    expect(batchLimitErrorText(20, 100)).toBeNull();
    expect(batchLimitErrorText(21, 100)).toBe("单次批量授权最多支持 2000 项（当前已选 21 × 100 = 2100 项），请适当减少选择后再试");
    expect(formatCustomEnvConflictMessage("GITHUB_PAT")).toBe("这个名字已经给了 GITHUB_PAT，换个名字或先取消它");
  });

  it.each([
    [null, "永久"],
    [0, "永久"],
    [86400, "1 天"],
    [2592000, "30 天"],
    [7200, "2 小时"],
    [90, "2 分钟"],
    [20, "1 分钟"],
  ])("ttl %s reads %s", (seconds, label) => {
    expect(formatTtlLabel(seconds)).toBe(label);
  });
});

describe("reconciling cells whose answer was lost", () => {
  const cell = { vault_key: "GH_TOKEN", target_type: "node" as const, target_id: "node_a" };
  const submittedAtMs = NOW - 10000;

  it("leaves a cell not yet visible 10 s after submission uncertain, ready 15 s later", () => {
    expect(reconcileUnknownBatchCells([cell], [], { submittedAtMs, nowMs: NOW })).toEqual([
      { ...cell, ok: false, reconciled: "uncertain", message: "还不确定（服务端可能仍在写入，请 25 秒后再点「重新核对」）", reconcileReadyAt: NOW + 15000 },
    ]);
    expect(reconcileUnknownBatchCells([cell], [], { submittedAtMs: NOW - 25000, nowMs: NOW })).toEqual([{ ...cell, ok: false, error: "reconcile_not_applied", reconciled: "not_applied" }]);
  });

  it.each<[string, SecretGrant[], SecretGrant[] | undefined, Record<string, unknown>]>([
    ["a grant that is new", [grant({ node_grants_capable: true })], [], { ok: true, reconciled: "created", created: true }],
    ["a grant that was there before", [grant({ node_grants_capable: true })], [grant({})], { ok: true, reconciled: "unchanged", unchanged: true }],
    ["a grant found without a pre-submit read", [grant({ node_grants_capable: false })], undefined, { ok: true, reconciled: "applied", legacy: true }],
    ["a grant of unknown node capability", [grant({})], [], { ok: true, reconcileLegacyUnknown: true }],
    ["another key under the name", [grant({ vault_key: "OTHER" })], [], { ok: false, reconciled: "conflict", conflict_vault_key: "OTHER", conflict_source: "node" }],
    ["the machine's grant", [grant({ target_type: "daemon", target_id: "node_d" })], [], { ok: true, inherited: true, reconciled: "created" }],
  ])("%s", (_name, grants, before, expected) => {
    const [result] = reconcileUnknownBatchCells([cell], grants, { submittedAtMs, nowMs: NOW, preSubmitGrants: before, daemonOf: () => "node_d" });
    expect(result).toMatchObject(expected);
  });

  it("marks every cell uncertain when the grants cannot be read", () => {
    expect(reconcileUnknownBatchCells([cell, { ...cell, target_id: "node_b" }], null, { submittedAtMs, nowMs: NOW }).map((r) => r.error)).toEqual(["reconcile_uncertain", "reconcile_uncertain"]);
  });

  it("counts results the way the summary shows them", () => {
    expect(
      summarizeBatchResults([
        { ...cell, ok: true, created: true },
        { ...cell, ok: true, unchanged: true },
        { ...cell, ok: true, reconciled: "applied" },
        { ...cell, ok: true },
        { ...cell, ok: false, error: "target_env_conflict" },
        { ...cell, ok: false, reconciled: "conflict" },
        { ...cell, ok: false, error: "not_attempted" },
        { ...cell, ok: false, error: "grant_write_failed" },
      ]),
    ).toEqual({ total: 8, created: 1, unchanged: 2, conflicts: 2, failed: 1, not_attempted: 1, applied: 1 });
  });
});
