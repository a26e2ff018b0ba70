// Reading the Hub's provider catalogue and saving one provider to it. A save
// counts only when the Hub's answer shows exactly what was sent at the next
// revision; a save whose answer was lost is decided later against the
// catalogue, from the intent recorded before sending.
import type { HubConfig } from "#/hub/config";
import { hubManagementRpc, PROVIDER_RPC_TOOL, type ProviderRpcDeps } from "./rpc";
import { providerWriteTransportAllowed } from "./transport";
import { hubProviderInput, parseHubProvider, parseHubProviderCatalog, providerMatchesInput, type HubProvider, type HubProviderCatalog, type HubProviderForm, type HubProviderInput } from "./records";

export async function readHubProviderCatalogInfo(cfg: HubConfig, signal?: AbortSignal | null, deps?: ProviderRpcDeps): Promise<HubProviderCatalog | null> {
  const result = await hubManagementRpc(cfg, PROVIDER_RPC_TOOL, { action: "hub_read", id: "hub", provider: { include_secret_refs: true } }, signal, false, deps);
  return result.kind === "payload" ? parseHubProviderCatalog(result.value, cfg.networkId) : null;
}

export async function readHubProviderCatalog(cfg: HubConfig, signal?: AbortSignal | null, deps?: ProviderRpcDeps): Promise<HubProvider[] | null> {
  return (await readHubProviderCatalogInfo(cfg, signal, deps))?.providers ?? null;
}

function wireProvider(input: HubProviderInput, withEndpoints: boolean): Record<string, unknown> {
  const out: Record<string, unknown> = { id: input.id, label: input.label, enabled: input.enabled, protocol: input.protocol, baseUrl: input.baseUrl, models: input.models };
  if (withEndpoints && input.endpoints) out.endpoints = input.endpoints;
  if (input.key !== undefined) out.key = input.key;
  if (input.secretKeyRef !== undefined) out.secret_key_ref = input.secretKeyRef;
  return out;
}

// The saved provider, or null when the save cannot be shown to have landed.
// The typed key exists only in the request body built here.
export async function saveHubProviderConfig(cfg: HubConfig, form: HubProviderForm, signal?: AbortSignal | null, deps?: ProviderRpcDeps): Promise<HubProvider | null> {
  const input = hubProviderInput(form);
  if (!input || !providerWriteTransportAllowed(cfg.serverUrl)) return null;
  const put = (withEndpoints: boolean) =>
    hubManagementRpc(cfg, PROVIDER_RPC_TOOL, { action: "hub_put", id: input.id, revision: input.revision, provider: wireProvider(input, withEndpoints) }, signal, true, deps);
  try {
    let result = await put(true);
    // An older Hub refuses a new provider's secondary endpoints: once more without.
    let sent: HubProviderInput = input;
    if (result.kind === "error" && result.code === "invalid_hub_provider" && input.revision === 0 && input.endpoints) {
      result = await put(false);
      sent = { ...input, endpoints: undefined };
    }
    if (result.kind !== "payload" || result.value.network_id !== cfg.networkId) return null;
    const saved = parseHubProvider(result.value.provider);
    return saved && providerMatchesInput(saved, sent, input.revision + 1) ? saved : null;
  } catch {
    return null;
  }
}

export interface HubProviderPendingSaveIntent {
  id: string;
  baseRevision: number;
  expectedRevision: number;
  label: string;
  baseUrl: string;
  protocol: HubProviderInput["protocol"];
  models: string[];
  endpoints?: HubProviderInput["endpoints"];
  enabled: boolean;
  secretKeyRef?: string;
  mode: "save" | "save_and_test";
}

// Recorded before sending, without the key.
export function buildHubProviderPendingSaveIntent(form: HubProviderForm, mode: "save" | "save_and_test"): HubProviderPendingSaveIntent | null {
  const input = hubProviderInput(form);
  if (!input) return null;
  const intent: HubProviderPendingSaveIntent = {
    id: input.id,
    baseRevision: input.revision,
    expectedRevision: input.revision + 1,
    label: input.label,
    baseUrl: input.baseUrl,
    protocol: input.protocol,
    models: input.models,
    enabled: input.enabled,
    mode,
  };
  if (input.endpoints) intent.endpoints = input.endpoints;
  if (input.secretKeyRef) intent.secretKeyRef = input.secretKeyRef;
  return intent;
}

export type SaveReconciliation = "committed" | "not_committed" | "conflict" | "read_failed";

export function reconcileUnconfirmedHubProviderSave(intent: HubProviderPendingSaveIntent, catalogue: readonly HubProvider[] | null): SaveReconciliation {
  if (!catalogue) return "read_failed";
  const found = catalogue.find((p) => p.id === intent.id);
  if (!found) return intent.baseRevision === 0 ? "not_committed" : "conflict";
  if (found.revision === intent.expectedRevision && providerMatchesInput(found, intent, intent.expectedRevision)) return "committed";
  if (intent.baseRevision > 0 && found.revision === intent.baseRevision) return "not_committed";
  return "conflict";
}
