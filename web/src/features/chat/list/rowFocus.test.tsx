// @vitest-environment happy-dom
import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ChatRow } from "../model/chatRow";
import { focusTaskRow, isTaskRowMarked, ROW_FOCUS_MS, taskRowIndex, useRowFocus } from "./rowFocus";

// Newest first, as the list holds them: the task's reply is the later of its two rows.
const rows: ChatRow[] = [{ task_id: "t2", message_id: "m3" }, { task_id: "t1", message_id: "m2" }, { message_id: "m1" }, { task_id: "t1", message_id: "m0" }];
const keys = ["k3", "k2", "k1", "k0"];

afterEach(() => vi.useRealTimers());

describe("the row a task's notice points at", () => {
  it.each([
    ["t1", 1],
    ["t2", 0],
    ["", -1],
    ["t9", -1],
  ])("task %j is row %i", (task, index) => {
    expect(taskRowIndex(rows, task)).toBe(index);
  });
});

describe("asking the list for a row", () => {
  it("paints, marks and then unmarks the reply row, and says whether it was there", () => {
    vi.useFakeTimers();
    const reveal = vi.fn();
    const scrolled: string[] = [];
    const el = document.createElement("div");
    el.innerHTML = keys.map((k) => `<div data-testid="chat-row" data-key="${k}"></div>`).join("");
    for (const row of el.querySelectorAll<HTMLElement>("[data-key]")) row.scrollIntoView = () => void scrolled.push(row.dataset.key ?? "");
    const { result, unmount } = renderHook(() => useRowFocus(rows, keys, reveal, () => el));

    expect(focusTaskRow("t9")).toBe(false);
    expect(result.current).toBeNull();

    let found = false;
    act(() => void (found = focusTaskRow("t1")));
    expect(found).toBe(true);
    expect(reveal).toHaveBeenCalledWith(1);
    expect(result.current).toBe("k2");
    expect(scrolled).toEqual(["k2"]);
    expect(isTaskRowMarked("t1")).toBe(true);
    expect(isTaskRowMarked("t2")).toBe(false);

    act(() => void vi.advanceTimersByTime(ROW_FOCUS_MS));
    expect(result.current).toBeNull();
    expect(isTaskRowMarked("t1")).toBe(false);

    // No list mounted: nothing answers.
    unmount();
    expect(focusTaskRow("t1")).toBe(false);
  });
});
