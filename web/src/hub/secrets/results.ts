// What a finished batch leaves to do and to show: the cells worth retrying
// (grouped again into key × target groups), a retry's results merged over
// the first run's, the order failures are listed in, whether the Hub did
// something else than the preview said, and which cells the legacy push
// still has to serve.
import { registerTranslations, t } from "#/i18n/translate";
import type { BatchCellGroup, BatchCellResult, BatchPreview, GrantTarget } from "./batch";
import { summarizeBatchResults } from "./batch";

registerTranslations({
  "secrets.ttl.unsupportedHub": ["这个 Hub 不支持有效期，授权会一直有效", "This Hub has no expiry; grants last until revoked"],
  "secrets.ttl.switchToForever": ["{text}，请改为「永久」后再提交", "{text}. Choose “Forever” and submit again"],
});

const NOT_RETRYABLE = new Set(["target_env_conflict", "grant_target_unsupported", "reconcile_uncertain", "ttl_unsupported_on_legacy_hub", "legacy_no_expiry"]);
const cellKey = (c: Pick<BatchCellResult, "vault_key" | "target_type" | "target_id">) => `${c.vault_key}\u0000${c.target_type}:${c.target_id}`;

export interface RetryPlan {
  groups: BatchCellGroup[];
  legacyPush: BatchCellResult[];
}

// Conflicts, targets that cannot take a grant, and cells whose outcome is
// still unknown are not retried: a retry would either fail the same way or
// write twice.
export function extractRetryableBatchCells(results: readonly BatchCellResult[]): RetryPlan {
  const failed = results.filter((r) => !r.ok && !NOT_RETRYABLE.has(r.error ?? "") && r.reconciled !== "uncertain" && r.reconciled !== "conflict");
  const legacyPush = failed.filter((r) => r.error === "legacy_push_failed");
  const byKey = new Map<string, Map<string, { target_type: "node" | "daemon"; target_id: string }>>();
  for (const r of failed) {
    if (r.error === "legacy_push_failed") continue;
    const targets = byKey.get(r.vault_key) ?? new Map();
    targets.set(`${r.target_type}:${r.target_id}`, { target_type: r.target_type, target_id: r.target_id });
    byKey.set(r.vault_key, targets);
  }
  // Keys with the same targets travel together.
  const bySet = new Map<string, BatchCellGroup>();
  for (const [key, targets] of [...byKey.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))) {
    const ids = [...targets.keys()].sort();
    const signature = ids.join("\u0000");
    const group = bySet.get(signature) ?? { keys: [], targets: ids.map((id) => targets.get(id) as { target_type: "node" | "daemon"; target_id: string }) };
    group.keys.push(key);
    bySet.set(signature, group);
  }
  return { groups: [...bySet.values()], legacyPush };
}

export function mergeBatchRetryResults(previous: readonly BatchCellResult[], retry: readonly BatchCellResult[]): BatchCellResult[] {
  const fresh = new Map(retry.map((r) => [cellKey(r), r]));
  const merged = previous.map((r) => fresh.get(cellKey(r)) ?? r);
  const known = new Set(previous.map(cellKey));
  return [...merged, ...retry.filter((r) => !known.has(cellKey(r)))];
}

function failureClass(r: BatchCellResult): number {
  if (r.reconciled === "uncertain" || r.error === "reconcile_uncertain") return 0;
  if (r.error === "not_attempted") return 2;
  if (r.error === "target_env_conflict" || r.reconciled === "conflict") return 3;
  return 1;
}

export function partitionAndSortBatchResults(results: readonly BatchCellResult[]): { failures: BatchCellResult[]; successes: BatchCellResult[] } {
  const failures = results
    .filter((r) => !r.ok)
    .sort((a, b) => failureClass(a) - failureClass(b) || a.vault_key.localeCompare(b.vault_key) || a.target_id.localeCompare(b.target_id));
  return { failures, successes: results.filter((r) => r.ok) };
}

// The Hub found more already granted, in conflict or newly created than the
// preview counted: what was shown before confirming is no longer the truth.
export function detectBatchResultDrift(preview: BatchPreview, results: readonly BatchCellResult[]): boolean {
  const count = (kind: "create" | "unchanged" | "conflict") => preview.cells.filter((c) => c.kind === kind).length;
  const s = summarizeBatchResults(results);
  return s.unchanged > count("unchanged") || s.conflicts > count("conflict") || s.created > count("create");
}

export const extractLegacyCellsForFallback = (results: readonly BatchCellResult[]): BatchCellResult[] =>
  results.filter((r) => r.ok && r.legacy === true && (r.created === true || r.reconciled === "created" || r.reconciled === "applied"));

export type TtlCheck = { blocked: true; error: string } | { blocked: false; legacyExcluded: GrantTarget[]; targets: GrantTarget[] };

// A limited expiry on a Hub that cannot expire grants is refused; on legacy
// targets (which would keep the key for good) they are left out unless the
// person confirmed each of them.
export function evaluateBatchTtlAndLegacyTargets(
  ttlSeconds: number | null | undefined,
  hubSupportsGrants: boolean,
  targets: readonly GrantTarget[],
  confirmedLegacyIds: ReadonlySet<string> = new Set(),
): TtlCheck {
  const limited = typeof ttlSeconds === "number" && ttlSeconds > 0;
  if (limited && !hubSupportsGrants) return { blocked: true, error: t("secrets.ttl.switchToForever", { text: t("secrets.ttl.unsupportedHub") }) };
  if (!limited) return { blocked: false, legacyExcluded: [], targets: [...targets] };
  const legacyExcluded = targets.filter((x) => x.grantsCapable === false && !confirmedLegacyIds.has(x.id));
  return { blocked: false, legacyExcluded, targets: targets.filter((x) => !legacyExcluded.includes(x)) };
}
