import { useSyncExternalStore } from "react";
import type { ShortcutBindings, ShortcutPrefs } from "./bindings";
import { shortcutBindings, shortcutPrefs, subscribeShortcuts } from "./store";

export const useShortcutBindings = (): ShortcutBindings => useSyncExternalStore(subscribeShortcuts, shortcutBindings);
export const useShortcutPrefs = (): ShortcutPrefs => useSyncExternalStore(subscribeShortcuts, shortcutPrefs);
