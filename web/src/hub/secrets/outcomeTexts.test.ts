// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { summarizeBatchResults, type BatchCellResult, type BatchPreview, type GrantTarget } from "./batch";
import { batchCellOutcomeLabel, vaultCardResult, vaultCardResultLines } from "./outcomeTexts";

beforeEach(() => setLanguagePreference("zh"));

const cell = (over: Partial<BatchCellResult>, key = "GH_TOKEN", target_id = "n1"): BatchCellResult => ({ vault_key: key, target_type: "node", target_id, ok: false, ...over });

describe("a cell's tag", () => {
  it.each([
    ["created", { ok: true, created: true }, "新增"],
    ["created as found on a recheck", { ok: true, reconciled: "created" as const }, "新增"],
    ["found in effect without a before-image", { ok: true, reconciled: "applied" as const }, "已生效"],
    ["already granted", { ok: true, unchanged: true }, "已有不变"],
    ["covered by the machine", { ok: true, unchanged: true, inherited: true }, "已有不变（整台机器）"],
    ["a name conflict", { error: "target_env_conflict" }, "冲突跳过"],
    ["a conflict found on a recheck", { reconciled: "conflict" as const, error: "target_env_conflict" }, "冲突跳过"],
    ["not reached", { error: "not_attempted" }, "没来得及做"],
    ["still being written", { reconciled: "uncertain" as const }, "还不确定"],
    ["a recheck that could not read", { error: "reconcile_uncertain" }, "还不确定"],
    ["a legacy push that failed", { error: "legacy_push_failed" }, "旧版同步失败"],
    ["a write refused", { error: "grant_write_failed" }, "失败"],
    ["not applied after the window", { error: "reconcile_not_applied", reconciled: "not_applied" as const }, "失败"],
  ])("%s", (_label, over, text) => {
    expect(batchCellOutcomeLabel(cell(over))).toBe(text);
  });
});

describe("the vault card's result", () => {
  const s = (over: Partial<ReturnType<typeof summarizeBatchResults>>) => ({ total: 0, created: 0, unchanged: 0, conflicts: 0, failed: 0, not_attempted: 0, ...over });

  it.each([
    ["new and kept", s({ created: 2, unchanged: 1 }), ["新增 2", "已有不变 1"]],
    ["found in effect only", s({ applied: 3 }), ["已生效 3"]],
    ["everything, in reading order", s({ created: 1, applied: 1, unchanged: 1, conflicts: 1, failed: 1, not_attempted: 1 }), ["新增 1", "已生效 1", "已有不变 1", "冲突跳过 1", "失败 1", "没来得及做 1"]],
    ["nothing new but kept ones", s({ unchanged: 3 }), ["本次没有新增授权", "已有不变 3"]],
    ["nothing at all", s({}), ["本次没有新增授权"]],
  ])("%s", (_label, summary, lines) => {
    expect(vaultCardResultLines(summary)).toEqual(lines);
  });

  it("reads the same in English", () => {
    setLanguagePreference("en");
    expect(vaultCardResultLines(s({ unchanged: 2, failed: 1 }))).toEqual(["No new grants this time", "2 already granted", "1 failed"]);
  });

  const target: GrantTarget = { id: "node:n1", kind: "node", nodeId: "n1" };

  it("notes drift, legacy-unknown cells and the failures worth retrying", () => {
    const results = [
      cell({ ok: true, unchanged: true }, "A"),
      cell({ ok: true, reconciled: "applied", reconcileLegacyUnknown: true }, "B"),
      cell({ error: "grant_write_failed" }, "C"),
      cell({ error: "not_attempted" }, "D"),
      cell({ error: "legacy_push_failed" }, "E"),
      cell({ error: "target_env_conflict" }, "F"),
      cell({ reconciled: "uncertain" }, "G"),
    ];
    // The preview expected A to be created: the Hub found it already there.
    const preview: BatchPreview = { cells: [{ key: "A", target, kind: "create" }], childOverrides: [] };
    expect(vaultCardResult(results, summarizeBatchResults(results), preview)).toEqual({
      lines: ["已生效 1", "已有不变 1", "冲突跳过 1", "失败 3", "没来得及做 1"],
      notes: ["实际执行结果和刚才算的不一样，请核对以下明细。", "有已生效密钥暂无法判断是否为旧版节点，若未自动生效请手动刷新并核对。"],
      retryLabel: "重试失败的 3 项",
    });
  });

  it("offers no retry and no notes for a clean run that matched its preview", () => {
    const results = [cell({ ok: true, created: true })];
    const preview: BatchPreview = { cells: [{ key: "GH_TOKEN", target, kind: "create" }], childOverrides: [] };
    expect(vaultCardResult(results, summarizeBatchResults(results), preview)).toEqual({ lines: ["新增 1"], notes: [], retryLabel: null });
  });
});
