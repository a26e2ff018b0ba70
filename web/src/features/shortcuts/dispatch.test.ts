// @vitest-environment happy-dom
import { afterEach, beforeAll, afterAll, describe, expect, it, vi } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { connectZoomTo, DesktopZoom } from "#/platform/appearance/zoom";
import { MemoryStore } from "#/platform/storage";
import { consumeAgentSearchFocus } from "./agentSearchFocus";
import { parseShortcutPrefs, resolveBindings, withBinding, EMPTY_SHORTCUT_PREFS } from "./bindings";
import { setShortcutCaptureActive, shortcutCaptureActive } from "./captureFlag";
import { connectShortcutDispatch, type DispatchContext, type ShortcutHandlers } from "./dispatch";
import { startShortcutRecorder } from "./recorder";
import { TimedNotice } from "./shortcutToast";
import { SHORTCUT_PREFS_KEY, ShortcutStore } from "./store";
import { VoiceKeys, type VoiceComposer } from "./voiceKeys";

beforeAll(() => setLanguagePreference("zh"));
afterAll(() => setLanguagePreference("system"));

const cleanups: Array<() => void> = [];
afterEach(() => {
  while (cleanups.length) cleanups.pop()?.();
  setShortcutCaptureActive(false);
  consumeAgentSearchFocus();
  vi.useRealTimers();
});

function press(init: KeyboardEventInit, type: "keydown" | "keyup" = "keydown"): KeyboardEvent {
  const e = new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init });
  window.dispatchEvent(e);
  return e;
}
const ctrl = (key: string, code: string, extra: KeyboardEventInit = {}) => ({ key, code, ctrlKey: true, ...extra });

function harness(handlers: ShortcutHandlers = {}, bindings = () => resolveBindings(EMPTY_SHORTCUT_PREFS)) {
  const toast = new TimedNotice();
  const voice = new VoiceKeys(() => toast.show("先打开一个会话"));
  const h = {
    onScreen: vi.fn(),
    onAgentSearch: vi.fn(() => expect(consumeAgentSearchFocus()).toBe(false)),
    onSettings: vi.fn(),
    ...handlers,
  };
  const ctx: DispatchContext = { bindings, mac: false, capturing: shortcutCaptureActive, voice, handlers: () => h };
  cleanups.push(connectShortcutDispatch(ctx, window));
  return { h, toast, voice };
}

