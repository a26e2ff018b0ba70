// Which layout a window takes, from its width in CSS pixels. The desktop
// zoom shrinks innerWidth and fires resize, so a zoomed window gets the
// layout its content really has room for.
import { useSyncExternalStore } from "react";
import { isDesktopShell } from "#/platform/isDesktopShell";

export type AppLayout = "desktop" | "phone";

export const DESKTOP_MIN_WIDTH = 860;

// The two-pane tablet layout of the same interface is never chosen here.
export function chooseAppLayout(width: number, inShell: boolean): AppLayout {
  return inShell && width >= DESKTOP_MIN_WIDTH ? "desktop" : "phone";
}

const pageWindow = () => (globalThis as { window?: Window }).window;

function subscribeResize(onChange: () => void): () => void {
  const win = pageWindow();
  if (!win) return () => {};
  win.addEventListener("resize", onChange);
  return () => win.removeEventListener("resize", onChange);
}

const innerWidth = () => pageWindow()?.innerWidth ?? 0;

export function useWindowWidth(): number {
  return useSyncExternalStore(subscribeResize, innerWidth, innerWidth);
}

export function useAppLayout(inShell: boolean = isDesktopShell()): AppLayout {
  return chooseAppLayout(useWindowWidth(), inShell);
}

const innerHeight = () => pageWindow()?.innerHeight ?? 0;

export function useWindowHeight(): number {
  return useSyncExternalStore(subscribeResize, innerHeight, innerHeight);
}
