// Binding a Hub provider into a machine supervisor's own provider snapshot.
// The bind counts only when the Hub names exactly this daemon, network,
// provider and revision, and the daemon's next snapshot holds the entry it
// must: enabled, labelled as coming from the Hub, with the key credential
// present for the runtime that speaks the provider's protocol.
import type { HubConfig } from "#/hub/config";
import { resolveHubProviderEndpointForProtocol } from "./endpoints";
import type { HubProvider } from "./records";
import { hubManagementRpc, PROVIDER_RPC_TOOL, type ProviderRpcDeps } from "./rpc";
import { providerWriteTransportAllowed } from "./transport";

type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);

const DAEMON_PROVIDER_ID = /^hub_[0-9a-f]{24}$/;
const BOUND_RUNTIME = "codex-tui";
const LABEL_MAX = 100;

export interface DaemonSnapshot {
  revision: number;
  providers: Doc[];
}

// A daemon's snapshot when it is ready, else null.
export async function readManagedProviders(cfg: HubConfig, daemonId: string, signal?: AbortSignal | null, deps?: ProviderRpcDeps): Promise<DaemonSnapshot | null> {
  const result = await hubManagementRpc(cfg, PROVIDER_RPC_TOOL, { action: "read", id: daemonId, include_discovery: true }, signal, false, deps);
  if (result.kind !== "payload") return null;
  const snapshot = isObject(result.value.snapshot) ? result.value.snapshot : null;
  if (!snapshot || snapshot.status !== "ready" || !Number.isSafeInteger(snapshot.revision) || (snapshot.revision as number) < 0) return null;
  if (!Array.isArray(snapshot.providers)) return null;
  return { revision: snapshot.revision as number, providers: snapshot.providers.filter(isObject) };
}

export const boundProviderLabel = (label: string): string => Array.from("Hub · " + label).slice(0, LABEL_MAX).join("");

function holdsBoundEntry(snapshot: DaemonSnapshot, entryId: string, provider: HubProvider, endpoint: string): boolean {
  const entry = snapshot.providers.find((p) => p.id === entryId);
  if (!entry || entry.enabled !== true || entry.label !== boundProviderLabel(provider.label) || entry.baseUrl !== endpoint) return false;
  const models = Array.isArray(entry.models) ? entry.models : [];
  if (models.length !== provider.models.length || !provider.models.every((m, i) => models[i] === m)) return false;
  const runtimes = Array.isArray(entry.runtimes) ? entry.runtimes.filter(isObject) : [];
  const runtime = runtimes.find((r) => r.runtime === BOUND_RUNTIME);
  const credential = runtime && isObject(runtime.credential) ? runtime.credential : null;
  return credential !== null && credential.id === "hub_key" && credential.kind === "api_key" && credential.present === true;
}

export async function bindHubProviderConfig(cfg: HubConfig, provider: HubProvider, daemonId: string, signal?: AbortSignal | null, deps?: ProviderRpcDeps): Promise<boolean> {
  const endpoint = resolveHubProviderEndpointForProtocol(provider, "openai-responses");
  if (!provider.enabled || !provider.credential_present || endpoint === null) return false;
  if (!providerWriteTransportAllowed(cfg.serverUrl) || !cfg.networkId) return false;
  try {
    const before = await readManagedProviders(cfg, daemonId, signal, deps);
    if (!before) return false;
    const bound = await hubManagementRpc(
      cfg,
      PROVIDER_RPC_TOOL,
      { action: "hub_bind", id: provider.id, revision: provider.revision, provider: { daemon_node_id: daemonId, daemon_revision: before.revision, confirm: true } },
      signal,
      true,
      deps,
    );
    if (bound.kind !== "payload") return false;
    const ref = isObject(bound.value.provider_reference) ? bound.value.provider_reference : null;
    if (
      !ref ||
      ref.daemon_node_id !== daemonId ||
      ref.network_id !== cfg.networkId ||
      ref.provider_id !== provider.id ||
      ref.provider_revision !== provider.revision ||
      typeof ref.daemon_provider_id !== "string" ||
      !DAEMON_PROVIDER_ID.test(ref.daemon_provider_id)
    ) {
      return false;
    }
    const after = await readManagedProviders(cfg, daemonId, signal, deps);
    return after !== null && after.revision === before.revision + 1 && holdsBoundEntry(after, ref.daemon_provider_id, provider, endpoint);
  } catch {
    return false;
  }
}
