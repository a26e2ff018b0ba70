import { defaultCombo, isShortcutId, SHORTCUTS, type ShortcutId } from "./catalog";
import { normalizeCombo } from "./combo";
import { DEFAULT_SEND_KEY, parseSendKey, type SendKey } from "./sendKey";

export interface ShortcutPrefs {
  overrides: Readonly<Partial<Record<ShortcutId, string>>>;
  sendKey: SendKey;
}

export type ShortcutBindings = Readonly<Record<ShortcutId, string>>;

export const EMPTY_SHORTCUT_PREFS: ShortcutPrefs = { overrides: {}, sendKey: DEFAULT_SEND_KEY };

// Stored preferences as read back: only valid combinations of known ids
// survive, in their normal form; anything unreadable is no preferences.
export function parseShortcutPrefs(value: unknown): ShortcutPrefs {
  if (!value || typeof value !== "object" || Array.isArray(value)) return EMPTY_SHORTCUT_PREFS;
  const record = value as { overrides?: unknown; sendKey?: unknown };
  const overrides: Partial<Record<ShortcutId, string>> = {};
  if (record.overrides && typeof record.overrides === "object" && !Array.isArray(record.overrides)) {
    for (const [id, combo] of Object.entries(record.overrides as Record<string, unknown>)) {
      const normal = normalizeCombo(combo);
      if (isShortcutId(id) && normal) overrides[id] = normal;
    }
  }
  return { overrides, sendKey: parseSendKey(record.sendKey) };
}

// Every shortcut's combination. A valid override replaces the default; a
// combination already held by an earlier shortcut sends the later one back to
// its default, so that a stale or hand-edited record never leaves two
// shortcuts on one key through the overrides.
export function resolveBindings(prefs: ShortcutPrefs): ShortcutBindings {
  const out = {} as Record<ShortcutId, string>;
  const taken = new Set<string>();
  for (const { id, defaultCombo: fallback } of SHORTCUTS) {
    const wanted = normalizeCombo(prefs.overrides[id]) ?? fallback;
    const combo = taken.has(wanted) ? fallback : wanted;
    out[id] = combo;
    taken.add(combo);
  }
  return out;
}

export function withBinding(prefs: ShortcutPrefs, id: ShortcutId, combo: string | null): ShortcutPrefs {
  const overrides = { ...prefs.overrides };
  const normal = combo === null ? null : normalizeCombo(combo);
  if (normal === null || normal === defaultCombo(id)) delete overrides[id];
  else overrides[id] = normal;
  return { ...prefs, overrides };
}

export const resetAllBindings = (): ShortcutPrefs => EMPTY_SHORTCUT_PREFS;

export const isCustomized = (prefs: ShortcutPrefs, id: ShortcutId): boolean => prefs.overrides[id] !== undefined;

export const anyCustomized = (prefs: ShortcutPrefs): boolean =>
  Object.keys(prefs.overrides).length > 0 || prefs.sendKey !== DEFAULT_SEND_KEY;

export function shortcutForCombo(bindings: ShortcutBindings, combo: string | null): ShortcutId | null {
  if (combo === null) return null;
  for (const { id } of SHORTCUTS) if (bindings[id] === combo) return id;
  return null;
}
