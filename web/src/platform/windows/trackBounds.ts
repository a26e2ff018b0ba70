import { writeStored, pageStorage, type KeyValueStore } from "#/platform/storage";
import { VIEWER_BOUNDS_KEY } from "./windowRect";
import { deferredUnlisten, shellWindowHost, type WindowHost } from "./windowHost";

export const BOUNDS_SETTLE_MS = 400;

// In the viewer window: once a move or resize has settled, the window's
// rectangle (logical pixels, whole numbers) is remembered for the next
// viewer, unless it is maximised or minimised. Failures only lose the memory.
export function trackWindowBounds(host: WindowHost = shellWindowHost, store: () => KeyValueStore | null = pageStorage): () => void {
  const label = host.ownLabel();
  if (!host.inShell() || !label) return () => {};
  let timer: ReturnType<typeof setTimeout> | undefined;
  const save = async () => {
    try {
      if ((await host.isMaximized(label)) || (await host.isMinimized(label))) return;
      const [position, size, scale] = await Promise.all([host.outerPosition(label), host.innerSize(label), host.scaleFactor(label)]);
      const s = scale > 0 ? scale : 1;
      const rect = {
        x: Math.round(position.x / s),
        y: Math.round(position.y / s),
        width: Math.round(size.width / s),
        height: Math.round(size.height / s),
      };
      writeStored(VIEWER_BOUNDS_KEY, JSON.stringify(rect), store());
    } catch {
      // The next move tries again.
    }
  };
  const stop = deferredUnlisten(
    host
      .onMovedOrResized(() => {
        clearTimeout(timer);
        timer = setTimeout(() => void save(), BOUNDS_SETTLE_MS);
      })
      .catch(() => {}),
  );
  return () => {
    clearTimeout(timer);
    stop();
  };
}
