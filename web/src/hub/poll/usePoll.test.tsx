// @vitest-environment happy-dom
import { render } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { usePoll } from "./usePoll";

function Poller({ task, interval, dep, mode }: { task: () => unknown; interval: number; dep: number; mode?: unknown }) {
  usePoll(task, interval, [dep], mode);
  return null;
}

describe("usePoll in a view", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("keeps one runner after StrictMode's start, stop and start, and none after unmount", async () => {
    const task = vi.fn(() => Promise.resolve());
    const view = render(
      <StrictMode>
        <Poller task={task} interval={1000} dep={1} />
      </StrictMode>,
    );
    await vi.advanceTimersByTimeAsync(0);
    const atStart = task.mock.calls.length;
    expect(atStart).toBeGreaterThanOrEqual(1);

    await vi.advanceTimersByTimeAsync(5000);
    // A leaked first runner would poll on its own schedule: ten, not five.
    expect(task.mock.calls.length - atStart).toBe(5);

    view.unmount();
    const atUnmount = task.mock.calls.length;
    await vi.advanceTimersByTimeAsync(5000);
    document.dispatchEvent(new Event("visibilitychange"));
    await vi.advanceTimersByTimeAsync(0);
    expect(task.mock.calls.length).toBe(atUnmount);
  });

  it("restarts on a dependency change and calls the newest task", async () => {
    const older = vi.fn(() => Promise.resolve());
    const newer = vi.fn(() => Promise.resolve());
    const view = render(<Poller task={older} interval={1000} dep={1} />);
    await vi.advanceTimersByTimeAsync(0);
    expect(older).toHaveBeenCalledTimes(1);

    // A new task without a dependency change: the running schedule calls it.
    view.rerender(<Poller task={newer} interval={1000} dep={1} />);
    expect(newer).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1000);
    expect([older.mock.calls.length, newer.mock.calls.length]).toEqual([1, 1]);

    // A dependency change polls at once, and only one schedule goes on.
    view.rerender(<Poller task={newer} interval={1000} dep={2} />);
    await vi.advanceTimersByTimeAsync(0);
    expect(newer).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(3000);
    expect(newer).toHaveBeenCalledTimes(5);
    view.unmount();
  });

  it("does not poll with mode false", async () => {
    const task = vi.fn(() => Promise.resolve());
    const view = render(<Poller task={task} interval={1000} dep={1} mode={false} />);
    await vi.advanceTimersByTimeAsync(5000);
    expect(task).not.toHaveBeenCalled();
    view.unmount();
  });
});
