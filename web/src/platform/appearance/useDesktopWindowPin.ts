import { useEffect, useSyncExternalStore } from "react";
import { FrameworkCommand } from "#/platform/bridge/commands";
import { currentWindowLabel } from "#/platform/bridge/shell";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { nativeInvoke } from "#/platform/native";
import { WindowPin } from "./windowPin";

let pagePin: WindowPin | null = null;

// This page's pin, or null outside the desktop shell.
export function desktopWindowPin(): WindowPin | null {
  if (!isDesktopShell()) return null;
  const label = currentWindowLabel() ?? "main";
  pagePin ??= new WindowPin(label, (value) => nativeInvoke(FrameworkCommand.windowSetAlwaysOnTop, { label, value }));
  return pagePin;
}

const idle = { pinned: false, busy: false, restored: false };
const noSubscription = () => () => {};

export function useWindowPin(pin: WindowPin | null) {
  const state = useSyncExternalStore(
    pin ? (l) => pin.subscribe(l) : noSubscription,
    () => pin?.snapshot() ?? idle,
  );
  useEffect(() => {
    void pin?.restore();
  }, [pin]);
  return pin ? { ...state, toggle: () => pin.toggle() } : null;
}

// Null outside the desktop shell: there the pin is not offered.
export const useDesktopWindowPin = () => useWindowPin(desktopWindowPin());
