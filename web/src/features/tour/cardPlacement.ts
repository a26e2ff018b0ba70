// Where the tour's card sits: beside the frame on the entry pages, in a
// window corner elsewhere.
import type { Rect } from "./tourPlan";

export interface Viewport {
  width: number;
  height: number;
  // Safe-area insets (zero on the desktop).
  insets?: { top: number; right: number; bottom: number; left: number };
}

// Exactly one of top/bottom is set.
export interface CardPlace {
  left: number;
  width: number;
  top?: number;
  bottom?: number;
}

export const CORNER_GAP = 20;
export const CORNER_CARD_WIDTH = 388;
export const BESIDE_MIN_ROOM = 304;
export const BESIDE_MAX_WIDTH = 344;
export const STACKED_MAX_WIDTH = 350;
// Between the card and the frame it explains.
export const CARD_GAP = 16;
const LEFT_CARD_MARGIN = 32;
const LEFT_MIN_FRAME_X = 320;

const zero = { top: 0, right: 0, bottom: 0, left: 0 };

function besideFrame(frame: Rect, view: Viewport, cardHeight: number): CardPlace {
  const inset = view.insets ?? zero;
  const room = frame.left - inset.left;
  if (room >= BESIDE_MIN_ROOM) {
    const width = Math.min(BESIDE_MAX_WIDTH, room - 2 * CARD_GAP);
    const top = Math.min(Math.max(inset.top + CARD_GAP, frame.top), view.height - inset.bottom - CARD_GAP - cardHeight);
    return { left: frame.left - CARD_GAP - width, width, top: Math.max(inset.top + CARD_GAP, top) };
  }
  const safeWidth = view.width - inset.left - inset.right;
  const width = Math.min(STACKED_MAX_WIDTH, safeWidth - 2 * CARD_GAP);
  const left = inset.left + (safeWidth - width) / 2;
  const above = frame.top - inset.top;
  const below = view.height - inset.bottom - (frame.top + frame.height);
  return below >= above ? { left, width, top: frame.top + frame.height + CARD_GAP } : { left, width, bottom: view.height - frame.top + CARD_GAP };
}

const overlaps = (a: Rect, b: Rect) => a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;

function inCorner(frame: Rect, view: Viewport, cardHeight: number): CardPlace {
  const inset = view.insets ?? zero;
  const right = inset.right + CORNER_GAP;
  const bottom = inset.bottom + CORNER_GAP;
  const top = inset.top + CORNER_GAP;
  const lowerRight: CardPlace = { left: view.width - right - CORNER_CARD_WIDTH, width: CORNER_CARD_WIDTH, bottom };
  const covered: Rect = { left: lowerRight.left, top: view.height - bottom - cardHeight, width: CORNER_CARD_WIDTH, height: cardHeight };
  if (!overlaps(frame, covered)) return lowerRight;
  if (frame.top - top >= cardHeight + CARD_GAP) return { ...lowerRight, bottom: undefined, top };
  const highUp = frame.top + frame.height / 2 < view.height / 2;
  if (highUp && frame.left >= LEFT_MIN_FRAME_X) {
    const left = inset.left + CORNER_GAP;
    return { left, width: Math.min(CORNER_CARD_WIDTH, frame.left - LEFT_CARD_MARGIN), bottom };
  }
  return lowerRight;
}

export function placeCard(frame: Rect, view: Viewport, entryPage: boolean, cardHeight: number): CardPlace {
  const place = entryPage ? besideFrame(frame, view, cardHeight) : inCorner(frame, view, cardHeight);
  if (place.top === undefined) delete place.top;
  if (place.bottom === undefined) delete place.bottom;
  return place;
}
