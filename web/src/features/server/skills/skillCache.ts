// The last skills lists and skill texts read, per account and network, in
// memory only: a revisit shows them at once while the Hub is asked again.
// The account part of the key is a hash of the token, never the token.
import { fnv1a } from "#/hub/caches/fnv";
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import type { HubConfig } from "#/hub/config";

export const SKILL_CACHE_SIZE = 16;

export function skillCacheKey(cfg: Pick<HubConfig, "profileId" | "serverUrl" | "networkId" | "token">): string {
  return [cfg.profileId ?? "", cfg.serverUrl.replace(/\/+$/, ""), cfg.networkId ?? "", fnv1a(cfg.token)].join("\u0000");
}

// A small map that forgets its least recently used entry past its size.
export class RecentMap<V> {
  private readonly entries = new Map<string, V>();
  constructor(private readonly size: number) {}
  get(key: string): V | undefined {
    const v = this.entries.get(key);
    if (v === undefined) return undefined;
    this.entries.delete(key);
    this.entries.set(key, v);
    return v;
  }
  set(key: string, value: V): void {
    this.entries.delete(key);
    this.entries.set(key, value);
    while (this.entries.size > this.size) this.entries.delete(this.entries.keys().next().value as string);
  }
  clear(): void {
    this.entries.clear();
  }
  get count(): number {
    return this.entries.size;
  }
}

export const skillLists = new RecentMap<{ skills: unknown[]; reviewer: boolean; pending_count?: number }>(SKILL_CACHE_SIZE);
export const skillTexts = new RecentMap<string>(SKILL_CACHE_SIZE);

registerClearMemoryCacheHook(() => {
  skillLists.clear();
  skillTexts.clear();
});
