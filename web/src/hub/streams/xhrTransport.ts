import { Backoff, globalTimers, takeSseJsonPayloads, XHR_SSE_RECYCLE_CHARS, type CloseStream, type StreamEvent, type StreamHandlers, type Timers } from "./sse";

// The part of XMLHttpRequest a streaming read uses; tests script their own.
export interface StreamXhr {
  open(method: string, url: string): void;
  setRequestHeader(name: string, value: string): void;
  send(): void;
  abort(): void;
  readonly status: number;
  readonly readyState: number;
  readonly responseText: string;
  onreadystatechange: (() => void) | null;
  onprogress: (() => void) | null;
  onerror: (() => void) | null;
  onload: (() => void) | null;
}

export interface XhrStreamOptions {
  url: string;
  headers: Record<string, string>;
  // The user stream folds CR LF; the network stream's blocks get their arrival time.
  foldCrLf: boolean;
  stampArrival: boolean;
  createXhr?: () => StreamXhr;
  timers?: Timers;
  now?: () => number;
  recycleChars?: () => number;
}

const HEADERS_RECEIVED = 2;

export const xhrSseRecycleChars = (): number => XHR_SSE_RECYCLE_CHARS;

export function openXhrStream(options: XhrStreamOptions, handlers: StreamHandlers): CloseStream {
  const createXhr = options.createXhr ?? (() => new XMLHttpRequest() as StreamXhr);
  const timers = options.timers ?? globalTimers;
  const now = options.now ?? Date.now;
  const recycleChars = options.recycleChars ?? xhrSseRecycleChars;
  const backoff = new Backoff();
  let closed = false;
  let xhr: StreamXhr | null = null;
  let pending: unknown = null;

  const detach = (request: StreamXhr) => {
    request.onreadystatechange = request.onprogress = request.onerror = request.onload = null;
  };

  const deliver = (event: StreamEvent) => handlers.onEvent(options.stampArrival ? { ...event, _at: now() } : event);

  const fail = (request: StreamXhr, error: string) => {
    if (closed || xhr !== request) return;
    detach(request);
    xhr = null;
    handlers.onState?.("disconnected", error);
    pending = timers.setTimeout(() => {
      pending = null;
      if (!closed) connect();
    }, backoff.take());
  };

  function connect(): void {
    handlers.onState?.("connecting");
    const request = createXhr();
    xhr = request;
    let processed = 0;
    let rest = "";
    let announced = false;
    request.onreadystatechange = () => {
      if (closed || xhr !== request || announced) return;
      if (request.readyState >= HEADERS_RECEIVED && request.status === 200) {
        announced = true;
        backoff.reset();
        handlers.onState?.("connected");
      }
    };
    request.onprogress = () => {
      if (closed || xhr !== request || request.status !== 200) return;
      const text = request.responseText;
      const { payloads, rest: next } = takeSseJsonPayloads(rest + text.slice(processed), options.foldCrLf);
      processed = text.length;
      rest = next;
      for (const event of payloads) {
        if (closed || xhr !== request) return;
        deliver(event);
      }
      if (processed >= recycleChars() && !closed && xhr === request) {
        detach(request);
        request.abort();
        connect();
      }
    };
    request.onerror = () => fail(request, "network error");
    request.onload = () => fail(request, request.status !== 200 ? `HTTP ${request.status}` : "server closed stream");
    // A malformed address or a credential the page refuses as a header
    // throws here; the caller hears a failed stream, never an exception.
    try {
      request.open("GET", options.url);
      for (const [name, value] of Object.entries(options.headers)) request.setRequestHeader(name, value);
      request.send();
    } catch {
      fail(request, "network error");
    }
  }

  connect();
  return () => {
    if (closed) return;
    closed = true;
    if (pending !== null) timers.clearTimeout(pending);
    pending = null;
    if (xhr) {
      detach(xhr);
      xhr.abort();
      xhr = null;
    }
  };
}
