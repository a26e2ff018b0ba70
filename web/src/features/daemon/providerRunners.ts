// The timed parts of the provider tab as plain machines: the snapshot read,
// which waits up to 20 s for the daemon to answer, and a write, which counts
// as saved only when a read-back afterwards shows it. React only subscribes.
import type { ManagedSnapshotRead } from "#/hub/providers/managed";
import type { ProviderRpcResult } from "#/hub/providers/rpc";
import { parseManagedSnapshot, type ManagedSnapshot } from "./providerSnapshot";

export const SNAPSHOT_WAIT_MS = 20000;
export const SNAPSHOT_RETRY_MS = 1000;

export type SnapshotView =
  | { kind: "loading" }
  | { kind: "ready"; snapshot: ManagedSnapshot; receivedAt: number | null }
  | { kind: "timeout" | "forbidden" | "unsupported" | "error" };

export interface RunnerDeps {
  read(signal: AbortSignal): Promise<ManagedSnapshotRead>;
  sleep(ms: number, signal: AbortSignal): Promise<void>;
  now(): number;
}

// Reads until the daemon's snapshot is ready or 20 s have passed. A failure
// after the 20 s (the call's own timer) is the time-out, not an error.
export async function readSnapshotUntilReady(deps: RunnerDeps, signal: AbortSignal): Promise<SnapshotView> {
  const start = deps.now();
  const late = () => deps.now() - start >= SNAPSHOT_WAIT_MS;
  for (;;) {
    const r = await deps.read(signal);
    if (r.kind === "ready") {
      const snapshot = parseManagedSnapshot(r.snapshot);
      return snapshot ? { kind: "ready", snapshot, receivedAt: r.receivedAt } : { kind: "error" };
    }
    if (r.kind === "forbidden" || r.kind === "unsupported") return { kind: r.kind };
    if (late()) return { kind: "timeout" };
    if (r.kind === "error") return { kind: "error" };
    await deps.sleep(SNAPSHOT_RETRY_MS, signal);
    if (signal.aborted) return { kind: "error" };
    if (late()) return { kind: "timeout" };
  }
}

export type RescanOutcome = "confirmed" | "unconfirmed";

// "刷新配置": the daemon is asked to scan its machine again, then read. A
// daemon that does not take the request (an older one, or a lost answer)
// is still read, but the page must not present that old scan as fresh.
export async function rescanThenRead(deps: RunnerDeps & { rescan(signal: AbortSignal): Promise<ProviderRpcResult> }, signal: AbortSignal): Promise<{ view: SnapshotView; rescan: RescanOutcome }> {
  const answer = await deps.rescan(signal);
  const rescan: RescanOutcome = answer.kind === "payload" ? "confirmed" : "unconfirmed";
  return { view: await readSnapshotUntilReady(deps, signal), rescan };
}

export type WriteReceipt = { kind: "saved"; snapshot: ManagedSnapshot } | { kind: "unconfirmed"; code?: string };

export interface WriteDeps extends RunnerDeps {
  write(signal: AbortSignal): Promise<ProviderRpcResult>;
}

// One write, then the read-back. `confirms` says whether the read-back holds
// what was written (for a collection: the collected entry).
// A write of the entries moves the revision on; an applied selection changes
// the node, not the entries, so `advances` is false for it.
export async function runProviderWrite(deps: WriteDeps, baseRevision: number, confirms: (s: ManagedSnapshot) => boolean, signal: AbortSignal, advances = true): Promise<WriteReceipt> {
  const answer = await deps.write(signal);
  if (answer.kind !== "payload") return { kind: "unconfirmed", code: answer.kind === "error" ? answer.code : answer.kind };
  const back = await readSnapshotUntilReady(deps, signal);
  if (back.kind !== "ready") return { kind: "unconfirmed" };
  if ((advances ? back.snapshot.revision <= baseRevision : back.snapshot.revision < baseRevision) || !confirms(back.snapshot)) return { kind: "unconfirmed" };
  return { kind: "saved", snapshot: back.snapshot };
}

// One write per daemon scope at a time. The scope key holds the account
// token, so it lives in this map only.
const running = new Set<string>();

export async function exclusiveWrite<T>(scope: string, run: () => Promise<T>): Promise<T | null> {
  if (running.has(scope)) return null;
  running.add(scope);
  try {
    return await run();
  } finally {
    running.delete(scope);
  }
}

export const writeScopeKey = (serverUrl: string, token: string, networkId: string, daemonId: string): string => [serverUrl.replace(/\/+$/, ""), token, networkId, daemonId].join("\u0000");

export const LOGIN_WAIT_MS = 45000;
export const LOGIN_RETRY_MS = 1500;

export type LoginCheck = { kind: "completed" } | { kind: "pending" } | { kind: "failed" };

// Checks a device login until the daemon reads it back as completed, at most
// 45 s. A failed check ends the wait: the person retries the query rather
// than starting another login.
export async function waitForLogin(deps: { check(signal: AbortSignal): Promise<LoginCheck>; sleep(ms: number, signal: AbortSignal): Promise<void>; now(): number }, signal: AbortSignal): Promise<"completed" | "unconfirmed"> {
  const start = deps.now();
  while (!signal.aborted) {
    const r = await deps.check(signal);
    if (r.kind === "completed") return "completed";
    if (r.kind === "failed" || deps.now() - start + LOGIN_RETRY_MS > LOGIN_WAIT_MS) return "unconfirmed";
    await deps.sleep(LOGIN_RETRY_MS, signal);
  }
  return "unconfirmed";
}
