import { isDesktopShell } from "./isDesktopShell";

// The bridge is loaded on first use, never at page start; every caller
// awaits the same promise.
type BridgeModule = typeof import("./bridge");
let bridge: Promise<BridgeModule> | null = null;

export function loadBridge(): Promise<BridgeModule> {
  bridge ??= import("./bridge");
  return bridge;
}

export type NativeInvoke = <T>(cmd: string, args?: Record<string, unknown> | Uint8Array) => Promise<T>;

export const nativeInvoke: NativeInvoke = async <T>(cmd: string, args?: Record<string, unknown> | Uint8Array) =>
  (await loadBridge()).invoke<T>(cmd, args);

// What the profile client, the HTTP path and the appearance stores need from
// the host; tests hand in their own.
export interface NativeAccess {
  inShell(): boolean;
  invoke: NativeInvoke;
}

export const defaultNative: NativeAccess = { inShell: () => isDesktopShell(), invoke: nativeInvoke };
