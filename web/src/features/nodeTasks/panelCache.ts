// The node task panel's last groups per agent, so reopening a panel shows
// them at once. Memory only, emptied with the other memory caches.
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import type { HubConfig } from "#/hub/config";
import type { NodeTaskGroups } from "./group";

export const PANEL_CACHE_SIZE = 32;

export interface PanelCacheEntry {
  groups: NodeTaskGroups;
  readAt: number;
  capped: boolean;
}

export class LruCache<V> {
  private readonly map = new Map<string, V>();
  constructor(private readonly size: number) {}

  get(key: string): V | undefined {
    const value = this.map.get(key);
    if (value !== undefined) {
      this.map.delete(key);
      this.map.set(key, value);
    }
    return value;
  }

  set(key: string, value: V): void {
    this.map.delete(key);
    this.map.set(key, value);
    while (this.map.size > this.size) this.map.delete(this.map.keys().next().value as string);
  }

  has(key: string): boolean {
    return this.map.has(key);
  }

  clear(): void {
    this.map.clear();
  }
}

export const nodeTaskCache = new LruCache<PanelCacheEntry>(PANEL_CACHE_SIZE);
registerClearMemoryCacheHook(() => nodeTaskCache.clear());

// No token: the key names the account by server and profile.
export const nodeTaskCacheKey = (cfg: HubConfig, alias: string): string => [cfg.serverUrl, cfg.profileId ?? "", cfg.networkId ?? "", alias].join("|");
