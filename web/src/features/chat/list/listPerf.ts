// How the conversation list paints: the newest rows first, then older ones
// in small slices so a long conversation never blocks a frame, and only as
// far up as the reader could reach soon.

export const CHAT_LIST_PERF = {
  initialRows: 8,
  batchRows: 6,
  // Rows are painted up to this many viewport heights above the view.
  windowScreens: 7,
  batchMs: 50,
  scrollThrottleMs: 16,
} as const;

// Older pages are asked for once the view is this share of its height away
// from the oldest painted row.
export const OLDEST_END_THRESHOLD = 0.2;

// Within this many pixels of the newest row the list counts as at the bottom
// (subpixel layout and a last partial line must not break stick-to-bottom).
export const BOTTOM_SLACK_PX = 24;

export interface PaintState {
  painted: number;
  total: number;
  // Height of the painted rows and how far the view is above the bottom.
  paintedHeight: number;
  fromBottom: number;
  viewportHeight: number;
}

// The number of newest rows to paint after one batching tick.
export function nextPaintCount(s: PaintState): number {
  const painted = Math.min(Math.max(s.painted, CHAT_LIST_PERF.initialRows), s.total);
  if (painted >= s.total) return s.total;
  // Before the first layout nothing is measured: keep to the first slice.
  if (s.viewportHeight <= 0) return painted;
  const reach = s.fromBottom + CHAT_LIST_PERF.windowScreens * s.viewportHeight;
  if (s.paintedHeight >= reach) return painted;
  return Math.min(s.total, painted + CHAT_LIST_PERF.batchRows);
}

export const distanceFromBottom = (scrollTop: number, scrollHeight: number, clientHeight: number): number =>
  Math.max(0, scrollHeight - clientHeight - scrollTop);

export const isAtBottom = (scrollTop: number, scrollHeight: number, clientHeight: number): boolean =>
  distanceFromBottom(scrollTop, scrollHeight, clientHeight) <= BOTTOM_SLACK_PX;

export interface ScrollView {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

// How long after a wheel, touch, key or press on the list a scroll counts as
// the reader's own.
export const USER_SCROLL_MS = 400;

// Whether the list still follows its newest row after a scroll event. The
// reader leaves the bottom by moving the view; a scroll the engine makes
// because the rows or the view changed size (a row replaced and the top
// clamped, a notice taking room) must not count, or the list stops following
// new rows while nobody touched it.
export function staysAtNewest(wasAtNewest: boolean, before: ScrollView, now: ScrollView, readerMoved: boolean): boolean {
  if (isAtBottom(now.scrollTop, now.scrollHeight, now.clientHeight)) return true;
  if (!wasAtNewest || readerMoved) return false;
  return before.scrollHeight !== now.scrollHeight || before.clientHeight !== now.clientHeight;
}

export const nearOldestEnd = (scrollTop: number, clientHeight: number): boolean => scrollTop <= OLDEST_END_THRESHOLD * clientHeight;

export interface AnchorInput {
  // The list was at its newest row before the change.
  stuckToBottom: boolean;
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
  // Offset of the row that was the oldest painted one, before and after the
  // change; null when it is gone (the conversation was replaced).
  anchorBefore: number | null;
  anchorAfter: number | null;
}

// Where the view goes after the rows changed, or null to leave it: at the
// bottom it follows the newest row; elsewhere the row the reader sees keeps
// its place when rows are painted or merged in above it. Engines differ in
// scroll anchoring, so the list does it itself.
export function correctedScrollTop(a: AnchorInput): number | null {
  if (a.stuckToBottom) {
    const bottom = Math.max(0, a.scrollHeight - a.clientHeight);
    return bottom === a.scrollTop ? null : bottom;
  }
  if (a.anchorBefore === null || a.anchorAfter === null) return null;
  const shift = a.anchorAfter - a.anchorBefore;
  return shift === 0 ? null : a.scrollTop + shift;
}
