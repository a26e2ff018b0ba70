// The phone layout's edge swipe back, as pure steps: where it may start,
// when a drag becomes a swipe, and whether the release completes it.

export const EDGE_START_MAX = 20;
export const SWIPE_SLOP = 12;
export const SWIPE_MIN_RATIO = 1.5;
export const COMPLETE_FRACTION = 1 / 3;
export const COMPLETE_VELOCITY = 0.55;
export const FLICK_MIN_TRAVEL = 24;
export const CANCEL_VELOCITY = -0.35;
export const VELOCITY_WINDOW_MS = 100;
export const PARALLAX = 0.25;
export const MAX_SCRIM = 0.22;

export const startsAtEdge = (x: number): boolean => x <= EDGE_START_MAX;

export type DragVerdict = "pending" | "swipe" | "reject";

// Before the slop is travelled nothing is decided; a drag that goes
// vertical or left first belongs to the content (its scrolling).
export function judgeDrag(dx: number, dy: number): DragVerdict {
  const ady = Math.abs(dy);
  if (Math.abs(dx) < SWIPE_SLOP && ady < SWIPE_SLOP) return "pending";
  if (dx >= SWIPE_SLOP && dx >= SWIPE_MIN_RATIO * ady) return "swipe";
  return "reject";
}

export interface MoveSample {
  x: number;
  t: number;
}

// CSS pixels per millisecond over the moves of the last 100 ms.
export function releaseVelocity(samples: readonly MoveSample[]): number {
  if (samples.length < 2) return 0;
  const last = samples[samples.length - 1];
  const first = samples.find((s) => last.t - s.t <= VELOCITY_WINDOW_MS) ?? last;
  const dt = last.t - first.t;
  return dt > 0 ? (last.x - first.x) / dt : 0;
}

export function swipeCompletes(dx: number, velocity: number, width: number): boolean {
  if (velocity <= CANCEL_VELOCITY) return false;
  if (dx > width * COMPLETE_FRACTION) return true;
  return velocity >= COMPLETE_VELOCITY && dx >= FLICK_MIN_TRAVEL;
}
