// What a finished batch grant says: a short tag per cell for the detail
// list, and the vault card's summary lines, notes and retry button.
import { registerTranslations, t } from "#/i18n/translate";
import type { BatchCellResult, BatchPreview, BatchSummary } from "./batch";
import { detectBatchResultDrift, extractRetryableBatchCells } from "./results";

registerTranslations({
  "secrets.cell.created": ["新增", "New"],
  "secrets.cell.applied": ["已生效", "In effect"],
  "secrets.cell.unchanged": ["已有不变", "Already granted"],
  "secrets.cell.inherited": ["已有不变（整台机器）", "Already granted (whole machine)"],
  "secrets.cell.conflict": ["冲突跳过", "Conflict, skipped"],
  "secrets.cell.notAttempted": ["没来得及做", "Not reached"],
  "secrets.cell.uncertain": ["还不确定", "Not certain yet"],
  "secrets.cell.legacyPushFailed": ["旧版同步失败", "Legacy sync failed"],
  "secrets.cell.failed": ["失败", "Failed"],
  "secrets.card.created": ["新增 {n}", "{n} new"],
  "secrets.card.applied": ["已生效 {n}", "{n} in effect"],
  "secrets.card.unchanged": ["已有不变 {n}", "{n} already granted"],
  "secrets.card.conflicts": ["冲突跳过 {n}", "{n} conflicts skipped"],
  "secrets.card.failed": ["失败 {n}", "{n} failed"],
  "secrets.card.notAttempted": ["没来得及做 {n}", "{n} not reached"],
  "secrets.card.nothingNew": ["本次没有新增授权", "No new grants this time"],
  "secrets.card.drift": ["实际执行结果和刚才算的不一样，请核对以下明细。", "The result differs from what was worked out before; check the details below."],
  "secrets.card.legacyUnknown": [
    "有已生效密钥暂无法判断是否为旧版节点，若未自动生效请手动刷新并核对。",
    "Some keys in effect went to nodes that may be legacy ones; if they do not take effect, refresh and check by hand.",
  ],
  "secrets.card.retry": ["重试失败的 {n} 项", "Retry the {n} failed"],
  "secrets.card.retryFailed": ["重试失败，请稍后再试", "The retry failed; try again later"],
  "secrets.card.loadingVault": ["正在读取网络密钥库…", "Reading the network's vault…"],
  "secrets.card.loadingGrants": ["正在读取现有授权…", "Reading the current grants…"],
  "secrets.card.emptyVault": [
    "当前网络密钥库暂无可授权的密钥；可先在网络密钥库添加，或直接在下方手动保存。",
    "The network's vault has no keys to grant yet; add one to the vault first, or save one by hand below.",
  ],
  "secrets.card.grantsReadFailed": ["读不到现有授权，请重试", "Cannot read the current grants; try again"],
  "secrets.card.reload": ["重新读取", "Read again"],
  "secrets.card.background": ["切去别的页面不会中断本次授权，回来即可查看结果。", "Leaving this page does not stop the grant; come back to see the result."],
  "secrets.card.busy": ["当前网络正在执行另一笔批量授权，请等待完成后再试。", "Another batch grant is running in this network; wait for it to finish."],
  "secrets.card.legacyTtlAsk": [
    "以下目标不支持按所选有效期自动收回，授权后会一直有效，请确认是否仍要授权（默认不勾）：",
    "These targets cannot take the key back when the chosen expiry ends, so the grant would last; tick the ones to grant anyway (none ticked by default):",
  ],
  "secrets.card.forever": ["（将永久生效）", " (lasts until revoked)"],
});

// The tag of one cell in the result's detail list.
export function batchCellOutcomeLabel(cell: BatchCellResult): string {
  if (cell.ok) {
    if (cell.created || cell.reconciled === "created") return t("secrets.cell.created");
    if (cell.reconciled === "applied") return t("secrets.cell.applied");
    return t(cell.inherited ? "secrets.cell.inherited" : "secrets.cell.unchanged");
  }
  if ((cell.error === "target_env_conflict" || cell.reconciled === "conflict")) return t("secrets.cell.conflict");
  if (cell.error === "not_attempted") return t("secrets.cell.notAttempted");
  if (cell.reconciled === "uncertain" || cell.error === "reconcile_uncertain") return t("secrets.cell.uncertain");
  if (cell.error === "legacy_push_failed") return t("secrets.cell.legacyPushFailed");
  return t("secrets.cell.failed");
}

export interface VaultCardResult {
  lines: string[];
  notes: string[];
  // The retry button's text, when some failures are worth retrying.
  retryLabel: string | null;
}

// The counts above zero, in the order a person reads a result; when nothing
// was newly granted that is said first, so "already granted 3" alone is not
// mistaken for three new grants.
export function vaultCardResultLines(summary: BatchSummary): string[] {
  const lines: string[] = [];
  const applied = summary.applied ?? 0;
  if (summary.created + applied === 0) lines.push(t("secrets.card.nothingNew"));
  const counts: Array<[string, number]> = [
    ["secrets.card.created", summary.created],
    ["secrets.card.applied", applied],
    ["secrets.card.unchanged", summary.unchanged],
    ["secrets.card.conflicts", summary.conflicts],
    ["secrets.card.failed", summary.failed],
    ["secrets.card.notAttempted", summary.not_attempted],
  ];
  for (const [key, n] of counts) if (n > 0) lines.push(t(key, { n }));
  return lines;
}

export function vaultCardResult(results: readonly BatchCellResult[], summary: BatchSummary, preview: BatchPreview | null): VaultCardResult {
  const notes: string[] = [];
  if (preview && detectBatchResultDrift(preview, results)) notes.push(t("secrets.card.drift"));
  if (results.some((r) => r.ok && r.reconcileLegacyUnknown)) notes.push(t("secrets.card.legacyUnknown"));
  const retry = extractRetryableBatchCells(results);
  const retryable = retry.legacyPush.length + retry.groups.reduce((n, g) => n + g.keys.length * g.targets.length, 0);
  return { lines: vaultCardResultLines(summary), notes, retryLabel: retryable > 0 ? t("secrets.card.retry", { n: retryable }) : null };
}
