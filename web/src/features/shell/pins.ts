// Pinned conversations of the desktop, per profile, and the offer to carry
// another profile's pins over to one that has none.
import { ListenerSet } from "#/platform/listenerSet";
import { readStored, writeStored } from "#/platform/storage";

export const CHAT_PIN_KEY = "ravo_chat_pin_v1";
export const PIN_CARRY_DISMISSED_KEY = "ravo_pin_carry_dismissed_v1";

export const pinKeyFor = (profileId: string | undefined): string => (profileId ? `${CHAT_PIN_KEY}:${profileId}` : CHAT_PIN_KEY);

// Aliases once each, the first occurrence kept: lists are newest first.
export function dedupePins(aliases: readonly unknown[]): string[] {
  const seen = new Set<string>();
  for (const alias of aliases) if (typeof alias === "string" && alias !== "") seen.add(alias);
  return [...seen];
}

export function parsePins(text: string | null): string[] {
  if (text === null) return [];
  try {
    const value: unknown = JSON.parse(text);
    return Array.isArray(value) ? dedupePins(value) : [];
  } catch {
    return [];
  }
}

export const loadPins = (profileId: string | undefined): string[] => parsePins(readStored(pinKeyFor(profileId)));

// Every place that shows or changes pins (the list's row menu, the chat's
// info panel, the carry-over banner) hears each save, in this window or,
// through storage events, in another.
const pinListeners = new ListenerSet<[string | undefined]>();
let pinStorageHooked = false;

export function savePins(profileId: string | undefined, aliases: readonly string[]): boolean {
  const ok = writeStored(pinKeyFor(profileId), JSON.stringify(dedupePins(aliases)));
  pinListeners.notify(profileId);
  return ok;
}

// `listener` gets the profile whose pins changed; undefined also stands for
// "unknown, read again" after another window's change.
export function subscribePins(listener: (profileId: string | undefined) => void): () => void {
  if (!pinStorageHooked && typeof window !== "undefined") {
    pinStorageHooked = true;
    window.addEventListener("storage", (e) => {
      if (e.key !== null && e.key !== CHAT_PIN_KEY && !e.key.startsWith(`${CHAT_PIN_KEY}:`)) return;
      pinListeners.notify(undefined);
    });
  }
  return pinListeners.add(listener);
}

export const togglePin = (profileId: string | undefined, alias: string): string[] => {
  const pins = loadPins(profileId);
  const next = pins.includes(alias) ? pins.filter((a) => a !== alias) : withPinned(pins, alias);
  savePins(profileId, next);
  return next;
};

// A newly pinned alias goes first.
export const withPinned = (pins: readonly string[], alias: string): string[] => dedupePins([alias, ...pins]);

export interface PinCarryOffer {
  // null: the pins were kept under the bare key, before profiles.
  fromProfile: string | null;
  pins: string[];
}

const dismissalOf = (current: string, other: string | null) => `${current}|${other ?? ""}`;

// `entries` are the stored pin lists as [key, text]; the first non-empty
// list of another profile is offered, unless this pair was dismissed.
export function pinCarryOffer(currentProfile: string | undefined, entries: ReadonlyArray<readonly [string, string | null]>, dismissed: string | null): PinCarryOffer | null {
  if (!currentProfile) return null;
  const own = entries.find(([key]) => key === pinKeyFor(currentProfile));
  if (own && parsePins(own[1]).length > 0) return null;
  for (const [key, text] of entries) {
    let fromProfile: string | null;
    if (key === CHAT_PIN_KEY) fromProfile = null;
    else if (key.startsWith(`${CHAT_PIN_KEY}:`)) fromProfile = key.slice(CHAT_PIN_KEY.length + 1);
    else continue;
    if (fromProfile === currentProfile) continue;
    const pins = parsePins(text);
    if (pins.length === 0) continue;
    if (dismissed === dismissalOf(currentProfile, fromProfile)) continue;
    return { fromProfile, pins };
  }
  return null;
}

// Taking the offer: the other list, then whatever this profile has.
export function acceptPinCarry(currentProfile: string, offer: PinCarryOffer): string[] {
  const merged = dedupePins([...offer.pins, ...loadPins(currentProfile)]);
  savePins(currentProfile, merged);
  dismissPinCarry(currentProfile, offer);
  return merged;
}

export function dismissPinCarry(currentProfile: string, offer: PinCarryOffer): void {
  writeStored(PIN_CARRY_DISMISSED_KEY, dismissalOf(currentProfile, offer.fromProfile));
}

// The stored pin lists of this page's storage, in key order.
export function storedPinLists(): Array<[string, string | null]> {
  const out: Array<[string, string | null]> = [];
  try {
    const store = (globalThis as { localStorage?: Storage }).localStorage;
    if (!store) return out;
    for (let i = 0; i < store.length; i++) {
      const key = store.key(i);
      if (key !== null && (key === CHAT_PIN_KEY || key.startsWith(`${CHAT_PIN_KEY}:`))) out.push([key, store.getItem(key)]);
    }
  } catch {
    // Storage that refuses to be read offers nothing.
  }
  return out.sort(([a], [b]) => a.localeCompare(b));
}

export const readPinCarryDismissed = (): string | null => readStored(PIN_CARRY_DISMISSED_KEY);
