// The image annotator's state: tools, strokes in image fractions, the crop,
// and undo. Pure; the stage draws it and export.ts renders it at full size.

export const ANNOTATOR_TOOLS = ["pen", "arrow", "rect", "ellipse", "mosaic", "crop"] as const;
export const ANNOTATOR_COLORS = ["#EF4444", "#F59E0B", "#22C55E", "#3B82F6", "#FFFFFF"] as const;
export const STROKE_SIZES = ["thin", "medium", "thick"] as const;
export const MIN_CROP_SIZE = 0.08;
export const MIN_POINT_DISTANCE = 0.0025;
export const MAX_RAW_POINTS = 4096;
export const MAX_SIMPLIFIED_POINTS = 512;
export const RDP_TOLERANCE = 0.0018;
export const MIN_SHAPE = 0.005;
export const MAX_UNDO = 100;

export type Tool = (typeof ANNOTATOR_TOOLS)[number];
export type StrokeSize = (typeof STROKE_SIZES)[number];
export interface Point {
  x: number;
  y: number;
}
export interface Crop {
  x: number;
  y: number;
  w: number;
  h: number;
}
export interface Stroke {
  tool: Exclude<Tool, "crop">;
  color: string;
  size: StrokeSize;
  points: Point[];
}
interface Snapshot {
  strokes: Stroke[];
  crop: Crop;
}
export interface AnnotatorState {
  tool: Tool;
  color: string;
  size: StrokeSize;
  strokes: Stroke[];
  crop: Crop;
  drawing: Stroke | null;
  past: Snapshot[];
  future: Snapshot[];
}

export const FULL_CROP: Crop = { x: 0, y: 0, w: 1, h: 1 };

export function createAnnotatorState(): AnnotatorState {
  return { tool: "pen", color: ANNOTATOR_COLORS[0], size: "medium", strokes: [], crop: FULL_CROP, drawing: null, past: [], future: [] };
}

export const setTool = (s: AnnotatorState, tool: Tool): AnnotatorState => ((ANNOTATOR_TOOLS as readonly string[]).includes(tool) ? { ...s, tool, drawing: null } : s);
export const setColor = (s: AnnotatorState, color: string): AnnotatorState =>
  (ANNOTATOR_COLORS as readonly string[]).includes(color.toUpperCase()) ? { ...s, color: color.toUpperCase() } : s;
export const setStrokeSize = (s: AnnotatorState, size: StrokeSize): AnnotatorState => ((STROKE_SIZES as readonly string[]).includes(size) ? { ...s, size } : s);

const SIZE_INDEX: Record<StrokeSize, number> = { thin: 0, medium: 1, thick: 2 };
const LINE = [0.0045, 0.0085, 0.015];
const BRUSH = [0.028, 0.048, 0.075];
const BLOCK = [0.012, 0.018, 0.026];

// Pixel sizes for an image of this natural size.
export function strokePixels(size: StrokeSize, width: number, height: number): { line: number; brush: number; block: number } {
  const short = Math.min(width, height);
  const i = SIZE_INDEX[size];
  return { line: Math.max(1, short * LINE[i]), brush: Math.max(8, short * BRUSH[i]), block: Math.max(2, Math.round(short * BLOCK[i])) };
}

const clamp01 = (n: number) => Math.min(1, Math.max(0, n));
const clampPoint = (p: Point): Point => ({ x: clamp01(p.x), y: clamp01(p.y) });
const dist = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);

function pushHistory(s: AnnotatorState): Pick<AnnotatorState, "past" | "future"> {
  const past = [...s.past, { strokes: s.strokes, crop: s.crop }];
  return { past: past.length > MAX_UNDO ? past.slice(past.length - MAX_UNDO) : past, future: [] };
}

export function beginStroke(s: AnnotatorState, at: Point): AnnotatorState {
  if (s.tool === "crop") return s;
  return { ...s, drawing: { tool: s.tool, color: s.color, size: s.size, points: [clampPoint(at)] } };
}

export function moveStroke(s: AnnotatorState, at: Point): AnnotatorState {
  const d = s.drawing;
  if (!d) return s;
  const p = clampPoint(at);
  if (d.tool === "pen" || d.tool === "mosaic") {
    const last = d.points[d.points.length - 1];
    if (d.points.length >= MAX_RAW_POINTS || dist(last, p) < MIN_POINT_DISTANCE) return s;
    return { ...s, drawing: { ...d, points: [...d.points, p] } };
  }
  // Shapes keep their start and the pointer's latest place.
  return { ...s, drawing: { ...d, points: [d.points[0], p] } };
}

function perpendicular(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len = Math.hypot(dx, dy);
  if (len === 0) return dist(p, a);
  return Math.abs(dy * p.x - dx * p.y + b.x * a.y - b.y * a.x) / len;
}

