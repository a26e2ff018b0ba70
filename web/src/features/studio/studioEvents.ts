// The production feed's events as a live channel. A Hub may answer the
// event read with JSON or with a server-sent stream; a stream is read for a
// short while so that the round shows a first batch, then keeps pushing what
// arrives. One answer is read only up to a bound, whatever its sender does.
import { globalTimers, RECONNECT_MIN_MS, takeSseJsonPayloads, type Timers } from "#/hub/streams/sse";
import { readFeedEvents, type StudioFeedEvent } from "./studioAdapter";

export const STUDIO_EVENTS_FIRST_BATCH_MS = 350;
export const STUDIO_EVENTS_MAX_CHARS = 512000;

// idle: JSON answers, no stream open. live: a stream is being read.
// reconnecting: the stream ended and is being opened again. disconnected: it
// could not be opened again, or it sent more than is read of one answer;
// the feed's next round tries again.
export type ChannelState = "idle" | "live" | "reconnecting" | "disconnected";

export type ChannelSignal = "stream" | "json" | "ended" | "failed" | "overflow" | "closed";

export function nextChannelState(state: ChannelState, signal: ChannelSignal): ChannelState {
  switch (signal) {
    case "stream":
      return "live";
    case "json":
    case "closed":
      return "idle";
    case "overflow":
      return "disconnected";
    case "ended":
      return state === "live" ? "reconnecting" : state;
    case "failed":
      // A plain JSON read that fails keeps the earlier events and says
      // nothing of a channel; a stream that cannot be opened again does.
      if (state === "idle") return "idle";
      return state === "live" ? "reconnecting" : "disconnected";
  }
}

export interface StreamText {
  chars: number;
  rest: string;
}

export const EMPTY_STREAM_TEXT: StreamText = { chars: 0, rest: "" };

// Takes what arrived on the stream. Past the bound nothing more is parsed:
// the caller stops reading, and the events of complete blocks before it
// stand.
export function takeStreamText(prev: StreamText, text: string): { next: StreamText; events: StudioFeedEvent[]; overflow: boolean } {
  const chars = prev.chars + text.length;
  if (chars > STUDIO_EVENTS_MAX_CHARS) {
    const room = STUDIO_EVENTS_MAX_CHARS - prev.chars;
    const { payloads } = takeSseJsonPayloads(prev.rest + text.slice(0, Math.max(0, room)), true);
    return { next: { chars, rest: "" }, events: payloadEvents(payloads), overflow: true };
  }
  const { payloads, rest } = takeSseJsonPayloads(prev.rest + text, true);
  return { next: { chars, rest }, events: payloadEvents(payloads), overflow: false };
}

// A block holds one event or a list of them; pings and heartbeats drop out
// in `readFeedEvents`.
function payloadEvents(payloads: Record<string, unknown>[]): StudioFeedEvent[] {
  return payloads.flatMap((p) => readFeedEvents(Array.isArray(p.events) || (p.data && typeof p.data === "object") ? p : [p]));
}

export const isEventStream = (response: Response) => (response.headers.get("content-type") ?? "").toLowerCase().startsWith("text/event-stream");

export interface EventChannelDeps {
  // The no-redirect transport.
  fetch(url: string, init: RequestInit): Promise<Response>;
  // Events that arrived after the first batch.
  onLive(events: StudioFeedEvent[]): void;
  onState(state: ChannelState): void;
  timers?: Timers;
  headDeadlineMs?: number;
}

// The answer of a round's event read: events of the JSON reply or the
// stream's first batch; `null` when the read failed; `"live"` when a stream
// is already open and delivers on its own.
export type RoundEvents = StudioFeedEvent[] | null | "live";

export class StudioEventChannel {
  private state: ChannelState = "idle";
  private controller: AbortController | null = null;
  private reader: ReadableStreamDefaultReader<Uint8Array> | null = null;
  private reopen: unknown = null;
  private closed = false;
  private opening = false;
  private lastAddress: { url: string; headers: HeadersInit } | null = null;
  private readonly timers: Timers;

  constructor(private readonly deps: EventChannelDeps) {
    this.timers = deps.timers ?? globalTimers;
  }

  private signal(signal: ChannelSignal) {
    const next = nextChannelState(this.state, signal);
    if (next === this.state) return;
    this.state = next;
    this.deps.onState(next);
  }

  // One round's read. Throws what `check` throws for the reply (the
  // adapter's refusals) and otherwise never.
  async read(url: string, headers: HeadersInit, check: (response: Response) => void): Promise<RoundEvents> {
    if (this.closed) return null;
    if (this.reader || this.reopen !== null || this.opening) return "live";
    this.lastAddress = { url, headers };
    return this.open(url, headers, check);
  }

