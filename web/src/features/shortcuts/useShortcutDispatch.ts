import { useEffect, useRef } from "react";
import { shortcutCaptureActive } from "./captureFlag";
import { connectShortcutDispatch, type ShortcutHandlers } from "./dispatch";
import { isMacKeyboard } from "./keyboardPlatform";
import { pageVoiceKeys } from "./pageVoiceKeys";
import { shortcutBindings, subscribeShortcuts } from "./store";

export interface ShortcutDispatchOptions extends ShortcutHandlers {
  // Off outside the desktop shell, where the browser owns these keys.
  enabled?: boolean;
}

// The root's shortcut listener for this window. The handlers may change on
// every render; the listener always calls the latest ones.
export function useShortcutDispatch({ enabled = true, ...handlers }: ShortcutDispatchOptions): void {
  const latest = useRef<ShortcutHandlers>(handlers);
  useEffect(() => {
    latest.current = handlers;
  });
  useEffect(() => {
    if (!enabled) return;
    // Subscribing keeps the bindings following the other windows' saves.
    const unsubscribe = subscribeShortcuts(() => {});
    const disconnect = connectShortcutDispatch({
      bindings: shortcutBindings,
      mac: isMacKeyboard(),
      capturing: shortcutCaptureActive,
      voice: pageVoiceKeys,
      handlers: () => latest.current,
    });
    return () => {
      disconnect();
      unsubscribe();
    };
  }, [enabled]);
}
