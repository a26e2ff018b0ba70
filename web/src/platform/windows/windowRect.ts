import type { Monitor } from "#/platform/bridge";
import { readStoredJson, pageStorage, type KeyValueStore } from "#/platform/storage";

export const VIEWER_BOUNDS_KEY = "image_viewer_window_bounds_v1";
export const VIEWER_MIN = { width: 480, height: 360 } as const;
export const VIEWER_DEFAULT = { width: 1000, height: 760 } as const;
export const VIEWER_TOOLBAR_HEIGHT = 52;
export const MEASURE_TIMEOUT_MS = 400;

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

// Where the viewer opens, in logical pixels: a position, or centred by the host.
export type WindowPlacement = { width: number; height: number } & ({ x: number; y: number } | { center: true });

export function readRememberedViewerBounds(store: KeyValueStore | null = pageStorage()): Rect | null {
  const v = readStoredJson(VIEWER_BOUNDS_KEY, store) as Partial<Record<keyof Rect, unknown>> | null;
  if (typeof v !== "object" || v === null) return null;
  const { x, y, width, height } = v;
  const finite = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n);
  if (!finite(x) || !finite(y) || !finite(width) || !finite(height) || width <= 0 || height <= 0) return null;
  return { x, y, width, height };
}

// The monitor's work area (its whole geometry when it reports none) in
// logical pixels; the host answers physical ones.
export function logicalWorkArea(monitor: Monitor): Rect {
  const scale = monitor.scaleFactor > 0 ? monitor.scaleFactor : 1;
  const area = monitor.workArea ?? { position: monitor.position, size: monitor.size };
  return {
    x: area.position.x / scale,
    y: area.position.y / scale,
    width: area.size.width / scale,
    height: area.size.height / scale,
  };
}

const clamp = (v: number, lo: number, hi: number) => Math.min(Math.max(v, lo), hi);
const centred = (area: Rect, width: number, height: number): WindowPlacement => ({
  width,
  height,
  x: Math.round(area.x + (area.width - width) / 2),
  y: Math.round(area.y + (area.height - height) / 2),
});

export function initialWindowRect(input: {
  monitor: Monitor | null;
  remembered: Rect | null;
  imageSize: { width: number; height: number } | null;
}): WindowPlacement {
  if (!input.monitor) return { ...VIEWER_DEFAULT, center: true };
  const area = logicalWorkArea(input.monitor);
  const box = {
    width: Math.max(VIEWER_MIN.width, Math.floor(area.width * 0.8)),
    height: Math.max(VIEWER_MIN.height, Math.floor(area.height * 0.8)),
  };
  const r = input.remembered;
  if (r) {
    const cx = r.x + r.width / 2;
    const cy = r.y + r.height / 2;
    // A centre on no monitor we know of (one since unplugged) is not used.
    if (cx >= area.x && cx < area.x + area.width && cy >= area.y && cy < area.y + area.height) {
      const width = Math.min(Math.max(r.width, VIEWER_MIN.width), area.width);
      const height = Math.min(Math.max(r.height, VIEWER_MIN.height), area.height);
      return {
        width,
        height,
        x: clamp(r.x, area.x, area.x + area.width - width),
        y: clamp(r.y, area.y, area.y + area.height - height),
      };
    }
  }
  const image = input.imageSize;
  if (image && image.width > 0 && image.height > 0) {
    const room = { width: box.width, height: box.height - VIEWER_TOOLBAR_HEIGHT };
    const scale = Math.min(1, room.width / image.width, room.height / image.height);
    const width = Math.max(VIEWER_MIN.width, Math.round(image.width * scale));
    const height = Math.max(VIEWER_MIN.height, Math.round(image.height * scale) + VIEWER_TOOLBAR_HEIGHT);
    return centred(area, width, height);
  }
  return centred(area, box.width, box.height);
}

// The image's natural size, or null when it does not decode within the time-out.
export async function measureImage(uri: string, timeoutMs = MEASURE_TIMEOUT_MS): Promise<{ width: number; height: number } | null> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const img = new Image();
    img.src = uri;
    const decoded = await Promise.race([
      img.decode().then(() => true),
      new Promise<false>((resolve) => (timer = setTimeout(() => resolve(false), timeoutMs))),
    ]);
    if (!decoded || !img.naturalWidth || !img.naturalHeight) return null;
    return { width: img.naturalWidth, height: img.naturalHeight };
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}
