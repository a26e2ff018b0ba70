import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import type { ShortcutId } from "./catalog";
import { comboChips } from "./chips";
import {
  KBD_VOICE_IDLE,
  kbdVoiceBlur,
  kbdVoiceHint,
  kbdVoiceKeyDown,
  kbdVoiceKeyUp,
  kbdVoiceSync,
  type KbdVoiceState,
  type VoicePhase,
} from "./pushToTalk";

beforeAll(() => setLanguagePreference("zh"));
afterAll(() => setLanguagePreference("system"));

const HOLD = "Mod+Shift+Space";
const TOGGLE = "Mod+Shift+M";
const idle = KBD_VOICE_IDLE;
const hold: KbdVoiceState = { mode: "hold", combo: HOLD };
const toggle: KbdVoiceState = { mode: "toggle", combo: TOGGLE };

type Input = { combo: string | null; shortcut: ShortcutId | null; repeat?: boolean; composer?: boolean; recorderIdle?: boolean };
const esc: Input = { combo: "Escape", shortcut: null };
const holdKey: Input = { combo: HOLD, shortcut: "input.voiceHold" };
const toggleKey: Input = { combo: TOGGLE, shortcut: "input.voiceToggle" };
const otherKey: Input = { combo: "Mod+K", shortcut: "nav.search" };

describe("push-to-talk key down", () => {
  it.each<[string, KbdVoiceState, Input, KbdVoiceState, string, boolean]>([
    ["idle, Escape passes", idle, esc, idle, "none", false],
    ["hold, Escape cancels", hold, esc, idle, "cancel", true],
    ["toggle, Escape cancels", toggle, esc, idle, "cancel", true],
    ["idle, a repeat", idle, { ...holdKey, repeat: true }, idle, "none", true],
    ["hold, a repeat keeps holding", hold, { ...holdKey, repeat: true }, hold, "none", true],
    ["toggle, a repeat of the toggle does not stop it", toggle, { ...toggleKey, repeat: true }, toggle, "none", true],
    ["idle, no composer", idle, { ...holdKey, composer: false }, idle, "needComposer", true],
    ["hold, no composer", hold, { ...toggleKey, composer: false }, hold, "none", true],
    ["toggle, the toggle again", toggle, toggleKey, idle, "release", true],
    ["toggle, the hold shortcut", toggle, holdKey, toggle, "none", true],
    ["hold, the toggle shortcut", hold, toggleKey, hold, "none", true],
    ["idle, hold starts", idle, holdKey, hold, "press", true],
    ["idle, toggle starts", idle, toggleKey, toggle, "press", true],
    ["idle, recorder busy", idle, { ...holdKey, recorderIdle: false }, idle, "none", true],
    ["idle, another shortcut", idle, otherKey, idle, "none", false],
    ["hold, another key", hold, { combo: "A", shortcut: null }, hold, "none", false],
  ])("%s", (_name, state, input, next, effect, consumed) => {
    const out = kbdVoiceKeyDown(state, { combo: input.combo, shortcut: input.shortcut, repeat: !!input.repeat }, { composer: input.composer ?? true, recorderIdle: input.recorderIdle ?? true });
    expect(out).toEqual({ state: next, effect, consumed });
  });

  it("a rebound hold key is the one remembered for its release", () => {
    const out = kbdVoiceKeyDown(idle, { combo: "F8", shortcut: "input.voiceHold", repeat: false }, { composer: true, recorderIdle: true });
    expect(out.state).toEqual({ mode: "hold", combo: "F8" });
    expect(kbdVoiceKeyUp(out.state, { key: "F8", code: "F8" }, false)).toMatchObject({ state: idle, effect: "release" });
  });
});

describe("push-to-talk key up, blur and recorder phase", () => {
  it.each<[string, KbdVoiceState, { key: string; code?: string }, boolean, boolean]>([
    ["Control releases a hold on Linux", hold, { key: "Control", code: "ControlLeft" }, false, true],
    ["Shift releases", hold, { key: "Shift", code: "ShiftRight" }, false, true],
    ["the main key releases", hold, { key: " ", code: "Space" }, false, true],
    ["Meta does not release Mod on Linux", hold, { key: "Meta", code: "MetaLeft" }, false, false],
    ["Control does not release Mod on a Mac", hold, { key: "Control", code: "ControlLeft" }, true, false],
    ["Meta releases Mod on a Mac", hold, { key: "Meta", code: "MetaLeft" }, true, true],
    ["the OS key counts as Meta", hold, { key: "OS", code: "OSLeft" }, true, true],
    ["an unrelated key", hold, { key: "a", code: "KeyA" }, false, false],
    ["a toggle ignores key up", toggle, { key: "Control", code: "ControlLeft" }, false, false],
  ])("%s", (_name, state, up, mac, releases) => {
    const out = kbdVoiceKeyUp(state, up, mac);
    expect(out).toEqual(releases ? { state: idle, effect: "release", consumed: true } : { state, effect: "none", consumed: false });
  });

  it("Meta in a Linux combination is released by Meta", () => {
    expect(kbdVoiceKeyUp({ mode: "hold", combo: "Meta+Alt+V" }, { key: "OS" }, false)).toMatchObject({ effect: "release" });
  });

  it.each<[string, KbdVoiceState, object]>([
    ["blur releases a hold without consuming", hold, { state: idle, effect: "release", consumed: false }],
    ["blur leaves a toggle", toggle, { state: toggle, effect: "none", consumed: false }],
    ["blur when idle", idle, { state: idle, effect: "none", consumed: false }],
  ])("%s", (_name, state, expected) => {
    expect(kbdVoiceBlur(state)).toEqual(expected);
  });

  it.each<[VoicePhase, KbdVoiceState, KbdVoiceState]>([
    ["idle", hold, idle],
    ["transcribing", toggle, idle],
    ["recording", hold, hold],
    ["starting", toggle, toggle],
    ["idle", idle, idle],
  ])("recorder %s: %j → %j", (phase, state, next) => {
    expect(kbdVoiceSync(state, phase)).toEqual(next);
  });
});

describe("hint while recording", () => {
  it.each<[string, "hold" | "toggle", string, boolean, VoicePhase, string]>([
    ["hold on Linux joins with +", "hold", HOLD, false, "recording", "松开 Ctrl+Shift+Space 完成 · Esc 取消"],
    ["toggle on a Mac joins without separator", "toggle", TOGGLE, true, "recording", "再按 ⌘⇧M 完成 · Esc 取消"],
    ["starting", "hold", HOLD, false, "starting", "准备录音…"],
    ["transcribing", "toggle", TOGGLE, false, "transcribing", "识别中…"],
  ])("%s", (_name, mode, combo, mac, phase, expected) => {
    expect(kbdVoiceHint(mode, comboChips(combo, mac), mac, phase)).toBe(expected);
  });
});
