import { describe, expect, it } from "vitest";
import { createConversationRequestGate, createConversationStore } from "./conversationStore";
import { createChatRounds } from "./rounds";
import { proactiveItemsForAgent } from "./proactive";
import { localRowsForAlias, settleLocalMarks } from "./localRows";
import { loadChatSources } from "./loadSources";
import type { OutboxEntry } from "../outbox/entry";

describe("conversation store", () => {
  it("evicts the least recently opened key and clears one scope", () => {
    const store = createConversationStore(2);
    store.put("profile:a::net:::x", []);
    store.put("profile:a::net:::y", []);
    store.open("profile:a::net:::x");
    store.peek("profile:a::net:::y");
    store.put("profile:b::net:::z", []);
    expect(store.peek("profile:a::net:::y")).toBeUndefined();
    expect(store.size()).toBe(2);
    store.clearScope("profile:a");
    expect(store.peek("profile:a::net:::x")).toBeUndefined();
    expect(store.peek("profile:b::net:::z")).toBeDefined();
  });

  it("a scope that is a prefix of another is not cleared with it", () => {
    const store = createConversationStore();
    store.put("profile:a1::net:::x", []);
    store.clearScope("profile:a");
    expect(store.size()).toBe(1);
  });
});

describe("request gate", () => {
  it("only the newest token is current and an old token cannot close the new one", () => {
    const gate = createConversationRequestGate();
    const first = gate.open("k");
    const second = gate.open("k");
    expect(gate.isCurrent(first)).toBe(false);
    gate.close(first);
    expect(gate.isCurrent(second)).toBe(true);
    gate.close(second);
    expect(gate.current()).toBeNull();
  });
});

const deferred = () => {
  let resolve!: () => void;
  const promise = new Promise<void>((r) => (resolve = r));
  return { promise, resolve };
};

describe("chat rounds", () => {
  it("skips ticks while a round runs, except the first", async () => {
    const rounds = createChatRounds();
    const gate = deferred();
    const log: string[] = [];
    const running = rounds.run(async () => {
      log.push("run");
      await gate.promise;
    });
    const first = rounds.tick(async () => void log.push("first tick"));
    const second = rounds.tick(async () => void log.push("second tick"));
    await second;
    expect(log).toEqual(["run"]);
    gate.resolve();
    await Promise.all([running, first]);
    expect(log).toEqual(["run", "first tick"]);
  });

  it("queues at most one reply round behind the running one", async () => {
    const rounds = createChatRounds();
    const gate = deferred();
    let replies = 0;
    const running = rounds.run(() => gate.promise);
    const a = rounds.reply(async () => void replies++);
    const b = rounds.reply(async () => void replies++);
    gate.resolve();
    await Promise.all([running, a, b]);
    expect(replies).toBe(1);
    await rounds.reply(async () => void replies++);
    expect(replies).toBe(2);
  });

  it("a reply during the queued round queues another", async () => {
    const rounds = createChatRounds();
    const gate = deferred();
    const inQueued = deferred();
    let replies = 0;
    const running = rounds.run(() => gate.promise);
    const a = rounds.reply(async () => {
      replies++;
      await inQueued.promise;
    });
    gate.resolve();
    while (replies === 0) await Promise.resolve();
    const b = rounds.reply(async () => void replies++);
    inQueued.resolve();
    await Promise.all([running, a, b]);
    expect(replies).toBe(2);
  });

  it("a failing round does not stop the queue", async () => {
    const rounds = createChatRounds();
    const failing = rounds.run(() => Promise.reject(new Error("x")));
    let ran = false;
    await Promise.all([failing, rounds.run(async () => void (ran = true))]);
    expect(ran).toBe(true);
  });
});

describe("proactive rows", () => {
  it("turns the agent's inbox messages into its rows", () => {
    const rows = proactiveItemsForAgent(
      [
        { message_id: "m1", from_session: "bot", title: "Build", content: "done", created_at: "c1", severity: "warning" },
        { message_id: "m2", from_session: "bot", content: "only body", meta_json: JSON.stringify({ in_reply_to: "t9" }) },
        { message_id: "m3", from_session: "bot", meta: { attachments: [{ mime: "image/png" }] } },
        { message_id: "m4", from_session: "other", content: "x" },
        { from_session: "bot", content: "no id" },
        { message_id: "m5", from_session: "bot" },
      ],
      "bot",
      "alice",
    );
    expect(rows.map((r) => [r.task_id, r.result, r.in_reply_to, r._severity ?? null])).toEqual([
      ["m1", "**Build**\n\ndone", null, "warning"],
      ["m2", "only body", "t9", null],
      ["m3", "[图片]", null, null],
    ]);
    expect(rows.every((r) => r._proactive && r.from_name === "bot" && r.to_name === "alice")).toBe(true);
  });
});

describe("local rows", () => {
  const entry = (n: number, extra: Partial<OutboxEntry> = {}): OutboxEntry => ({
    id: "dreq_" + String(n).padStart(32, "0"),
    alias: "bot",
    content: "m" + n,
    createdAt: n * 1000,
    state: "pending",
    hadImage: false,
    attachments: [],
    priority: "normal",
    original: false,
    ...extra,
  });

  it("shows entries newest first with their state, and marks lost images", () => {
    const rows = localRowsForAlias(
      [
        entry(2, { state: "failed", failReason: "timeout", hadImage: true, attachments: [{ fileName: "a", mimeType: "image/png" }] }),
        entry(1),
        entry(3, { hadImage: true, attachments: [{ fileName: "b", mimeType: "image/png" }] }),
      ],
      (id) => (id.endsWith("3") ? ["live"] : []),
    );
    expect(rows.map((r) => [r.content, r._pending, r._failed, r._failReason ?? null, r._restoredNoImage ?? false, r._imgs?.length ?? 0])).toEqual([
      ["m3", true, false, null, false, 1],
      ["m2", false, true, "timeout", true, 0],
      ["m1", true, false, null, false, 0],
    ]);
  });

  it("settles marks against the outbox without replacing unchanged rows", () => {
    const rows = localRowsForAlias([entry(1)], () => []);
    expect(settleLocalMarks(rows, () => entry(1))[0]).toBe(rows[0]);
    expect(settleLocalMarks(rows, () => entry(1, { state: "failed", failReason: "none" }))[0]).toMatchObject({ _pending: false, _failed: true, _failReason: "none" });
  });
});

describe("loading both sources", () => {
  it("a stalled source fails alone and the other paints", async () => {
    const fired: Array<() => void> = [];
    const timers = { setTimeout: (fn: () => void) => fired.push(fn), clearTimeout: () => {} };
    const painted: string[] = [];
    const pending = loadChatSources(
      () => new Promise<string>(() => {}),
      async () => "inbox",
      { tasks: (v) => painted.push(v), proactive: (v) => painted.push(v) },
      timers,
    );
    await Promise.resolve();
    fired.forEach((f) => f());
    expect(await pending).toEqual({ tasks: false, proactive: true });
    expect(painted).toEqual(["inbox"]);
  });
});
