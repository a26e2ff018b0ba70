import { ListenerSet } from "#/platform/listenerSet";
import { pageStorage, readStoredJson, writeStored, type KeyValueStore } from "#/platform/storage";
import { parseShortcutPrefs, resolveBindings, type ShortcutBindings, type ShortcutPrefs } from "./bindings";
import type { SendKey } from "./sendKey";

export const SHORTCUT_PREFS_KEY = "keyboard_shortcuts_v1";

type StorageTarget = Pick<Window, "addEventListener" | "removeEventListener">;
const pageWindow = (): StorageTarget | undefined => (globalThis as { window?: StorageTarget }).window;

// The shortcut preferences of one window. The settings window saves them; the
// other windows hear it through the storage event and read them again, so a
// rebinding acts everywhere without a reload.
export class ShortcutStore {
  private prefs: ShortcutPrefs | null = null;
  private bindings: ShortcutBindings | null = null;
  private readonly listeners = new ListenerSet();
  // Attached once, at the first subscriber, for the page's lifetime.
  private followingStorage = false;

  constructor(
    private readonly storage: () => KeyValueStore | null = pageStorage,
    private readonly target: () => StorageTarget | undefined = pageWindow,
  ) {}

  shortcutPrefs(): ShortcutPrefs {
    if (!this.prefs) this.prefs = parseShortcutPrefs(readStoredJson(SHORTCUT_PREFS_KEY, this.storage()));
    return this.prefs;
  }

  shortcutBindings(): ShortcutBindings {
    if (!this.bindings) this.bindings = resolveBindings(this.shortcutPrefs());
    return this.bindings;
  }

  sendKeyPref(): SendKey {
    return this.shortcutPrefs().sendKey;
  }

  // Keeps the preferences for this window even when storage refuses them; the
  // answer says whether they were also stored.
  saveShortcutPrefs(prefs: ShortcutPrefs): boolean {
    const clean = parseShortcutPrefs(prefs);
    const stored = writeStored(SHORTCUT_PREFS_KEY, JSON.stringify(clean), this.storage());
    this.replace(clean);
    return stored;
  }

  subscribe(listener: () => void): () => void {
    const remove = this.listeners.add(listener);
    this.attachStorage();
    return remove;
  }

  private replace(prefs: ShortcutPrefs | null): void {
    this.prefs = prefs;
    this.bindings = null;
    this.listeners.notify();
  }

  private attachStorage(): void {
    const target = this.target();
    if (this.followingStorage || !target) return;
    this.followingStorage = true;
    const onStorage = (e: Event) => {
      const key = (e as StorageEvent).key;
      if (key === SHORTCUT_PREFS_KEY || key === null) this.replace(null);
    };
    target.addEventListener("storage", onStorage);
  }
}

export const shortcutStore = new ShortcutStore();

export const shortcutPrefs = (): ShortcutPrefs => shortcutStore.shortcutPrefs();
export const shortcutBindings = (): ShortcutBindings => shortcutStore.shortcutBindings();
export const sendKeyPref = (): SendKey => shortcutStore.sendKeyPref();
export const saveShortcutPrefs = (prefs: ShortcutPrefs): boolean => shortcutStore.saveShortcutPrefs(prefs);
export const subscribeShortcuts = (listener: () => void): (() => void) => shortcutStore.subscribe(listener);
