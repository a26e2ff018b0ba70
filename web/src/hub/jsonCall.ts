import { hubHeaders, type HubConfig } from "./config";
import { isAbortOrCancelError } from "./errors";
import { appFetch } from "./http";
import { ABORT_TIMER_MS, withAbortTimer } from "./timers";

type Doc = Record<string, unknown>;

// What came back: the status with the reply's object body (null when the body
// is empty, not JSON or not an object), or the text of what was thrown. The
// callers judge the status themselves, since for them a 404 or a 409 is an
// answer rather than a failure.
// `timedOut` tells an abort or time-out from other failures.
export type JsonCallReply = { status: number; body: Doc | null } | { thrown: string; timedOut?: boolean };

export interface JsonCallOptions {
  // The caller's own cancellation, besides the timer.
  signal?: AbortSignal | null;
  timeoutMs?: number;
  // Headers of this call on top of the account's.
  headers?: Record<string, string>;
}

const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);

// One JSON request to the account's Hub under the usual abort timer. `path`
// is built with `hubPath` by the caller.
export async function hubJsonCall(cfg: HubConfig, method: string, path: string, body?: Doc, options: JsonCallOptions = {}): Promise<JsonCallReply> {
  const timer = withAbortTimer(options.timeoutMs ?? ABORT_TIMER_MS, options.signal);
  // One content type: a second, lower-case one would be folded into
  // "application/json, application/json", which strict servers refuse.
  const headers = new Headers(hubHeaders(cfg));
  for (const [name, value] of Object.entries(options.headers ?? {})) headers.set(name, value);
  if (body !== undefined) headers.set("content-type", "application/json");
  try {
    const response = await appFetch(cfg.serverUrl.replace(/\/+$/, "") + path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: timer.signal,
    });
    const raw = await response.text();
    let parsed: unknown = null;
    try {
      parsed = raw === "" ? null : JSON.parse(raw);
    } catch {
      parsed = null;
    }
    return { status: response.status, body: isObject(parsed) ? parsed : null };
  } catch (e) {
    const thrown = e instanceof Error ? e.message : String(e);
    return isAbortOrCancelError(e) || timer.signal.aborted ? { thrown, timedOut: true } : { thrown };
  } finally {
    timer.done();
  }
}
