// Dictation in the composer, over the page's controller for this control.
import { useEffect, useState, useSyncExternalStore } from "react";
import { captureSupported } from "./capture";
import { VoiceInputController, type VoiceHandlers } from "./voiceInputController";
import "./texts";

export { formatElapsed } from "./voiceInputController";

export function useVoiceInput(handlers: VoiceHandlers) {
  const [controller] = useState(() => new VoiceInputController());
  useEffect(() => {
    controller.setHandlers(handlers);
  });
  const view = useSyncExternalStore(controller.subscribe, controller.snapshot);
  return { available: captureSupported(), configured: view.source.kind !== "none", ...view, controller };
}
