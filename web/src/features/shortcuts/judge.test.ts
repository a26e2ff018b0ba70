import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { parseShortcutPrefs, resolveBindings } from "./bindings";
import type { ShortcutKeyEvent } from "./combo";
import { judgeCapture } from "./judge";
import { recordKey } from "./recorder";

beforeAll(() => setLanguagePreference("zh"));
afterAll(() => setLanguagePreference("system"));

const defaults = resolveBindings(parseShortcutPrefs(null));

describe("judgeCapture", () => {
  it.each<[string, string, boolean, object]>([
    ["F5 alone is accepted", "F5", false, { ok: true, combo: "F5" }],
    ["F24 alone is accepted", "F24", false, { ok: true, combo: "F24" }],
    ["F25 is not a function key", "F25", false, { ok: false, reason: "needsModifier", text: "需要带 Ctrl(或用 F1–F12)" }],
    ["K needs a modifier", "K", false, { ok: false, reason: "needsModifier", text: "需要带 Ctrl(或用 F1–F12)" }],
    ["Alt+K needs a modifier, ⌘ on a Mac", "Alt+K", true, { ok: false, reason: "needsModifier", text: "需要带 ⌘(或用 F1–F12)" }],
    ["Ctrl on a Mac counts as a modifier", "Ctrl+J", true, { ok: true, combo: "Ctrl+J" }],
    ["Mod+W is reserved", "Mod+W", false, { ok: false, reason: "reserved", text: "Ctrl W 是「关闭窗口」,不能占用" }],
    ["zoom keys are reserved, chips on a Mac", "Mod+Shift+=", true, { ok: false, reason: "reserved", text: "⌘ ⇧ = 是「放大界面」,不能占用" }],
    ["Mod+Space belongs to the system", "Mod+Space", false, { ok: false, reason: "reserved", text: "Ctrl Space 是系统的「输入法中 / 英切换」,按下去到不了应用" }],
    ["Mod+Tab belongs to a Mac only", "Mod+Tab", false, { ok: true, combo: "Mod+Tab" }],
    ["Mod+Tab on a Mac", "Mod+Tab", true, { ok: false, reason: "reserved", text: "⌘ Tab 是系统的「切换应用」,按下去到不了应用" }],
    ["Mod+F conflicts with the first fixed key using it", "Mod+F", false, { ok: false, reason: "conflict", text: "和「规则文件内查找」冲突" }],
    ["a taken binding conflicts", "Mod+4", false, { ok: false, reason: "conflict", text: "和「切换到 消息」冲突" }],
    ["its own binding is accepted", "Mod+K", false, { ok: true, combo: "Mod+K" }],
    ["normal form", "shift+mod+j", false, { ok: true, combo: "Mod+Shift+J" }],
  ])("%s", (_name, combo, mac, expected) => {
    expect(judgeCapture("nav.search", combo, defaults, mac)).toEqual(expected);
  });

  it("a binding moved away frees its old combination", () => {
    const moved = resolveBindings(parseShortcutPrefs({ overrides: { "nav.tab.messages": "Mod+9" } }));
    expect(judgeCapture("nav.search", "Mod+4", moved, false)).toEqual({ ok: true, combo: "Mod+4" });
    expect(judgeCapture("nav.search", "Mod+9", moved, false)).toMatchObject({ ok: false, text: "和「切换到 消息」冲突" });
  });

  it("English refusals", () => {
    setLanguagePreference("en");
    try {
      expect(judgeCapture("nav.search", "Mod+W", defaults, false)).toMatchObject({ text: "Ctrl W is “Close window” and cannot be taken" });
    } finally {
      setLanguagePreference("zh");
    }
  });
});

describe("recording a key", () => {
  const key = (extra: Partial<ShortcutKeyEvent>): ShortcutKeyEvent => ({ key: "", code: "", ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...extra });
  it.each<[string, Partial<ShortcutKeyEvent>, object]>([
    ["only a modifier waits", { key: "Control", code: "ControlLeft", ctrlKey: true }, { kind: "ignore" }],
    ["composing text waits", { key: "Process", code: "KeyA", keyCode: 229 }, { kind: "ignore" }],
    ["the keypad plus cannot be written down and waits", { key: "+", code: "NumpadAdd", ctrlKey: true }, { kind: "ignore" }],
    ["Escape ends the recording", { key: "Escape", code: "Escape" }, { kind: "cancel" }],
    ["Shift+Escape is judged, not a cancel", { key: "Escape", code: "Escape", shiftKey: true }, { kind: "judged", judgement: { ok: false, reason: "needsModifier" } }],
    ["a press is judged", { key: "j", code: "KeyJ", ctrlKey: true }, { kind: "judged", judgement: { ok: true, combo: "Mod+J" } }],
  ])("%s", (_name, event, expected) => {
    expect(recordKey(key(event), "nav.search", defaults, false)).toMatchObject(expected);
  });
});
