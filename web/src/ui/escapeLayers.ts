// One stack of the things Escape closes (an update prompt, a dialog, the
// tour, a settings page): only the top one hears it, so one key press never
// closes a dialog and the page beneath it together.
import { useEffect, useRef } from "react";

export type EscapeHandler = () => void;

export class EscapeLayerStack {
  private readonly layers: Array<{ handler: () => EscapeHandler | null }> = [];

  // A layer whose handler is null right now lets Escape pass to the one below.
  push(handler: () => EscapeHandler | null): () => void {
    const layer = { handler };
    this.layers.push(layer);
    return () => {
      const i = this.layers.indexOf(layer);
      if (i >= 0) this.layers.splice(i, 1);
    };
  }

  // True when a layer took the key.
  handle(key: string): boolean {
    if (key !== "Escape") return false;
    for (let i = this.layers.length - 1; i >= 0; i--) {
      const run = this.layers[i].handler();
      if (run) {
        run();
        return true;
      }
    }
    return false;
  }

  get depth(): number {
    return this.layers.length;
  }
}

export const escapeLayers = new EscapeLayerStack();

let listening = false;
function listen(): void {
  if (listening || typeof window === "undefined") return;
  listening = true;
  window.addEventListener("keydown", (e) => {
    if (e.defaultPrevented || e.isComposing) return;
    if (escapeLayers.handle(e.key)) e.preventDefault();
  });
}

// Pushes a layer while mounted; the newest mount is on top. A null handler
// keeps the layer's place but lets Escape through.
export function useEscapeLayer(handler: EscapeHandler | null | undefined): void {
  const current = useRef(handler);
  useEffect(() => {
    current.current = handler;
  });
  useEffect(() => {
    listen();
    return escapeLayers.push(() => current.current ?? null);
  }, []);
}
