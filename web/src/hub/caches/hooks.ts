import type { HubConfig } from "#/hub/config";

const clearHooks = new Set<() => void>();
const stopHooks = new Set<(cfg: HubConfig) => void>();

export function registerClearMemoryCacheHook(fn: () => void): () => void {
  clearHooks.add(fn);
  return () => clearHooks.delete(fn);
}

export function registerStopScopeHook(fn: (cfg: HubConfig) => void): () => void {
  stopHooks.add(fn);
  return () => stopHooks.delete(fn);
}

export function runClearMemoryCacheHooks(): void {
  for (const fn of [...clearHooks]) {
    try {
      fn();
    } catch {
      // One failing hook must not keep the others from clearing.
    }
  }
}

export function stopScopeWork(cfg: HubConfig): void {
  for (const fn of [...stopHooks]) {
    try {
      fn(cfg);
    } catch {
      // As above.
    }
  }
}
