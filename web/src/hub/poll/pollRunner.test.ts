// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { delayAfterTail, nextPollDelay, PollRunner, type PollEnvironment } from "./pollRunner";

function environment(backoff = (i: number) => i) {
  const activity = new Set<() => void>();
  const reconnect = new Set<() => void>();
  let active = true;
  const warn = vi.fn();
  const env: PollEnvironment = {
    now: () => Date.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    isActive: () => active,
    onActivityChange: (fn) => (activity.add(fn), () => activity.delete(fn)),
    subscribeReconnect: (fn) => (reconnect.add(fn), () => reconnect.delete(fn)),
    backoff,
    warn,
  };
  return {
    env,
    warn,
    setActive(v: boolean) {
      active = v;
      activity.forEach((f) => f());
    },
    reconnect: () => reconnect.forEach((f) => f()),
    listeners: () => activity.size + reconnect.size,
  };
}

// A task whose polls take `ms` each, recording their start times.
function timedTask(durations: number[]) {
  const starts: number[] = [];
  const task = vi.fn(() => {
    starts.push(Date.now());
    const ms = durations[Math.min(starts.length - 1, durations.length - 1)];
    return new Promise((r) => setTimeout(r, ms));
  });
  return { task, starts };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => vi.useRealTimers());

describe("poll delays", () => {
  it.each([
    [30000, 20000, 40000],
    [30000, 100000, 180000],
    [30000, 1, 30000],
  ])("nextPollDelay(%i, %i) = %i", (interval, duration, expected) => {
    expect(nextPollDelay(interval, duration)).toBe(expected);
  });
  it.each([
    [15000, 10, 10, 60000, 60000],
    [1000, 200, 1200, 1000, 0],
    [1000, 200, 700, 1000, 500],
  ])("delayAfterTail(%i, %i, %i, %i) = %i", (interval, tail, elapsed, backoff, expected) => {
    expect(delayAfterTail(interval, tail, elapsed, backoff)).toBe(expected);
  });
});

describe("PollRunner", () => {
  it("starts the next poll 40 s after a 20 s poll ended at a 30 s interval", async () => {
    const { task, starts } = timedTask([20000]);
    const runner = new PollRunner(() => task, () => 30000, undefined, environment().env);
    runner.start();
    await vi.advanceTimersByTimeAsync(20000 + 40000);
    expect(starts).toEqual([0, 60000]);
    runner.stop();
  });

  it("waits the backoff after a quick poll", async () => {
    const { task, starts } = timedTask([1]);
    const runner = new PollRunner(() => task, () => 15000, undefined, environment(() => 60000).env);
    runner.start();
    await vi.advanceTimersByTimeAsync(60001);
    expect(starts).toEqual([0, 60001]);
    runner.stop();
  });

  it("passes the first-poll flag and honours the tail mark when a mode is given", async () => {
    const seen: boolean[] = [];
    const starts: number[] = [];
    const task = async (first: boolean, markTail: () => void) => {
      seen.push(first);
      starts.push(Date.now());
      await new Promise((r) => setTimeout(r, 100));
      markTail();
      await new Promise((r) => setTimeout(r, 5000));
    };
    const t = environment();
    const runner = new PollRunner(() => task, () => 1000, true, t.env);
    runner.start();
    t.setActive(false); // a mode does not follow the page's activity
    // The 5 s after the tail mark count against the wait: the next poll
    // follows at once instead of an interval later.
    await vi.advanceTimersByTimeAsync(5200);
    expect(seen).toEqual([true, false]);
    expect(starts).toHaveLength(2);
    runner.stop();
  });

  it("pauses while hidden and polls at once when shown", async () => {
    const { task, starts } = timedTask([1]);
    const t = environment();
    const runner = new PollRunner(() => task, () => 1000, undefined, t.env);
    runner.start();
    await vi.advanceTimersByTimeAsync(10);
    t.setActive(false);
    await vi.advanceTimersByTimeAsync(10000);
    expect(starts).toEqual([0]);
    t.setActive(true);
    expect(starts).toEqual([0, 10010]);
    runner.stop();
  });

  it("abandons a poll hung past four intervals, with the warning, and defers a shorter hang", async () => {
    const task = vi.fn(() => new Promise(() => {}));
    const t = environment();
    const runner = new PollRunner(() => task, () => 1000, undefined, t.env);
    runner.start();
    await vi.advanceTimersByTimeAsync(3000);
    t.setActive(false);
    t.setActive(true);
    expect(task).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(999);
    expect(task).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2000);
    expect(task).toHaveBeenCalledTimes(2);
    expect(t.warn).toHaveBeenCalledWith("[usePoll] single-flight stuck for 5000ms (> 4x1000ms); resetting");
    runner.stop();
  });

  it("polls on reconnect only when idle, and a stopped runner schedules nothing", async () => {
    const { task, starts } = timedTask([500]);
    const t = environment();
    const runner = new PollRunner(() => task, () => 10000, undefined, t.env);
    runner.start();
    t.reconnect();
    await vi.advanceTimersByTimeAsync(600);
    t.reconnect();
    expect(starts).toEqual([0, 600]);
    runner.stop();
    await vi.advanceTimersByTimeAsync(100000);
    expect(starts).toHaveLength(2);
    expect(t.listeners()).toBe(0);
  });

  it("mode false never polls; a failing task is ignored", async () => {
    const task = vi.fn(() => {
      throw new Error("x");
    });
    new PollRunner(() => task, () => 1000, false, environment().env).start();
    expect(task).not.toHaveBeenCalled();
    const runner = new PollRunner(() => task, () => 1000, undefined, environment().env);
    runner.start();
    await vi.advanceTimersByTimeAsync(1000);
    expect(task).toHaveBeenCalledTimes(2);
    runner.stop();
  });
});
