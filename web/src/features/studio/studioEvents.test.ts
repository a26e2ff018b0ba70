// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EMPTY_STREAM_TEXT, nextChannelState, STUDIO_EVENTS_MAX_CHARS, StudioEventChannel, takeStreamText, type ChannelSignal, type ChannelState } from "./studioEvents";

const block = (event: Record<string, unknown>) => `data: ${JSON.stringify(event)}\n\n`;

describe("the event channel's states", () => {
  it.each<[ChannelState, ChannelSignal, ChannelState]>([
    ["idle", "stream", "live"],
    ["idle", "json", "idle"],
    // A plain JSON read that fails is no channel trouble.
    ["idle", "failed", "idle"],
    ["live", "ended", "reconnecting"],
    ["live", "failed", "reconnecting"],
    ["live", "overflow", "disconnected"],
    ["reconnecting", "stream", "live"],
    ["reconnecting", "failed", "disconnected"],
    ["reconnecting", "ended", "reconnecting"],
    ["disconnected", "failed", "disconnected"],
    ["disconnected", "stream", "live"],
    ["disconnected", "json", "idle"],
    ["live", "closed", "idle"],
  ])("%s + %s → %s", (state, signal, next) => {
    expect(nextChannelState(state, signal)).toBe(next);
  });
});

describe("reading stream text", () => {
  it("keeps a block split across chunks, drops pings, heartbeats and comments", () => {
    const text = `: ping\n\nevent: ping\ndata: {"type":"ping"}\n\n${block({ id: "e1", type: "handoff" })}data: {"id":"e2","ty`;
    const first = takeStreamText(EMPTY_STREAM_TEXT, text);
    expect(first.events.map((e) => e.id)).toEqual(["e1"]);
    const second = takeStreamText(first.next, `pe":"merge"}\r\n\r\n${block({ id: "h", type: "heartbeat" })}`);
    expect(second.events.map((e) => [e.id, e.kind])).toEqual([["e2", "merge"]]);
    expect(second.next.rest).toBe("");
  });

  it("takes a block holding a list of events", () => {
    expect(takeStreamText(EMPTY_STREAM_TEXT, block({ events: [{ id: "a" }, { id: "b" }] })).events.map((e) => e.id)).toEqual(["a", "b"]);
  });

  it("stops past the bound, keeping whole blocks before it and nothing after", () => {
    const before = block({ id: "in" });
    const filler = "x".repeat(STUDIO_EVENTS_MAX_CHARS - before.length - 10);
    let state = takeStreamText(EMPTY_STREAM_TEXT, before + `: ${filler}\n\n`);
    expect(state.overflow).toBe(false);
    expect(state.events.map((e) => e.id)).toEqual(["in"]);
    // Exactly at the bound still reads; one character more does not.
    const exact = takeStreamText(state.next, "x".repeat(STUDIO_EVENTS_MAX_CHARS - state.next.chars));
    expect(exact.overflow).toBe(false);
    state = takeStreamText(state.next, block({ id: "late" }) + block({ id: "later" }));
    expect(state.overflow).toBe(true);
    expect(state.events).toEqual([]);
  });
});

// A stream whose chunks the test pushes; it records a cancel.
function controlledStream() {
  let controller!: ReadableStreamDefaultController<Uint8Array>;
  const cancel = vi.fn();
  const body = new ReadableStream<Uint8Array>({
    start(c) {
      controller = c;
    },
    cancel,
  });
  const encoder = new TextEncoder();
  return {
    response: new Response(body, { status: 200, headers: { "content-type": "text/event-stream" } }),
    push: (text: string) => controller.enqueue(encoder.encode(text)),
    end: () => controller.close(),
    cancel,
  };
}

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });

