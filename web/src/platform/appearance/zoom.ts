import { ListenerSet } from "#/platform/listenerSet";
import { readStored, writeStored, type KeyValueStore, pageStorage } from "#/platform/storage";

export const ZOOM_KEY = "ravo_desktop_zoom_v1";
export const ZOOM_MIN = 80;
export const ZOOM_MAX = 150;
export const ZOOM_STEP = 10;
export const ZOOM_DEFAULT = 100;

export type ZoomChange = "in" | "out" | "reset";
export type ZoomError = "apply" | "store" | null;

export function parseStoredZoom(text: string | null): number {
  const n = Number(text);
  if (text === null || text.trim() === "" || !Number.isInteger(n) || n % ZOOM_STEP !== 0 || n < ZOOM_MIN || n > ZOOM_MAX) return ZOOM_DEFAULT;
  return n;
}

export interface ZoomKeyEvent {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  isComposing?: boolean;
  defaultPrevented?: boolean;
}

// Which zoom change a key press asks for, or null. On a Mac the Command key
// without Control, elsewhere Control without Meta.
export function zoomChangeForKey(e: ZoomKeyEvent, isMac: boolean, recording: boolean): ZoomChange | null {
  if (e.isComposing || e.defaultPrevented || e.altKey || recording) return null;
  const modifier = isMac ? e.metaKey && !e.ctrlKey : e.ctrlKey && !e.metaKey;
  if (!modifier) return null;
  if (e.key === "+" || e.key === "=" || e.code === "NumpadAdd") return "in";
  if ((e.key === "-" && !e.shiftKey) || e.code === "NumpadSubtract") return "out";
  if (e.key === "0") return "reset";
  return null;
}

export interface ZoomSnapshot {
  percent: number;
  error: ZoomError;
  notice: number;
}

// The zoom of one window's web view. Applies coalesce: while one apply runs
// only the latest asked value follows it.
export class DesktopZoom {
  private percent = ZOOM_DEFAULT;
  private applied = ZOOM_DEFAULT;
  private error: ZoomError = null;
  private notice = 0;
  private inFlight: Promise<void> | null = null;
  private latest: { percent: number; save: boolean } | null = null;
  private readonly listeners = new ListenerSet();

  constructor(
    private readonly apply: (factor: number) => Promise<unknown>,
    private readonly storage: () => KeyValueStore | null = pageStorage,
  ) {}

  snapshot(): ZoomSnapshot {
    return { percent: this.percent, error: this.error, notice: this.notice };
  }

  subscribe(l: () => void): () => void {
    return this.listeners.add(l);
  }

  private notify(): void {
    this.listeners.notify();
  }

  restore(stored: string | null = readStored(ZOOM_KEY, this.storage())): Promise<void> {
    return this.request(parseStoredZoom(stored), false);
  }

  change(kind: ZoomChange): Promise<void> {
    const base = this.latest?.percent ?? this.percent;
    const next = kind === "reset" ? ZOOM_DEFAULT : Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, base + (kind === "in" ? ZOOM_STEP : -ZOOM_STEP)));
    return this.request(next, true);
  }

  private request(percent: number, save: boolean): Promise<void> {
    this.latest = { percent, save };
    this.percent = percent;
    this.notify();
    if (!this.inFlight) this.inFlight = this.drain();
    return this.inFlight;
  }

  private async drain(): Promise<void> {
    while (this.latest) {
      const { percent, save } = this.latest;
      this.latest = null;
      try {
        await this.apply(percent / 100);
        this.applied = percent;
        this.error = null;
        if (save && !writeStored(ZOOM_KEY, String(percent), this.storage())) this.fail("store");
      } catch {
        this.percent = this.latest ? this.percent : this.applied;
        this.fail("apply");
      }
      this.notify();
    }
    this.inFlight = null;
  }

  private fail(error: ZoomError): void {
    this.error = error;
    this.notice++;
  }
}

type KeyTarget = Pick<Window, "addEventListener" | "removeEventListener">;

export function connectZoomTo(
  zoom: DesktopZoom,
  isMac: boolean,
  isCapturing: () => boolean,
  target: KeyTarget | undefined = (globalThis as { window?: KeyTarget }).window,
): () => void {
  if (!target) return () => {};
  const onKey = (e: Event) => {
    const change = zoomChangeForKey(e as KeyboardEvent, isMac, isCapturing());
    if (!change) return;
    e.preventDefault();
    void zoom.change(change);
  };
  const onStorage = (e: Event) => {
    const event = e as StorageEvent;
    if (event.key === ZOOM_KEY || event.key === null) void zoom.restore(event.key === null ? null : event.newValue);
  };
  target.addEventListener("keydown", onKey, { capture: true });
  target.addEventListener("storage", onStorage);
  void zoom.restore();
  return () => {
    target.removeEventListener("keydown", onKey, { capture: true });
    target.removeEventListener("storage", onStorage);
  };
}
