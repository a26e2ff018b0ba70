// The keep-alive task keeps a background service running in the phone builds
// of this interface. The desktop shell has no such service: the same API is
// here, inert, so shared code needs no platform checks.

import { ListenerSet } from "./listenerSet";

export const KEEPALIVE_TASK_NAME = "RavoKeepAlive";

const UNSUPPORTED = "当前安装包不支持(需要 0.2.107 或更新的安卓版)";

type Listener = () => void;

let lastError: string | null = null;
let stopHook: (() => void) | null = null;
const listeners = new ListenerSet();

function notify(): void {
  listeners.notify();
}

export const keepAliveAvailable = false;

export function keepAliveRunning(): boolean {
  return false;
}

export function keepAliveTaskActive(): boolean {
  return false;
}

export function subscribeKeepAlive(listener: Listener): () => void {
  return listeners.add(listener);
}

// Fails at once: records the reason, tells the subscribers and returns it.
export async function startKeepAlive(): Promise<string> {
  lastError = UNSUPPORTED;
  notify();
  return UNSUPPORTED;
}

export async function stopKeepAlive(): Promise<void> {
  lastError = null;
  const hook = stopHook;
  stopHook = null;
  hook?.();
  notify();
}

export function keepAliveLastError(): string | null {
  return lastError;
}

// The hook the task would run when it stops; stopKeepAlive runs it once.
export function setKeepAliveBootHook(hook: (() => void) | null): void {
  stopHook = hook;
}

export function registerKeepAliveTask(): void {}
