import { requestParts } from "#/platform/fetchFrame";
import { defaultNative, loadBridge, type NativeAccess } from "#/platform/native";
import { pageStorage, readStored, removeStored, writeStored, type KeyValueStore } from "#/platform/storage";
import { messageOf } from "./errors";
import { decodePooledResponse, encodePooledRequest, type HubFetchRequestMeta } from "./frame";

export const POOLED_HTTP_OFF_KEY = "ravo.pooledHttp.off";
export const LEGACY_JSON_BODY_MAX_BYTES = 4194304;
const NOT_SENT = "pooled_fetch/not_sent: ";
const MAYBE_SENT = "pooled_fetch/maybe_sent: ";
const LOAD_HISTORY = 2000;

export interface AppFetchInit extends RequestInit {
  bypassPool?: boolean;
  timeoutMs?: number;
}

export type FetchLike = (input: string | URL | Request, init?: RequestInit) => Promise<Response>;

export function pooledHttpEnabled(store: KeyValueStore | null = pageStorage()): boolean {
  return readStored(POOLED_HTTP_OFF_KEY, store) !== "1";
}

export function setPooledHttpEnabled(on: boolean, store: KeyValueStore | null = pageStorage()): void {
  if (on) removeStored(POOLED_HTTP_OFF_KEY, store);
  else writeStored(POOLED_HTTP_OFF_KEY, "1", store);
}

export type PooledErrorAction = { fallback: true } | { fallback: false; error: string };

// A request that may have reached the Hub is never repeated through another
// transport, unless the method is one that changes nothing.
export function pooledErrorAction(error: unknown, method: string): PooledErrorAction {
  const text = messageOf(error);
  if (text.startsWith(NOT_SENT)) return { fallback: true };
  if (text.startsWith(MAYBE_SENT)) {
    if (["GET", "HEAD", "OPTIONS"].includes(method.toUpperCase())) return { fallback: true };
    return { fallback: false, error: text.slice(MAYBE_SENT.length) };
  }
  return { fallback: true };
}

const afterPrefix = (text: string) =>
  text.startsWith(NOT_SENT) ? text.slice(NOT_SENT.length) : text.startsWith(MAYBE_SENT) ? text.slice(MAYBE_SENT.length) : text;
const hasPrefix = (text: string) => text.startsWith(NOT_SENT) || text.startsWith(MAYBE_SENT);

function bodySize(body: unknown): number {
  if (body instanceof ArrayBuffer || ArrayBuffer.isView(body)) return (body as ArrayBufferLike | ArrayBufferView).byteLength;
  if (typeof Blob !== "undefined" && body instanceof Blob) return body.size;
  return 0;
}

const isLargeUpload = (body: unknown) => bodySize(body) > LEGACY_JSON_BODY_MAX_BYTES;

const cancelled = () => new Error("Request cancelled");

function raceSignal<T>(promise: Promise<T>, signal: AbortSignal | null | undefined): Promise<T> {
  if (!signal) return promise;
  return new Promise<T>((resolve, reject) => {
    const onAbort = () => reject(cancelled());
    signal.addEventListener("abort", onAbort, { once: true });
    promise.then(
      (v) => {
        signal.removeEventListener("abort", onAbort);
        resolve(v);
      },
      (e) => {
        signal.removeEventListener("abort", onAbort);
        reject(e);
      },
    );
  });
}

export interface AppFetchDeps {
  native?: NativeAccess;
  storage?: () => KeyValueStore | null;
  pluginFetch?: FetchLike;
  webFetch?: FetchLike;
  now?: () => number;
}

export function createAppFetch(deps: AppFetchDeps = {}) {
  const native = deps.native ?? defaultNative;
  const storage = deps.storage ?? pageStorage;
  const pluginFetch: FetchLike = deps.pluginFetch ?? (async (u, i) => (await loadBridge()).pluginFetch(u, i));
  const webFetch: FetchLike = deps.webFetch ?? ((u, i) => fetch(u, i));
  const now = deps.now ?? Date.now;
  let inflight = 0;
  const starts: number[] = [];

  // A response, or null when the framework's HTTP service should carry it.
  async function pooledAttempt(input: string | URL | Request, init: RequestInit, timeoutMs: unknown): Promise<Response | null> {
    const signal = init.signal;
    if (signal?.aborted) throw cancelled();
    const large = isLargeUpload(init.body);
    const request = await requestParts(input, init);
    const meta: HubFetchRequestMeta = { method: request.method, url: request.url, headers: request.headers };
    if (typeof timeoutMs === "number" && Number.isFinite(timeoutMs) && timeoutMs > 0) meta.timeoutMs = Math.round(timeoutMs);
    const invoke = native.invoke;
    if (signal?.aborted) throw cancelled();
    let binary: ArrayBuffer | Uint8Array | null = null;
    try {
      binary = await raceSignal(invoke<ArrayBuffer | Uint8Array>("pooled_fetch_bin", encodePooledRequest(meta, request.body)), signal);
    } catch (error) {
      const text = messageOf(error);
      if (text === "Request cancelled") throw error;
      if (hasPrefix(text)) {
        const action = pooledErrorAction(text, meta.method);
        if (!action.fallback || large) throw new Error(afterPrefix(text));
        return null;
      }
    }
    // Decoded outside the attempt: a reply that arrived was sent, whatever it holds.
    if (binary) return decodePooledResponse(binary instanceof Uint8Array ? binary : new Uint8Array(binary));
    // The binary command is unavailable: the JSON form.
    if (large) throw new Error("pooled_fetch_ipc_unsupported: binary IPC command unavailable for large upload");
    if (signal?.aborted) throw cancelled();
    let reply: unknown;
    try {
      reply = await raceSignal(
        invoke("pooled_fetch", { request: { ...meta, data: request.body ? Array.from(request.body) : null } }),
        signal,
      );
    } catch (error) {
      if (messageOf(error) === "Request cancelled") throw error;
      const action = pooledErrorAction(error, meta.method);
      if (action.fallback) return null;
      throw new Error(action.error);
    }
    if (reply instanceof ArrayBuffer) return decodePooledResponse(new Uint8Array(reply));
    if (reply instanceof Uint8Array) return decodePooledResponse(reply);
    return null;
  }

  async function appFetch(input: string | URL | Request, options: AppFetchInit = {}): Promise<Response> {
    inflight++;
    starts.push(now());
    if (starts.length > LOAD_HISTORY) starts.splice(0, starts.length - LOAD_HISTORY);
    try {
      const { bypassPool, timeoutMs, ...init } = options;
      if (native.inShell()) {
        if (!bypassPool && (pooledHttpEnabled(storage()) || isLargeUpload(init.body))) {
          const response = await pooledAttempt(input, init, timeoutMs);
          if (response) return response;
        }
        return await pluginFetch(input, init);
      }
      return await webFetch(input, init);
    } finally {
      inflight--;
    }
  }

  function appFetchLoad(at: number = now()): { inflight: number; lastMinute: number } {
    let lastMinute = 0;
    for (let i = starts.length - 1; i >= 0 && at - starts[i] <= 60000; i--) lastMinute++;
    return { inflight, lastMinute };
  }

  return { appFetch, appFetchLoad };
}

const pageFetch = createAppFetch();
export const appFetch = pageFetch.appFetch;
export const appFetchLoad = pageFetch.appFetchLoad;
