import type { ShortcutBindings } from "./bindings";
import type { ShortcutId } from "./catalog";
import { setShortcutCaptureActive } from "./captureFlag";
import { comboFromEvent, isComposingKey, normalizeCombo, type ShortcutKeyEvent } from "./combo";
import { judgeCapture, type CaptureJudgement } from "./judge";

// One key press while a binding is being recorded.
export type RecordStep =
  | { kind: "ignore" } // composing text, or only modifiers so far: keep waiting
  | { kind: "cancel" } // Escape ends the recording without a change
  | { kind: "judged"; judgement: CaptureJudgement };

export function recordKey(e: ShortcutKeyEvent, id: ShortcutId, bindings: ShortcutBindings, mac: boolean): RecordStep {
  if (isComposingKey(e)) return { kind: "ignore" };
  // A key whose name cannot be stored (the keypad's "+") waits like a modifier.
  const combo = normalizeCombo(comboFromEvent(e, mac));
  if (combo === null) return { kind: "ignore" };
  if (combo === "Escape") return { kind: "cancel" };
  return { kind: "judged", judgement: judgeCapture(id, combo, bindings, mac) };
}

type KeyTarget = Pick<Window, "addEventListener" | "removeEventListener">;

export interface RecorderOptions {
  id: ShortcutId;
  bindings: () => ShortcutBindings;
  mac: boolean;
  onStep: (step: Exclude<RecordStep, { kind: "ignore" }>) => void;
  target?: KeyTarget;
}

// Records one binding: every key goes to the recorder and to nothing else
// (the window's shortcut and zoom listeners also stand aside through the
// capture flag). Returns the stop, which the editor calls when the recording
// ends for any reason.
export function startShortcutRecorder({ id, bindings, mac, onStep, target = (globalThis as { window?: KeyTarget }).window }: RecorderOptions): () => void {
  if (!target) return () => {};
  setShortcutCaptureActive(true);
  const onKey = (e: Event) => {
    const event = e as KeyboardEvent;
    event.preventDefault();
    event.stopImmediatePropagation();
    const step = recordKey(event, id, bindings(), mac);
    if (step.kind !== "ignore") onStep(step);
  };
  target.addEventListener("keydown", onKey, { capture: true });
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    target.removeEventListener("keydown", onKey, { capture: true });
    setShortcutCaptureActive(false);
  };
}
