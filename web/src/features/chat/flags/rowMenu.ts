// The conversation row's menu: which items it offers, its size, and where
// it opens so that it stays inside the window.
import { t } from "#/i18n/translate";
import "./texts";

export type RowMenuItemId = "read" | "pin" | "mute" | "openWindow" | "copyAlias" | "profile" | "detail" | "hide";

export interface RowMenuItem {
  id: RowMenuItemId;
  label: string;
}

export interface RowMenuState {
  unread: boolean;
  canPin: boolean;
  pinned: boolean;
  canMute: boolean;
  muted: boolean;
  canOpenWindow: boolean;
  // The account the row belongs to, when the list shows several.
  profileLabel?: string;
  hidden: boolean;
}

export function agentRowMenuItems(s: RowMenuState): RowMenuItem[] {
  const items: RowMenuItem[] = [{ id: "read", label: t(s.unread ? "chat.rowMenu.markRead" : "chat.rowMenu.markUnread") }];
  if (s.canPin) items.push({ id: "pin", label: t(s.pinned ? "chat.rowMenu.unpin" : "chat.rowMenu.pin") });
  if (s.canMute) items.push({ id: "mute", label: t(s.muted ? "chat.rowMenu.unmute" : "chat.rowMenu.mute") });
  if (s.canOpenWindow) items.push({ id: "openWindow", label: t("chat.rowMenu.openWindow") });
  items.push({ id: "copyAlias", label: t("chat.rowMenu.copyAlias") });
  if (s.profileLabel) items.push({ id: "profile", label: s.profileLabel });
  items.push({ id: "detail", label: t("chat.rowMenu.detail") });
  items.push({ id: "hide", label: t(s.hidden ? "chat.rowMenu.restore" : "chat.rowMenu.hide") });
  return items;
}

export interface RowMenuMetrics {
  fontSize: number;
  paddingX: number;
  paddingY: number;
  itemHeight: number;
  width: number;
}

export function rowMenuMetrics(touch: boolean, scale: number, fontScale: number): RowMenuMetrics {
  const fontSize = (touch ? 15 : 13) * fontScale;
  const paddingX = (touch ? 16 : 14) * scale;
  const minWidth = touch ? Math.max(140, 156 * scale) : 150 * scale;
  return {
    fontSize,
    paddingX,
    paddingY: 6 * scale,
    itemHeight: touch ? Math.max(44, 44 * scale) : 34 * scale,
    // Room for six characters at least, so short labels still read as a menu.
    width: Math.max(minWidth, 6 * fontSize + 2 * paddingX + 8),
  };
}

export const rowMenuHeight = (m: RowMenuMetrics, items: number): number => 2 * m.paddingY + items * m.itemHeight;

export interface Insets {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

export interface AnchorInput {
  x: number;
  y: number;
  menuWidth: number;
  menuHeight: number;
  viewportWidth: number;
  viewportHeight: number;
  insets?: Insets;
  margin?: number;
  gap?: number;
}

// One axis: after the pointer, else before it, then held inside the edges
// (the start edge wins for a menu larger than the window).
function place(at: number, size: number, start: number, end: number, gap: number): number {
  let pos = at + gap;
  if (pos + size > end) pos = at - gap - size;
  return Math.max(start, Math.min(pos, end - size));
}

export function anchorRowMenu(a: AnchorInput): { left: number; top: number } {
  const insets = a.insets ?? { top: 0, right: 0, bottom: 0, left: 0 };
  const margin = a.margin ?? 8;
  const gap = a.gap ?? 4;
  return {
    left: place(a.x, a.menuWidth, margin + insets.left, a.viewportWidth - margin - insets.right, gap),
    top: place(a.y, a.menuHeight, margin + insets.top, a.viewportHeight - margin - insets.bottom, gap),
  };
}
