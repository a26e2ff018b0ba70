import { recordFatal } from "./fatalReport";

const RECORDER = Symbol.for("ravo.fatalRecorder");

export type GlobalErrorHandler = ((error: unknown, isFatal: boolean) => void) & { [RECORDER]?: true };

export interface ErrorHandlerRegistry {
  get(): GlobalErrorHandler | null;
  set(handler: GlobalErrorHandler): void;
}

// Hooks the recorder in front of the current global handler, once.
export function installFatalRuntimeOn(registry: ErrorHandlerRegistry | null, record = recordFatal): boolean {
  if (!registry) return false;
  const previous = registry.get();
  if (previous?.[RECORDER]) return true;
  const handler: GlobalErrorHandler = (error, isFatal) => {
    if (isFatal) record(error, "global");
    previous?.(error, isFatal);
  };
  handler[RECORDER] = true;
  registry.set(handler);
  return true;
}

// The page's "global handler": uncaught errors and unhandled rejections of
// the window. A resource that failed to load is not an error of the program.
let pageHandler: GlobalErrorHandler | null = null;
let listening = false;

export function windowErrorRegistry(win: Window | undefined = (globalThis as { window?: Window }).window): ErrorHandlerRegistry | null {
  if (!win) return null;
  if (!listening) {
    listening = true;
    win.addEventListener("error", (e: ErrorEvent) => {
      if (e.target !== win && e.target !== undefined && e.target !== null) return;
      pageHandler?.(e.error ?? e.message, true);
    });
    win.addEventListener("unhandledrejection", (e: PromiseRejectionEvent) => pageHandler?.(e.reason, true));
  }
  return { get: () => pageHandler, set: (h) => (pageHandler = h) };
}

export const installFatalRuntime = (): boolean => installFatalRuntimeOn(windowErrorRegistry());
