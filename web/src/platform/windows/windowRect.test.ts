import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Monitor } from "#/platform/bridge";
import { MemoryStore } from "#/platform/storage";
import { FakeShell, settle } from "./fakeShell";
import { trackWindowBounds } from "./trackBounds";
import { initialWindowRect, readRememberedViewerBounds, VIEWER_BOUNDS_KEY } from "./windowRect";

const monitor = (scale: number, workArea = true): Monitor => ({
  name: "m",
  position: { x: 0, y: 0 },
  size: { width: 1920 * scale, height: 1080 * scale },
  ...(workArea ? { workArea: { position: { x: 0, y: 0 }, size: { width: 1920 * scale, height: 1080 * scale } } } : {}),
  scaleFactor: scale,
});

describe("initialWindowRect", () => {
  it.each([
    ["a 1920×1080 work area at scale 1", monitor(1), { width: 1536, height: 864, x: 192, y: 108 }],
    ["the same in physical pixels at scale 2", monitor(2), { width: 1536, height: 864, x: 192, y: 108 }],
    ["a monitor without a work area", monitor(1, false), { width: 1536, height: 864, x: 192, y: 108 }],
  ])("gives the default box centred on %s", (_name, m, rect) => {
    expect(initialWindowRect({ monitor: m, remembered: null, imageSize: null })).toEqual(rect);
  });

  it.each([
    ["inside the work area, as it was", { x: 100, y: 50, width: 900, height: 700 }, { x: 100, y: 50, width: 900, height: 700 }],
    ["too small, grown to the minimum", { x: 100, y: 50, width: 100, height: 100 }, { x: 100, y: 50, width: 480, height: 360 }],
    ["hanging over the edge, moved inside", { x: 1500, y: 800, width: 800, height: 400 }, { x: 1120, y: 680, width: 800, height: 400 }],
    ["larger than the work area, shrunk to it", { x: 0, y: 0, width: 2500, height: 1500 }, { x: 0, y: 0, width: 1920, height: 1080 }],
  ])("uses a remembered rectangle %s", (_name, remembered, rect) => {
    expect(initialWindowRect({ monitor: monitor(1), remembered, imageSize: { width: 10, height: 10 } })).toEqual(rect);
  });

  it("ignores a remembered rectangle whose centre is on no monitor", () => {
    const rect = initialWindowRect({ monitor: monitor(1), remembered: { x: 3000, y: 100, width: 800, height: 600 }, imageSize: null });
    expect(rect).toEqual({ width: 1536, height: 864, x: 192, y: 108 });
  });

  it.each([
    ["a 4000×3000 image fitted under the toolbar", { width: 4000, height: 3000 }, { width: 1083, height: 864, x: 419, y: 108 }],
    ["a tiny image never enlarged, at least the minimum", { width: 40, height: 30 }, { width: 480, height: 360, x: 720, y: 360 }],
    ["a wide image limited by the width, its toolbar window kept at the minimum height", { width: 3000, height: 500 }, { width: 1536, height: 360, x: 192, y: 360 }],
    ["a mid-sized image shown at its own size plus the toolbar", { width: 800, height: 600 }, { width: 800, height: 652, x: 560, y: 214 }],
  ])("sizes the window to %s", (_name, imageSize, rect) => {
    expect(initialWindowRect({ monitor: monitor(1), remembered: null, imageSize })).toEqual(rect);
  });

  it("falls back to the plain default size without a monitor", () => {
    expect(initialWindowRect({ monitor: null, remembered: { x: 1, y: 1, width: 900, height: 700 }, imageSize: null })).toEqual({
      width: 1000,
      height: 760,
      center: true,
    });
  });

  it.each([
    [{ x: 1, y: 2, width: 3, height: 4 }, { x: 1, y: 2, width: 3, height: 4 }],
    [{ x: 1, y: 2, width: 0, height: 4 }, null],
    [{ x: "1", y: 2, width: 3, height: 4 }, null],
    [{ x: 1, y: 2, width: 3 }, null],
    [[1, 2, 3, 4], null],
  ])("reads remembered bounds %j as %j", (stored, expected) => {
    const store = new MemoryStore();
    store.setItem(VIEWER_BOUNDS_KEY, JSON.stringify(stored));
    expect(readRememberedViewerBounds(store)).toEqual(expected);
  });
});

describe("trackWindowBounds", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("stores the settled rectangle in logical pixels, not while maximised", async () => {
    const shell = new FakeShell(["image-viewer"]);
    const store = new MemoryStore();
    shell.bounds = { x: 201, y: 99, width: 1601, height: 1200, scale: 2, maximized: false, minimized: false };
    const stop = trackWindowBounds(shell.page("image-viewer"), () => store);
    await settle();
    shell.moveOrResize("image-viewer");
    await vi.advanceTimersByTimeAsync(399);
    shell.moveOrResize("image-viewer");
    await vi.advanceTimersByTimeAsync(399);
    expect(store.getItem(VIEWER_BOUNDS_KEY)).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(JSON.parse(store.getItem(VIEWER_BOUNDS_KEY) as string)).toEqual({ x: 101, y: 50, width: 801, height: 600 });

    store.removeItem(VIEWER_BOUNDS_KEY);
    shell.bounds.maximized = true;
    shell.moveOrResize("image-viewer");
    await vi.advanceTimersByTimeAsync(400);
    expect(store.getItem(VIEWER_BOUNDS_KEY)).toBeNull();
    stop();
  });
});
