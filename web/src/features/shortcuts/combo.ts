// The text form of a key combination: modifiers in a fixed order, then the
// main key, joined by "+". "Mod" is the platform's command modifier (Command
// on a Mac keyboard, Control elsewhere), so one stored binding works on both.
import type { ZoomKeyEvent } from "#/platform/appearance/zoom";

export const MODIFIERS = ["Mod", "Ctrl", "Meta", "Alt", "Shift"] as const;
export type Modifier = (typeof MODIFIERS)[number];

const MODIFIER_BY_LOWER = new Map<string, Modifier>(MODIFIERS.map((m) => [m.toLowerCase(), m]));

export interface SplitCombo {
  modifiers: ReadonlySet<Modifier>;
  key: string;
}

// The parts of a combination, or null when it is not a valid one. The main
// key must be a real key: empty, blank-carrying or modifier-named keys could
// never be pressed and would only shadow the default.
export function splitCombo(text: unknown): SplitCombo | null {
  if (typeof text !== "string") return null;
  const parts = text.trim().split("+");
  const last = parts.pop() as string;
  const modifiers = new Set<Modifier>();
  for (const part of parts) {
    const m = MODIFIER_BY_LOWER.get(part.toLowerCase());
    if (!m || modifiers.has(m)) return null;
    modifiers.add(m);
  }
  if (last === "" || /\s/.test(last) || MODIFIER_BY_LOWER.has(last.toLowerCase())) return null;
  return { modifiers, key: last.length === 1 ? last.toUpperCase() : last };
}

export function joinCombo(modifiers: ReadonlySet<Modifier>, key: string): string {
  return [...MODIFIERS.filter((m) => modifiers.has(m)), key].join("+");
}

export function normalizeCombo(text: unknown): string | null {
  const split = splitCombo(text);
  return split ? joinCombo(split.modifiers, split.key) : null;
}

// The zoom keys' event, with what the shortcuts also read.
export interface ShortcutKeyEvent extends ZoomKeyEvent {
  repeat?: boolean;
  keyCode?: number;
}

// Keys that never name a combination's main key on their own.
export const NON_MAIN_KEYS: ReadonlySet<string> = new Set([
  "Control", "Meta", "Alt", "Shift", "OS", "AltGraph", "CapsLock", "Fn", "Hyper", "Super",
  "Dead", "Unidentified", "Process",
]);

const CODE_KEYS: Readonly<Record<string, string>> = {
  Comma: ",",
  Period: ".",
  Slash: "/",
  Semicolon: ";",
  Quote: "'",
  BracketLeft: "[",
  BracketRight: "]",
  Backslash: "\\",
  Minus: "-",
  Equal: "=",
  Backquote: "`",
  Space: "Space",
  Enter: "Enter",
  NumpadEnter: "Enter",
};

// The physical key comes first, so that a layout (or Shift) changing the
// produced character does not change the binding: Ctrl+Shift+, stays ",".
export function mainKeyOfEvent(e: Pick<ShortcutKeyEvent, "key" | "code">): string | null {
  const code = e.code ?? "";
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  const digit = /^(?:Digit|Numpad)([0-9])$/.exec(code);
  if (digit) return digit[1];
  if (Object.hasOwn(CODE_KEYS, code)) return CODE_KEYS[code];
  const key = e.key ?? "";
  if (key === "" || NON_MAIN_KEYS.has(key)) return null;
  if (key === " ") return "Space";
  if (key === "Esc") return "Escape";
  if (key.length === 1) return key.toUpperCase();
  return key;
}

export function comboFromEvent(e: ShortcutKeyEvent, mac: boolean): string | null {
  const key = mainKeyOfEvent(e);
  if (key === null) return null;
  const modifiers = new Set<Modifier>();
  if (mac ? e.metaKey : e.ctrlKey) modifiers.add("Mod");
  if (mac && e.ctrlKey) modifiers.add("Ctrl");
  if (!mac && e.metaKey) modifiers.add("Meta");
  if (e.altKey) modifiers.add("Alt");
  if (e.shiftKey) modifiers.add("Shift");
  return joinCombo(modifiers, key);
}

// An input method owns the key while it composes; 229 is what engines report
// for the keydown that starts a composition.
export const isComposingKey = (e: Pick<ShortcutKeyEvent, "isComposing" | "keyCode">): boolean => !!e.isComposing || e.keyCode === 229;
