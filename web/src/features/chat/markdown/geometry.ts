// Widths around a message: the bubble, the reply column and list markers.

export const DESKTOP_BUBBLE_MAX = 640;
export const REPLY_MAX = 704;
// A message row gives its content at most this share of the row.
export const ROW_CONTENT_SHARE = 0.85;

export const desktopBubbleCap = (paneWidth: number): number => Math.min(DESKTOP_BUBBLE_MAX, Math.floor(paneWidth * ROW_CONTENT_SHARE));

export const replyOuterWidth = (available: number, reserved: number): number => Math.max(1, Math.min(REPLY_MAX, available - reserved));

// The marker column of a list: a bullet's, or room for the widest number.
export function listIndent(ordered: boolean, lastNumber: number): number {
  if (!ordered) return 16;
  return Math.max(16, 9 * String(Math.max(0, Math.trunc(lastNumber))).length + 6);
}
