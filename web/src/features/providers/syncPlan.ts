// Batch sync of a provider's bindings: which targets a press sends (the
// ticked ones, else every outdated one), and the receipts counted per target.
import type { ProviderBinding, SyncResult } from "#/hub/providers/rest";

export type SyncPlan = { mode: "selected" | "outdated"; targetIds: string[] };

export function syncPlan(bindings: readonly ProviderBinding[], ticked: ReadonlySet<string>): SyncPlan {
  const known = bindings.map((b) => b.target_id);
  const chosen = known.filter((id) => ticked.has(id));
  if (chosen.length > 0) return { mode: "selected", targetIds: chosen };
  return { mode: "outdated", targetIds: bindings.filter((b) => b.drift === "outdated").map((b) => b.target_id) };
}

export type ReceiptKind = "succeeded" | "queued" | "failed";

// A receipt that is accepted but not yet read back by its target is queued.
const QUEUED = new Set(["queued", "pending", "dispatched", "sent"]);

export const receiptKind = (r: SyncResult): ReceiptKind => (!r.ok ? "failed" : QUEUED.has(r.status) ? "queued" : "succeeded");

export function syncCounts(results: readonly SyncResult[]): Record<ReceiptKind, number> {
  const out: Record<ReceiptKind, number> = { succeeded: 0, queued: 0, failed: 0 };
  for (const r of results) out[receiptKind(r)]++;
  return out;
}
