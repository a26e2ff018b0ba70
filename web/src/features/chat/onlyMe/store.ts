import { normalizeServerUrl } from "#/local/scope";
import { pageStorage, readStored, writeStored, type KeyValueStore } from "#/platform/storage";

// The only-me switch, per account: in local storage so that every chat
// window of the account agrees (they follow each other's storage events),
// and in memory for the synchronous first paint.

export const ONLY_ME_PREFIX = "ravo_chat_only_me_v1:";
const UNSAFE = /[^A-Za-z0-9._-]/gu;
const SCOPE_MAX = 120;

export function onlyMeAccountScope(account: { profileId?: string | null; serverUrl?: string | null; username?: string | null }): string {
  const profile = (account.profileId ?? "").trim();
  if (profile) return "profile:" + profile;
  return "server:" + normalizeServerUrl(account.serverUrl) + "|" + (account.username ?? "").trim();
}

export function onlyMeStorageKey(scope: string): string {
  const safe = [...scope.replace(UNSAFE, "_")].slice(0, SCOPE_MAX).join("");
  return (ONLY_ME_PREFIX + safe).replace(UNSAFE, "_");
}

const memory = new Map<string, boolean>();
const listeners = new Set<(scope: string, on: boolean) => void>();
let storage: () => KeyValueStore | null = pageStorage;

export function setOnlyMeStorage(store: (() => KeyValueStore | null) | null): void {
  storage = store ?? pageStorage;
  memory.clear();
}

const parse = (value: unknown): boolean => value === "1" || value === "true" || value === true;

export function readOnlyMeSync(scope: string): boolean {
  const known = memory.get(scope);
  if (known !== undefined) return known;
  const on = parse(readStored(onlyMeStorageKey(scope), storage()));
  memory.set(scope, on);
  return on;
}

export function persistOnlyMe(scope: string, on: boolean): void {
  memory.set(scope, on);
  writeStored(onlyMeStorageKey(scope), on ? "1" : "0", storage());
  for (const l of [...listeners]) l(scope, on);
}

export const loadChatOnlyMe = readOnlyMeSync;
export const saveChatOnlyMe = persistOnlyMe;

// Follows the switch of one scope, including changes made in other windows.
export function hydrateOnlyMe(scope: string, onChange: (on: boolean) => void): () => void {
  const key = onlyMeStorageKey(scope);
  const local = (s: string, on: boolean) => s === scope && onChange(on);
  listeners.add(local);
  const onStorage = (e: StorageEvent) => {
    if (e.key !== key && e.key !== null) return;
    memory.delete(scope);
    onChange(readOnlyMeSync(scope));
  };
  if (typeof window !== "undefined") window.addEventListener("storage", onStorage);
  onChange(readOnlyMeSync(scope));
  return () => {
    listeners.delete(local);
    if (typeof window !== "undefined") window.removeEventListener("storage", onStorage);
  };
}

// Only agent conversations offer the filter.
export const supportsOnlyMeFilter = (kind: "node" | "person" | "group"): boolean => kind === "node";
