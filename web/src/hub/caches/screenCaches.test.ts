// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { fnv1a } from "./fnv";
import { registerClearMemoryCacheHook, registerStopScopeHook, stopScopeWork } from "./hooks";
import { boardSnapshotFor, historyFile, historyWith, persistableMessages, ScreenCaches } from "./screenCaches";

afterEach(() => vi.useRealTimers());

function files() {
  const stored: Record<string, unknown> = {};
  const api = {
    saveBoardCache: vi.fn(async (v: unknown) => void (stored.board = v)),
    loadBoardCache: vi.fn(async () => stored.board ?? null),
    saveChatHistoryCache: vi.fn(async (v: unknown) => void (stored.history = v)),
    loadChatHistoryCache: vi.fn(async () => stored.history ?? null),
    saveOrgCache: vi.fn(async (v: unknown) => void (stored.org = v)),
    loadOrgCache: vi.fn(async () => stored.org ?? null),
  };
  return { api, stored };
}

describe("fingerprints", () => {
  it.each([
    ["", "811c9dc5"],
    ["a", "e40c292c"],
  ])("fnv1a(%j)", (text, hex) => {
    expect(fnv1a(text)).toBe(hex);
  });
  it("hashes UTF-16 code units, not code points", () => {
    let h = 2166136261;
    for (const unit of [0xd83d, 0xde00]) h = Math.imul(h ^ unit, 16777619) >>> 0;
    expect(fnv1a("\ud83d\ude00")).toBe(h.toString(16));
    expect(fnv1a("\u0001")).not.toMatch(/^0/);
  });
});

describe("board cache", () => {
  const snapshot = { networkId: "n", items: [1], projects: null, twoRoles: null, capabilities: ["x"] };
  it("writes the same board once", async () => {
    const { api } = files();
    const caches = new ScreenCaches(api as never);
    await caches.rememberBoard("p", snapshot);
    await caches.rememberBoard("p", snapshot);
    await caches.rememberBoard("p", { ...snapshot, items: [2] });
    expect(api.saveBoardCache).toHaveBeenCalledTimes(2);
    expect(await caches.recallBoard("p", "n")).toEqual({ ...snapshot, items: [2] });
    expect(await caches.recallBoard("p", "other")).toBeNull();
  });
  it.each([
    [{ v: 2, networkId: "n", items: [] }, null],
    [{ v: 1, networkId: "n", items: {} }, null],
    [{ v: 1, networkId: "n", items: [], projects: "x", twoRoles: 1, capabilities: ["a", 2] }, { networkId: "n", items: [], projects: null, twoRoles: null, capabilities: ["a"] }],
  ])("boardSnapshotFor(%j)", (file, expected) => {
    expect(boardSnapshotFor(file, "n")).toEqual(expected);
  });
});

describe("conversation history", () => {
  const row = (id: string, extra: Record<string, unknown> = {}) => ({ message_id: id, ...extra });

  it("keeps only rows from the Hub, at most 30", () => {
    const rows = [row("a", { _pending: true }), { text: "no id" }, row("b"), row("c", { _failed: true }), row("d", { _restoredNoImage: true }), row("e", { _localId: "dreq_1" }), ...Array.from({ length: 40 }, (_, i) => row(`m${i}`))];
    const kept = persistableMessages(rows);
    expect(kept).toHaveLength(30);
    expect(kept[0]).toEqual(row("b"));
  });

  it("moves a conversation to the front, drops one that became all pending, keeps 20", () => {
    let file = historyFile(null);
    for (let i = 0; i < 21; i++) file = historyWith(file, `k${i}`, [row(`m${i}`)]);
    expect(file.conversations).toHaveLength(20);
    expect(file.conversations[0].key).toBe("k20");
    expect(file.conversations.some((c) => c.key === "k0")).toBe(false);
    file = historyWith(file, "k5", [row("x", { _localId: "dreq_2", _pending: true })]);
    expect(file.conversations.some((c) => c.key === "k5")).toBe(false);
    expect(historyFile({ v: 1, conversations: [{ key: 1, messages: [] }, { key: "ok", messages: [] }] }).conversations).toEqual([
      { key: "ok", messages: [] },
    ]);
  });

  it("writes the history file 2 s after the last change", async () => {
    vi.useFakeTimers();
    const { api } = files();
    const caches = new ScreenCaches(api as never);
    await caches.rememberConversation("p", "k", [row("1")]);
    await vi.advanceTimersByTimeAsync(1500);
    await caches.rememberConversation("p", "k", [row("2")]);
    await vi.advanceTimersByTimeAsync(1999);
    expect(api.saveChatHistoryCache).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(api.saveChatHistoryCache).toHaveBeenCalledTimes(1);
    expect(await caches.recallConversation("p", "k")).toEqual([row("2")]);
  });
});

describe("organisation and small caches", () => {
  it("keeps two organisations in memory and reads the file for the asked network only", async () => {
    const { api } = files();
    const caches = new ScreenCaches(api as never, () => 7);
    await caches.rememberOrg("p", "n1", { a: 1 });
    await caches.rememberOrg("p", "n2", { a: 2 });
    await caches.rememberOrg("p", "n3", { a: 3 });
    expect(caches.peekOrg("p", "n1")).toBeNull();
    expect(caches.peekOrg("p", "n3")).toEqual({ v: 1, networkId: "n3", savedAt: 7, data: { a: 3 } });
    caches.trimSwrMemoryCaches();
    expect(await caches.recallOrg("p", "n3")).toMatchObject({ data: { a: 3 } });
    expect(await caches.recallOrg("p", "n2")).toBeNull();
  });

  it("drops the least recently used small entry and runs every clear hook", () => {
    const caches = new ScreenCaches(files().api as never);
    caches.rememberSchedules("a", 1);
    caches.rememberSchedules("b", 2);
    caches.peekSchedules("a");
    caches.rememberSchedules("c", 3);
    expect([caches.peekSchedules("a"), caches.peekSchedules("b"), caches.peekSchedules("c")]).toEqual([1, undefined, 3]);
    const hook = vi.fn();
    const off = registerClearMemoryCacheHook(() => {
      throw new Error("x");
    });
    const off2 = registerClearMemoryCacheHook(hook);
    caches.clearSwrMemoryCaches();
    expect(hook).toHaveBeenCalledTimes(1);
    expect(caches.peekSchedules("a")).toBeUndefined();
    off();
    off2();
    const stop = vi.fn();
    registerStopScopeHook(stop);
    stopScopeWork({ serverUrl: "h", token: "t" });
    expect(stop).toHaveBeenCalledWith({ serverUrl: "h", token: "t" });
  });
});
