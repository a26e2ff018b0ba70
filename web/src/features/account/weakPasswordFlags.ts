// Accounts whose Hub said at sign-in that the password must change. Kept in
// page storage by account (server and user name, never a secret) so every
// window of the account warns until the password is changed.
import type { HubConfig } from "#/hub/config";
import { pageStorage, readStored, writeStored, type KeyValueStore } from "#/platform/storage";
import { ListenerSet } from "#/platform/listenerSet";

export const WEAK_PASSWORD_KEY = "ravo.weakPassword.v1";

type Account = Pick<HubConfig, "serverUrl" | "username">;

export function weakFlagKey(cfg: Account | null | undefined): string | null {
  const server = (cfg?.serverUrl ?? "").trim().replace(/\/+$/, "").toLowerCase();
  const user = (cfg?.username ?? "").trim();
  if (!server || !user) return null;
  return `${server}\u0000${user}`;
}

export function createWeakPasswordFlags(storage: () => KeyValueStore | null = pageStorage) {
  let flags = new Set<string>();
  let hydrated = false;
  let version = 0;
  const listeners = new ListenerSet<[]>();

  const hydrate = (): void => {
    hydrated = true;
    let next = new Set<string>();
    try {
      const parsed: unknown = JSON.parse(readStored(WEAK_PASSWORD_KEY, storage()) ?? "[]");
      if (Array.isArray(parsed)) next = new Set(parsed.filter((k): k is string => typeof k === "string"));
    } catch {
      // An unreadable entry reads as no flags.
    }
    const same = next.size === flags.size && [...next].every((k) => flags.has(k));
    flags = next;
    if (!same) {
      version += 1;
      listeners.notify();
    }
  };

  const change = (key: string | null, on: boolean): void => {
    if (!key) return;
    if (!hydrated) hydrate();
    if (flags.has(key) === on) return;
    const next = new Set(flags);
    if (on) next.add(key);
    else next.delete(key);
    flags = next;
    version += 1;
    writeStored(WEAK_PASSWORD_KEY, JSON.stringify([...flags]), storage());
    listeners.notify();
  };

  return {
    hydrate,
    recordLogin: (cfg: Account, mustChange: boolean) => change(weakFlagKey(cfg), mustChange),
    clear: (cfg: Account) => change(weakFlagKey(cfg), false),
    isFlagged: (cfg: Account | null | undefined): boolean => {
      if (!hydrated) hydrate();
      const key = weakFlagKey(cfg);
      return key !== null && flags.has(key);
    },
    subscribe: (listener: () => void) => listeners.add(listener),
    snapshot: () => version,
  };
}

export type WeakPasswordFlags = ReturnType<typeof createWeakPasswordFlags>;

export const weakPasswordFlags = createWeakPasswordFlags();
