import { isDesktopShell } from "./isDesktopShell";
import type { NativeCall } from "./nativeCall";

// The bridge is loaded on first use, never at page start; every caller
// awaits the same promise.
type BridgeModule = typeof import("./bridge");
let bridge: Promise<BridgeModule> | null = null;

export function loadBridge(): Promise<BridgeModule> {
  bridge ??= import("./bridge");
  return bridge;
}

// A command name or argument key the program does not have fails `tsc`.
export type NativeInvoke = <T>(...call: NativeCall) => Promise<T>;

export const nativeInvoke: NativeInvoke = async <T>(...call: NativeCall) => (await loadBridge()).invoke<T>(...call);

// What the profile client, the HTTP path and the appearance stores need from
// the host; tests hand in their own.
export interface NativeAccess {
  inShell(): boolean;
  invoke: NativeInvoke;
}

export const defaultNative: NativeAccess = { inShell: () => isDesktopShell(), invoke: nativeInvoke };