describe("window dispatch", () => {
  it("acts on bound combinations and consumes them", () => {
    const { h } = harness();
    expect(press(ctrl("2", "Digit2")).defaultPrevented).toBe(true);
    expect(h.onScreen).toHaveBeenCalledWith("tasks");
    expect(press(ctrl(",", "Comma")).defaultPrevented).toBe(true);
    expect(h.onSettings).toHaveBeenCalledTimes(1);
    expect(press(ctrl("k", "KeyK")).defaultPrevented).toBe(true);
    expect(h.onAgentSearch).toHaveBeenCalledTimes(1);
    // The screen switch comes first, the focus request after it.
    expect(consumeAgentSearchFocus()).toBe(true);
    expect(press(ctrl("j", "KeyJ")).defaultPrevented).toBe(false);
  });

  it.each<[string, KeyboardEventInit, () => void]>([
    ["already handled", {}, () => {
      const prevent = (e: Event) => e.preventDefault();
      window.addEventListener("keydown", prevent, { capture: true });
      cleanups.push(() => window.removeEventListener("keydown", prevent, { capture: true }));
    }],
    ["composing", { isComposing: true }, () => {}],
    ["an input method's key", { keyCode: 229 }, () => {}],
    ["recording a binding", {}, () => setShortcutCaptureActive(true)],
  ])("skips a key when %s", (_name, extra, setup) => {
    setup();
    const { h } = harness();
    press(ctrl("2", "Digit2", extra));
    press(ctrl("k", "KeyK", extra));
    expect(h.onScreen).not.toHaveBeenCalled();
    expect(h.onAgentSearch).not.toHaveBeenCalled();
    expect(consumeAgentSearchFocus()).toBe(false);
  });

  it("a window without a handler for a kind lets the key through", () => {
    harness({ onScreen: undefined });
    expect(press(ctrl("2", "Digit2")).defaultPrevented).toBe(false);
  });

  it("a voice shortcut with no composer shows the notice for 2000 ms; a held repeat shows nothing new", () => {
    vi.useFakeTimers();
    const { toast } = harness();
    const heard = vi.fn();
    toast.subscribe(heard);
    const holdDown = ctrl(" ", "Space", { shiftKey: true });
    expect(press(holdDown).defaultPrevented).toBe(true);
    expect(toast.current()).toBe("先打开一个会话");
    vi.advanceTimersByTime(1500);
    expect(press({ ...holdDown, repeat: true }).defaultPrevented).toBe(true);
    vi.advanceTimersByTime(500);
    expect(toast.current()).toBeNull();
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it("a hold records while held and ends at the release of Control; Escape cancels a toggle", () => {
    const { voice } = harness();
    const composer: VoiceComposer = { recorderIdle: () => true, press: vi.fn(), release: vi.fn(), cancel: vi.fn() };
    cleanups.push(voice.registerComposer(composer));
    press(ctrl(" ", "Space", { shiftKey: true }));
    expect(composer.press).toHaveBeenCalledWith("hold");
    press({ key: "Shift", code: "ShiftLeft", ctrlKey: true }, "keyup");
    expect(composer.release).toHaveBeenCalledTimes(1);
    press(ctrl("M", "KeyM", { shiftKey: true }));
    expect(composer.press).toHaveBeenLastCalledWith("toggle");
    expect(press({ key: "Escape", code: "Escape" }).defaultPrevented).toBe(true);
    expect(composer.cancel).toHaveBeenCalledTimes(1);
    expect(press({ key: "Escape", code: "Escape" }).defaultPrevented).toBe(false);
  });

  it("losing the focus ends a hold; a composer that goes away drops its recording", () => {
    const { voice } = harness();
    const composer: VoiceComposer = { recorderIdle: () => true, press: vi.fn(), release: vi.fn(), cancel: vi.fn() };
    const unregister = voice.registerComposer(composer);
    press(ctrl(" ", "Space", { shiftKey: true }));
    window.dispatchEvent(new Event("blur"));
    expect(composer.release).toHaveBeenCalledTimes(1);
    press(ctrl("M", "KeyM", { shiftKey: true }));
    unregister();
    expect(voice.snapshot()).toEqual({ mode: "idle" });
  });
});

describe("recording a binding", () => {
  it("takes every key before the window's shortcut and zoom listeners, and stops cleanly", () => {
    const zoom = new DesktopZoom(() => Promise.resolve(), () => new MemoryStore());
    cleanups.push(connectZoomTo(zoom, false, shortcutCaptureActive, window));
    const { h } = harness();
    const steps: unknown[] = [];
    const stop = startShortcutRecorder({ id: "nav.search", bindings: () => resolveBindings(EMPTY_SHORTCUT_PREFS), mac: false, onStep: (s) => steps.push(s), target: window });
    cleanups.push(stop);

    press(ctrl("=", "Equal"));
    press(ctrl("2", "Digit2"));
    press({ key: "Control", code: "ControlLeft", ctrlKey: true });
    expect(zoom.snapshot().percent).toBe(100);
    expect(h.onScreen).not.toHaveBeenCalled();
    expect(steps).toMatchObject([
      { kind: "judged", judgement: { ok: false, reason: "reserved", text: "Ctrl = 是「放大界面」,不能占用" } },
      { kind: "judged", judgement: { ok: false, reason: "conflict", text: "和「切换到 任务」冲突" } },
    ]);

    stop();
    press(ctrl("2", "Digit2"));
    expect(h.onScreen).toHaveBeenCalledWith("tasks");
    press(ctrl("=", "Equal"));
    expect(zoom.snapshot().percent).toBe(110);
  });
});

describe("stored preferences across windows", () => {
  it("an override saved in another window acts here without a reload; a clearing of storage brings the defaults back", () => {
    const mem = new MemoryStore();
    const store = new ShortcutStore(() => mem, () => window);
    const changed = vi.fn();
    cleanups.push(store.subscribe(changed));
    const { h } = harness({}, () => store.shortcutBindings());
    press(ctrl("j", "KeyJ"));
    expect(h.onScreen).not.toHaveBeenCalled();

    mem.setItem(SHORTCUT_PREFS_KEY, JSON.stringify({ overrides: { "nav.tab.tasks": "Mod+J" } }));
    window.dispatchEvent(new StorageEvent("storage", { key: "another_key" }));
    press(ctrl("j", "KeyJ"));
    expect(h.onScreen).not.toHaveBeenCalled();
    window.dispatchEvent(new StorageEvent("storage", { key: SHORTCUT_PREFS_KEY }));
    press(ctrl("j", "KeyJ"));
    expect(h.onScreen).toHaveBeenLastCalledWith("tasks");
    expect(changed).toHaveBeenCalledTimes(1);

    mem.map.clear();
    window.dispatchEvent(new StorageEvent("storage", { key: null }));
    press(ctrl("2", "Digit2"));
    expect(h.onScreen).toHaveBeenCalledTimes(2);
  });

  it("saving writes the normal form and tells subscribers; storage that refuses still rebinds this window", () => {
    const mem = new MemoryStore();
    const store = new ShortcutStore(() => mem, () => undefined);
    const changed = vi.fn();
    store.subscribe(changed);
    expect(store.saveShortcutPrefs(withBinding(parseShortcutPrefs(null), "nav.search", "shift+mod+j"))).toBe(true);
    expect(JSON.parse(mem.getItem(SHORTCUT_PREFS_KEY) as string)).toEqual({ overrides: { "nav.search": "Mod+Shift+J" }, sendKey: "enter" });
    expect(changed).toHaveBeenCalledTimes(1);

    const refusing = new ShortcutStore(() => ({ getItem: () => null, setItem: () => { throw new Error("full"); }, removeItem: () => {} }), () => undefined);
    expect(refusing.saveShortcutPrefs({ overrides: { "nav.search": "Mod+J" }, sendKey: "modEnter" })).toBe(false);
    expect(refusing.shortcutBindings()["nav.search"]).toBe("Mod+J");
    expect(refusing.sendKeyPref()).toBe("modEnter");
  });

  it("bindings are cached until the preferences change", () => {
    const mem = new MemoryStore();
    const store = new ShortcutStore(() => mem, () => undefined);
    const first = store.shortcutBindings();
    mem.setItem(SHORTCUT_PREFS_KEY, JSON.stringify({ overrides: { "nav.search": "Mod+J" } }));
    expect(store.shortcutBindings()).toBe(first);
    store.saveShortcutPrefs(parseShortcutPrefs({ overrides: { "nav.search": "Mod+L" } }));
    expect(store.shortcutBindings()["nav.search"]).toBe("Mod+L");
  });
});
