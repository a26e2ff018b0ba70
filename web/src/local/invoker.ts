import { isDesktopShell } from "#/platform/isDesktopShell";
import { loadBridge, nativeInvoke } from "#/platform/native";

// The one way the local-node clients reach native code: the foundation's
// bridge, or what a test hands in. Requests carry the Hub token, so neither a
// request nor a reply is ever logged here.

export type LocalCommand =
  | "local_ipc_command"
  | "read_node_log"
  | "read_local_node_resource"
  | "stage_local_node_attachment"
  | "read_local_node_binary"
  | "open_local_node_file"
  | "reveal_local_node_file"
  | "read_local_node_reply_attachments";

export type LocalInvoke = (cmd: LocalCommand, req: Record<string, unknown>) => Promise<unknown>;
export type LocalListen = (event: string, handler: (event: { event: string; payload: unknown }) => void) => Promise<() => unknown>;

let injectedInvoke: LocalInvoke | null = null;
let injectedListen: LocalListen | null = null;

export function injectLocalNative(access: { invoke?: LocalInvoke | null; listen?: LocalListen | null }): void {
  if ("invoke" in access) injectedInvoke = access.invoke ?? null;
  if ("listen" in access) injectedListen = access.listen ?? null;
}

export const localInvoke: LocalInvoke = (cmd, req) => (injectedInvoke ? injectedInvoke(cmd, req) : nativeInvoke(cmd, { req }));

export const localListen: LocalListen = (name, handler) =>
  injectedListen ? injectedListen(name, handler) : loadBridge().then((b) => b.event.listen(name, handler));

export const canInvokeLocal = (): boolean => injectedInvoke !== null || isDesktopShell();
export const canListenLocal = (): boolean => injectedListen !== null || isDesktopShell();

// Removing a listener must never throw into the caller, sync or async.
export function safeCall(fn: () => unknown): void {
  try {
    const result = fn();
    if (result && typeof (result as Promise<unknown>).then === "function") (result as Promise<unknown>).then(undefined, () => {});
  } catch {
    // nothing to do: the listener is gone either way
  }
}

export const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export const trimmed = (value: unknown): string => (typeof value === "string" ? value.trim() : "");

export const nonNegativeInt = (value: unknown): number =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 ? Math.floor(value) : 0;