  private async open(url: string, headers: HeadersInit, check: (response: Response) => void): Promise<RoundEvents> {
    this.opening = true;
    try {
      return await this.openOnce(url, headers, check);
    } finally {
      this.opening = false;
    }
  }

  private async openOnce(url: string, headers: HeadersInit, check: (response: Response) => void): Promise<RoundEvents> {
    const controller = new AbortController();
    this.controller = controller;
    const deadline = this.timers.setTimeout(() => controller.abort(new DOMException("The event read timed out.", "TimeoutError")), this.deps.headDeadlineMs ?? 4500);
    let response: Response;
    try {
      response = await this.deps.fetch(url, { headers, signal: controller.signal });
    } catch {
      this.timers.clearTimeout(deadline);
      if (!this.closed) this.signal("failed");
      return null;
    } finally {
      if (this.controller === controller) this.controller = null;
    }
    // A JSON answer stays under the deadline until its body is read; a
    // stream is free of it once its head is in.
    const drop = () => {
      this.timers.clearTimeout(deadline);
      return response.body?.cancel().catch(() => {});
    };
    if (this.closed) {
      await drop();
      return null;
    }
    try {
      check(response);
    } catch (refusal) {
      await drop();
      this.signal("failed");
      throw refusal;
    }
    if (!response.ok) {
      await drop();
      this.signal("failed");
      return null;
    }
    if (isEventStream(response) && response.body) {
      this.timers.clearTimeout(deadline);
      this.controller = controller;
      this.signal("stream");
      return this.firstBatch(response.body.getReader());
    }
    this.controller = controller;
    const body: unknown = await response.json().catch(() => undefined);
    this.timers.clearTimeout(deadline);
    if (this.controller === controller) this.controller = null;
    if (this.closed) return null;
    if (body === undefined) {
      this.signal("failed");
      return null;
    }
    this.signal("json");
    return readFeedEvents(body);
  }

  // Collects what arrives within the first-batch window, then hands the rest
  // of the stream to the live loop.
  private firstBatch(reader: ReadableStreamDefaultReader<Uint8Array>): Promise<StudioFeedEvent[]> {
    this.reader = reader;
    const decoder = new TextDecoder();
    let text = EMPTY_STREAM_TEXT;
    let batch: StudioFeedEvent[] | null = [];
    return new Promise((resolve) => {
      const deliver = () => {
        if (batch === null) return;
        const first = batch;
        batch = null;
        resolve(first);
      };
      const batchWindow = this.timers.setTimeout(deliver, STUDIO_EVENTS_FIRST_BATCH_MS);
      const stop = (signal: ChannelSignal) => {
        this.timers.clearTimeout(batchWindow);
        deliver();
        if (this.reader === reader) this.reader = null;
        this.controller = null;
        if (this.closed) return;
        this.signal(signal);
        if (this.state === "reconnecting") this.scheduleReopen();
      };
      const pump = async () => {
        for (;;) {
          let chunk: ReadableStreamReadResult<Uint8Array>;
          try {
            chunk = await reader.read();
          } catch {
            return stop("failed");
          }
          if (this.closed || this.reader !== reader) return;
          if (chunk.done) return stop("ended");
          const taken = takeStreamText(text, decoder.decode(chunk.value, { stream: true }));
          text = taken.next;
          if (taken.events.length) {
            if (batch !== null) batch.push(...taken.events);
            else this.deps.onLive(taken.events);
          }
          if (taken.overflow) {
            this.reader = null;
            await reader.cancel().catch(() => {});
            return stop("overflow");
          }
        }
      };
      void pump();
    });
  }

  private scheduleReopen() {
    const address = this.lastAddress;
    if (!address) return;
    this.reopen = this.timers.setTimeout(() => {
      this.reopen = null;
      if (this.closed) return;
      void this.open(address.url, address.headers, () => {})
        .then((events) => {
          if (Array.isArray(events) && events.length) this.deps.onLive(events);
        })
        .catch(() => {});
    }, RECONNECT_MIN_MS);
  }

  // On unmount or when the team changes: the open answer is cancelled.
  close() {
    if (this.closed) return;
    this.closed = true;
    if (this.reopen !== null) this.timers.clearTimeout(this.reopen);
    this.reopen = null;
    this.controller?.abort();
    this.controller = null;
    const reader = this.reader;
    this.reader = null;
    void reader?.cancel().catch(() => {});
  }
}
