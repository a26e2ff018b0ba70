import type { Monitor, PhysicalPosition, PhysicalSize, Unlisten, WebviewWindowOptions } from "#/platform/bridge";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { loadBridge } from "#/platform/native";

export type CreateOutcome = { created: true } | { created: false; error: string };

// What the window openers need from the host, per page: the calling window's
// own label, the other windows by label, and the event bus. Tests hand in a
// fake shell; the page uses the bridge.
export interface WindowHost {
  inShell(): boolean;
  ownLabel(): string | null;
  exists(label: string): Promise<boolean>;
  // Settles with the host's "created" or "error", never rejects.
  create(label: string, options: WebviewWindowOptions): Promise<CreateOutcome>;
  show(label: string): Promise<void>;
  setFocus(label: string): Promise<void>;
  unminimize(label: string): Promise<void>;
  close(label: string): Promise<void>;
  setTitle(label: string, value: string): Promise<void>;
  setBackgroundColor(label: string, color: string): Promise<void>;
  currentMonitor(label: string): Promise<Monitor | null>;
  scaleFactor(label: string): Promise<number>;
  innerSize(label: string): Promise<PhysicalSize>;
  outerPosition(label: string): Promise<PhysicalPosition>;
  isMaximized(label: string): Promise<boolean>;
  isMinimized(label: string): Promise<boolean>;
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
  listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten>;
  // This window's own moves and resizes.
  onMovedOrResized(handler: () => void): Promise<Unlisten>;
}

const windowFor = async (label: string) => new (await loadBridge()).WebviewWindow(label);

export const shellWindowHost: WindowHost = {
  inShell: () => isDesktopShell(),
  // Read here rather than through the bridge, which loads only on first call.
  ownLabel: () => {
    const shell = (globalThis as { __RAVO_SHELL__?: { label?: unknown } }).__RAVO_SHELL__;
    return typeof shell?.label === "string" ? shell.label : null;
  },
  async exists(label) {
    const { invoke, FrameworkCommand } = await loadBridge();
    const all = await invoke<Array<{ label?: unknown }>>(FrameworkCommand.getAllWebviews);
    return Array.isArray(all) && all.some((w) => w?.label === label);
  },
  async create(label, options) {
    const { WebviewWindow } = await loadBridge();
    const win = new WebviewWindow(label, options);
    return new Promise<CreateOutcome>((resolve) => {
      win.once("created", () => resolve({ created: true }));
      win.once("error", (error) => resolve({ created: false, error: error ?? "" }));
    });
  },
  show: async (label) => (await windowFor(label)).show(),
  setFocus: async (label) => (await windowFor(label)).setFocus(),
  unminimize: async (label) => (await windowFor(label)).unminimize(),
  close: async (label) => (await windowFor(label)).close(),
  setTitle: async (label, value) => (await windowFor(label)).setTitle(value),
  setBackgroundColor: async (label, color) => (await windowFor(label)).setBackgroundColor(color),
  currentMonitor: async (label) => (await windowFor(label)).currentMonitor(),
  scaleFactor: async (label) => (await windowFor(label)).scaleFactor(),
  innerSize: async (label) => (await windowFor(label)).innerSize(),
  outerPosition: async (label) => (await windowFor(label)).outerPosition(),
  isMaximized: async (label) => (await windowFor(label)).isMaximized(),
  isMinimized: async (label) => (await windowFor(label)).isMinimized(),
  emit: async (event, payload) => (await loadBridge()).event.emit(event, payload),
  emitTo: async (label, event, payload) => (await loadBridge()).event.emitTo(label, event, payload),
  async listen<T>(name: string, handler: (payload: T) => void) {
    const { event } = await loadBridge();
    return event.listen<T>(name, (e) => handler(e.payload));
  },
  async onMovedOrResized(handler) {
    const own = await windowFor(shellWindowHost.ownLabel() ?? "main");
    const moved = await own.onMoved(() => handler());
    try {
      const resized = await own.onResized(() => handler());
      return () => {
        moved();
        resized();
      };
    } catch (error) {
      moved();
      throw error;
    }
  },
};

// A subscription that the caller may drop before listening has finished:
// the returned function unlistens now or as soon as it can.
export function deferredUnlisten(pending: Promise<Unlisten | void>): () => void {
  let stopped = false;
  let unlisten: Unlisten | null = null;
  pending.then(
    (u) => {
      if (!u) return;
      if (stopped) u();
      else unlisten = u;
    },
    () => {},
  );
  return () => {
    stopped = true;
    unlisten?.();
    unlisten = null;
  };
}
