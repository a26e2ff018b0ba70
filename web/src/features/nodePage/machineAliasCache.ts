// Machine aliases by server, profile and hostname, read again after five
// minutes; one read per key at a time, and a failed read keeps the old value.
import { fetchMachineAlias, type MachineAlias } from "#/hub/access";
import type { HubConfig } from "#/hub/config";
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import { MACHINE_ALIAS_TTL_MS } from "./overviewRules";

type Reader = (cfg: HubConfig, hostname: string) => Promise<MachineAlias | null>;

export class MachineAliasCache {
  private readonly entries = new Map<string, { value: MachineAlias | null; at: number }>();
  private readonly pending = new Map<string, Promise<MachineAlias | null>>();
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly read: Reader = fetchMachineAlias,
    private readonly now: () => number = Date.now,
  ) {}

  private key(cfg: HubConfig, hostname: string): string {
    return [cfg.serverUrl.trim().replace(/\/+$/, ""), cfg.profileId ?? "", hostname.trim()].join("\u0000");
  }

  peek(cfg: HubConfig, hostname: string): MachineAlias | null | undefined {
    return this.entries.get(this.key(cfg, hostname))?.value;
  }

  get(cfg: HubConfig, hostname: string): Promise<MachineAlias | null> {
    const key = this.key(cfg, hostname);
    const hit = this.entries.get(key);
    if (hit && this.now() - hit.at < MACHINE_ALIAS_TTL_MS) return Promise.resolve(hit.value);
    const running = this.pending.get(key);
    if (running) return running;
    const work = this.read(cfg, hostname)
      .then(
        (value) => {
          // null is the reader's failure: the value read before stays.
          if (value !== null || !hit) this.entries.set(key, { value, at: this.now() });
          return value ?? hit?.value ?? null;
        },
        () => hit?.value ?? null,
      )
      .finally(() => this.pending.delete(key));
    this.pending.set(key, work);
    return work;
  }

  put(cfg: HubConfig, hostname: string, alias: string | null): void {
    this.entries.set(this.key(cfg, hostname), { value: { hostname, alias, updated_at: null }, at: this.now() });
    this.listeners.forEach((l) => l());
  }

  // A saved alias shows at once wherever the machine is named.
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  clear(): void {
    this.entries.clear();
    this.pending.clear();
  }
}

export const machineAliases = new MachineAliasCache();
registerClearMemoryCacheHook(() => machineAliases.clear());
