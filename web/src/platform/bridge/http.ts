import { encodeRequestFrame, requestParts, type RequestFrameMeta } from "#/platform/fetchFrame";
import { isBodylessStatus, replyHeaders, responseFromHead, unsupportedStatus, type ReplyHead } from "#/platform/fetchReply";
import { FrameworkCommand } from "./commands";
import { invoke } from "./invoke";

type RidCommand = (typeof FrameworkCommand)["httpFetchSend" | "httpFetchReadBody" | "httpFetchCancel" | "httpFetchCancelBody"];
export type HttpInvoke = <T>(
  ...call: [cmd: typeof FrameworkCommand.httpFetch, frame: Uint8Array] | [cmd: RidCommand, args: { rid: number }]
) => Promise<T>;

// The client options the http module reads beside the fetch options.
// `maxRedirections`: redirects followed at most (10 when left out); 0 makes
// a 3xx reply the answer, so a credential never travels to where it points.
// `connectTimeout`: milliseconds to connect (the module's own bound when
// left out or 0).
export interface PluginFetchInit extends RequestInit {
  maxRedirections?: number;
  connectTimeout?: number;
}

interface PluginRequestMeta extends RequestFrameMeta {
  maxRedirections?: number;
  connectTimeout?: number;
}

const textOf = (error: unknown): string => {
  if (typeof error === "string") return error;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" ? message : String(error);
};

// As with the page's own fetch, a request that got no answer is a TypeError;
// its text is the native one, which never carries a header value.
const networkError = (error: unknown) => new TypeError(textOf(error));

const abortReason = (signal: AbortSignal): unknown =>
  signal.reason ?? new DOMException("The operation was aborted.", "AbortError");

// Native reads both as unsigned counts; anything else would only come back
// as a malformed frame.
function clientOption(name: keyof PluginRequestMeta, value: unknown): number | undefined {
  if (value === undefined) return undefined;
  if (typeof value !== "number" || !Number.isSafeInteger(value) || value < 0) {
    throw new TypeError(`http|fetch: ${name} must be a whole number of at least 0`);
  }
  return value;
}

// Settles as `promise` does, or with the abort reason when the signal fires
// first; `onAbort` then takes care of what the native side still holds.
function untilAbort<T>(promise: Promise<T>, signal: AbortSignal | null, onAbort: () => void): Promise<T> {
  if (!signal) return promise;
  return new Promise<T>((resolve, reject) => {
    const abort = () => {
      onAbort();
      reject(abortReason(signal));
    };
    if (signal.aborted) return abort();
    signal.addEventListener("abort", abort, { once: true });
    promise.then(
      (value) => {
        signal.removeEventListener("abort", abort);
        resolve(value);
      },
      (error) => {
        signal.removeEventListener("abort", abort);
        reject(error);
      },
    );
  });
}

// The framework's http module: the request is registered (fetch), sent
// (fetch_send answers the head once redirects are followed) and its body
// read chunk by chunk (fetch_read_body, empty at the end). Native keeps a
// request until it is cancelled, so every way out releases it, once.
export function createPluginFetch(call: HttpInvoke) {
  const release = (rid: number, cmd: RidCommand = FrameworkCommand.httpFetchCancel) => {
    call(cmd, { rid }).catch(() => {
      // Already gone: the window's requests may have been dropped.
    });
  };

  function bodyStream(rid: number, signal: AbortSignal | null): ReadableStream<Uint8Array> {
    let over = false;
    let onAbort = () => {};
    const finish = () => {
      over = true;
      signal?.removeEventListener("abort", onAbort);
    };
    return new ReadableStream<Uint8Array>(
      {
        start(controller) {
          if (!signal) return;
          onAbort = () => {
            if (over) return;
            finish();
            controller.error(abortReason(signal));
            release(rid, FrameworkCommand.httpFetchCancelBody);
          };
          if (signal.aborted) onAbort();
          else signal.addEventListener("abort", onAbort, { once: true });
        },
        async pull(controller) {
          let chunk: ArrayBuffer | Uint8Array;
          try {
            chunk = await call<ArrayBuffer | Uint8Array>(FrameworkCommand.httpFetchReadBody, { rid });
          } catch (error) {
            // An abort or cancel that came first has released the request
            // already; its read answers "request cancelled".
            if (over) return;
            finish();
            controller.error(networkError(error));
            release(rid);
            return;
          }
          if (over) return;
          const bytes = chunk instanceof Uint8Array ? chunk : new Uint8Array(chunk);
          if (bytes.byteLength > 0) return controller.enqueue(bytes);
          finish();
          controller.close();
          release(rid);
        },
        cancel() {
          if (over) return;
          finish();
          release(rid, FrameworkCommand.httpFetchCancelBody);
        },
      },
      // Nothing is read before the page asks: a body left unread keeps no
      // read waiting on the native side.
      { highWaterMark: 0 },
    );
  }

  return async function pluginFetch(input: string | URL | Request, init: PluginFetchInit = {}): Promise<Response> {
    const signal = init.signal ?? (input instanceof Request ? input.signal : null);
    if (signal?.aborted) throw abortReason(signal);
    const { maxRedirections, connectTimeout, ...fetchInit } = init;
    const redirects = clientOption("maxRedirections", maxRedirections);
    const connect = clientOption("connectTimeout", connectTimeout);
    const parts = await requestParts(input, fetchInit);
    if (signal?.aborted) throw abortReason(signal);
    const meta: PluginRequestMeta = { method: parts.method, url: parts.url, headers: parts.headers };
    if (redirects !== undefined) meta.maxRedirections = redirects;
    if (connect !== undefined) meta.connectTimeout = connect;
    const frame = encodeRequestFrame(meta, parts.body);

    // Set once the abort won a race: the error thrown then is its reason.
    let aborted = false;
    const made = call<{ rid: number }>(FrameworkCommand.httpFetch, frame);
    let rid: number;
    try {
      ({ rid } = await untilAbort(made, signal, () => {
        aborted = true;
        made.then(
          (late) => release(late.rid),
          () => {},
        );
      }));
    } catch (error) {
      throw aborted ? error : networkError(error);
    }

    let head: ReplyHead;
    try {
      head = await untilAbort(call<ReplyHead>(FrameworkCommand.httpFetchSend, { rid }), signal, () => {
        aborted = true;
        release(rid);
      });
    } catch (error) {
      if (aborted) throw error;
      release(rid);
      throw networkError(error);
    }
    if (unsupportedStatus(head.status)) {
      release(rid);
      throw new TypeError(`http|fetch: unsupported final status ${head.status}`);
    }
    let headers: Headers;
    try {
      headers = replyHeaders(head);
    } catch (error) {
      release(rid);
      throw error;
    }
    const url = head.url || parts.url;
    if (isBodylessStatus(head.status) || parts.method === "HEAD") {
      release(rid);
      return responseFromHead(head, null, url, headers);
    }
    return responseFromHead(head, bodyStream(rid, signal), url, headers);
  };
}

export const pluginFetch = createPluginFetch((...call) => invoke(...call));
