// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { HubConfig } from "#/hub/config";
import { ingestInboxMessagesBody, ingestUserMessagesBody, getUnreadSnapshot, resetUnreadStoreForTests } from "#/features/unread/store";
import { chatFocusAlias, parseTrayOpenAlias, taskOpenAlias } from "./aliasForm";
import { dismissAllForConfig, type DismissHub } from "./dismissAll";
import { trayPanelRows } from "./panelRows";
import { bindDesktopTray, type TrayEnvironment } from "./trayBinding";
import { buildTrayModel, TRAY_COUNT_MAX, type TrayModel } from "./trayModel";
import { TrayPusher } from "./trayPusher";

describe("buildTrayModel", () => {
  it("sorts by count, then by Chinese collation, and sums the total", () => {
    expect(buildTrayModel({ b: 2, a: 2, c: 5 })).toEqual({ total: 9, items: [{ alias: "c", count: 5 }, { alias: "a", count: 2 }, { alias: "b", count: 2 }] });
    const order = buildTrayModel({ B: 1, b: 1, a: 1, 张三: 1, 阿明: 1 }).items.map((i) => i.alias);
    expect(order).toEqual(["阿明", "张三", "a", "b", "B"]);
  });

  it("keeps only non-blank aliases with a positive finite count, floored", () => {
    expect(buildTrayModel({ "  ": 3, a: 0, b: -1, c: NaN, d: "3", e: 0.5, f: 2.7, g: Infinity } as never)).toEqual({ total: 2, items: [{ alias: "f", count: 2 }] });
  });

  it("clamps counts and the total to the shell's 32-bit range", () => {
    const m = buildTrayModel({ a: 1e21, b: 5 });
    expect(m.items).toEqual([{ alias: "a", count: TRAY_COUNT_MAX }, { alias: "b", count: 5 }]);
    expect(m.total).toBe(TRAY_COUNT_MAX);
    expect(JSON.stringify(m)).not.toContain("e+");
  });
});

describe("parseTrayOpenAlias", () => {
  it.each([
    ["ravo-chat:bot%201:m-7", { kind: "chat", agent: "bot 1", messageId: "m-7" }],
    ["ravo-chat::x", { kind: "chat", agent: "ravo-chat::x" }],
    ["ravo-chat:a:", { kind: "chat", agent: "ravo-chat:a:" }],
    ["ravo-chat:a:%20", { kind: "chat", agent: "ravo-chat:a:%20" }],
    ["ravo-chat:%E0%A4%A:m", { kind: "chat", agent: "ravo-chat:%E0%A4%A:m" }],
    ["ravo-task::r1", { kind: "task", taskId: "r1" }],
    ["ravo-task:n%2F1:r%201", { kind: "task", taskId: "r 1", networkId: "n/1" }],
    ["ravo-task:n", { kind: "chat", agent: "ravo-task:n" }],
    ["ravo-task:n:", { kind: "chat", agent: "ravo-task:n:" }],
    ["  bot  ", { kind: "chat", agent: "bot" }],
  ])("%s", (payload, want) => expect(parseTrayOpenAlias(payload)).toEqual(want));

  it.each([[""], ["   "], [null], [3], [{ alias: "a" }]])("ignores %j", (payload) => expect(parseTrayOpenAlias(payload)).toBeNull());

  it("reads back what it writes", () => {
    expect(parseTrayOpenAlias(chatFocusAlias("a:b c", "m/1"))).toEqual({ kind: "chat", agent: "a:b c", messageId: "m/1" });
    expect(parseTrayOpenAlias(taskOpenAlias("t:1", null))).toEqual({ kind: "task", taskId: "t:1" });
  });
});

describe("trayPanelRows", () => {
  it("keeps the shell's order, trims aliases, floors counts and drops the rest", () => {
    const rows = trayPanelRows([{ alias: "B", count: 2 }, { alias: " a ", count: 2.9 }, { alias: " ", count: 3 }, { alias: "z", count: 0 }, { count: 1 }, ["x", 1], { alias: "c", count: 150 }]);
    expect(rows.map((r) => [r.alias, r.count, r.badge.text])).toEqual([
      ["B", 2, "2"],
      ["a", 2, "2"],
      ["c", 150, "99+"],
    ]);
    expect(trayPanelRows(null)).toEqual([]);
  });
});

