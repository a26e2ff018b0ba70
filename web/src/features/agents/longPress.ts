// Press, long press and right click on a row. A long press (400 ms, at most
// 10 px of movement) counts only for touch; the click that ends a long
// press that opened something is swallowed.
export const LONG_PRESS_MS = 400;
export const LONG_PRESS_SLOP_PX = 10;
// Where a menu opens for a keyboard context-menu event, which has no coordinates.
export const KEYBOARD_MENU_POINT = { x: 180, y: 180 } as const;

export interface PressStart {
  x: number;
  y: number;
  touch: boolean;
}

export const movedTooFar = (start: PressStart, x: number, y: number): boolean => Math.hypot(x - start.x, y - start.y) > LONG_PRESS_SLOP_PX;

export type LongPressAct = "menu" | "detail" | "none";

// What a completed touch long press does: in the full list the row menu
// where pinning is offered, else the node page; in the sidebar the node page.
export function longPressAct(touch: boolean, compact: boolean, canPin: boolean): LongPressAct {
  if (!touch) return "none";
  if (compact) return "detail";
  return canPin ? "menu" : "detail";
}

export function contextMenuPoint(e: { clientX: number; clientY: number; detail?: number }): { x: number; y: number } {
  // A keyboard menu key gives (0, 0) and no pointer detail.
  if (e.clientX === 0 && e.clientY === 0) return { ...KEYBOARD_MENU_POINT };
  return { x: e.clientX, y: e.clientY };
}
