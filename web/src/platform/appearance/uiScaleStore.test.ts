// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { followDesktopUiScaleStorage } from "./followStorage";
import { UI_SCALE_KEY } from "./preferences";
import type { UiScalePrefs } from "./scale";
import { UiScaleStore, type UiScalePrefsUpdate } from "./uiScaleStore";

const none: UiScalePrefs = { font: null, density: null };

describe("interface scale store", () => {
  it.each<[string, UiScalePrefs, UiScalePrefsUpdate, UiScalePrefs]>([
    ["an absent field keeps its value", { font: "large", density: "compact" }, { font: "small" }, { font: "small", density: "compact" }],
    ["a field that is not a step is the default", { font: "large", density: "compact" }, { density: "huge" }, { font: "large", density: null }],
    ["null resets to the default", { font: "large", density: "compact" }, { font: null, density: null }, none],
  ])("%s", (_name, start, update, expected) => {
    const store = new UiScaleStore(start, () => {});
    store.setUiScalePrefs(update);
    expect(store.uiScalePrefs()).toEqual(expected);
  });

  it("tells scale listeners only of a visible change and preference listeners of every set", () => {
    const store = new UiScaleStore(none, () => {});
    const onScale = vi.fn();
    const onPrefs = vi.fn();
    store.onUiScaleChange(onScale);
    store.onUiScalePrefsChange(onPrefs);
    store.setUiScalePrefs({ font: "standard" }); // same factor as the default
    expect([onScale.mock.calls.length, onPrefs.mock.calls.length]).toEqual([0, 1]);
    store.setUiScalePrefs({ font: "xlarge" });
    store.setOsFontScale(1.4);
    expect(onScale.mock.calls.map(([s]) => [s.fontMultiplier, s.denseFontMultiplier])).toEqual([
      [1.3, 1.3],
      [1.495, 1.3],
    ]);
    expect(onPrefs).toHaveBeenCalledTimes(2);
  });

  it("replaces the shared spacing in place when the wide layout makes the density denser", () => {
    const store = new UiScaleStore(none, () => {});
    const spacing = store.spacing;
    expect(spacing).toEqual({ xs: 4, sm: 8, md: 12, lg: 16, xl: 24 });
    const onScale = vi.fn();
    store.onUiScaleChange(onScale);
    store.setUiScaleLayoutWide(true);
    expect(store.spacing).toBe(spacing);
    expect(spacing).toEqual({ xs: 3, sm: 6, md: 9, lg: 12, xl: 18 });
    expect([store.uiScale().listDense, store.uiScale().densityIsDefault, onScale.mock.calls.length]).toEqual([true, true, 1]);
    // A chosen density wins over the layout default.
    store.setUiScalePrefs({ density: "comfortable" });
    expect(spacing.md).toBe(14);
  });

  it.each([0, -1, Number.NaN, Number.POSITIVE_INFINITY])("a system font scale of %s counts as 1", (scale) => {
    const store = new UiScaleStore({ font: "large", density: null }, () => {});
    store.setOsFontScale(1.1);
    store.setOsFontScale(scale);
    expect([store.uiScale().osFontScale, store.uiScale().fontMultiplier]).toEqual([1, 1.15]);
  });

  it("saves only through persistUiScale, with the merged steps", () => {
    const save = vi.fn();
    const store = new UiScaleStore({ font: "large", density: null }, save);
    store.setUiScalePrefs({ density: "compact" });
    expect(save).not.toHaveBeenCalled();
    store.persistUiScale({ font: "small" });
    expect(save.mock.calls).toEqual([[{ font: "small", density: "compact" }]]);
    expect(store.uiScale().fontMultiplier).toBe(0.9);
  });
});

describe("interface scale across windows", () => {
  const shell = globalThis as { __RAVO_SHELL__?: unknown };
  afterEach(() => {
    delete shell.__RAVO_SHELL__;
  });

  const storageEvent = (key: string | null, newValue: string | null) => window.dispatchEvent(new StorageEvent("storage", { key, newValue }));

  it("applies another window's scale without saving, and a removed value as the defaults", () => {
    shell.__RAVO_SHELL__ = { label: "main" };
    const save = vi.fn();
    const store = new UiScaleStore(none, save);
    const stop = followDesktopUiScaleStorage(store);
    storageEvent(UI_SCALE_KEY, JSON.stringify({ font: "large", density: "denser" }));
    expect(store.uiScalePrefs()).toEqual({ font: "large", density: "denser" });
    storageEvent("theme_mode_v1", "dark");
    expect(store.uiScalePrefs()).toEqual({ font: "large", density: "denser" });
    storageEvent(UI_SCALE_KEY, null);
    expect(store.uiScalePrefs()).toEqual(none);
    stop();
    storageEvent(UI_SCALE_KEY, JSON.stringify({ font: "small" }));
    expect([store.uiScalePrefs(), save.mock.calls.length]).toEqual([none, 0]);
  });

  it("follows nothing outside the desktop shell", () => {
    const store = new UiScaleStore(none, () => {});
    const stop = followDesktopUiScaleStorage(store);
    storageEvent(UI_SCALE_KEY, JSON.stringify({ font: "large" }));
    expect(store.uiScalePrefs()).toEqual(none);
    stop();
  });
});
