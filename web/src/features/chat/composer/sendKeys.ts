import type { SendKey } from "#/features/shortcuts/sendKey";
import { t } from "#/i18n/translate";
import "../texts/chatLogic";

export interface EnterEvent {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  isComposing?: boolean;
  keyCode?: number;
}

// keyCode 229: the input method owns the key (WebKitGTK under IBus and fcitx
// reports it on keydown during composition; Chromium sets isComposing).
export const isImeComposing = (e: Pick<EnterEvent, "isComposing" | "keyCode">): boolean => e.isComposing === true || e.keyCode === 229;

export function shouldSendOnEnter(e: EnterEvent, preference: SendKey): boolean {
  if (e.key !== "Enter" || isImeComposing(e)) return false;
  if (preference === "enter") return !e.ctrlKey && !e.metaKey && !e.shiftKey;
  return (e.ctrlKey || e.metaKey) && !e.shiftKey;
}

export function composerShortcutHint(preference: SendKey, mac: boolean): string {
  if (preference === "enter") return t("chat.sendHint.enter");
  return t("chat.sendHint.modEnter", { mod: mac ? "⌘" : "Ctrl" });
}
