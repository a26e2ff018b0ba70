// The network's Hub providers as the wizard offers them: which ones suit the
// chosen runtime, the model a pick brings along, and their order.
import type { HubProvider } from "#/hub/providers/records";
import { t } from "#/i18n/translate";
import "./texts";

export type HubProviderMode = "codex_daemon_bind" | "post_create_apply_hub_provider";

// Where a Hub provider is offered at all, and how it reaches the node.
export function hubProviderMode(runtime: string, opencodeV2: boolean): HubProviderMode | null {
  if (runtime === "codex-app-server") return "codex_daemon_bind";
  if (runtime === "claude-agent-sdk" || (runtime === "opencode-cli" && opencodeV2)) return "post_create_apply_hub_provider";
  return null;
}

const CODEX_PLAIN = /^[A-Za-z0-9][A-Za-z0-9._:-]{0,99}$/;
export const isCodexPlainModel = (m: string): boolean => CODEX_PLAIN.test(m) && !m.split(":").some((part) => part === "." || part === "..");

export function hubDefaultModel(p: Pick<HubProvider, "id" | "models">, runtime: string, opencodeV2: boolean): string {
  if (runtime === "codex-app-server" || runtime === "codex-sdk") return p.models.find(isCodexPlainModel) ?? "";
  const first = p.models[0] ?? "";
  if (runtime === "opencode-cli" && opencodeV2 && first) {
    const parts = first.split("/");
    return parts.length === 2 && parts[0] && parts[1] ? first : `${p.id}/${parts[parts.length - 1] || first}`;
  }
  return first;
}

// Null when the provider suits the runtime, else why not.
export function hubProviderIncompatibility(p: HubProvider, runtime: string, opencodeV2: boolean): string | null {
  if (!p.enabled) return t("nodeWizard.hub.disabled");
  if (!p.credential_present) return t("nodeWizard.hub.noKey");
  if (runtime === "opencode-cli" && opencodeV2) return null;
  const protocols = [p.protocol, ...Object.keys(p.endpoints ?? {})];
  if (runtime === "codex-app-server") return protocols.includes("openai-responses") && hubDefaultModel(p, runtime, false) ? null : t("nodeWizard.hub.protocolMismatch");
  if (runtime === "claude-agent-sdk") return protocols.includes("anthropic-messages") ? null : t("nodeWizard.hub.protocolMismatch");
  return t("nodeWizard.hub.incompatible");
}

const VERIFIED_ORDER: Record<HubProvider["verification"], number> = { verified: 0, not_checked: 1, failed: 2 };
const collator = new Intl.Collator("zh");

export interface HubProviderRow {
  provider: HubProvider;
  problem: string | null;
  model: string;
}

export function hubProviderRows(providers: readonly HubProvider[], runtime: string, opencodeV2: boolean): HubProviderRow[] {
  return providers
    .map((provider) => ({ provider, problem: hubProviderIncompatibility(provider, runtime, opencodeV2), model: hubDefaultModel(provider, runtime, opencodeV2) }))
    .sort(
      (a, b) =>
        Number(!!a.problem) - Number(!!b.problem) ||
        VERIFIED_ORDER[a.provider.verification] - VERIFIED_ORDER[b.provider.verification] ||
        collator.compare(a.provider.label, b.provider.label),
    );
}

export function verificationText(p: HubProvider): string {
  if (p.verification === "verified") return p.verification_latency_ms !== null ? t("nodeWizard.hub.verifiedMs", { ms: Math.round(p.verification_latency_ms) }) : t("nodeWizard.hub.verified");
  return p.verification === "failed" ? t("nodeWizard.hub.failed") : t("nodeWizard.hub.notChecked");
}
