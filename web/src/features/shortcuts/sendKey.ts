import type { ShortcutKeyEvent } from "./combo";

// Which Enter sends a composed message: plain Enter (Shift+Enter breaks the
// line) or Mod+Enter (Enter breaks the line).
export const SEND_KEYS = ["enter", "modEnter"] as const;
export type SendKey = (typeof SEND_KEYS)[number];
export const DEFAULT_SEND_KEY: SendKey = "enter";

export const parseSendKey = (value: unknown): SendKey => (value === "modEnter" ? "modEnter" : DEFAULT_SEND_KEY);

export type EnterAction = "send" | "newline" | null;

// What an Enter press in the composer does; null leaves it to the editor
// (other keys, composing text, and combinations the send key does not name).
export function composerEnterAction(e: ShortcutKeyEvent, sendKey: SendKey, mac: boolean): EnterAction {
  if (e.isComposing || e.keyCode === 229) return null;
  if (e.key !== "Enter" && e.code !== "Enter" && e.code !== "NumpadEnter") return null;
  const mod = mac ? e.metaKey : e.ctrlKey;
  const other = mac ? e.ctrlKey : e.metaKey;
  if (e.altKey || other) return null;
  if (sendKey === "enter") {
    if (mod) return null;
    return e.shiftKey ? "newline" : "send";
  }
  if (e.shiftKey) return mod ? null : "newline";
  return mod ? "send" : "newline";
}
