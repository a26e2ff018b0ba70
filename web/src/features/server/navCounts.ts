// The counts beside the Hub navigation entries. Each screen writes what it
// has just read for its account and network; the sidebar only reads, so a
// badge never costs a request or a timer of its own.
import { useSyncExternalStore } from "react";
import { fnv1a } from "#/hub/caches/fnv";
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import type { HubConfig } from "#/hub/config";
import type { ScreenName } from "#/features/shell/screenState";

type Scope = Pick<HubConfig, "serverUrl" | "networkId" | "token">;

const counts = new Map<string, number>();
const listeners = new Set<() => void>();

// The token enters the key as its hash only.
const keyOf = (scope: Scope, screen: ScreenName) => [scope.serverUrl.replace(/\/+$/, ""), scope.networkId ?? "", fnv1a(scope.token), screen].join("\u0000");

function changed(): void {
  for (const l of listeners) l();
}

export function setHubNavCount(scope: Scope, screen: ScreenName, count: number | null): void {
  const key = keyOf(scope, screen);
  if (count === null) {
    if (!counts.delete(key)) return;
  } else {
    if (counts.get(key) === count) return;
    counts.set(key, count);
  }
  changed();
}

export const hubNavCount = (scope: Scope, screen: ScreenName): number | null => counts.get(keyOf(scope, screen)) ?? null;

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useHubNavCount(scope: Scope, screen: ScreenName): number | null {
  return useSyncExternalStore(subscribe, () => hubNavCount(scope, screen));
}

registerClearMemoryCacheHook(() => {
  counts.clear();
  changed();
});
