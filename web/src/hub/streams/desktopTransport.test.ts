import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { openDesktopStream, type DesktopStreamBridge } from "./desktopTransport";

const cfg = { serverUrl: "http://hub", token: "utsv_secret", networkId: "net/1" };
const ID = "logs-1-abc";

function fakeBridge(fail: (command: string, n: number) => string | null = () => null) {
  const handlers = new Map<string, (e: { payload: unknown }) => void>();
  const calls: Array<[string, unknown]> = [];
  const unlistened: string[] = [];
  const bridge: DesktopStreamBridge = {
    async listen(name, handler) {
      handlers.set(name, handler);
      return () => {
        unlistened.push(name);
        handlers.delete(name);
      };
    },
    async invoke(command, args) {
      calls.push([command, args]);
      const error = fail(command, calls.filter(([c]) => c === command).length);
      if (error !== null) throw error;
      return null;
    },
  };
  const deliver = (payload: unknown) => handlers.get("network-event-stream")?.({ payload });
  return { bridge, calls, unlistened, deliver, handlers };
}

function open(fake: ReturnType<typeof fakeBridge>) {
  const events: unknown[] = [];
  const states: Array<[string, string | undefined]> = [];
  const close = openDesktopStream(
    "network",
    cfg,
    { onEvent: (e) => events.push(e), onState: (s, e) => states.push([s, e]) },
    { bridge: async () => fake.bridge, streamId: ID, now: () => 42 },
  );
  return { events, states, close };
}

const settle = () => vi.advanceTimersByTimeAsync(0);
const state = (s: string, error?: string) => ({ kind: "state", stream_id: ID, state: s, error: error ?? null });
const starts = (fake: ReturnType<typeof fakeBridge>) => fake.calls.filter(([c]) => c.startsWith("start_")).length;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("desktop stream transport", () => {
  it("listens before it starts, with the raw network id, and stamps events", async () => {
    const fake = fakeBridge();
    const s = open(fake);
    await settle();
    expect(fake.calls).toEqual([["start_network_event_stream", { streamId: ID, serverUrl: "http://hub", token: "utsv_secret", networkId: "net/1" }]]);
    fake.deliver({ kind: "event", stream_id: ID, event: { type: "new_task" } });
    expect(s.events).toEqual([{ type: "new_task", _at: 42 }]);
    expect(s.states).toEqual([["connecting", undefined]]);
  });

  it("ignores payloads of other streams", async () => {
    const fake = fakeBridge();
    const s = open(fake);
    await settle();
    fake.deliver({ kind: "event", stream_id: "logs-other", event: { type: "x" } });
    fake.deliver({ ...state("disconnected"), stream_id: "logs-other" });
    await vi.advanceTimersByTimeAsync(60000);
    expect(s.events).toEqual([]);
    expect(starts(fake)).toBe(1);
  });

  it("reconnects after every disconnect with a doubling delay reset by connected", async () => {
    const fake = fakeBridge();
    open(fake);
    await settle();
    const waits: number[] = [];
    for (const round of [0, 1, 2]) {
      fake.deliver(state("disconnected", "server closed stream"));
      const before = starts(fake);
      let waited = 0;
      while (starts(fake) === before) {
        await vi.advanceTimersByTimeAsync(1000);
        waited += 1000;
      }
      waits.push(waited);
      if (round === 1) fake.deliver(state("connected"));
    }
    expect(waits).toEqual([2000, 4000, 2000]);
    expect(fake.calls.every(([, a]) => (a as { streamId: string }).streamId === ID)).toBe(true);
  });

  it("a second disconnect while one reconnect is pending schedules no other", async () => {
    const fake = fakeBridge();
    open(fake);
    await settle();
    fake.deliver(state("disconnected"));
    fake.deliver(state("disconnected"));
    await vi.advanceTimersByTimeAsync(30000);
    expect(starts(fake)).toBe(2);
  });

  it("a failed first start reports its text and never reconnects", async () => {
    const fake = fakeBridge((c) => (c.startsWith("start_") ? "invalid server URL" : null));
    const s = open(fake);
    await settle();
    await vi.advanceTimersByTimeAsync(60000);
    expect(s.states).toEqual([["connecting", undefined], ["disconnected", "invalid server URL"]]);
    expect(starts(fake)).toBe(1);
  });

  it("a failed reconnect stops reconnecting", async () => {
    const fake = fakeBridge((c, n) => (c.startsWith("start_") && n === 2 ? "stream registry poisoned" : null));
    const s = open(fake);
    await settle();
    fake.deliver(state("disconnected", "server closed stream"));
    await vi.advanceTimersByTimeAsync(2000);
    await vi.advanceTimersByTimeAsync(60000);
    expect(starts(fake)).toBe(2);
    expect(s.states.at(-1)).toEqual(["disconnected", "stream registry poisoned"]);
  });

  it("close stops listening, cancels the reconnect, invokes stop once and ignores late payloads", async () => {
    const fake = fakeBridge((c) => (c.startsWith("stop_") ? "gone" : null));
    const s = open(fake);
    await settle();
    fake.deliver(state("disconnected"));
    const deliver = fake.handlers.get("network-event-stream")!;
    s.close();
    s.close();
    deliver({ payload: { kind: "event", stream_id: ID, event: { type: "late" } } });
    await vi.advanceTimersByTimeAsync(60000);
    expect(s.events).toEqual([]);
    expect(fake.unlistened).toEqual(["network-event-stream"]);
    expect(fake.calls.map(([c]) => c)).toEqual(["start_network_event_stream", "stop_network_event_stream"]);
    expect(fake.calls[1][1]).toEqual({ streamId: ID });
  });

  it("closed before the listener was registered: unlistens and never starts", async () => {
    const fake = fakeBridge();
    const s = open(fake);
    s.close();
    await settle();
    expect(starts(fake)).toBe(0);
    expect(fake.unlistened).toEqual(["network-event-stream"]);
  });

  it("user stream events are not stamped", async () => {
    const fake = fakeBridge();
    const events: unknown[] = [];
    openDesktopStream("user", cfg, { onEvent: (e) => events.push(e) }, { bridge: async () => fake.bridge, streamId: ID });
    await settle();
    fake.handlers.get("user-event-stream")!({ payload: { kind: "event", stream_id: ID, event: { type: "desktop_message" } } });
    expect(events).toEqual([{ type: "desktop_message" }]);
    expect(fake.calls[0][0]).toBe("start_user_event_stream");
  });
});
