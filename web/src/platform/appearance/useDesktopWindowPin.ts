import { useEffect, useSyncExternalStore } from "react";
import { FrameworkCommand } from "../bridge/commands";
import { currentWindowLabel } from "../bridge/shell";
import { isDesktopShell } from "../isDesktopShell";
import { nativeInvoke } from "../native";
import { WindowPin } from "./windowPin";

let pagePin: WindowPin | null = null;

function windowPin(): WindowPin | null {
  if (!isDesktopShell()) return null;
  const label = currentWindowLabel() ?? "main";
  pagePin ??= new WindowPin(label, (value) => nativeInvoke(FrameworkCommand.windowSetAlwaysOnTop, { label, value }));
  return pagePin;
}

const idle = { pinned: false, busy: false, restored: false };

// Null outside the desktop shell: there the pin is not offered.
export function useDesktopWindowPin() {
  const pin = windowPin();
  const state = useSyncExternalStore(
    (l) => pin?.subscribe(l) ?? (() => {}),
    () => pin?.snapshot() ?? idle,
  );
  useEffect(() => {
    void pin?.restore();
  }, [pin]);
  return pin ? { ...state, toggle: () => pin.toggle() } : null;
}
