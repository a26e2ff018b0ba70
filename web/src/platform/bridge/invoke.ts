import type { NativeCall } from "../nativeCall";
import { desktopShell } from "./shell";

export type InvokeArgs = Record<string, unknown> | Uint8Array;

// Calls a native command. Resolves with the JSON answer, or with the raw
// bytes (an ArrayBuffer) when the command answers bytes; rejects with the
// command's error text itself (a string, not an Error).
export async function invoke<T>(...call: NativeCall<[scope?: object]>): Promise<T> {
  const [cmd, args = {}, scope = globalThis]: [string, InvokeArgs?, object?] = call;
  const shell = desktopShell(scope);
  if (!shell) throw "not running in the desktop shell";
  const origin = (scope as { location?: { origin: string } }).location?.origin ?? "ravo://localhost";
  const bytes = args instanceof Uint8Array;
  const response = await fetch(`${origin}/__ipc/${encodeURIComponent(cmd)}`, {
    method: "POST",
    headers: {
      "Content-Type": bytes ? "application/octet-stream" : "application/json",
      "X-Ravo-Token": shell.token,
    },
    body: bytes ? (args as Uint8Array<ArrayBuffer>) : JSON.stringify(args),
  });
  if (response.status !== 200) {
    const text = await response.text();
    let error: unknown = text;
    try {
      error = JSON.parse(text);
    } catch {
      // A body that is not JSON is the error text as it came.
    }
    throw error;
  }
  const type = response.headers.get("Content-Type") ?? "";
  if (type.startsWith("application/octet-stream")) return (await response.arrayBuffer()) as T;
  return (await response.json()) as T;
}
