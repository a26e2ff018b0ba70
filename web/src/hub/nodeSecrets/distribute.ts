// A vault key pushed to targets that cannot take a Hub grant, each into its
// own store. A machine's supervisor serves its own store and those of its
// nodes, so the targets behind one machine go one after another (their
// reads and puts would otherwise race on the supervisor); different machines
// run side by side.
import type { HubConfig } from "#/hub/config";
import { pushVaultKeyToNodeStore, type StoreOptions } from "./stores";
import type { SecretScope } from "./snapshot";

export interface LegacyPushTarget {
  kind: "node" | "daemon";
  nodeId: string;
  // A node's supervisor, when it has one.
  daemonId?: string;
}

// Runs `work` over the items, one machine's items in order and the machines
// in parallel; the answers come back in the items' order.
export async function runGroupedByMachine<T, R>(items: readonly T[], machineOf: (item: T) => string, work: (item: T) => Promise<R>): Promise<R[]> {
  const groups = new Map<string, number[]>();
  items.forEach((item, i) => {
    const machine = machineOf(item);
    groups.set(machine, [...(groups.get(machine) ?? []), i]);
  });
  const out = new Array<R>(items.length);
  await Promise.all(
    [...groups.values()].map(async (indexes) => {
      for (const i of indexes) out[i] = await work(items[i]);
    }),
  );
  return out;
}

export const machineOfTarget = (x: LegacyPushTarget): string =>
  x.kind === "daemon" ? `daemon:${x.nodeId}` : x.daemonId ? `daemon:${x.daemonId}` : `node:${x.nodeId}`;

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
