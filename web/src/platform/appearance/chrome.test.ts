import { afterEach, describe, expect, it, vi } from "vitest";
import { MemoryStore } from "#/platform/storage";
import { ScrollMarker, scrollbarCss, SCROLLING_CLASS } from "./scrollbar";
import { pinStorageKey, WindowPin } from "./windowPin";

const colors = { mode: "light" as const, colors: { text: "#111", textSecondary: "#222", textMuted: "#333" } };

describe("scrollbar style", () => {
  it.each([
    ["the shell, prefixed engine", true, true, { media: false, prefixed: true, standard: false }],
    ["a browser, prefixed engine", false, true, { media: true, prefixed: true, standard: false }],
    ["a browser without prefixed bars", false, false, { media: true, prefixed: false, standard: true }],
  ])("in %s", (_n, shell, prefixed, want) => {
    const css = scrollbarCss(colors, shell, prefixed);
    expect(css.includes("@media (any-pointer: fine), (any-hover: hover)")).toBe(want.media);
    expect(css.includes("::-webkit-scrollbar-thumb")).toBe(want.prefixed);
    expect(css.includes("scrollbar-width: thin")).toBe(want.standard);
    expect(css).toContain("@media (prefers-reduced-motion: reduce)");
    expect(css).toContain("color-scheme: light");
    expect(css).toMatch(/@property --ravo-sb-thumb \{ syntax: '<color>'; inherits: true; initial-value: transparent; \}/);
  });
});

describe("scroll marker", () => {
  afterEach(() => vi.useRealTimers());
  it("removes the marker 1000 ms after the last of three scrolls", () => {
    vi.useFakeTimers();
    const classes = new Set<string>();
    const el = { classList: { add: (c: string) => classes.add(c), remove: (c: string) => classes.delete(c) } };
    const doc = { documentElement: el } as unknown as Document;
    const marker = new ScrollMarker(doc);
    for (let i = 0; i < 3; i++) {
      marker.onScroll({ target: doc } as unknown as Event);
      vi.advanceTimersByTime(400);
    }
    expect(classes.has(SCROLLING_CLASS)).toBe(true);
    vi.advanceTimersByTime(599);
    expect(classes.has(SCROLLING_CLASS)).toBe(true);
    vi.advanceTimersByTime(1);
    expect(classes.has(SCROLLING_CLASS)).toBe(false);
  });
});

describe("window pin", () => {
  it("starts unpinned and overwrites a stored pin", async () => {
    const mem = new MemoryStore();
    mem.setItem(pinStorageKey("main"), "true");
    const set = vi.fn(async () => {});
    const pin = new WindowPin("main", set, () => mem);
    await pin.restore();
    await pin.restore();
    expect(mem.getItem(pinStorageKey("main"))).toBe("false");
    expect(set.mock.calls).toEqual([[false]]);
    expect(pin.snapshot().pinned).toBe(false);
  });

  it("a double press changes once; a failure keeps the flag and warns", async () => {
    const set = vi.fn(async () => {});
    const pin = new WindowPin("w", set, () => new MemoryStore());
    const first = pin.toggle();
    const second = pin.toggle();
    await Promise.all([first, second]);
    expect(set.mock.calls).toEqual([[true]]);
    expect(pin.snapshot()).toMatchObject({ pinned: true, busy: false });
    const warn = vi.fn();
    const failing = new WindowPin("w", () => Promise.reject(new Error("x")), () => new MemoryStore(), warn);
    await failing.toggle();
    expect(failing.snapshot().pinned).toBe(false);
    expect(warn).toHaveBeenCalledWith("Failed to change window pin state");
  });
});
