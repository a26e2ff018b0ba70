import { describe, expect, it, vi } from "vitest";
import { createSideThreadClient, errorFromAnswer, subscribeSideThreadUpdates } from "#/hub/sideThreads";
import { availableActions, mergeSideThreadRecords, upsertSideThreadCard } from "./merge";
import { readSideThreadRecord, sideThreadCardFromRecord, type SideThreadCard } from "./records";
import { conversationBoundary, createSideThreadRequestKey, createSideThreadScopeGate } from "./scope";

const raw = (over: Record<string, unknown> = {}) => ({
  sideThreadId: "st:1",
  requestKey: "app:create:1",
  networkId: "n1",
  nodeId: "node-1",
  sourceThreadId: "th-1",
  boundary: { kind: "through", turnId: "turn-1" },
  question: "why?",
  state: "running",
  attempts: [{ attemptId: "a1", requestKey: "app:create:1", state: "running", createdAt: 1, updatedAt: 1 }],
  bringBacks: [],
  operations: [],
  createdAt: 1,
  updatedAt: 1,
  ...over,
});

describe("record validation", () => {
  it.each<[string, Record<string, unknown>, boolean]>([
    ["valid", {}, true],
    ["513-character id", { sideThreadId: "a".repeat(513) }, false],
    ["512-character id", { sideThreadId: "a".repeat(512) }, true],
    ["slash in id", { sideThreadId: "a/b" }, false],
    ["NaN time", { updatedAt: Number.NaN }, false],
    ["text time", { createdAt: "2027-01-01" }, false],
    ["question missing", { question: undefined }, false],
    ["question missing when purged", { question: undefined, state: "purged" }, true],
    ["unknown state", { state: "done" }, false],
    ["attempt with NaN time", { attempts: [{ attemptId: "a1", requestKey: "k", state: "running", createdAt: Number.NaN, updatedAt: 1 }] }, false],
    ["boundary kind", { boundary: { kind: "after", turnId: "t" } }, false],
  ])("%s", (_n, over, ok) => expect(readSideThreadRecord(raw(over)) !== null).toBe(ok));
});

const card = (over: Record<string, unknown> = {}) => sideThreadCardFromRecord(readSideThreadRecord(raw(over))!)!;

describe("card mapping", () => {
  it.each<[string, Record<string, unknown>, string]>([
    ["completed reads succeeded", { state: "completed" }, "succeeded"],
    ["ambiguous reads reconciling", { state: "ambiguous" }, "reconciling"],
    ["an ambiguous operation makes it reconciling", { state: "completed", operations: [{ operationId: "o", kind: "archive", requestKey: "k9", state: "ambiguous", createdAt: 1, updatedAt: 1 }] }, "reconciling"],
  ])("%s", (_n, over, state) => expect(card(over).state).toBe(state));

  it("drops purged records and keeps the failed operation's key for its action", () => {
    expect(sideThreadCardFromRecord(readSideThreadRecord(raw({ state: "purged" }))!)).toBeNull();
    const c = card({ state: "completed", operations: [{ operationId: "o", kind: "archive", requestKey: "k-arch", state: "failed", createdAt: 1, updatedAt: 1 }] });
    expect(c.actionRequestKeys.archive).toBe("k-arch");
  });

  it("takes the newest attempt's result and the retry key of a failed retry", () => {
    const c = card({
      state: "failed",
      attempts: [
        { attemptId: "a1", requestKey: "k1", state: "completed", result: "old", createdAt: 1, updatedAt: 1 },
        { attemptId: "a2", requestKey: "k2", parentAttemptId: "a1", state: "failed", error: "boom", createdAt: 2, updatedAt: 2 },
      ],
    });
    expect([c.latestAttemptId, c.error, c.actionRequestKeys.retry]).toEqual(["a2", "boom", "k2"]);
  });
});

describe("merge", () => {
  const scope = { sourceThreadId: "th-1", turnId: "turn-1" };
  const pending: SideThreadCard = { ...card(), id: "pending:app:create:1", state: "creating", updatedAt: 0 };

  it("the Hub's record replaces the local pending card with the same request key", () => {
    const out = mergeSideThreadRecords([pending], [readSideThreadRecord(raw())!], scope);
    expect(out.map((c) => [c.id, c.state])).toEqual([["st:1", "running"]]);
  });
  it("keeps a local pending card whose key has not come back", () => {
    const other = { ...pending, id: "pending:k2", requestKey: "k2" };
    expect(mergeSideThreadRecords([other], [readSideThreadRecord(raw())!], scope).map((c) => c.id)).toEqual(["st:1", "pending:k2"]);
  });
  it.each<[string, Partial<SideThreadCard>, Partial<SideThreadCard>, string]>([
    ["later updatedAt wins", { updatedAt: 5, state: "running" }, { updatedAt: 6, state: "running", question: "new" }, "new"],
    ["older loses", { updatedAt: 6, state: "running", question: "kept" }, { updatedAt: 5, state: "succeeded" }, "kept"],
    ["tie: higher state order wins", { updatedAt: 5, state: "running" }, { updatedAt: 5, state: "succeeded", question: "done" }, "done"],
    ["tie: lower state order loses", { updatedAt: 5, state: "archived", question: "kept" }, { updatedAt: 5, state: "succeeded" }, "kept"],
  ])("%s", (_n, cur, next, question) => {
    const base = card();
    const out = upsertSideThreadCard([{ ...base, ...cur }], { ...base, ...next });
    expect(out[0].question).toBe(question);
  });
  it("never loses a brought-back mark", () => {
    const base = card({ state: "completed" });
    const out = upsertSideThreadCard([{ ...base, broughtBack: true, updatedAt: 1 }], { ...base, broughtBack: false, updatedAt: 9 });
    expect(out[0].broughtBack).toBe(true);
  });
  it("keeps only the same source thread and boundary", () => {
    expect(mergeSideThreadRecords([], [readSideThreadRecord(raw({ boundary: { kind: "through", turnId: "turn-2" } }))!], scope)).toEqual([]);
  });
});

