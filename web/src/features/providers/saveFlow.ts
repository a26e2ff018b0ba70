// Save-and-test as one reduction: from the save's fate, the saved record
// and the test reply to the single line the screen shows. A test counts only
// when it names the revision just saved. A save whose answer was lost gates
// any further save of that provider in this account until a read-only
// reconcile decides what the Hub holds; the gate lives in this module, so a
// remounted screen cannot send a second write.
import { fnv1a } from "#/hub/caches/fnv";
import type { HubConfig } from "#/hub/config";
import type { HubProvider } from "#/hub/providers/records";
import type { ProviderTestOutcome } from "#/hub/providers/rest";
import type { SaveReconciliation } from "#/hub/providers/save";
import { t } from "#/i18n/translate";
import "./texts";

export type Tone = "ok" | "warn" | "error";
export interface FlowLine {
  tone: Tone;
  text: string;
}

export type TestStep = { kind: "skipped"; why: "save_only" | "disabled" } | { kind: "ran"; outcome: ProviderTestOutcome | null };

export function saveTestLine(saved: HubProvider, test: TestStep): FlowLine {
  if (test.kind === "skipped") return test.why === "disabled" ? { tone: "ok", text: t("providers.out.disabled") } : { tone: "ok", text: t("providers.out.savedOnly") };
  const outcome = test.outcome;
  if (outcome === null || outcome.kind === "error" || outcome.kind === "not_found") return { tone: "warn", text: t("providers.out.uncertain") };
  if (outcome.kind === "unsupported") return { tone: "ok", text: t("providers.out.unsupported") };
  if (outcome.kind === "forbidden") return { tone: "warn", text: t("providers.out.forbidden") };
  const r = outcome.result;
  if (!Number.isSafeInteger(r.revision)) return { tone: "warn", text: t("providers.out.noRevision") };
  if (r.revision !== saved.revision) return { tone: "warn", text: t("providers.out.mismatch", { remote: r.revision as number, expected: saved.revision }) };
  if (r.verification === "verified") {
    const ms = r.verification_latency_ms;
    return { tone: "ok", text: ms !== null ? t("providers.out.verifiedMs", { ms: Math.round(ms) }) : t("providers.out.verified") };
  }
  if (r.verification === "failed" && r.probe.reason !== "timeout") return { tone: "error", text: t("providers.out.failed") };
  return { tone: "warn", text: t("providers.out.uncertain") };
}

export function reconcileLine(result: SaveReconciliation, found: Pick<HubProvider, "revision"> | null, isNew: boolean): FlowLine {
  switch (result) {
    case "committed":
      return { tone: "ok", text: t("providers.out.committed", { revision: found?.revision ?? 0 }) };
    case "not_committed":
      return found ? { tone: "warn", text: t("providers.out.notCommitted", { revision: found.revision }) } : { tone: "warn", text: t("providers.out.notCommittedNew") };
    case "conflict":
      return found || isNew ? { tone: "error", text: t("providers.out.conflict", { revision: found?.revision ?? 0 }) } : { tone: "error", text: t("providers.out.removed") };
    default:
      return { tone: "error", text: t("providers.out.unconfirmed") };
  }
}

// Reconcile outcomes that settle what the Hub holds and so lift the gate.
export const reconcileClearsGate = (result: SaveReconciliation): boolean => result !== "read_failed";

const gates = new Set<string>();

export const saveGateKey = (cfg: Pick<HubConfig, "serverUrl" | "networkId" | "token">, providerId: string): string =>
  [cfg.serverUrl.replace(/\/+$/, ""), cfg.networkId ?? "", fnv1a(cfg.token ?? ""), providerId].join("\u0000");

export const saveGated = (key: string): boolean => gates.has(key);
export const closeSaveGate = (key: string): void => void gates.add(key);
export function settleSaveGate(key: string, result: SaveReconciliation): void {
  if (reconcileClearsGate(result)) gates.delete(key);
}
