// Save-and-test as one reduction: from the save's fate, the saved record
// and the test reply to the single line the screen shows. A test counts only
// when it names the revision just saved. A save whose answer was lost gates
// any further save of that provider in this account until a read-only
// reconcile decides what the Hub holds; the gate lives in this module, so a
// remounted screen cannot send a second write.
import { fnv1a } from "#/hub/caches/fnv";
import type { HubConfig } from "#/hub/config";
import { HUB_PROTOCOL_LABELS, type HubProvider, type HubProviderForm, type HubProviderProtocol } from "#/hub/providers/records";
import type { ProviderTestOutcome } from "#/hub/providers/rest";
import type { SaveReconciliation } from "#/hub/providers/save";
import { t } from "#/i18n/translate";
import "./texts";

export type Tone = "ok" | "warn" | "error";
export interface FlowLine {
  tone: Tone;
  text: string;
  // Further lines under the outcome: what to do next, or what else happened.
  details?: string[];
}

export type TestStep = { kind: "skipped"; why: "save_only" | "disabled" } | { kind: "ran"; outcome: ProviderTestOutcome | null };

export function saveTestLine(saved: HubProvider, test: TestStep): FlowLine {
  if (test.kind === "skipped") return test.why === "disabled" ? { tone: "ok", text: t("providers.out.disabled") } : { tone: "ok", text: t("providers.out.savedOnly") };
  const outcome = test.outcome;
  if (outcome === null || (outcome.kind === "error" && outcome.error === "request_failed")) return { tone: "warn", text: t("providers.out.uncertain"), details: [t("providers.test.requestFailed")] };
  if (outcome.kind === "error" || outcome.kind === "not_found") return { tone: "warn", text: t("providers.out.uncertain") };
  if (outcome.kind === "unsupported") return { tone: "ok", text: t("providers.out.unsupported") };
  if (outcome.kind === "forbidden") return { tone: "warn", text: t("providers.out.forbidden") };
  const r = outcome.result;
  if (!Number.isSafeInteger(r.revision)) return { tone: "warn", text: t("providers.out.noRevision") };
  if (r.revision !== saved.revision) return { tone: "warn", text: t("providers.out.mismatch", { remote: r.revision as number, expected: saved.revision }) };
  if (r.verification === "verified") {
    const ms = r.verification_latency_ms;
    const line: FlowLine = { tone: "ok", text: ms !== null ? t("providers.out.verifiedMs", { ms: Math.round(ms) }) : t("providers.out.verified") };
    if (secondaryProtocols(saved).length > 0) line.details = [t("providers.out.primaryVerified")];
    return line;
  }
  if (r.probe.reason === "timeout") return { tone: "warn", text: t("providers.out.uncertain"), details: timeoutDetails(r.probe.protocol) };
  if (r.verification === "failed") return { tone: "error", text: t("providers.out.failed") };
  return { tone: "warn", text: t("providers.out.uncertain") };
}

const protocolLabel = (protocol: string): string => HUB_PROTOCOL_LABELS[protocol as HubProviderProtocol] ?? protocol;

const timeoutDetails = (protocol: string): string[] => [t("providers.test.timeout", { protocol: protocolLabel(protocol) }), t("providers.test.timeoutHint")];

// The protocols besides the primary one that have an address of their own.
export const secondaryProtocols = (p: Pick<HubProvider, "protocol" | "endpoints">): HubProviderProtocol[] =>
  (Object.entries(p.endpoints ?? {}) as [HubProviderProtocol, string | undefined][]).filter(([protocol, url]) => protocol !== p.protocol && typeof url === "string" && url.trim() !== "").map(([protocol]) => protocol);

// An older Hub keeps only the primary protocol: the form sent other
// addresses and the saved record is missing some of them.
export function onlyPrimaryStored(sent: Pick<HubProviderForm, "protocol" | "endpoints">, saved: Pick<HubProvider, "protocol" | "endpoints">): boolean {
  const kept = new Set(secondaryProtocols(saved));
  return secondaryProtocols(sent).some((protocol) => !kept.has(protocol));
}

// One protocol tested from a provider card: it counts only for the revision
// the card shows, like the test after a save.
export function protocolTestLine(p: Pick<HubProvider, "revision">, protocol: HubProviderProtocol, outcome: ProviderTestOutcome | null): FlowLine {
  if (outcome === null || (outcome.kind === "error" && outcome.error === "request_failed")) return { tone: "warn", text: t("providers.test.requestFailed") };
  if (outcome.kind === "unsupported") return { tone: "warn", text: t("providers.test.unsupported") };
  if (outcome.kind === "forbidden") return { tone: "warn", text: t("providers.test.forbidden") };
  if (outcome.kind !== "ok") return { tone: "warn", text: t("providers.out.uncertain") };
  const r = outcome.result;
  if (!Number.isSafeInteger(r.revision)) return { tone: "warn", text: t("providers.out.noRevision") };
  if (r.revision !== p.revision) return { tone: "warn", text: t("providers.out.mismatch", { remote: r.revision as number, expected: p.revision }) };
  if (r.verification === "verified") {
    const ms = r.verification_latency_ms;
    return { tone: "ok", text: ms !== null ? t("providers.card.verifiedMs", { ms: Math.round(ms) }) : t("providers.card.verified") };
  }
  if (r.probe.reason === "timeout") {
    const [text, hint] = timeoutDetails(protocol);
    return { tone: "warn", text, details: [hint] };
  }
  if (r.verification === "failed") return { tone: "error", text: t("providers.card.failed") };
  return { tone: "warn", text: t("providers.card.notChecked") };
}

// The Hub stores only the verification and its message; a message that
// names a time-out is the last probe's time-out.
export const storedProbeTimedOut = (p: Pick<HubProvider, "verification" | "verification_message">): boolean =>
  p.verification === "failed" && typeof p.verification_message === "string" && /time[ds]?[ _-]?out|timed out|超时/i.test(p.verification_message);

export type PreviewRuntime = "codex-tui" | "codex-app-server" | "claude-agent-sdk" | "opencode-v2";

// Which protocol each runtime would use with this configuration: Codex
// speaks Responses only, the Claude runtime Messages only, OpenCode V2 the
// primary protocol.
export function protocolPreview(p: Pick<HubProvider, "protocol" | "endpoints">): { runtime: PreviewRuntime; protocol: HubProviderProtocol | null }[] {
  const has = (protocol: HubProviderProtocol) => p.protocol === protocol || secondaryProtocols(p).includes(protocol);
  const only = (protocol: HubProviderProtocol) => (has(protocol) ? protocol : null);
  return [
    { runtime: "codex-tui", protocol: only("openai-responses") },
    { runtime: "codex-app-server", protocol: only("openai-responses") },
    { runtime: "claude-agent-sdk", protocol: only("anthropic-messages") },
    { runtime: "opencode-v2", protocol: p.protocol },
  ];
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
