import { t } from "#/i18n/translate";
import type { ShortcutBindings } from "./bindings";
import {
  FIXED_SHORTCUTS,
  fixedShortcutLabel,
  OS_RESERVED_COMBOS,
  RESERVED_COMBOS,
  reservedActionLabel,
  SHORTCUTS,
  shortcutLabel,
  systemActionLabel,
  type ShortcutId,
} from "./catalog";
import { comboChips, modChip } from "./chips";
import { normalizeCombo, splitCombo } from "./combo";

export type CaptureRefusal = "needsModifier" | "reserved" | "conflict";

export type CaptureJudgement = { ok: true; combo: string } | { ok: false; reason: CaptureRefusal; text: string };

const refuse = (reason: CaptureRefusal, text: string): CaptureJudgement => ({ ok: false, reason, text });

const FUNCTION_KEY = /^F([1-9]|1[0-9]|2[0-4])$/;

// Whether a recorded combination may become the binding of `id`. The order
// matters: a reserved combination is reported as reserved even when another
// shortcut also holds it.
export function judgeCapture(id: ShortcutId, combo: string, bindings: ShortcutBindings, mac: boolean): CaptureJudgement {
  const split = splitCombo(combo);
  const normal = normalizeCombo(combo);
  if (!split || !normal) return refuse("needsModifier", t("shortcuts.refuse.needsModifier", { mod: modChip(mac) }));
  const chips = () => comboChips(normal, mac).join(" ");

  if (!split.modifiers.has("Mod") && !split.modifiers.has("Ctrl") && !FUNCTION_KEY.test(split.key))
    return refuse("needsModifier", t("shortcuts.refuse.needsModifier", { mod: modChip(mac) }));

  const reserved = RESERVED_COMBOS.find((r) => r.combo === normal);
  if (reserved) return refuse("reserved", t("shortcuts.refuse.reserved", { chips: chips(), action: reservedActionLabel(reserved.action) }));

  const system = OS_RESERVED_COMBOS(mac).find((r) => r.combo === normal);
  if (system) return refuse("reserved", t("shortcuts.refuse.system", { chips: chips(), action: systemActionLabel(system.action) }));

  const fixed = FIXED_SHORTCUTS.find((f) => f.combos.includes(normal));
  if (fixed) return refuse("conflict", t("shortcuts.refuse.conflict", { label: fixedShortcutLabel(fixed.id) }));

  const other = SHORTCUTS.find((s) => s.id !== id && bindings[s.id] === normal);
  if (other) return refuse("conflict", t("shortcuts.refuse.conflict", { label: shortcutLabel(other.id) }));

  return { ok: true, combo: normal };
}
