// @vitest-environment node
import { describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import type { BatchCellResult, BatchPreview, GrantTarget } from "./batch";
import { detectBatchResultDrift, evaluateBatchTtlAndLegacyTargets, extractLegacyCellsForFallback, extractRetryableBatchCells, mergeBatchRetryResults, partitionAndSortBatchResults } from "./results";

const cell = (vault_key: string, target_id: string, over: Partial<BatchCellResult> = {}): BatchCellResult => ({ vault_key, target_type: "node", target_id, ok: false, error: "grant_write_failed", ...over });

describe("after a batch", () => {
  it("retries only what a retry can fix, keys with the same targets together", () => {
    const plan = extractRetryableBatchCells([
      cell("B", "n1"),
      cell("A", "n2"),
      cell("A", "n1"),
      cell("B", "n2", { error: "not_attempted" }),
      cell("C", "n1"),
      cell("D", "n1", { error: "target_env_conflict" }),
      cell("D", "n2", { reconciled: "uncertain", error: undefined }),
      cell("D", "n3", { error: "grant_target_unsupported" }),
      cell("E", "n1", { error: "legacy_push_failed" }),
      cell("F", "n1", { ok: true, error: undefined, created: true }),
    ]);
    expect(plan.groups).toEqual([
      { keys: ["A", "B"], targets: [{ target_type: "node", target_id: "n1" }, { target_type: "node", target_id: "n2" }] },
      { keys: ["C"], targets: [{ target_type: "node", target_id: "n1" }] },
    ]);
    expect(plan.legacyPush.map((c) => c.vault_key)).toEqual(["E"]);
  });

  it("a retry replaces the cells it ran and keeps the others in place", () => {
    const merged = mergeBatchRetryResults([cell("A", "n1"), cell("A", "n2", { ok: true, error: undefined })], [cell("A", "n1", { ok: true, error: undefined, created: true }), cell("B", "n1")]);
    expect(merged.map((c) => [c.vault_key, c.target_id, c.ok])).toEqual([
      ["A", "n1", true],
      ["A", "n2", true],
      ["B", "n1", false],
    ]);
  });

  it("lists the uncertain first, then failures, not attempted, conflicts; each by key and target", () => {
    const { failures, successes } = partitionAndSortBatchResults([
      cell("A", "n1", { error: "target_env_conflict" }),
      cell("B", "n2", { error: "not_attempted" }),
      cell("B", "n1"),
      cell("A", "n2"),
      cell("Z", "n9", { reconciled: "uncertain", error: undefined }),
      cell("A", "n3", { ok: true, error: undefined }),
    ]);
    expect(failures.map((c) => `${c.vault_key}:${c.target_id}`)).toEqual(["Z:n9", "A:n2", "B:n1", "B:n2", "A:n1"]);
    expect(successes).toHaveLength(1);
  });

  const target = (id: string): GrantTarget => ({ id: `node:${id}`, kind: "node", nodeId: id });
  const preview: BatchPreview = { cells: [{ key: "A", target: target("n1"), kind: "create" }, { key: "A", target: target("n2"), kind: "unchanged" }], childOverrides: [] };
  it.each<[string, BatchCellResult[], boolean]>([
    ["as previewed", [cell("A", "n1", { ok: true, error: undefined, created: true }), cell("A", "n2", { ok: true, error: undefined, unchanged: true })], false],
    ["more unchanged than previewed", [cell("A", "n1", { ok: true, error: undefined, unchanged: true }), cell("A", "n2", { ok: true, error: undefined, unchanged: true })], true],
    ["a conflict the preview did not show", [cell("A", "n1", { error: "target_env_conflict" }), cell("A", "n2", { ok: true, error: undefined, unchanged: true })], true],
  ])("drift: %s", (_name, results, drift) => {
    expect(detectBatchResultDrift(preview, results)).toBe(drift);
  });

  it("the legacy push serves created or applied legacy cells only", () => {
    const cells = [
      cell("A", "n1", { ok: true, error: undefined, legacy: true, created: true }),
      cell("A", "n2", { ok: true, error: undefined, legacy: true, reconciled: "applied" }),
      cell("A", "n3", { ok: true, error: undefined, legacy: true, unchanged: true }),
      cell("A", "n4", { ok: true, error: undefined, created: true }),
    ];
    expect(extractLegacyCellsForFallback(cells).map((c) => c.target_id)).toEqual(["n1", "n2"]);
  });
});

describe("expiry against legacy targets", () => {
  const modern: GrantTarget = { id: "node:a", kind: "node", nodeId: "a" };
  const legacy: GrantTarget = { id: "node:b", kind: "node", nodeId: "b", grantsCapable: false };
  it.each<[string, number | null, boolean, ReadonlySet<string>, unknown]>([
    ["forever keeps every target", null, true, new Set(), { blocked: false, legacyExcluded: [], targets: [modern, legacy] }],
    ["a limited expiry leaves out unconfirmed legacy targets", 3600, true, new Set(), { blocked: false, legacyExcluded: [legacy], targets: [modern] }],
    ["a confirmed legacy target stays", 3600, true, new Set(["node:b"]), { blocked: false, legacyExcluded: [], targets: [modern, legacy] }],
    ["a Hub without grants refuses a limited expiry", 3600, false, new Set(), { blocked: true, error: "这个 Hub 不支持有效期，授权会一直有效，请改为「永久」后再提交" }],
  ])("%s", (_name, ttl, supports, confirmed, expected) => {
    setLanguagePreference("zh");
    expect(evaluateBatchTtlAndLegacyTargets(ttl, supports, [modern, legacy], confirmed)).toEqual(expected);
  });
});