const model = (total: number): TrayModel => ({ total, items: total ? [{ alias: "a", count: total }] : [] });

describe("TrayPusher", () => {
  it("skips a model equal to the last one accepted unless resyncing", async () => {
    const send = vi.fn(async () => {});
    const p = new TrayPusher(send);
    await p.push(model(1));
    await p.push(model(1));
    await p.push(model(1), true);
    expect(send).toHaveBeenCalledTimes(2);
  });

  it("records nothing when a send fails, so an equal model goes out next time", async () => {
    const send = vi.fn().mockRejectedValueOnce("tray not initialized").mockResolvedValue(null);
    const p = new TrayPusher(send);
    await expect(p.push(model(2))).rejects.toBe("tray not initialized");
    await p.push(model(2));
    expect(send).toHaveBeenCalledTimes(2);
  });

  it("sends one after another, comparing with what was sent before", async () => {
    const order: number[] = [];
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const send = vi.fn(async (m: TrayModel) => {
      order.push(m.total);
      if (m.total === 1) await gate;
    });
    const p = new TrayPusher(send);
    const a = p.push(model(1));
    const b = p.push(model(2));
    const c = p.push(model(2));
    await Promise.resolve();
    expect(order).toEqual([1]);
    release();
    await Promise.all([a, b, c]);
    expect(order).toEqual([1, 2]);
  });
});

