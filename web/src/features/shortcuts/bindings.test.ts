import { describe, expect, it } from "vitest";
import { anyCustomized, parseShortcutPrefs, resolveBindings, shortcutForCombo, withBinding, EMPTY_SHORTCUT_PREFS } from "./bindings";
import { composerEnterAction } from "./sendKey";
import type { ShortcutKeyEvent } from "./combo";

describe("stored preferences", () => {
  it.each<[string, unknown, object]>([
    ["missing", null, { overrides: {}, sendKey: "enter" }],
    ["not an object", "Mod+K", { overrides: {}, sendKey: "enter" }],
    ["an array", [], { overrides: {}, sendKey: "enter" }],
    [
      "keeps valid combinations of known ids, normalised",
      { overrides: { "nav.search": "shift+mod+k", "nav.nope": "Mod+J", "nav.settings": "Foo+K", "nav.tab.org": 6 }, sendKey: "modEnter" },
      { overrides: { "nav.search": "Mod+Shift+K" }, sendKey: "modEnter" },
    ],
    ["an unknown send key reads as enter", { overrides: [], sendKey: "ctrlEnter" }, { overrides: {}, sendKey: "enter" }],
  ])("%s", (_name, stored, expected) => {
    expect(parseShortcutPrefs(stored)).toEqual(expected);
  });
});

describe("resolveBindings", () => {
  it("a later shortcut claiming an earlier one's key falls back to its default", () => {
    const b = resolveBindings(parseShortcutPrefs({ overrides: { "nav.tab.tasks": "Mod+1" } }));
    expect([b["nav.tab.agents"], b["nav.tab.tasks"]]).toEqual(["Mod+1", "Mod+2"]);
  });

  it("an earlier shortcut moved onto a later one's default keeps it; the later one falls back to its own default, now shared", () => {
    const b = resolveBindings(parseShortcutPrefs({ overrides: { "nav.search": "Mod+2", "nav.tab.tasks": "Mod+9" } }));
    expect([b["nav.search"], b["nav.tab.tasks"]]).toEqual(["Mod+2", "Mod+9"]);
    const c = resolveBindings(parseShortcutPrefs({ overrides: { "nav.search": "Mod+2" } }));
    expect([c["nav.search"], c["nav.tab.tasks"]]).toEqual(["Mod+2", "Mod+2"]);
    expect(shortcutForCombo(c, "Mod+2")).toBe("nav.search");
  });

  it("a swap of two keys survives", () => {
    const b = resolveBindings(parseShortcutPrefs({ overrides: { "nav.tab.agents": "Mod+2", "nav.tab.tasks": "Mod+1" } }));
    expect(shortcutForCombo(b, "Mod+1")).toBe("nav.tab.tasks");
    expect(shortcutForCombo(b, "Mod+2")).toBe("nav.tab.agents");
  });
});

describe("withBinding", () => {
  it("sets, then the default or null removes the override; the send key alone counts as customised", () => {
    const set = withBinding(EMPTY_SHORTCUT_PREFS, "nav.search", "mod+j");
    expect(set.overrides).toEqual({ "nav.search": "Mod+J" });
    expect(anyCustomized(set)).toBe(true);
    expect(withBinding(set, "nav.search", "Mod+K").overrides).toEqual({});
    expect(withBinding(set, "nav.search", null).overrides).toEqual({});
    expect(EMPTY_SHORTCUT_PREFS.overrides).toEqual({});
    expect(anyCustomized({ overrides: {}, sendKey: "modEnter" })).toBe(true);
    expect(anyCustomized(EMPTY_SHORTCUT_PREFS)).toBe(false);
  });
});

describe("composer Enter", () => {
  const enter = (extra: Partial<ShortcutKeyEvent>): ShortcutKeyEvent => ({ key: "Enter", code: "Enter", ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...extra });
  it.each<[string, Partial<ShortcutKeyEvent>, "enter" | "modEnter", boolean, string | null]>([
    ["Enter sends", {}, "enter", false, "send"],
    ["Shift+Enter breaks the line", { shiftKey: true }, "enter", false, "newline"],
    ["Ctrl+Enter is left alone", { ctrlKey: true }, "enter", false, null],
    ["modEnter: Enter breaks the line", {}, "modEnter", false, "newline"],
    ["modEnter: Ctrl+Enter sends on Linux", { ctrlKey: true }, "modEnter", false, "send"],
    ["modEnter: Command+Enter sends on a Mac", { metaKey: true }, "modEnter", true, "send"],
    ["modEnter: Control+Enter on a Mac is not Mod", { ctrlKey: true }, "modEnter", true, null],
    ["the keypad Enter", { code: "NumpadEnter" }, "enter", false, "send"],
    ["composing text", { isComposing: true }, "enter", false, null],
    ["another key", { key: "a", code: "KeyA" }, "enter", false, null],
  ])("%s", (_name, event, sendKey, mac, expected) => {
    expect(composerEnterAction(enter(event), sendKey, mac)).toBe(expected);
  });
});
