import { describe, expect, it } from "vitest";
import { comboFromEvent, normalizeCombo, type ShortcutKeyEvent } from "./combo";
import { isMacKeyboard } from "./keyboardPlatform";

describe("normalizeCombo", () => {
  it.each([
    ["shift+mod+k", "Mod+Shift+K"],
    [" Mod+,", "Mod+,"],
    ["alt+META+ctrl+mod+shift+p", "Mod+Ctrl+Meta+Alt+Shift+P"],
    ["F5", "F5"],
    ["mod+escape", "Mod+escape"],
    ["Mod+Mod+K", null],
    ["Foo+K", null],
    ["Mod+", null],
    ["Mod++", null],
    ["", null],
    ["Mod+Shift", null],
    ["Mod+ K", null],
    [42, null],
  ])("%j → %j", (text, expected) => {
    expect(normalizeCombo(text)).toBe(expected);
  });
});

const key = (extra: Partial<ShortcutKeyEvent>): ShortcutKeyEvent => ({ key: "", code: "", ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...extra });

describe("comboFromEvent", () => {
  it.each<[string, Partial<ShortcutKeyEvent>, boolean, string | null]>([
    ["Ctrl+Shift+Space", { key: " ", code: "Space", ctrlKey: true, shiftKey: true }, false, "Mod+Shift+Space"],
    ["Ctrl+, by its code", { key: ",", code: "Comma", ctrlKey: true }, false, "Mod+,"],
    ["Shift changes the character, not the key", { key: "<", code: "Comma", ctrlKey: true, shiftKey: true }, false, "Mod+Shift+,"],
    ["another layout's letter", { key: "л", code: "KeyK", ctrlKey: true }, false, "Mod+K"],
    ["a keypad digit", { key: "End", code: "Numpad1", ctrlKey: true }, false, "Mod+1"],
    ["NumpadEnter", { key: "Enter", code: "NumpadEnter", ctrlKey: true }, false, "Mod+Enter"],
    ["a function key", { key: "F5", code: "F5" }, false, "F5"],
    ["no code: the blank key value", { key: " ", ctrlKey: true }, false, "Mod+Space"],
    ["no code: Esc", { key: "Esc" }, false, "Escape"],
    ["no code: a letter upper-cased", { key: "k", altKey: true }, false, "Alt+K"],
    ["a modifier alone", { key: "Control", code: "ControlLeft", ctrlKey: true }, false, null],
    ["a dead key", { key: "Dead", code: "IntlBackslash", ctrlKey: true }, false, null],
    ["an input method's key", { key: "Process", code: "", ctrlKey: true }, false, null],
    ["Unidentified", { key: "Unidentified", code: "" }, false, null],
    ["Meta on Linux adds Meta", { key: "k", code: "KeyK", ctrlKey: true, metaKey: true }, false, "Mod+Meta+K"],
    ["Meta alone on Linux is not Mod", { key: "k", code: "KeyK", metaKey: true }, false, "Meta+K"],
    ["Command on a Mac is Mod", { key: "k", code: "KeyK", metaKey: true }, true, "Mod+K"],
    ["Control on a Mac is Ctrl, not the search key", { key: "k", code: "KeyK", ctrlKey: true }, true, "Ctrl+K"],
  ])("%s", (_name, event, mac, expected) => {
    expect(comboFromEvent(key(event), mac)).toBe(expected);
  });
});

describe("isMacKeyboard", () => {
  it.each([
    [{ platform: "Linux x86_64", userAgent: "Mozilla/5.0 (X11; Linux x86_64)" }, false],
    [{ platform: "MacIntel", userAgent: "" }, true],
    [{ platform: "", userAgent: "Mozilla/5.0 (iPad; CPU OS 17_0)" }, true],
    [undefined, false],
  ])("%j → %s", (nav, expected) => {
    expect(isMacKeyboard(nav)).toBe(expected);
  });
});