describe("actions", () => {
  it.each<[string, Partial<SideThreadCard>, string[]]>([
    ["running", { state: "running" }, ["cancel"]],
    ["succeeded with result", { state: "succeeded", result: "r" }, ["bring-back", "archive"]],
    ["succeeded without result", { state: "succeeded", result: undefined }, ["archive"]],
    ["brought back", { state: "succeeded", result: "r", broughtBack: true }, ["archive"]],
    ["failed", { state: "failed" }, ["retry", "archive"]],
    ["pending card", { id: "pending:x", state: "creating" }, []],
    ["action running", { state: "running", pendingAction: "cancel" }, []],
  ])("%s", (_n, over, want) => expect(availableActions({ ...card(), ...over })).toEqual(want));
});

describe("scope gate, boundary and keys", () => {
  it("drops answers of an old scope and older answers of the same lane", () => {
    const gate = createSideThreadScopeGate();
    gate.setScope("a");
    const first = gate.begin("list");
    const second = gate.begin("list");
    const other = gate.begin("capability");
    expect([gate.current(first, "list"), gate.current(second, "list"), gate.current(other, "capability")]).toEqual([false, true, true]);
    gate.setScope("b");
    expect(gate.current(second, "list")).toBe(false);
    gate.close();
    expect(gate.current(gate.begin("list"), "list")).toBe(false);
  });
  it("takes the newest row with both ids as boundary", () => {
    expect(conversationBoundary([{ thread_id: "t1", turn_id: "u1" }, { thread_id: "t2" }])).toEqual({ sourceThreadId: "t1", boundary: { kind: "through", turnId: "u1" } });
    expect(conversationBoundary([{ thread_id: "t2" }, {}])).toBeNull();
  });
  it("request keys are distinct and well-formed", () => {
    const a = createSideThreadRequestKey("create", 1000, 0.5);
    const b = createSideThreadRequestKey("create", 1000, 0.5);
    expect(a).not.toBe(b);
    expect(a).toMatch(/^app:create:rs:[0-9a-z]+:[0-9a-z]+$/);
  });
});

describe("client errors", () => {
  it.each<[number, unknown, string]>([
    [409, { ok: false, code: "SIDE_THREAD_BUSY", error: "x" }, "SIDE_THREAD_BUSY"],
    [400, { ok: false, error: "SIDE_THREAD_INVALID" }, "SIDE_THREAD_INVALID"],
    [501, {}, "SIDE_THREAD_UNSUPPORTED"],
    [404, { error: "not_found" }, "SIDE_THREAD_DISABLED"],
    [409, null, "SIDE_THREAD_CONFLICT"],
    [503, {}, "SIDE_THREAD_RUNTIME_ERROR"],
    [418, {}, "SIDE_THREAD_PROTOCOL_ERROR"],
  ])("%i %j", (status, body, code) => expect(errorFromAnswer(status, body).code).toBe(code));

  const cfg = { serverUrl: "http://hub", token: "tok" };
  const reply = (status: number, body: unknown) => Promise.resolve(new Response(JSON.stringify(body), { status }));

  it.each<[string, () => Promise<Response>, boolean, string]>([
    ["a network failure on a read", () => Promise.reject(new TypeError("down")), false, "SIDE_THREAD_NETWORK_ERROR"],
    ["a network failure on a write", () => Promise.reject(new TypeError("down")), true, "SIDE_THREAD_AMBIGUOUS"],
    ["a write answered 200 without a record", () => reply(200, { ok: true }), true, "SIDE_THREAD_AMBIGUOUS"],
    ["a read answered 200 without ok", () => reply(200, { sideThreads: [] }), false, "SIDE_THREAD_PROTOCOL_ERROR"],
  ])("%s", async (_n, fetch, write, code) => {
    const client = createSideThreadClient({ cfg, networkId: "n1", fetch: fetch as never });
    const run = write ? client.create({ requestKey: "k", networkId: "n1", nodeId: "x", sourceThreadId: "t", boundary: { kind: "through", turnId: "u" }, question: "q", attachments: [] }) : client.list("a");
    await expect(run).rejects.toMatchObject({ code });
  });

  it("encodes ids with a colon through the path builder", async () => {
    const fetch = vi.fn(() => reply(200, { ok: true, sideThread: raw() }));
    await createSideThreadClient({ cfg, networkId: "n1", fetch: fetch as never }).cancel("st:1", "k");
    expect((fetch.mock.calls[0] as unknown[])[0]).toBe("http://hub/api/side-threads/st%3A1/cancel");
  });

  it("lists again after each answer until stopped", async () => {
    const pending: Array<() => void> = [];
    const list = vi.fn(async () => []);
    const stop = subscribeSideThreadUpdates({ list }, "a", () => {}, () => {}, 2500, undefined, { set: (fn) => pending.push(fn), clear: () => {} });
    await vi.waitFor(() => expect(pending.length).toBe(1));
    pending.shift()!();
    await vi.waitFor(() => expect(list).toHaveBeenCalledTimes(2));
    await vi.waitFor(() => expect(pending.length).toBe(1));
    stop();
    pending.shift()!();
    await Promise.resolve();
    expect(list).toHaveBeenCalledTimes(2);
  });
});
