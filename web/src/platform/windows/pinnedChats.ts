import { pageStorage, readStoredJson, writeStored, type KeyValueStore } from "#/platform/storage";

export const PINNED_CHATS_KEY = "ravo_chat_pin_v1";

export const pinnedChatsKey = (profileId?: string | null): string => (profileId ? `${PINNED_CHATS_KEY}:${profileId}` : PINNED_CHATS_KEY);

// Local storage that can also list its keys.
export type ListableStore = KeyValueStore & { readonly length: number; key(index: number): string | null };

const aliasesOf = (value: unknown): string[] => (Array.isArray(value) ? value.filter((a): a is string => typeof a === "string") : []);

export const loadPinnedChats = (profileId?: string | null, store: KeyValueStore | null = pageStorage()): string[] =>
  aliasesOf(readStoredJson(pinnedChatsKey(profileId), store));

export const savePinnedChats = (aliases: string[], profileId?: string | null, store: KeyValueStore | null = pageStorage()): boolean =>
  writeStored(pinnedChatsKey(profileId), JSON.stringify([...new Set(aliasesOf(aliases))]), store);

// Pins left under another profile (an account signed in again under a new
// id keeps them there): the first other key with a non-empty list.
export function otherProfilePins(
  profileId?: string | null,
  store: ListableStore | null = pageStorage() as ListableStore | null,
): { profileId: string | null; aliases: string[] } | null {
  try {
    if (!store) return null;
    const own = pinnedChatsKey(profileId);
    for (let i = 0; i < store.length; i++) {
      const key = store.key(i);
      if (key === null || key === own) continue;
      if (key !== PINNED_CHATS_KEY && !key.startsWith(PINNED_CHATS_KEY + ":")) continue;
      const aliases = aliasesOf(readStoredJson(key, store));
      if (aliases.length > 0) return { profileId: key === PINNED_CHATS_KEY ? null : key.slice(PINNED_CHATS_KEY.length + 1), aliases };
    }
    return null;
  } catch {
    return null;
  }
}
