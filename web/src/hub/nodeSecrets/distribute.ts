// A vault key pushed to targets that cannot take a Hub grant, each into its
// own store, the targets behind one machine one after another.
import type { HubConfig } from "#/hub/config";
import type { LegacyPush } from "#/hub/secrets/jobs";
import { machineKey, runGroupedByMachine } from "#/hub/secrets/machineGroups";
import { pushVaultKeyToNodeStore, type StoreOptions } from "./stores";
import type { SecretScope } from "./snapshot";

export interface LegacyPushTarget {
  kind: "node" | "daemon";
  nodeId: string;
  // A node's supervisor, when it has one.
  daemonId?: string;
}

const machineOfTarget = (x: LegacyPushTarget): string => machineKey(x.kind, x.nodeId, x.daemonId);

export const storeScopeOf = (networkId: string, x: LegacyPushTarget): SecretScope =>
  x.kind === "daemon" ? { networkId, daemonId: x.nodeId } : { networkId, nodeId: x.nodeId };

export interface DistributeOptions extends StoreOptions {
  // The variable name on the targets, when it is not the key's own.
  storeKey?: string;
  push?: (target: LegacyPushTarget, signal?: AbortSignal | null) => Promise<boolean>;
}

export async function distributeVaultKeyBatch(
  cfg: HubConfig,
  networkId: string,
  vaultKey: string,
  targets: readonly LegacyPushTarget[],
  signal?: AbortSignal | null,
  options: DistributeOptions = {},
): Promise<Array<{ target: LegacyPushTarget; ok: boolean }>> {
  const { push, storeKey, ...storeOptions } = options;
  const pushOne = push ?? ((x: LegacyPushTarget, s?: AbortSignal | null) => pushVaultKeyToNodeStore(cfg, storeScopeOf(networkId, x), vaultKey, s, storeOptions, storeKey ?? vaultKey));
  return runGroupedByMachine(targets, machineOfTarget, async (target) => {
    // Once cancelled, the targets still waiting are not pushed at all.
    if (signal?.aborted) return { target, ok: false };
    const ok = await pushOne(target, signal).catch(() => false);
    return { target, ok };
  });
}

// The legacy push a batch job or the key drawer runs for each legacy cell:
// the cell's key put from the vault into the target's own store, under the
// grant's variable name when it has one.
export const vaultKeyLegacyPush =
  (cfg: HubConfig, networkId: string, options: { storeKey?: string } & StoreOptions = {}): LegacyPush =>
  (cell) => {
    const { storeKey, ...storeOptions } = options;
    return pushVaultKeyToNodeStore(cfg, storeScopeOf(networkId, { kind: cell.target_type, nodeId: cell.target_id }), cell.vault_key, null, storeOptions, storeKey ?? cell.vault_key);
  };