// Ramer-Douglas-Peucker with its own stack: a 4 096-point stroke would go
// deep on the call stack otherwise.
export function simplify(points: readonly Point[], tolerance = RDP_TOLERANCE, cap = MAX_SIMPLIFIED_POINTS): Point[] {
  if (points.length <= 2) return [...points];
  const keep = new Uint8Array(points.length);
  keep[0] = keep[points.length - 1] = 1;
  const stack: Array<[number, number]> = [[0, points.length - 1]];
  while (stack.length) {
    const [from, to] = stack.pop()!;
    let worst = -1;
    let at = -1;
    for (let i = from + 1; i < to; i++) {
      const d = perpendicular(points[i], points[from], points[to]);
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    if (at >= 0 && worst > tolerance) {
      keep[at] = 1;
      stack.push([from, at], [at, to]);
    }
  }
  const kept = points.filter((_, i) => keep[i]);
  if (kept.length <= cap) return kept;
  // Too many corners still: the endpoints and evenly spaced ones between.
  const out: Point[] = [];
  for (let i = 0; i < cap; i++) out.push(kept[Math.round((i * (kept.length - 1)) / (cap - 1))]);
  return out;
}

export function commitStroke(s: AnnotatorState): AnnotatorState {
  const d = s.drawing;
  if (!d) return s;
  const done = { ...s, drawing: null };
  let points = d.points;
  if (d.tool === "pen" || d.tool === "mosaic") {
    points = simplify(points);
  } else {
    if (points.length < 2) return done;
    const [a, b] = points;
    const dx = Math.abs(a.x - b.x);
    const dy = Math.abs(a.y - b.y);
    if (d.tool === "arrow" ? Math.hypot(dx, dy) < MIN_SHAPE : dx < MIN_SHAPE && dy < MIN_SHAPE) return done;
  }
  return { ...done, ...pushHistory(s), strokes: [...s.strokes, { ...d, points }] };
}

export function setCrop(s: AnnotatorState, crop: Crop): AnnotatorState {
  const w = Math.min(1, Math.max(MIN_CROP_SIZE, crop.w));
  const h = Math.min(1, Math.max(MIN_CROP_SIZE, crop.h));
  const next = { x: Math.min(1 - w, Math.max(0, crop.x)), y: Math.min(1 - h, Math.max(0, crop.y)), w, h };
  if (next.x === s.crop.x && next.y === s.crop.y && next.w === s.crop.w && next.h === s.crop.h) return s;
  return { ...s, ...pushHistory(s), crop: next };
}

export type CropHandle = "move" | "nw" | "ne" | "sw" | "se";

// The crop after dragging one handle by (dx, dy) from where it started.
export function dragCrop(start: Crop, handle: CropHandle, dx: number, dy: number): Crop {
  let { x, y, w, h } = start;
  const right = x + w;
  const bottom = y + h;
  if (handle === "move") {
    return { x: Math.min(1 - w, Math.max(0, x + dx)), y: Math.min(1 - h, Math.max(0, y + dy)), w, h };
  }
  if (handle === "nw" || handle === "sw") {
    x = Math.min(right - MIN_CROP_SIZE, Math.max(0, x + dx));
    w = right - x;
  } else w = Math.min(1 - x, Math.max(MIN_CROP_SIZE, w + dx));
  if (handle === "nw" || handle === "ne") {
    y = Math.min(bottom - MIN_CROP_SIZE, Math.max(0, y + dy));
    h = bottom - y;
  } else h = Math.min(1 - y, Math.max(MIN_CROP_SIZE, h + dy));
  return { x, y, w, h };
}

export function undo(s: AnnotatorState): AnnotatorState {
  const prev = s.past[s.past.length - 1];
  if (!prev) return s;
  return { ...s, strokes: prev.strokes, crop: prev.crop, drawing: null, past: s.past.slice(0, -1), future: [{ strokes: s.strokes, crop: s.crop }, ...s.future] };
}

export function redo(s: AnnotatorState): AnnotatorState {
  const next = s.future[0];
  if (!next) return s;
  return { ...s, strokes: next.strokes, crop: next.crop, drawing: null, past: [...s.past, { strokes: s.strokes, crop: s.crop }], future: s.future.slice(1) };
}

export function clearMarks(s: AnnotatorState): AnnotatorState {
  if (!s.strokes.length && isFullCrop(s.crop)) return s;
  return { ...s, ...pushHistory(s), strokes: [], crop: FULL_CROP };
}

export const isFullCrop = (c: Crop) => c.x === 0 && c.y === 0 && c.w === 1 && c.h === 1;
export const hasEdits = (s: AnnotatorState) => s.strokes.length > 0 || !isFullCrop(s.crop);

export type AnnotatorKey = "cancel" | "undo" | "redo" | null;

export function annotatorKeyAction(e: { key: string; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }): AnnotatorKey {
  if (e.key === "Escape") return "cancel";
  const mod = e.ctrlKey || e.metaKey;
  if (!mod) return null;
  const k = e.key.toLowerCase();
  if (k === "z") return e.shiftKey ? "redo" : "undo";
  if (k === "y" && e.ctrlKey) return "redo";
  return null;
}

const EXT_BY_TYPE: Record<string, string> = { "image/png": ".png", "image/jpeg": ".jpg", "image/webp": ".webp", "image/gif": ".gif", "image/bmp": ".bmp" };

// "annotated-" once, then a safe base of at most 80 characters.
export function buildAnnotatedFilename(name: string, mime?: string): string {
  const ext = EXT_BY_TYPE[(mime ?? "").toLowerCase()] ?? ".png";
  let base = name.replace(/^.*[/\\]/, "").replace(/\.[^.]*$/, "");
  while (base.startsWith("annotated-")) base = base.slice("annotated-".length);
  base = Array.from(base.normalize("NFC").replace(/[^\p{L}\p{N}._-]/gu, "_"))
    .slice(0, 80)
    .join("");
  return "annotated-" + (base || "image") + ext;
}
