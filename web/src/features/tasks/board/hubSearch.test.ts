// @vitest-environment happy-dom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { HubConfig } from "#/hub/config";
import type { Task } from "#/hub/requirements/rows";
import { hubExtras, searchSetKey, useHubSearch } from "./hubSearch";

const task = (id: string, over: Partial<Task> = {}): Task => ({ id, name: id, column: "pool", priority: "normal", due: "", createdAt: "", updatedAt: "", ...over }) as Task;

describe("hubExtras", () => {
  it.each([
    ["a task the board does not hold is added", [], [], [task("old")], ["old"]],
    ["a task the local search found is not repeated", [task("a")], ["a"], [task("a")], []],
    ["a held task with its text is not added again", [task("a", { description: "x" })], [], [task("a")], []],
    ["a task held only as a summary without its description is added", [task("a", { summary: true })], [], [task("a", { description: "needle" })], ["a"]],
    ["a summary already matched locally is not repeated", [task("a", { summary: true })], ["a"], [task("a")], []],
    ["the Hub's repeated rows come once, in its order", [], [], [task("b"), task("a"), task("b")], ["b", "a"]],
  ] as const)("%s", (_, items, local, hub, ids) => {
    expect(hubExtras(items, new Set(local), hub).map((t) => t.id)).toEqual(ids);
  });
});

describe("the searched set", () => {
  const key = (...ids: string[]) => searchSetKey(ids.map((id) => task(id)));
  it.each([
    ["the same tasks in another order", key("a", "b", "c"), key("c", "a", "b"), true],
    ["a task added by a refresh", key("a", "b"), key("a", "b", "c"), false],
    ["a task dropped by a refresh", key("a", "b", "c"), key("a", "c"), false],
    ["one task swapped for another", key("a", "b"), key("a", "x"), false],
    ["ids that only join alike", key("a b", "c"), key("a", "b c"), false],
  ])("%s", (_, one, other, same) => {
    expect(one === other).toBe(same);
  });

  it("an edited task keeps the key: only membership restarts the search", () => {
    expect(searchSetKey([task("a", { name: "old" })])).toBe(searchSetKey([task("a", { name: "new", updatedAt: "later" })]));
  });
});

describe("useHubSearch", () => {
  const cfg = { serverUrl: "http://hub", token: "t", networkId: "n" } as HubConfig;
  type Answer = { rows: Task[]; next: string | null };
  type SearchFn = NonNullable<Parameters<typeof useHubSearch>[5]>;
  function pending() {
    const calls: Array<{ cursor: string | undefined; resolve(a: Answer): void }> = [];
    const search = vi.fn((_cfg: HubConfig, _q: string, options: { cursor?: string }) => new Promise<Answer>((resolve) => calls.push({ cursor: options.cursor, resolve })));
    return { calls, search: search as unknown as SearchFn };
  }

  it("starts again from the first page when a refresh changes the searched set, and drops the older answer", async () => {
    const { calls, search } = pending();
    const { result, rerender } = renderHook(({ membership }) => useHubSearch(cfg, "needle", true, false, membership, search), { initialProps: { membership: "set-1" } });
    expect(calls).toHaveLength(1);
    await act(async () => calls[0].resolve({ rows: [task("p1")], next: "c2" }));
    act(() => result.current.loadMore());
    expect(calls.map((c) => c.cursor)).toEqual([undefined, "c2"]);
    rerender({ membership: "set-2" });
    // The restart: a first page again, nothing of the old search shown.
    expect(calls.map((c) => c.cursor)).toEqual([undefined, "c2", undefined]);
    expect(result.current.status).toBe("searching");
    expect(result.current.rows).toEqual([]);
    await act(async () => calls[1].resolve({ rows: [task("stale")], next: null }));
    expect(result.current.rows).toEqual([]);
    await act(async () => calls[2].resolve({ rows: [task("fresh")], next: null }));
    expect(result.current.rows.map((t) => t.id)).toEqual(["fresh"]);
    expect(result.current.status).toBe("done");
  });

  it("an unchanged set across refreshes keeps the search and its pages", async () => {
    const { calls, search } = pending();
    const { result, rerender } = renderHook(({ membership }) => useHubSearch(cfg, "needle", true, false, membership, search), { initialProps: { membership: "set-1" } });
    await act(async () => calls[0].resolve({ rows: [task("p1")], next: null }));
    rerender({ membership: "set-1" });
    expect(calls).toHaveLength(1);
    expect(result.current.rows.map((t) => t.id)).toEqual(["p1"]);
  });
});
