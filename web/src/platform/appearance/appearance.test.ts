import { describe, expect, it, vi } from "vitest";
import { MemoryStore } from "#/platform/storage";
import { parseStoredUiScale, resolveUiScale, mergeUiScalePrefs, serializeUiScale, uiScaleSummary } from "./scale";
import { parseStoredThemePreference, parseStoredThemeStyle, ThemeStore, themePreferenceSummary, systemSchemeOf } from "./theme";
import { DesktopZoom, parseStoredZoom, zoomChangeForKey, ZOOM_KEY, type ZoomKeyEvent } from "./zoom";

describe("theme", () => {
  it.each([
    ["auto", "system"],
    ["light", "light"],
    [null, "system"],
  ])("preference %j reads as %s", (stored, pref) => {
    expect(parseStoredThemePreference(stored)).toBe(pref);
  });
  it("an unknown style reads as warm-glow", () => {
    expect(parseStoredThemeStyle("ocean")).toBe("warm-glow");
  });

  it.each([
    ["system", "unknown", "dark"],
    ["system", "light", "light"],
    ["dark", "light", "dark"],
  ] as const)("%s on a %s system is %s", (pref, system, mode) => {
    expect(new ThemeStore({ mode: pref, style: null }, system).themeMode()).toBe(mode);
  });

  it("rebuilds the palette in place and tells mode listeners only on a visible change", () => {
    const store = new ThemeStore({ mode: "light", style: "neutral" }, "dark");
    const colors = store.colors;
    const onMode = vi.fn();
    const onPref = vi.fn();
    store.onThemeChange(onMode);
    store.onThemePreferenceChange(onPref);
    store.setThemePreference("light");
    store.setThemeStyle("dusk");
    store.setThemePreference("system");
    expect(onMode.mock.calls).toEqual([["light"], ["dark"]]);
    expect(onPref).toHaveBeenCalledTimes(3);
    expect(store.colors).toBe(colors);
    expect([store.themeVisualKey(), colors.bg]).toEqual(["dark:dusk", "#121116"]);
  });

  it("reads the system scheme, unknown when the media query is absent or throws", () => {
    const mq = (matches: boolean) => ({ matchMedia: () => ({ matches }) as MediaQueryList });
    expect([systemSchemeOf(mq(true)), systemSchemeOf(mq(false)), systemSchemeOf({}), systemSchemeOf({ matchMedia: () => { throw new Error("x"); } })]).toEqual(
      ["dark", "light", "unknown", "unknown"],
    );
    expect(themePreferenceSummary("system", "dark")).toBe("跟随系统（当前：深色）");
    expect(themePreferenceSummary("system", "light", "en")).toBe("Follow system (currently Light)");
  });
});

describe("interface scale", () => {
  it.each([
    ['{"font":"xlarge","density":"compact"}', { font: "xlarge", density: "compact" }],
    ['{"font":"huge"}', { font: null, density: null }],
    ["not json", { font: null, density: null }],
    [null, { font: null, density: null }],
    ["[1]", { font: null, density: null }],
  ])("parses %j", (text, prefs) => {
    expect(parseStoredUiScale(text)).toEqual(prefs);
  });

  it.each([
    ["xlarge", 1.4, 1.495, 1.3],
    ["small", 0.5, 0.8, 0.8],
    ["large", 1, 1.15, 1.15],
    [null, 1.1, 1.1, 1.1],
  ] as const)("%s with system scale %d: multiplier %d, dense %d", (font, os, multiplier, dense) => {
    const scale = resolveUiScale({ font, density: null }, os);
    expect([scale.fontMultiplier, scale.denseFontMultiplier]).toEqual([multiplier, dense]);
  });

  it("defaults the density by layout and keeps absent fields on a merge", () => {
    expect(resolveUiScale({ font: null, density: null }, 1, true)).toMatchObject({ density: "denser", listDense: true, densityFactor: 0.75 });
    const merged = mergeUiScalePrefs({ font: "large", density: "compact" }, { density: "bogus" });
    expect(serializeUiScale(merged)).toBe('{"font":"large","density":null}');
    expect(uiScaleSummary(resolveUiScale({ font: null, density: null }, 1.3, true), true)).toBe(
      "标准（默认） · 更紧凑（宽屏默认） · 系统字体 ×1.30，只计入 ×1.15；更大请选「大」「特大」",
    );
  });
});

describe("zoom", () => {
  it.each([
    ["85", 100],
    ["150", 150],
    ["160", 100],
    ["", 100],
    ["90", 90],
  ])("stored %j restores as %i", (text, percent) => {
    expect(parseStoredZoom(text)).toBe(percent);
  });

  const key = (over: Partial<ZoomKeyEvent>): ZoomKeyEvent => ({ key: "=", ctrlKey: true, metaKey: false, altKey: false, shiftKey: false, ...over });
  it.each([
    ["Ctrl+=", key({}), "in"],
    ["Ctrl++", key({ key: "+", shiftKey: true }), "in"],
    ["NumpadAdd", key({ key: "Unidentified", code: "NumpadAdd" }), "in"],
    ["Ctrl+-", key({ key: "-" }), "out"],
    ["Ctrl+0", key({ key: "0" }), "reset"],
    ["Ctrl+Shift+-", key({ key: "-", shiftKey: true }), null],
    ["Alt", key({ altKey: true }), null],
    ["composing", key({ isComposing: true }), null],
    ["handled", key({ defaultPrevented: true }), null],
    ["Ctrl+Meta", key({ metaKey: true }), null],
    ["no modifier", key({ ctrlKey: false }), null],
  ])("%s", (_n, event, change) => {
    expect(zoomChangeForKey(event, false, false)).toBe(change);
  });
  it("on a Mac takes Command, and nothing while recording", () => {
    expect(zoomChangeForKey(key({ ctrlKey: false, metaKey: true }), true, false)).toBe("in");
    expect(zoomChangeForKey(key({}), true, false)).toBeNull();
    expect(zoomChangeForKey(key({}), false, true)).toBeNull();
  });

  it("coalesces requests during a deferred apply: two applies, the last value wins and is saved", async () => {
    const applied: number[] = [];
    let release!: () => void;
    const apply = vi.fn((v: number) => {
      applied.push(v);
      return applied.length === 1 ? new Promise<void>((r) => (release = r)) : Promise.resolve();
    });
    const store = new MemoryStore();
    const zoom = new DesktopZoom(apply, () => store);
    const first = zoom.change("in");
    void zoom.change("in");
    void zoom.change("in");
    release();
    await first;
    expect(applied).toEqual([1.1, 1.3]);
    expect(store.getItem(ZOOM_KEY)).toBe("130");
    await zoom.restore("150");
    expect(zoom.snapshot().percent).toBe(150);
    await zoom.change("in");
    expect(zoom.snapshot().percent).toBe(150);
  });

  it("an apply failure reverts and shows apply; a save failure shows store", async () => {
    const zoom = new DesktopZoom(() => Promise.reject(new Error("no")), () => new MemoryStore());
    await zoom.change("in");
    expect(zoom.snapshot()).toEqual({ percent: 100, error: "apply", notice: 1 });
    const full = new MemoryStore();
    full.setItem = () => {
      throw new Error("quota");
    };
    const saving = new DesktopZoom(() => Promise.resolve(), () => full);
    await saving.change("out");
    expect(saving.snapshot()).toEqual({ percent: 90, error: "store", notice: 1 });
    await saving.restore("120");
    expect(saving.snapshot().error).toBeNull();
  });
});
