// A Hub provider picked for a Codex node reaches the daemon before the node
// exists: the daemon's own snapshot must hold it under the Hub's key, and
// the node is then created pointing at that entry. An entry bound earlier is
// reused, so a second node does not bind again.
import { isObject, type Doc } from "#/hub/doc";
import type { HubConfig } from "#/hub/config";
import { boundProviderLabel, readManagedProviders, type DaemonSnapshot } from "#/hub/providers/bind";
import { resolveHubProviderEndpointForProtocol } from "#/hub/providers/endpoints";
import type { HubProvider } from "#/hub/providers/records";
import { hubManagementRpc, PROVIDER_RPC_TOOL, type ProviderRpcDeps } from "#/hub/providers/rpc";
import { providerWriteTransportAllowed } from "#/hub/providers/transport";
import { isCodexPlainModel } from "./hubProviders";


const BOUND_ENTRY_ID = /^hub_[0-9a-f]{24}$/;
const CODEX_RUNTIME = "codex-tui";
export const HUB_KEY_AUTH_ID = "hub_key";

// What the node spec's `daemonProvider` carries.
export interface DaemonProviderReference {
  revision: number;
  provider_id: string;
  auth_id: string;
  model: string;
}

export type BindingError =
  | "provider_incompatible"
  | "insecure_transport"
  | "model_invalid"
  | "daemon_snapshot_unavailable"
  | "hub_bind_unconfirmed"
  | "hub_bind_mismatch"
  | "invalid_provider_reference";

export type BindingResult = { ok: true; reference: DaemonProviderReference; reused: boolean } | { ok: false; error: BindingError };

// The credentials of one runtime of a snapshot entry, whichever of the two
// shapes the daemon reports.
export function runtimeCredentials(entry: Doc, runtime: string): Doc[] {
  const runtimes = Array.isArray(entry.runtimes) ? entry.runtimes.filter(isObject) : [];
  const found = runtimes.find((r) => r.runtime === runtime);
  if (!found) return [];
  const list = Array.isArray(found.credentials) ? found.credentials.filter(isObject) : [];
  return isObject(found.credential) ? [found.credential, ...list] : list;
}

const sameList = (a: readonly unknown[], b: readonly string[]) => a.length === b.length && b.every((m, i) => a[i] === m);

// The entry an earlier bind left for this provider, when it still matches it
// exactly and offers the model.
export function reusableBoundEntry(snapshot: DaemonSnapshot, provider: HubProvider, endpoint: string, model: string): Doc | null {
  for (const entry of snapshot.providers) {
    if (typeof entry.id !== "string" || !BOUND_ENTRY_ID.test(entry.id) || entry.enabled !== true) continue;
    if (entry.label !== boundProviderLabel(provider.label) || entry.baseUrl !== endpoint) continue;
    const models = Array.isArray(entry.models) ? entry.models : [];
    if (!sameList(models, provider.models) || !models.includes(model)) continue;
    const key = runtimeCredentials(entry, CODEX_RUNTIME).find((c) => c.id === HUB_KEY_AUTH_ID && c.kind === "api_key" && c.present === true);
    if (key) return entry;
  }
  return null;
}

export async function ensureCodexWizardHubProviderBinding(
  cfg: HubConfig,
  provider: HubProvider,
  daemonId: string,
  typedModel: string,
  defaultModel: string,
  signal?: AbortSignal | null,
  deps?: ProviderRpcDeps,
): Promise<BindingResult> {
  const endpoint = resolveHubProviderEndpointForProtocol(provider, "openai-responses");
  if (!provider.enabled || !provider.credential_present || endpoint === null) return { ok: false, error: "provider_incompatible" };
  if (!providerWriteTransportAllowed(cfg.serverUrl)) return { ok: false, error: "insecure_transport" };
  const model = typedModel.trim() || defaultModel;
  if (!isCodexPlainModel(model) || !provider.models.includes(model)) return { ok: false, error: "model_invalid" };
  const before = await readManagedProviders(cfg, daemonId, signal, deps).catch(() => null);
  if (!before) return { ok: false, error: "daemon_snapshot_unavailable" };
  const reused = reusableBoundEntry(before, provider, endpoint, model);
  if (reused) return { ok: true, reused: true, reference: { revision: before.revision, provider_id: reused.id as string, auth_id: HUB_KEY_AUTH_ID, model } };

  const bound = await hubManagementRpc(
    cfg,
    PROVIDER_RPC_TOOL,
    { action: "hub_bind", id: provider.id, revision: provider.revision, provider: { daemon_node_id: daemonId, daemon_revision: before.revision, confirm: true } },
    signal,
    true,
    deps,
  ).catch(() => null);
  if (!bound || bound.kind !== "payload") return { ok: false, error: "hub_bind_unconfirmed" };
  const ref = isObject(bound.value.provider_reference) ? bound.value.provider_reference : null;
  if (
    !ref ||
    ref.daemon_node_id !== daemonId ||
    ref.network_id !== cfg.networkId ||
    ref.provider_id !== provider.id ||
    ref.provider_revision !== provider.revision ||
    typeof ref.daemon_provider_id !== "string" ||
    !BOUND_ENTRY_ID.test(ref.daemon_provider_id)
  ) {
    return { ok: false, error: "invalid_provider_reference" };
  }
  const after = await readManagedProviders(cfg, daemonId, signal, deps).catch(() => null);
  if (!after) return { ok: false, error: "hub_bind_unconfirmed" };
  const entry = after.revision === before.revision + 1 ? reusableBoundEntry(after, provider, endpoint, model) : null;
  if (!entry || entry.id !== ref.daemon_provider_id) return { ok: false, error: "hub_bind_mismatch" };
  return { ok: true, reused: false, reference: { revision: after.revision, provider_id: ref.daemon_provider_id, auth_id: HUB_KEY_AUTH_ID, model } };
}

// A reference a node spec may carry: every part present and well formed.
export function validDaemonProviderReference(ref: unknown): ref is DaemonProviderReference {
  if (!isObject(ref)) return false;
  const id = (v: unknown) => typeof v === "string" && /^[A-Za-z0-9_.:-]{1,64}$/.test(v);
  return Number.isSafeInteger(ref.revision) && (ref.revision as number) >= 0 && id(ref.provider_id) && id(ref.auth_id) && typeof ref.model === "string" && isCodexPlainModel(ref.model);
}
