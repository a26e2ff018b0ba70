import { describe, expect, it } from "vitest";
import { acceptsViewerAddress, fitView, panView, toggleFitActual, wheelZoom, windowKeyAction, zoomAt, zoomPercent } from "./model";

const image = { width: 4000, height: 2000 };
const box = { width: 1000, height: 800 };

describe("viewer window view", () => {
  it("starts fitted and centred, never above actual size", () => {
    expect(fitView(image, box)).toEqual({ scale: 0.25, x: 0, y: 150 });
    expect(fitView({ width: 100, height: 50 }, box)).toEqual({ scale: 1, x: 450, y: 375 });
  });

  it("zooms around the pointer and stays within its bounds", () => {
    const fit = fitView(image, box);
    const zoomed = zoomAt(fit, 1, 500, 400, image, box);
    expect(zoomed.scale).toBe(1);
    // The image point that was under the pointer stays under it.
    expect((500 - zoomed.x) / 1).toBeCloseTo((500 - fit.x) / fit.scale);
    expect(zoomAt(fit, 100, 0, 0, image, box).scale).toBe(8);
    expect(zoomAt(fit, 0.0001, 0, 0, image, box).scale).toBeCloseTo(0.0625);
  });

  it("reads line-mode wheel deltas as 33 pixels each", () => {
    const fit = fitView(image, box);
    const lines = wheelZoom(fit, { deltaY: -3, deltaMode: 1, x: 500, y: 400 }, image, box);
    const pixels = wheelZoom(fit, { deltaY: -99, deltaMode: 0, x: 500, y: 400 }, image, box);
    expect(lines.scale).toBeCloseTo(pixels.scale);
    expect(lines.scale).toBeCloseTo(0.25 * Math.exp(0.1485));
  });

  it("pans only as far as the image edge", () => {
    const actual = toggleFitActual(fitView(image, box), image, box);
    expect(zoomPercent(actual)).toBe("100%");
    expect(panView(actual, 10000, 10000, image, box)).toMatchObject({ x: 0, y: 0 });
    expect(panView(actual, -10000, -10000, image, box)).toMatchObject({ x: -3000, y: -1200 });
    expect(toggleFitActual(actual, image, box).scale).toBe(0.25);
  });

  it.each([
    [{ key: "c", ctrlKey: true }, "copy"],
    [{ key: "C", metaKey: true }, "copy"],
    [{ key: "Escape" }, "close"],
    [{ key: "0" }, "fit"],
    [{ key: "1" }, "actual"],
    [{ key: "=" }, "zoomIn"],
    [{ key: "_" }, "zoomOut"],
    [{ key: "ArrowLeft" }, "prev"],
    [{ key: "c" }, null],
  ])("key %j", (e, action) => {
    expect(windowKeyAction({ ctrlKey: false, metaKey: false, ...e })).toBe(action);
  });

  it.each([
    ["https://h.example/api/files/abcdef12", true],
    ["https://h.example/api/files/../secret", false],
    ["https://other.example/api/files/abcdef12", false],
    ["https://h.example.evil/api/files/abcdef12", false],
  ])("address %s accepted: %s", (uri, ok) => {
    expect(acceptsViewerAddress(uri, "https://h.example/")).toBe(ok);
  });
});
