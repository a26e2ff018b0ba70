// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Task } from "#/hub/requirements/rows";
import { SwipeRow } from "./SwipeRow";

const task = (over: Partial<Task> = {}): Task => ({ id: "t", name: "t", column: "pool", priority: "normal", due: "", createdAt: "", updatedAt: "", ...over }) as Task;

afterEach(cleanup);

function swipe(el: HTMLElement, dx: number, pointerType = "touch") {
  fireEvent.pointerDown(el, { pointerId: 1, pointerType, clientX: 300, clientY: 100 });
  fireEvent.pointerMove(el, { pointerId: 1, pointerType, clientX: 300 + dx / 2, clientY: 101 });
  fireEvent.pointerMove(el, { pointerId: 1, pointerType, clientX: 300 + dx, clientY: 102 });
  fireEvent.pointerUp(el, { pointerId: 1, pointerType, clientX: 300 + dx, clientY: 102 });
}

describe("SwipeRow", () => {
  it("a touch swipe past half the actions rests open; an action moves the task and closes it", async () => {
    const onMove = vi.fn();
    render(
      <SwipeRow task={task()} onMove={onMove} onMore={() => {}}>
        <div data-testid="card">card</div>
      </SwipeRow>,
    );
    const row = screen.getByTestId("task-swipe-row");
    swipe(screen.getByTestId("card"), -60);
    expect(row.dataset.open).toBe("false");
    swipe(screen.getByTestId("card"), -140);
    expect(row.dataset.open).toBe("true");
    // The click that ends a swipe is swallowed; a later tap is not.
    await new Promise((r) => setTimeout(r, 0));
    fireEvent.click(screen.getByTestId("task-swipe-done"));
    expect(onMove).toHaveBeenCalledWith("done");
    expect(row.dataset.open).toBe("false");
  });

  it("a mouse drag does nothing, and a task whose status is locked has no swipe", () => {
    render(
      <SwipeRow task={task()} onMove={() => {}} onMore={() => {}}>
        <div data-testid="card">card</div>
      </SwipeRow>,
    );
    swipe(screen.getByTestId("card"), -200, "mouse");
    expect(screen.getByTestId("task-swipe-row").dataset.open).toBe("false");
    cleanup();
    render(
      <SwipeRow task={task({ readOnly: true })} onMove={() => {}} onMore={() => {}}>
        <div data-testid="card">card</div>
      </SwipeRow>,
    );
    expect(screen.queryByTestId("task-swipe-row")).toBeNull();
  });
});
