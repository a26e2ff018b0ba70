// The rail tabs the user hid. Stored as a JSON array of tab names; only the
// hideable names count, so a stale or foreign entry cannot hide agents.
import { useSyncExternalStore } from "react";
import { readStored, writeStored } from "#/platform/storage";
import { HIDEABLE_RAIL_TABS, type RailTab } from "./nav";

export const RAIL_HIDDEN_KEY = "ravo.desktopRailHidden";
export const RAIL_HIDDEN_EVENT = "ravo-rail-hidden";

export function parseRailHidden(text: string | null): readonly RailTab[] {
  if (text === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return HIDEABLE_RAIL_TABS.filter((tab) => value.includes(tab));
}

const pageWindow = () => (globalThis as { window?: Window }).window;

// Kept by its stored text: an unchanged text hands out the same array, as
// useSyncExternalStore needs.
let cached: { text: string | null; tabs: readonly RailTab[] } | null = null;

export function loadRailHidden(): readonly RailTab[] {
  const text = readStored(RAIL_HIDDEN_KEY);
  if (cached?.text !== text) cached = { text, tabs: parseRailHidden(text) };
  return cached.tabs;
}

export function saveRailHidden(tabs: readonly RailTab[]): void {
  writeStored(RAIL_HIDDEN_KEY, JSON.stringify(HIDEABLE_RAIL_TABS.filter((tab) => tabs.includes(tab))));
  pageWindow()?.dispatchEvent(new CustomEvent(RAIL_HIDDEN_EVENT));
}

// This page hears its own writes through the event, other windows through
// the storage event (also for a cleared storage, key null).
export function subscribeRailHidden(onChange: () => void): () => void {
  const win = pageWindow();
  if (!win) return () => {};
  const onStorage = (event: StorageEvent) => {
    if (event.key === RAIL_HIDDEN_KEY || event.key === null) onChange();
  };
  win.addEventListener(RAIL_HIDDEN_EVENT, onChange);
  win.addEventListener("storage", onStorage);
  return () => {
    win.removeEventListener(RAIL_HIDDEN_EVENT, onChange);
    win.removeEventListener("storage", onStorage);
  };
}

export function useRailHidden(): readonly RailTab[] {
  return useSyncExternalStore(subscribeRailHidden, loadRailHidden, loadRailHidden);
}
