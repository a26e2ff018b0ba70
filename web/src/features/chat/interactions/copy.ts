// What "copy" puts on the clipboard for one message.
import { parseQuoted, quoteLabel } from "./quote";

export const COPIED_TOAST_MS = 1400;
export const SCREEN_NOTICE_MS = 2500;

export function copyTextOf(text: string): string {
  const parsed = parseQuoted(text);
  if (!parsed.quote) return text;
  return parsed.body.trim() ? parsed.body : quoteLabel(parsed.quote);
}

export const copiedToastVisible = (copiedAt: number | null, now: number) => copiedAt !== null && now - copiedAt < COPIED_TOAST_MS;

// A selection inside this message (not collapsed) is what "copy selection" takes.
export function selectionInside(element: Element | null, selection: Selection | null): string | null {
  if (!element || !selection || selection.rangeCount === 0 || selection.isCollapsed) return null;
  const node = selection.getRangeAt(0).commonAncestorContainer;
  if (!element.contains(node)) return null;
  const text = selection.toString();
  return text ? text : null;
}
