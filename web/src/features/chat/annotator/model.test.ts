import { describe, expect, it } from "vitest";
import {
  beginStroke,
  buildAnnotatedFilename,
  commitStroke,
  createAnnotatorState,
  dragCrop,
  moveStroke,
  redo,
  setColor,
  setTool,
  simplify,
  strokePixels,
  undo,
  annotatorKeyAction,
  type AnnotatorState,
} from "./model";

const drawLine = (s: AnnotatorState, from: [number, number], to: [number, number]) =>
  commitStroke(moveStroke(beginStroke(s, { x: from[0], y: from[1] }), { x: to[0], y: to[1] }));

describe("annotator", () => {
  it.each([
    ["thin", { line: 2.7, brush: 16.8, block: 7 }],
    ["medium", { line: 5.1, brush: 28.8, block: 11 }],
    ["thick", { line: 9, brush: 45, block: 16 }],
  ] as const)("%s sizes for 1 000×600", (size, px) => {
    const out = strokePixels(size, 1000, 600);
    expect(out.line).toBeCloseTo(px.line, 6);
    expect(out.brush).toBeCloseTo(px.brush, 6);
    expect(out.block).toBe(px.block);
  });

  it("keeps the floors on a tiny image", () => {
    expect(strokePixels("thin", 40, 40)).toEqual({ line: 1, brush: 8, block: 2 });
  });

  it("skips pen points closer than 0.0025", () => {
    let s = beginStroke(createAnnotatorState(), { x: 0.5, y: 0.5 });
    s = moveStroke(s, { x: 0.502, y: 0.5 });
    expect(s.drawing?.points).toHaveLength(1);
    s = moveStroke(s, { x: 0.5026, y: 0.5 });
    expect(s.drawing?.points).toHaveLength(2);
  });

  it("simplifies a straight 4 096-point line to its ends", () => {
    const line = Array.from({ length: 4096 }, (_, i) => ({ x: i / 4095, y: i / 4095 }));
    expect(simplify(line)).toEqual([line[0], line[4095]]);
  });

  it("caps a jagged stroke at 512 points, ends kept", () => {
    const zigzag = Array.from({ length: 2000 }, (_, i) => ({ x: i / 2000, y: i % 2 ? 0.1 : 0 }));
    const out = simplify(zigzag);
    expect(out).toHaveLength(512);
    expect(out[0]).toBe(zigzag[0]);
    expect(out[511]).toBe(zigzag[1999]);
  });

  it.each([
    ["arrow", [0.1, 0.1], [0.104, 0.1], 0],
    ["arrow", [0.1, 0.1], [0.106, 0.1], 1],
    ["rect", [0.1, 0.1], [0.104, 0.104], 0],
    ["rect", [0.1, 0.1], [0.3, 0.101], 1],
    ["ellipse", [0.2, 0.2], [0.2, 0.2], 0],
  ] as const)("a %s from %j to %j keeps %i strokes", (tool, from, to, kept) => {
    expect(drawLine(setTool(createAnnotatorState(), tool), [...from], [...to]).strokes).toHaveLength(kept);
  });

  it("keeps the crop at least 0.08 and inside the image", () => {
    const full = { x: 0, y: 0, w: 1, h: 1 };
    expect(dragCrop(full, "se", -0.99, -0.99)).toEqual({ x: 0, y: 0, w: 0.08, h: 0.08 });
    const nw = dragCrop(full, "nw", 0.99, 0.5);
    expect(nw.x).toBeCloseTo(0.92);
    expect(nw.w).toBeCloseTo(0.08);
    expect(nw.y).toBeCloseTo(0.5);
    expect(dragCrop({ x: 0.5, y: 0.5, w: 0.2, h: 0.2 }, "move", 1, -1)).toEqual({ x: 0.8, y: 0, w: 0.2, h: 0.2 });
  });

  it("keeps 100 undo states after 101 edits, and redoes what was undone", () => {
    let s = setTool(createAnnotatorState(), "rect");
    for (let i = 0; i < 101; i++) s = drawLine(s, [0, 0], [0.5, 0.5]);
    expect(s.strokes).toHaveLength(101);
    expect(s.past).toHaveLength(100);
    let back = s;
    for (let i = 0; i < 150; i++) back = undo(back);
    expect(back.strokes).toHaveLength(1);
    expect(redo(back).strokes).toHaveLength(2);
    expect(drawLine(back, [0, 0], [0.4, 0.4]).future).toHaveLength(0);
  });

  it("refuses colours outside the palette", () => {
    const s = createAnnotatorState();
    expect(setColor(s, "#123456").color).toBe("#EF4444");
    expect(setColor(s, "#3b82f6").color).toBe("#3B82F6");
  });

  it.each([
    [{ key: "Escape" }, "cancel"],
    [{ key: "z", ctrlKey: true }, "undo"],
    [{ key: "Z", metaKey: true, shiftKey: true }, "redo"],
    [{ key: "y", ctrlKey: true }, "redo"],
    [{ key: "y", metaKey: true }, null],
    [{ key: "z" }, null],
  ])("key %j", (e, action) => {
    expect(annotatorKeyAction({ ctrlKey: false, metaKey: false, shiftKey: false, ...e })).toBe(action);
  });

  it.each([
    ["annotated-annotated-a b?.png", "annotated-a_b_.png"],
    ["screen shot.jpeg", "annotated-screen_shot.png"],
    ["dir/../evil.png", "annotated-evil.png"],
    ["截图.png", "annotated-截图.png"],
    ["?.png", "annotated-_.png"],
    [".png", "annotated-image.png"],
    ["x".repeat(200) + ".png", "annotated-" + "x".repeat(80) + ".png"],
  ])("file name %j", (name, out) => {
    expect(buildAnnotatedFilename(name, "image/png")).toBe(out);
  });
});
