// A machine supervisor's own provider entries, reached through the same
// management tool as the Hub's providers: its snapshot ("read"), a rescan
// ("refresh"), writes of its entries ("put"), and a device login for an
// account it keeps ("login").
// Writes carry keys, so they take the no-redirect transport.
import { isObject, type Doc } from "#/hub/doc";
import type { HubConfig } from "#/hub/config";
import { hubManagementRpc, PROVIDER_RPC_TOOL, type ProviderRpcDeps, type ProviderRpcResult } from "./rpc";


export type ManagedSnapshotRead = { kind: "ready"; snapshot: Doc; receivedAt: number | null } | { kind: "pending" } | { kind: "forbidden" } | { kind: "unsupported" } | { kind: "error" };

// The snapshot with its state; the caller decides what a pending one means.
export async function readManagedProviderSnapshot(cfg: HubConfig, daemonId: string, signal?: AbortSignal | null, deps?: ProviderRpcDeps): Promise<ManagedSnapshotRead> {
  const result = await hubManagementRpc(cfg, PROVIDER_RPC_TOOL, { action: "read", id: daemonId, include_discovery: true }, signal, false, deps);
  if (result.kind !== "payload") return { kind: result.kind };
  const snapshot = isObject(result.value.snapshot) ? result.value.snapshot : null;
  if (!snapshot) return { kind: "error" };
  if (snapshot.status === "pending") return { kind: "pending" };
  if (snapshot.status !== "ready" || !Number.isSafeInteger(snapshot.revision) || (snapshot.revision as number) < 0) return { kind: "error" };
  const at = typeof snapshot.received_at === "string" ? Date.parse(snapshot.received_at) : typeof snapshot.received_at === "number" ? snapshot.received_at : NaN;
  return { kind: "ready", snapshot, receivedAt: Number.isFinite(at) ? at : null };
}

// Asks the daemon to scan its machine again. It changes no entry, so it is
// sent without a revision; its answer only says the daemon took it, and the
// new scan shows in the next read. Like the other calls that make the
// daemon act, it never follows a redirect.
export function refreshManagedProviders(cfg: HubConfig, daemonId: string, signal?: AbortSignal | null, deps?: ProviderRpcDeps): Promise<ProviderRpcResult> {
  return hubManagementRpc(cfg, PROVIDER_RPC_TOOL, { action: "refresh", id: daemonId, include_discovery: true }, signal, true, deps);
}

export type ManagedWriteAction = "put" | "apply";

// One write of the daemon's entries against the snapshot revision it was
// built from.
export function applyManagedProvider(
  cfg: HubConfig,
  daemonId: string,
  action: ManagedWriteAction,
  revision: number,
  provider: Doc,
  signal?: AbortSignal | null,
  deps?: ProviderRpcDeps,
): Promise<ProviderRpcResult> {
  return hubManagementRpc(cfg, PROVIDER_RPC_TOOL, { action, id: daemonId, revision, provider }, signal, true, deps);
}

// Starts (or, with `check`, reads) a device login whose account the daemon
// keeps. The login page is the provider's; the interface only opens it.
export function managedProviderLogin(cfg: HubConfig, daemonId: string, provider: { login_id: string; runtime: string; check?: boolean }, signal?: AbortSignal | null, deps?: ProviderRpcDeps): Promise<ProviderRpcResult> {
  return hubManagementRpc(cfg, PROVIDER_RPC_TOOL, { action: "login", id: daemonId, provider }, signal, true, deps);
}
