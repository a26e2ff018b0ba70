import { t } from "#/i18n/translate";
import { isVoiceShortcut, type ShortcutId, type VoiceMode } from "./catalog";
import { joinChipsInline } from "./chips";
import { mainKeyOfEvent, splitCombo, type Modifier } from "./combo";

// Voice input driven by the two voice shortcuts: "hold" records while the
// combination is held, "toggle" records until it is pressed again.
export type KbdVoiceState = { mode: "idle" } | { mode: VoiceMode; combo: string };
export type KbdVoiceEffect = "none" | "press" | "release" | "cancel" | "needComposer";

export interface KbdVoiceStep {
  state: KbdVoiceState;
  effect: KbdVoiceEffect;
  consumed: boolean;
}

export const KBD_VOICE_IDLE: KbdVoiceState = { mode: "idle" };

export interface KbdVoiceKey {
  combo: string | null;
  shortcut: ShortcutId | null;
  repeat: boolean;
}

export interface KbdVoiceContext {
  composer: boolean;
  recorderIdle: boolean;
}

const step = (state: KbdVoiceState, effect: KbdVoiceEffect, consumed: boolean): KbdVoiceStep => ({ state, effect, consumed });

export function kbdVoiceKeyDown(state: KbdVoiceState, key: KbdVoiceKey, context: KbdVoiceContext): KbdVoiceStep {
  const voice = isVoiceShortcut(key.shortcut) ? key.shortcut : null;
  if (!voice) {
    if (key.combo === "Escape" && state.mode !== "idle") return step(KBD_VOICE_IDLE, "cancel", true);
    return step(state, "none", false);
  }
  if (key.repeat) return step(state, "none", true);
  if (!context.composer) return step(state, state.mode === "idle" ? "needComposer" : "none", true);
  if (state.mode === "toggle" && voice === "input.voiceToggle") return step(KBD_VOICE_IDLE, "release", true);
  if (state.mode !== "idle") return step(state, "none", true);
  if (!context.recorderIdle || key.combo === null) return step(state, "none", true);
  return step({ mode: voice === "input.voiceHold" ? "hold" : "toggle", combo: key.combo }, "press", true);
}

export interface KbdVoiceKeyUp {
  key: string;
  code?: string;
}

const RELEASE_KEYS: Readonly<Record<string, Modifier>> = {
  Control: "Ctrl",
  Meta: "Meta",
  OS: "Meta",
  Alt: "Alt",
  Shift: "Shift",
};

// Which modifiers of a combination a released key stands for. "Mod" is the
// Meta key on a Mac and Control elsewhere; some engines report Meta as "OS".
function releasedModifiers(key: string, mac: boolean): Modifier[] {
  const plain = RELEASE_KEYS[key];
  if (!plain) return [];
  return (mac ? plain === "Meta" : plain === "Ctrl") ? [plain, "Mod"] : [plain];
}

export function kbdVoiceKeyUp(state: KbdVoiceState, e: KbdVoiceKeyUp, mac: boolean): KbdVoiceStep {
  if (state.mode !== "hold") return step(state, "none", false);
  const split = splitCombo(state.combo);
  const released =
    !split || releasedModifiers(e.key, mac).some((m) => split.modifiers.has(m)) || mainKeyOfEvent({ key: e.key, code: e.code }) === split.key;
  return released ? step(KBD_VOICE_IDLE, "release", true) : step(state, "none", false);
}

// The window lost the focus: its key-up will never come, so a hold ends here.
export function kbdVoiceBlur(state: KbdVoiceState): KbdVoiceStep {
  return state.mode === "hold" ? step(KBD_VOICE_IDLE, "release", false) : step(state, "none", false);
}

export type VoicePhase = "idle" | "starting" | "recording" | "transcribing";

// The recorder finished or moved on by itself (silence, error, transcription):
// the keyboard has nothing left to release.
export function kbdVoiceSync(state: KbdVoiceState, phase: VoicePhase): KbdVoiceState {
  return state.mode !== "idle" && (phase === "idle" || phase === "transcribing") ? KBD_VOICE_IDLE : state;
}

export function kbdVoiceHint(mode: VoiceMode, chips: readonly string[], mac: boolean, phase: VoicePhase): string {
  if (phase === "transcribing") return t("shortcuts.voice.transcribing");
  if (phase === "starting") return t("shortcuts.voice.starting");
  const keys = joinChipsInline(chips, mac);
  return t(mode === "hold" ? "shortcuts.voice.holdHint" : "shortcuts.voice.toggleHint", { chips: keys });
}
