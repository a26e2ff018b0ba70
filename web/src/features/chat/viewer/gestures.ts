// Touch gestures of the viewer as plain maths: two fingers zoom and move
// the picture together (the picture point under the fingers stays under
// them), a quick second tap toggles the zoom, and a released swipe steps
// or closes. The component feeds pointer positions and times.
import { clampView, type Size, type View } from "./model";

export const DOUBLE_TAP_MS = 280;
export const DOUBLE_TAP_SLOP = 30;
export const TAP_SLOP = 10;
export const SWIPE_DISTANCE_RATIO = 0.22;
export const SWIPE_VELOCITY = 0.5;
export const DISMISS_DISTANCE = 120;
export const DISMISS_VELOCITY = 0.8;
// While the fingers are down the zoom may overshoot; on release it settles.
export const PINCH_MIN = 0.7;
export const PINCH_MAX = 5;
export const MIN_SCALE = 1;
export const MAX_SCALE = 4;
export const UNZOOMED_SLACK = 1.01;

export interface Point {
  x: number;
  y: number;
}

const distance = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);
const midpoint = (a: Point, b: Point): Point => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });

export interface PinchStart {
  view: View;
  a: Point;
  b: Point;
}

// The view for the fingers now at (a, b), from where they went down. Fingers
// that started on one spot cannot give a ratio: the view only moves.
export function pinchView(start: PinchStart, a: Point, b: Point, image: Size, box: Size, limits: { min: number; max: number } | null = null): View {
  const d0 = distance(start.a, start.b);
  const ratio = d0 > 0 ? distance(a, b) / d0 : 1;
  let scale = start.view.scale * ratio;
  if (limits) scale = Math.min(limits.max, Math.max(limits.min, scale));
  const m0 = midpoint(start.a, start.b);
  const m1 = midpoint(a, b);
  const ix = (m0.x - start.view.x) / start.view.scale;
  const iy = (m0.y - start.view.y) / start.view.scale;
  const next = { scale, x: m1.x - ix * scale, y: m1.y - iy * scale };
  return limits ? next : clampView(next, image, box);
}

// The in-page viewer's zoom after the fingers left: back into 1..4, and
// "hardly zoomed" counts as not zoomed.
export function settlePinchScale(scale: number): number {
  const s = Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale));
  return s <= UNZOOMED_SLACK ? MIN_SCALE : s;
}

export interface Tap extends Point {
  at: number;
}

export const isDoubleTap = (first: Tap | null, second: Tap): boolean =>
  !!first && second.at - first.at >= 0 && second.at - first.at <= DOUBLE_TAP_MS && distance(first, second) <= DOUBLE_TAP_SLOP;

export type Release = "tap" | "prev" | "next" | "close" | "none";

// What a single finger's release means when the picture is not zoomed.
// Velocities are pixels per millisecond over the whole movement.
export function releaseOutcome(input: { dx: number; dy: number; ms: number; width: number }): Release {
  const { dx, dy, width } = input;
  const ms = Math.max(1, input.ms);
  if (Math.hypot(dx, dy) < TAP_SLOP) return "tap";
  if (Math.abs(dx) >= Math.abs(dy)) {
    if (Math.abs(dx) > width * SWIPE_DISTANCE_RATIO || Math.abs(dx) / ms > SWIPE_VELOCITY) return dx < 0 ? "next" : "prev";
    return "none";
  }
  if (Math.abs(dy) > DISMISS_DISTANCE || (Math.abs(dy) > TAP_SLOP && Math.abs(dy) / ms > DISMISS_VELOCITY)) return "close";
  return "none";
}
