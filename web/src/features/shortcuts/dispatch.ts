import type { ShortcutBindings } from "./bindings";
import { isVoiceShortcut, shortcutAction, type TabScreen } from "./catalog";
import { requestAgentSearchFocus } from "./agentSearchFocus";
import { comboFromEvent, isComposingKey, type ShortcutKeyEvent } from "./combo";
import type { VoiceKeys } from "./voiceKeys";
import { shortcutForCombo } from "./bindings";

// What the window does with each kind of shortcut. A kind without a handler
// is not this window's to act on and the key passes through.
export interface ShortcutHandlers {
  onScreen?: (screen: TabScreen) => void;
  // Shows the agents list where the current screen has none; the focus
  // request for its search field follows.
  onAgentSearch?: () => void;
  onSettings?: () => void;
}

export interface DispatchContext {
  bindings: () => ShortcutBindings;
  mac: boolean;
  capturing: () => boolean;
  voice: VoiceKeys;
  handlers: () => ShortcutHandlers;
}

type DispatchEvent = ShortcutKeyEvent & { preventDefault(): void };

// One key press at the window. Returns whether it was consumed.
export function dispatchShortcutKey(e: DispatchEvent, ctx: DispatchContext): boolean {
  if (e.defaultPrevented || isComposingKey(e) || ctx.capturing()) return false;
  const combo = comboFromEvent(e, ctx.mac);
  const shortcut = shortcutForCombo(ctx.bindings(), combo);
  if (isVoiceShortcut(shortcut) || combo === "Escape") {
    const consumed = ctx.voice.keyDown({ combo, shortcut, repeat: !!e.repeat });
    if (consumed) e.preventDefault();
    return consumed;
  }
  if (shortcut === null) return false;
  const action = shortcutAction(shortcut);
  const handlers = ctx.handlers();
  const act =
    action.kind === "screen" ? handlers.onScreen && (() => handlers.onScreen?.(action.screen))
    : action.kind === "settings" ? handlers.onSettings
    : action.kind === "agentSearch" && handlers.onAgentSearch ? () => {
        handlers.onAgentSearch?.();
        requestAgentSearchFocus();
      }
    : undefined;
  if (!act) return false;
  e.preventDefault();
  act();
  return true;
}

type DispatchTarget = Pick<Window, "addEventListener" | "removeEventListener">;

// The window's shortcut listeners. Key-down is taken in the capture phase so
// that a shortcut acts wherever the focus is; key-up and blur only ever end a
// held voice recording.
export function connectShortcutDispatch(
  ctx: DispatchContext,
  target: DispatchTarget | undefined = (globalThis as { window?: DispatchTarget }).window,
): () => void {
  if (!target) return () => {};
  const onKeyDown = (e: Event) => void dispatchShortcutKey(e as KeyboardEvent, ctx);
  const onKeyUp = (e: Event) => {
    const event = e as KeyboardEvent;
    if (ctx.voice.keyUp(event, ctx.mac)) event.preventDefault();
  };
  const onBlur = () => ctx.voice.blur();
  target.addEventListener("keydown", onKeyDown, { capture: true });
  target.addEventListener("keyup", onKeyUp, { capture: true });
  target.addEventListener("blur", onBlur);
  return () => {
    target.removeEventListener("keydown", onKeyDown, { capture: true });
    target.removeEventListener("keyup", onKeyUp, { capture: true });
    target.removeEventListener("blur", onBlur);
  };
}