describe("the live channel", () => {
  let states: ChannelState[];
  let live: string[][];
  let fetch: ReturnType<typeof vi.fn<(url: string, init: RequestInit) => Promise<Response>>>;
  const channel = () =>
    new StudioEventChannel({
      fetch: (url, init) => fetch(url, init),
      onLive: (events) => live.push(events.map((e) => e.id)),
      onState: (s) => states.push(s),
    });
  const pass = () => {};

  beforeEach(() => {
    vi.useFakeTimers();
    states = [];
    live = [];
    fetch = vi.fn();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("answers a round with what came in the first 350 ms and pushes the rest", async () => {
    const s = controlledStream();
    fetch.mockResolvedValueOnce(s.response);
    const ch = channel();
    let batch: unknown = "pending";
    void ch.read("u", {}, pass).then((b) => (batch = b));
    await vi.advanceTimersByTimeAsync(100);
    s.push(block({ id: "e1" }));
    await vi.advanceTimersByTimeAsync(249);
    expect(batch).toBe("pending");
    s.push(block({ id: "e2" }));
    await vi.advanceTimersByTimeAsync(1);
    expect(Array.isArray(batch) && batch.map((e: { id: string }) => e.id)).toEqual(["e1", "e2"]);
    s.push(block({ id: "e3" }));
    await vi.advanceTimersByTimeAsync(10);
    expect(live).toEqual([["e3"]]);
    expect(states).toEqual(["live"]);
    // A later round opens nothing while the stream delivers.
    expect(await ch.read("u", {}, pass)).toBe("live");
    expect(fetch).toHaveBeenCalledTimes(1);
  });

  it("answers at once when the stream ends inside the window", async () => {
    const s = controlledStream();
    fetch.mockResolvedValueOnce(s.response);
    const round = channel().read("u", {}, pass);
    s.push(block({ id: "only" }));
    s.end();
    await vi.advanceTimersByTimeAsync(0);
    expect(((await round) as { id: string }[]).map((e) => e.id)).toEqual(["only"]);
  });

  it("cancels the answer past the bound and reads nothing after it", async () => {
    const s = controlledStream();
    fetch.mockResolvedValueOnce(s.response);
    const ch = channel();
    void ch.read("u", {}, pass);
    await vi.advanceTimersByTimeAsync(400);
    s.push(block({ id: "kept" }) + ": " + "x".repeat(STUDIO_EVENTS_MAX_CHARS) + "\n\n");
    await vi.advanceTimersByTimeAsync(0);
    expect(s.cancel).toHaveBeenCalledTimes(1);
    expect(states).toEqual(["live", "disconnected"]);
    expect(live).toEqual([["kept"]]);
    // Not reopened by itself; the next round opens a new answer.
    await vi.advanceTimersByTimeAsync(30000);
    expect(fetch).toHaveBeenCalledTimes(1);
    fetch.mockResolvedValueOnce(json({ events: [{ id: "j" }] }));
    expect(((await ch.read("u", {}, pass)) as { id: string }[]).map((e) => e.id)).toEqual(["j"]);
    expect(states.at(-1)).toBe("idle");
  });

  it("reconnects after the stream ends, and says so when that fails", async () => {
    const first = controlledStream();
    const second = controlledStream();
    fetch.mockResolvedValueOnce(first.response);
    const ch = channel();
    void ch.read("u", {}, pass);
    await vi.advanceTimersByTimeAsync(400);
    first.end();
    await vi.advanceTimersByTimeAsync(0);
    expect(states).toEqual(["live", "reconnecting"]);
    // While a reopen waits, a round does not open a second answer.
    expect(await ch.read("u", {}, pass)).toBe("live");
    fetch.mockResolvedValueOnce(json({}, 503));
    await vi.advanceTimersByTimeAsync(2000);
    expect(states).toEqual(["live", "reconnecting", "disconnected"]);
    // The next round tries again and the stream is back.
    fetch.mockResolvedValueOnce(second.response);
    void ch.read("u", {}, pass);
    await vi.advanceTimersByTimeAsync(0);
    second.push(block({ id: "back" }));
    await vi.advanceTimersByTimeAsync(400);
    expect(states).toEqual(["live", "reconnecting", "disconnected", "live"]);
    expect(fetch).toHaveBeenCalledTimes(3);
  });

  it("pushes the first batch of a reopened stream as live events", async () => {
    const first = controlledStream();
    const second = controlledStream();
    fetch.mockResolvedValueOnce(first.response).mockResolvedValueOnce(second.response);
    void channel().read("u", {}, pass);
    await vi.advanceTimersByTimeAsync(400);
    first.end();
    await vi.advanceTimersByTimeAsync(2000);
    second.push(block({ id: "missed" }));
    await vi.advanceTimersByTimeAsync(350);
    expect(live).toEqual([["missed"]]);
  });

  it("passes the round's refusal on and keeps a failed JSON read quiet", async () => {
    const refusal = new Error("unauthorized");
    fetch.mockResolvedValueOnce(json({}, 401));
    await expect(
      channel().read("u", {}, (r) => {
        if (r.status === 401) throw refusal;
      }),
    ).rejects.toBe(refusal);
    fetch.mockRejectedValueOnce(new TypeError("offline"));
    expect(await channel().read("u", {}, pass)).toBeNull();
    expect(states).toEqual([]);
  });

  it("gives up a JSON body that does not arrive within the deadline", async () => {
    fetch.mockImplementationOnce(async (_url, init) => {
      const body = new ReadableStream<Uint8Array>({
        start(c) {
          init.signal!.addEventListener("abort", () => c.error(init.signal!.reason));
        },
      });
      return new Response(body, { status: 200, headers: { "content-type": "application/json" } });
    });
    const round = channel().read("u", {}, pass);
    await vi.advanceTimersByTimeAsync(4500);
    expect(await round).toBeNull();
  });

  it("gives up the head after its deadline", async () => {
    fetch.mockImplementationOnce((_url, init) => new Promise((_, reject) => init.signal!.addEventListener("abort", () => reject(init.signal!.reason))));
    const round = channel().read("u", {}, pass);
    await vi.advanceTimersByTimeAsync(4500);
    expect(await round).toBeNull();
  });

  it("cancels the open answer and any reopen when closed", async () => {
    const s = controlledStream();
    fetch.mockResolvedValueOnce(s.response);
    const ch = channel();
    void ch.read("u", {}, pass);
    await vi.advanceTimersByTimeAsync(400);
    ch.close();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.cancel).toHaveBeenCalledTimes(1);
    expect(await ch.read("u", {}, pass)).toBeNull();
    await vi.advanceTimersByTimeAsync(30000);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(states).toEqual(["live"]);
  });
});
