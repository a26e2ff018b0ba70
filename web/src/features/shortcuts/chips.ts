import { MODIFIERS, splitCombo, type Modifier } from "./combo";

const MAIN_KEY_CHIPS: Readonly<Record<string, string>> = {
  Escape: "Esc",
  ArrowLeft: "←",
  ArrowRight: "→",
  ArrowUp: "↑",
  ArrowDown: "↓",
};

function modifierChip(m: Modifier, mac: boolean): string {
  switch (m) {
    case "Mod":
      return mac ? "⌘" : "Ctrl";
    case "Ctrl":
      return "⌃";
    case "Meta":
      return "Win";
    case "Alt":
      return mac ? "⌥" : "Alt";
    case "Shift":
      return mac ? "⇧" : "Shift";
  }
}

// The keys of a combination as the user sees them, one chip each. A text that
// is not a combination shows as itself.
export function comboChips(combo: string, mac: boolean): string[] {
  const split = splitCombo(combo);
  if (!split) return [combo];
  const mods = MODIFIERS.filter((m) => split.modifiers.has(m)).map((m) => modifierChip(m, mac));
  return [...mods, Object.hasOwn(MAIN_KEY_CHIPS, split.key) ? MAIN_KEY_CHIPS[split.key] : split.key];
}

// Mac symbols read as one word; spelled-out names need the "+".
export const joinChipsInline = (chips: readonly string[], mac: boolean): string => chips.join(mac ? "" : "+");

export const modChip = (mac: boolean): string => (mac ? "⌘" : "Ctrl");