function fakeEnv(counts: () => Record<string, number>) {
  const listeners = new Set<() => void>();
  const handlers = new Map<string, (p: unknown) => void>();
  const pendingListens: Array<() => void> = [];
  const unlistened: string[] = [];
  let holdListens = false;
  const sent: TrayModel[] = [];
  const win = new EventTarget();
  const doc = Object.assign(new EventTarget(), { visibilityState: "visible" as DocumentVisibilityState });
  const env: TrayEnvironment = {
    inShell: true,
    send: async (m) => void sent.push(m),
    listen: (name, handler) => {
      const done = () => {
        handlers.set(name, handler);
      };
      const off = () => {
        unlistened.push(name);
        handlers.delete(name);
      };
      if (!holdListens) {
        done();
        return Promise.resolve(off);
      }
      return new Promise((resolve) => pendingListens.push(() => (done(), resolve(off))));
    },
    counts,
    subscribe: (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    win: win as never,
    doc: doc as never,
  };
  return {
    env,
    sent,
    win,
    doc,
    unlistened,
    holdListens: () => (holdListens = true),
    releaseListens: () => pendingListens.splice(0).forEach((r) => r()),
    change: () => listeners.forEach((l) => l()),
    deliver: (name: string, payload: unknown) => handlers.get(name)?.(payload),
    listenerCount: () => listeners.size,
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("bindDesktopTray", () => {
  it("pushes at start and on change, skips an equal model, and resyncs on focus and on becoming visible", async () => {
    let counts: Record<string, number> = { a: 1 };
    const f = fakeEnv(() => counts);
    const stop = bindDesktopTray(vi.fn(), vi.fn(), vi.fn(), f.env);
    await settle();
    f.change();
    await settle();
    expect(f.sent).toHaveLength(1);
    counts = { a: 2 };
    f.change();
    await settle();
    f.win.dispatchEvent(new Event("focus"));
    await settle();
    f.doc.visibilityState = "hidden";
    f.doc.dispatchEvent(new Event("visibilitychange"));
    await settle();
    f.doc.visibilityState = "visible";
    f.doc.dispatchEvent(new Event("visibilitychange"));
    await settle();
    expect(f.sent.map((m) => m.total)).toEqual([1, 2, 2, 2]);
    stop();
    f.change();
    f.win.dispatchEvent(new Event("focus"));
    await settle();
    expect(f.sent).toHaveLength(4);
    expect(f.listenerCount()).toBe(0);
  });

  it("routes the tray's choices and dismiss-all", async () => {
    const f = fakeEnv(() => ({}));
    const openChat = vi.fn();
    const openTask = vi.fn();
    const dismiss = vi.fn();
    const stop = bindDesktopTray(openChat, dismiss, openTask, f.env);
    await settle();
    f.deliver("tray-open-chat", "ravo-chat:bot%201:m-7");
    f.deliver("tray-open-chat", " c ");
    f.deliver("tray-open-chat", "ravo-task::r1");
    f.deliver("tray-open-chat", 7);
    f.deliver("tray-dismiss-all", null);
    expect(openChat.mock.calls).toEqual([
      ["bot 1", "m-7"],
      ["c", undefined],
    ]);
    expect(openTask.mock.calls).toEqual([["r1", undefined]]);
    expect(dismiss).toHaveBeenCalledTimes(1);
    stop();
    expect(f.unlistened.sort()).toEqual(["tray-dismiss-all", "tray-open-chat"]);
  });

  it("removes listeners that are installed only after it was stopped", async () => {
    const f = fakeEnv(() => ({}));
    f.holdListens();
    const openChat = vi.fn();
    const stop = bindDesktopTray(openChat, vi.fn(), vi.fn(), f.env);
    stop();
    f.releaseListens();
    await settle();
    expect(f.unlistened.sort()).toEqual(["tray-dismiss-all", "tray-open-chat"]);
    f.deliver("tray-open-chat", "a");
    expect(openChat).not.toHaveBeenCalled();
  });

  it("does nothing outside the shell", () => {
    const f = fakeEnv(() => ({ a: 1 }));
    f.env.inShell = false;
    bindDesktopTray(vi.fn(), vi.fn(), vi.fn(), f.env)();
    expect(f.sent).toEqual([]);
  });
});

describe("dismissAllForConfig", () => {
  const cfg: HubConfig = { serverUrl: "http://hub", token: "t" };
  beforeEach(() => {
    resetUnreadStoreForTests();
    vi.spyOn(console, "warn").mockImplementation(() => {});
  });
  afterEach(() => vi.restoreAllMocks());

  const seed = (ids: Record<string, number>) => {
    const messages = Object.entries(ids).flatMap(([agent, n]) => Array.from({ length: n }, (_, i) => ({ message_id: `${agent}-${i}`, from_session: agent, acked: 0 })));
    ingestUserMessagesBody({ unread_by_agent: Object.fromEntries(Object.entries(ids)), unread_total: messages.length, messages });
  };

  it("acknowledges by agent where supported and clears the Hub entry locally", async () => {
    seed({ a: 1, b: 2 });
    const hub: DismissHub = { ackAgent: vi.fn(async () => ({ supported: true })), ackIds: vi.fn() };
    expect(await dismissAllForConfig(cfg, hub)).toBe(2);
    expect(vi.mocked(hub.ackAgent).mock.calls.map((c) => c[1])).toEqual(["b", "a"].sort());
    expect(hub.ackIds).not.toHaveBeenCalled();
    expect(getUnreadSnapshot().serverBody?.unread_by_agent).toEqual({ a: 0, b: 0 });
  });

  it("falls back to ids, at most 500, where the Hub acknowledges only by id", async () => {
    seed({ a: 600 });
    ingestInboxMessagesBody({ messages: [] }, "me");
    const hub: DismissHub = { ackAgent: vi.fn(async () => ({ supported: false })), ackIds: vi.fn(async () => 500) };
    expect(await dismissAllForConfig(cfg, hub)).toBe(1);
    const sentIds = vi.mocked(hub.ackIds).mock.calls[0][1];
    expect(sentIds).toHaveLength(500);
    expect(sentIds[0]).toBe("a-0");
  });

  it("goes on with the next agent after a failure", async () => {
    seed({ a: 1, b: 1 });
    const hub: DismissHub = {
      ackAgent: vi.fn(async (_c, agent) => {
        if (agent === "a") throw new Error("ack failed: HTTP 500");
        return { supported: false };
      }),
      ackIds: vi.fn(async () => {
        throw new Error("ack failed: HTTP 500");
      }),
    };
    expect(await dismissAllForConfig(cfg, hub)).toBe(2);
    expect(vi.mocked(hub.ackIds).mock.calls.map((c) => c[1])).toEqual([["b-0"]]);
    expect(vi.mocked(console.warn).mock.calls.map((c) => c[0])).toEqual(["ack unread (agent) failed", "ack unread failed"]);
  });
});
