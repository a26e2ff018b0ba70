import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HubTrafficFanout, onConversationReply, onConversationTaskStage } from "./fanout";
import type { StreamHandlers } from "./sse";

const cfg = { serverUrl: "http://hub", token: "utsv_a", networkId: " n1 " };

function setup() {
  const opened: Array<{ networkId: string; handlers: StreamHandlers; closed: boolean }> = [];
  const fanout = new HubTrafficFanout((_cfg, networkId, handlers) => {
    const s = { networkId, handlers, closed: false };
    opened.push(s);
    return () => {
      s.closed = true;
    };
  });
  const emit = (event: Record<string, unknown>) => opened[opened.length - 1].handlers.onEvent(event);
  return { fanout, opened, emit };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("network traffic fan-out", () => {
  it("two subscribers share one stream, closed when the second leaves", () => {
    const { fanout, opened, emit } = setup();
    const a = vi.fn();
    const b = vi.fn();
    const offA = fanout.subscribe(cfg, a);
    const offB = fanout.subscribe({ ...cfg, networkId: "n1" }, b);
    expect(opened.map((s) => s.networkId)).toEqual(["n1"]);
    emit({ type: "x" });
    expect([a.mock.calls.length, b.mock.calls.length]).toEqual([1, 1]);
    offA();
    offA();
    expect(opened[0].closed).toBe(false);
    offB();
    expect(opened[0].closed).toBe(true);
    fanout.subscribe(cfg, a);
    expect(opened).toHaveLength(2);
  });

  it("a throwing listener does not stop the others", () => {
    const { fanout, emit } = setup();
    const good = vi.fn();
    fanout.subscribe(cfg, () => {
      throw new Error("boom");
    });
    fanout.subscribe(cfg, good);
    expect(() => emit({ type: "x" })).not.toThrow();
    expect(good).toHaveBeenCalledTimes(1);
  });

  it("different tokens or networks get their own streams; no network subscribes nothing", () => {
    const { fanout, opened } = setup();
    fanout.subscribe(cfg, vi.fn());
    fanout.subscribe({ ...cfg, token: "utsv_b" }, vi.fn());
    fanout.subscribe({ ...cfg, networkId: "n2" }, vi.fn());
    fanout.subscribe({ ...cfg, networkId: "  " }, vi.fn());
    expect(opened).toHaveLength(3);
  });
});

describe("conversation signals", () => {
  it("five replies within 50 ms make one call; unsubscribing cancels a pending one", () => {
    const { fanout, emit } = setup();
    const cb = vi.fn();
    const off = onConversationReply(cfg, "bot", cb, { fanout });
    for (let i = 0; i < 5; i++) {
      emit({ type: "new_reply", from: "bot" });
      vi.advanceTimersByTime(9);
    }
    vi.advanceTimersByTime(50);
    expect(cb).toHaveBeenCalledTimes(1);
    emit({ type: "new_reply", from: "bot" });
    off();
    vi.advanceTimersByTime(100);
    expect(cb).toHaveBeenCalledTimes(1);
  });

  it("stages reach the conversation of their receiver or shown task", () => {
    const { fanout, emit } = setup();
    const cb = vi.fn();
    onConversationTaskStage(cfg, "bot", cb, { fanout, isShownTask: (id) => id === "t2" });
    emit({ type: "task_stage", task_id: "t1", to: "bot", status: "running" });
    emit({ type: "task_stage", task_id: "t2", to: "other", status: "running" });
    emit({ type: "task_stage", task_id: "t3", to: "other", status: "running" });
    emit({ type: "task_stage", task_id: "t4", to: "bot" });
    expect(cb.mock.calls.map(([s]) => s.task_id)).toEqual(["t1", "t2"]);
  });
});
