import type { LocalIpcEvent } from "#/local/ipc";
import { PROCESS_FRAME_MS } from "./turn";

// Folds a fast event stream into one delivery per frame, so a turn paints
// at most once per batch; the end of a turn is never held back.

export interface ProcessEventBatcher {
  push(event: LocalIpcEvent): void;
  flushNow(): void;
  dispose(): void;
}

export function createProcessEventBatcher(onBatch: (events: LocalIpcEvent[]) => void, frameMs: number = PROCESS_FRAME_MS): ProcessEventBatcher {
  let queue: LocalIpcEvent[] = [];
  let timer: ReturnType<typeof setTimeout> | null = null;
  let disposed = false;
  const flushNow = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (queue.length === 0 || disposed) return;
    const batch = queue;
    queue = [];
    onBatch(batch);
  };
  return {
    push(event) {
      if (disposed) return;
      queue.push(event);
      if (event.kind === "turn_state") return flushNow();
      if (timer === null) timer = setTimeout(flushNow, frameMs);
    },
    flushNow,
    dispose() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      queue = [];
      disposed = true;
    },
  };
}
