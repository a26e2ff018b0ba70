import { beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { MemoryStore } from "#/platform/storage";
import { ackAgentUnread, createAckGate, type AckDeps } from "./ackAgentUnread";
import {
  emptyConversationFlags,
  hideConversation,
  isConversationHidden,
  markManualUnread,
  parseConversationFlags,
  partitionHidden,
  pruneRevivedHidden,
  restoreConversation,
  rowBadgeWithManual,
  rowIsUnread,
  type ConversationFlags,
} from "./conversationFlags";
import { ConversationFlagStore, flagsStorageKey, type FlagFileStore } from "./flagStore";
import { agentRowMenuItems, anchorRowMenu, rowMenuHeight, rowMenuMetrics } from "./rowMenu";

beforeEach(() => setLanguagePreference("zh"));

const flags = (hidden: Record<string, number> = {}, manualUnread: string[] = []): ConversationFlags => ({ hidden, manualUnread });

describe("parseConversationFlags", () => {
  it.each<[string, unknown, ConversationFlags]>([
    ["not an object", [1, 2], flags()],
    ["null", null, flags()],
    ["a text", "x", flags()],
    ["good entries kept, bad ones dropped", { hidden: { a: 5, b: -1, c: "7", d: Infinity, e: NaN, "": 3, f: 0 }, manualUnread: ["x", 3, "", "x", "y"] }, flags({ a: 5, f: 0 }, ["x", "y"])],
    ["hidden as a list", { hidden: [1], manualUnread: "x" }, flags()],
  ])("%s", (_name, stored, want) => expect(parseConversationFlags(stored)).toEqual(want));
});

describe("hiding and manual unread", () => {
  it("a hidden conversation shows again once anything newer happens, and the entry is pruned", () => {
    let f = hideConversation(markManualUnread(emptyConversationFlags(), "bot"), "bot", 1000);
    expect(f).toEqual(flags({ bot: 1000 }, []));
    expect(isConversationHidden(f, "bot", 1000)).toBe(true);
    expect(isConversationHidden(f, "bot", 999)).toBe(true);
    expect(isConversationHidden(f, "bot", 1001)).toBe(false);
    f = pruneRevivedHidden(hideConversation(f, "quiet", 50), { bot: 1001, quiet: 50, absent: 9 });
    expect(f.hidden).toEqual({ quiet: 50 });
  });

  it("keeps the same flags object when nothing changes", () => {
    const f = flags({ a: 1 }, ["m"]);
    expect(pruneRevivedHidden(f, { a: 1 })).toBe(f);
    expect(restoreConversation(f, "zz")).toBe(f);
    expect(markManualUnread(f, "m")).toBe(f);
    expect(restoreConversation(f, "a").hidden).toEqual({});
  });

  it("splits rows into visible and hidden, or shows all", () => {
    const rows = [
      { alias: "a", at: 10 },
      { alias: "b", at: 30 },
      { alias: "c", at: 5 },
    ];
    const f = flags({ a: 10, b: 20 });
    const split = partitionHidden(rows, f, (r) => r.at, false);
    expect(split.visible.map((r) => r.alias)).toEqual(["b", "c"]);
    expect(split.hidden.map((r) => r.alias)).toEqual(["a"]);
    expect(partitionHidden(rows, f, (r) => r.at, true)).toEqual({ visible: rows, hidden: [] });
  });

  it.each<[number, boolean, boolean, unknown]>([
    [0, false, false, null],
    [3, false, true, { kind: "count", count: 3 }],
    [0, true, true, { kind: "dot", label: "标为未读" }],
    [2, true, true, { kind: "count", count: 2 }],
  ])("count %i, marked %s: unread %s, badge %j", (count, manual, unread, badge) => {
    expect(rowIsUnread(count, manual)).toBe(unread);
    expect(rowBadgeWithManual(count > 0 ? { kind: "count", count } : null, manual)).toEqual(badge);
  });
});

describe("ConversationFlagStore", () => {
  const ann = { profileId: "p-ann" };

  it("re-reads the shared record before each change, so another window's change survives", async () => {
    const storage = new MemoryStore();
    const store = new ConversationFlagStore({ storage });
    store.bind(ann);
    storage.setItem(flagsStorageKey("p-ann"), JSON.stringify({ hidden: { other: 7 }, manualUnread: [] }));
    await store.update((f) => markManualUnread(f, "bot"));
    expect(JSON.parse(storage.getItem(flagsStorageKey("p-ann")) ?? "")).toEqual({ hidden: { other: 7 }, manualUnread: ["bot"] });
  });

  it("tells listeners only of a change, and follows storage events for its own key", async () => {
    const storage = new MemoryStore();
    const events = new EventTarget();
    const store = new ConversationFlagStore({ storage, events: events as unknown as Window });
    store.bind(ann);
    const heard = vi.fn();
    store.subscribe(heard);
    await store.update((f) => f);
    expect(heard).not.toHaveBeenCalled();
    storage.setItem(flagsStorageKey("p-ann"), JSON.stringify({ hidden: {}, manualUnread: ["x"] }));
    events.dispatchEvent(Object.assign(new Event("storage"), { key: "unrelated" }));
    expect(heard).not.toHaveBeenCalled();
    events.dispatchEvent(Object.assign(new Event("storage"), { key: flagsStorageKey("p-ann") }));
    expect(store.get().manualUnread).toEqual(["x"]);
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it("opening a conversation takes back its hand mark", async () => {
    const storage = new MemoryStore();
    storage.setItem(flagsStorageKey("p-ann"), JSON.stringify({ hidden: {}, manualUnread: ["bot", "kept"] }));
    const store = new ConversationFlagStore({ storage });
    await store.conversationOpened(ann, "bot");
    expect(store.get().manualUnread).toEqual(["kept"]);
  });

  it("a failing write keeps the change in memory", async () => {
    const storage = new MemoryStore();
    storage.setItem = () => {
      throw new Error("quota");
    };
    const store = new ConversationFlagStore({ storage });
    store.bind(ann);
    await store.update((f) => markManualUnread(f, "bot"));
    expect(store.get().manualUnread).toEqual(["bot"]);
  });

  describe("without local storage", () => {
    function files() {
      const reads = new Map<string, (text: string | null) => void>();
      const writes: Array<[string, string]> = [];
      const fs: FlagFileStore = {
        read: (name) => new Promise((resolve) => reads.set(name, resolve)),
        write: async (name, text) => {
          writes.push([name, text]);
        },
      };
      return { fs, reads, writes };
    }

    it("an update made while the file is read waits for it and keeps what it held", async () => {
      const { fs, reads, writes } = files();
      const store = new ConversationFlagStore({ storage: null, files: fs });
      store.bind(ann);
      const pending = store.update((f) => markManualUnread(f, "new"));
      reads.get("conversation_flags_v1_p-ann.json")?.(JSON.stringify({ hidden: { old: 1 }, manualUnread: [] }));
      await pending;
      expect(store.get()).toEqual(flags({ old: 1 }, ["new"]));
      expect(writes.map(([name, text]) => [name, JSON.parse(text)])).toEqual([["conversation_flags_v1_p-ann.json", { hidden: { old: 1 }, manualUnread: ["new"] }]]);
    });

    it("a read for an account bound before the current one is ignored", async () => {
      const { fs, reads } = files();
      const store = new ConversationFlagStore({ storage: null, files: fs });
      store.bind(ann);
      store.bind({ profileId: "p-bob" });
      reads.get("conversation_flags_v1_p-bob.json")?.(JSON.stringify({ hidden: {}, manualUnread: ["bob's"] }));
      reads.get("conversation_flags_v1_p-ann.json")?.(JSON.stringify({ hidden: {}, manualUnread: ["ann's"] }));
      await Promise.resolve();
      await Promise.resolve();
      expect(store.get().manualUnread).toEqual(["bob's"]);
    });
  });
});

describe("row menu", () => {
  const base = { unread: false, canPin: false, pinned: false, canMute: false, muted: false, canOpenWindow: false, hidden: false };

  it.each<[string, Partial<typeof base> & { profileLabel?: string }, string[]]>([
    ["the least offered", {}, ["标为未读", "复制名称", "节点详情", "不显示该对话"]],
    [
      "everything offered, in order",
      { unread: true, canPin: true, pinned: true, canMute: true, muted: true, canOpenWindow: true, hidden: true, profileLabel: "ann@hub" },
      ["标为已读", "取消置顶", "开启提醒", "在新窗口打开", "复制名称", "ann@hub", "节点详情", "恢复显示"],
    ],
    ["pin and mute offered, not set", { canPin: true, canMute: true }, ["标为未读", "置顶", "消息免打扰", "复制名称", "节点详情", "不显示该对话"]],
  ])("%s", (_name, state, labels) => expect(agentRowMenuItems({ ...base, ...state }).map((i) => i.label)).toEqual(labels));

  it.each<[boolean, number, number, { fontSize: number; itemHeight: number; width: number }]>([
    [false, 1, 1, { fontSize: 13, itemHeight: 34, width: 150 }],
    [true, 1, 1, { fontSize: 15, itemHeight: 44, width: 156 }],
    [true, 0.8, 1, { fontSize: 15, itemHeight: 44, width: 140 }],
    // Large text: six characters and the paddings outgrow the minimum.
    [false, 1, 2, { fontSize: 26, itemHeight: 34, width: 192 }],
  ])("metrics touch %s, scale %s, font %s", (touch, scale, font, want) => {
    expect(rowMenuMetrics(touch, scale, font)).toMatchObject(want);
  });

  it("is as tall as its items and both paddings", () => {
    expect(rowMenuHeight(rowMenuMetrics(false, 1, 1), 8)).toBe(284);
  });

  const view = { menuWidth: 150, menuHeight: 200, viewportWidth: 1200, viewportHeight: 800 };
  it.each<[string, { x: number; y: number; viewportHeight?: number; insets?: { top: number; right: number; bottom: number; left: number } }, { left: number; top: number }]>([
    ["right of and below the pointer", { x: 100, y: 100 }, { left: 104, top: 104 }],
    ["flips left at the right edge", { x: 1100, y: 100 }, { left: 946, top: 104 }],
    ["flips up at the bottom edge", { x: 100, y: 700 }, { left: 104, top: 496 }],
    ["flips both in the corner", { x: 1190, y: 790 }, { left: 1036, top: 586 }],
    ["held inside when neither side fits", { x: 100, y: 150, viewportHeight: 340 }, { left: 104, top: 8 }],
    ["the safe insets move the edges", { x: 1040, y: 100, insets: { top: 0, right: 20, bottom: 0, left: 0 } }, { left: 886, top: 104 }],
  ])("%s", (_name, at, want) => expect(anchorRowMenu({ ...view, ...at })).toEqual(want));

  it("keeps a menu larger than the window at its start edge", () => {
    expect(anchorRowMenu({ x: 50, y: 50, menuWidth: 400, menuHeight: 900, viewportWidth: 300, viewportHeight: 600 })).toEqual({ left: 8, top: 8 });
  });
});

describe("ackAgentUnread", () => {
  function deps(over: Partial<AckDeps> = {}) {
    const calls: string[] = [];
    const d: AckDeps = {
      ackAgent: async (alias) => {
        calls.push(`agent:${alias}`);
        return { supported: true };
      },
      ackIds: async (ids) => {
        calls.push(`ids:${ids.length}`);
      },
      idsFor: () => ["m1", "m2"],
      clearServerUnread: (alias) => calls.push(`cleared:${alias}`),
      warn: (message) => calls.push(`warn:${message}`),
      ...over,
    };
    return { d, calls };
  }
  const unsupported = async () => ({ supported: false });
  const fail = async () => {
    throw new Error("HTTP 500");
  };

  it.each<[string, string, Partial<AckDeps>, string, string[]]>([
    ["no alias", "", {}, "nothing", []],
    ["agent-scoped", "bot", {}, "agent", ["agent:bot", "cleared:bot"]],
    ["ids on an older Hub", "bot", { ackAgent: unsupported }, "ids", ["ids:2"]],
    ["an older Hub, nothing unread", "bot", { ackAgent: unsupported, idsFor: () => [] }, "nothing", []],
    ["the agent form fails", "bot", { ackAgent: fail }, "error", ["warn:ack unread (agent) failed"]],
    ["the id form fails", "bot", { ackAgent: unsupported, ackIds: fail }, "error", ["warn:ack unread failed"]],
    ["at most 500 ids", "bot", { ackAgent: unsupported, idsFor: () => Array.from({ length: 700 }, (_, i) => `m${i}`) }, "ids", ["ids:500"]],
  ])("%s", async (_name, alias, over, result, calls) => {
    const { d, calls: seen } = deps(over);
    expect(await ackAgentUnread(alias, d)).toBe(result);
    expect(seen).toEqual(calls);
  });

  it("joins a running acknowledgement of the same alias, and runs again after it ends", async () => {
    let release: () => void = () => {};
    const run = vi.fn(() => new Promise<"agent">((resolve) => (release = () => resolve("agent"))));
    const ack = createAckGate(run);
    const first = ack("bot");
    expect(ack("bot")).toBe(first);
    release();
    await first;
    void ack("bot");
    expect(run).toHaveBeenCalledTimes(2);
  });
});
