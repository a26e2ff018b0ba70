// This window's update store, on the native updater. Every window has its
// own; nothing here is shared between windows.
import { endpoints } from "#/config/endpoints";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { loadBridge, nativeInvoke } from "#/platform/native";
import { createUpdateStore } from "./updateStore";

export const desktopUpdates = createUpdateStore({
  inShell: () => isDesktopShell(),
  check: async (timeoutMs) => (await loadBridge()).updater.check(timeoutMs),
  downloadAndInstall: async (rid, onEvent) => (await loadBridge()).updater.downloadAndInstall(rid, onEvent),
  stopLocalHub: () => nativeInvoke("stop_local_hub"),
  restart: async () => (await loadBridge()).processControl.restart(),
  closeResource: async (rid) => (await loadBridge()).resources.close(rid),
  now: () => Date.now(),
  delay: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  // Read when an offer arrives, so a refused e2e override fails the check
  // rather than the page's start.
  get hosts() {
    return endpoints();
  },
});

// The interface's own version, for "当前 …" when the updater does not say.
export const INTERFACE_VERSION = __RAVO_PROGRAM_VERSION__;
