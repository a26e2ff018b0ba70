import { describe, expect, it } from "vitest";
import type { HubConfig } from "#/hub/config";
import type { Changes } from "#/hub/requirements/client";
import type { Task } from "#/hub/requirements/rows";
import { MemoryStore } from "#/platform/storage";
import { advancedMark, BadgeModel, countUpdates, OVERFLOW_COUNT, planRead, type BadgeRow, type BadgeState, type BoardView } from "./badgeModel";
import { SEEN_STORAGE_KEY, SeenStore } from "./seenStore";

const SEEN = "2026-03-01T10:00:00.000Z";
const row = (over: Partial<BadgeRow>): BadgeRow => ({ id: "r", updatedAt: "2026-03-01T11:00:00Z", updatedBy: { kind: "node", id: "n1" }, archived: false, ...over });
const stateWith = (rows: BadgeRow[], over: Partial<BadgeState> = {}): BadgeState => ({
  key: "p|net",
  lastSeen: SEEN,
  cursor: null,
  rows: new Map(rows.map((r, i) => [r.id === "r" ? `r${i}` : r.id, r])),
  overflow: false,
  readAt: 0,
  ...over,
});

describe("countUpdates", () => {
  const cases: Array<[string, BadgeRow[], string | null, Partial<BadgeState>, number]> = [
    ["a change by a node", [row({})], "me", {}, 1],
    ["a change by the user in another window", [row({ updatedBy: { kind: "user", id: "me" } })], "me", {}, 0],
    ["a change by another user", [row({ updatedBy: { kind: "user", id: "ann" } })], "me", {}, 1],
    ["a user id equal to a node id", [row({ updatedBy: { kind: "node", id: "me" } })], "me", {}, 1],
    ["no updatedBy", [row({ updatedBy: null })], "me", {}, 0],
    ["the user's id unknown", [row({})], null, {}, 0],
    ["archived", [row({ archived: true })], "me", {}, 0],
    ["updated exactly at the mark", [row({ updatedAt: SEEN })], "me", {}, 0],
    ["a zone-less time read as UTC", [row({ updatedAt: "2026-03-01 10:00:01" })], "me", {}, 1],
    ["a zone-less time before the mark", [row({ updatedAt: "2026-03-01 09:59:59" })], "me", {}, 0],
    ["two changed tasks", [row({ id: "a" }), row({ id: "b" })], "me", {}, 2],
    ["overflow whatever the rows", [], "me", { overflow: true }, OVERFLOW_COUNT],
    ["no mark", [row({})], "me", { lastSeen: null }, 0],
  ];
  it.each(cases)("%s", (_, rows, userId, over, count) => {
    expect(countUpdates(stateWith(rows, over), userId)).toBe(count);
  });
});

describe("planRead", () => {
  const cases: Array<[string, Partial<BadgeState>, string[], number, string]> = [
    ["never opened the board", { lastSeen: null }, ["changes"], 1e6, "none"],
    ["first changes read", {}, ["changes"], 1e6, "changes"],
    ["changes 59 s after the last attempt", { readAt: 1e6 }, ["changes"], 1e6 + 59_999, "none"],
    ["changes 60 s after the last attempt", { readAt: 1e6 }, ["changes"], 1e6 + 60_000, "changes"],
    ["full list 4 min after", { readAt: 1e6 }, ["list_summary"], 1e6 + 240_000, "none"],
    ["full list 5 min after", { readAt: 1e6 }, [], 1e6 + 300_000, "full"],
  ];
  it.each(cases)("%s", (_, over, caps, now, plan) => {
    expect(planRead(stateWith([], over), caps, now)).toBe(plan);
  });
});

describe("advancedMark", () => {
  const items = (...times: Array<string | null>) => times.map((updatedAt) => ({ updatedAt }));
  const cases: Array<[string, string | null, ReturnType<typeof items>, string | null]> = [
    ["moves to the newest update", SEEN, items("2026-03-01T09:00:00Z", "2026-03-01T12:30:00Z"), "2026-03-01T12:30:00.000Z"],
    ["never moves back", SEEN, items("2026-02-01T00:00:00Z"), SEEN],
    ["a first mark from the board", null, items("2026-03-01 08:00:00"), "2026-03-01T08:00:00.000Z"],
    ["an empty board sets none", null, items(), null],
    ["unreadable times are skipped", null, items("soon", null), null],
  ];
  it.each(cases)("%s", (_, seen, list, mark) => {
    expect(advancedMark(seen, list)).toBe(mark);
  });
});

describe("SeenStore", () => {
  it("writes each mark once and keeps the marks of other keys", async () => {
    const memory = new MemoryStore();
    let writes = 0;
    const counting = { getItem: (k: string) => memory.getItem(k), setItem: (k: string, v: string) => (writes++, memory.setItem(k, v)), removeItem: (k: string) => memory.removeItem(k) };
    const seen = new SeenStore(() => counting);
    const results = await Promise.all([seen.save("a|n", SEEN), seen.save("a|n", SEEN), seen.save("b|n", "2026-01-01T00:00:00.000Z")]);
    expect([results, writes]).toEqual([[true, false, true], 2]);
    expect(JSON.parse(memory.getItem(SEEN_STORAGE_KEY) ?? "{}")).toEqual({ "a|n": SEEN, "b|n": "2026-01-01T00:00:00.000Z" });
    expect([await seen.load("a|n"), await seen.load("c|n")]).toEqual([SEEN, null]);
  });

  it("reads a damaged value as no marks", async () => {
    const memory = new MemoryStore();
    memory.setItem(SEEN_STORAGE_KEY, "[1,2");
    expect(await new SeenStore(() => memory).load("a|n")).toBeNull();
  });
});

const cfg = (token = "tok", networkId = "net"): HubConfig => ({ serverUrl: "http://hub", token, networkId, profileId: "p" }) as HubConfig;
const task = (id: string, updatedAt: string, by: Task["updatedBy"] = { kind: "node", id: "n1" }): Task => ({ id, updatedAt, updatedBy: by }) as Task;
const changes = (rows: Task[], over: Partial<Changes> = {}): Changes => ({ rows, deleted: [], serverTime: "2026-03-02T00:00:00.000Z", hasMore: false, capabilities: ["changes"], capabilitiesKnown: true, ...over });
const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

function harness(mark: string | null) {
  const memory = new MemoryStore();
  if (mark) memory.setItem(SEEN_STORAGE_KEY, JSON.stringify({ "p|net": mark }));
  const calls: string[] = [];
  let reply: () => Promise<Changes> = async () => changes([]);
  let now = 1e9;
  let docVisible = true;
  let board: BoardView = { scope: "scope", loaded: true, items: [], capabilities: ["changes"] };
  const boardListeners = new Set<() => void>();
  const model = new BadgeModel({
    listChanges: (_, since) => (calls.push(`changes ${since}`), reply()),
    listFull: async () => (calls.push("full"), { rows: [], capabilities: [], truncated: false }),
    recallCapabilities: async () => ["changes"],
    seen: new SeenStore(() => memory),
    now: () => now,
    documentVisible: () => docVisible,
    onDocumentVisibility: () => () => {},
  });
  const source = {
    get: () => board,
    subscribe: (l: () => void) => (boardListeners.add(l), () => boardListeners.delete(l)),
    scopeOf: () => "scope",
  };
  return {
    model,
    memory,
    calls,
    source,
    setReply: (r: () => Promise<Changes>) => (reply = r),
    later: (ms: number) => (now += ms),
    setBoard: (b: Partial<BoardView>) => {
      board = { ...board, ...b };
      for (const l of boardListeners) l();
    },
    hideDocument: () => (docVisible = false),
  };
}

describe("BadgeModel", () => {
  it("reads nothing for a network whose board was never opened", async () => {
    const h = harness(null);
    h.model.start(cfg());
    await settle();
    await h.model.tick();
    expect(h.calls).toEqual([]);
  });

  it("counts a node's change from the feed and reads again only after the gap", async () => {
    const h = harness(SEEN);
    h.model.start(cfg());
    h.model.setUserId("me");
    await settle();
    h.setReply(async () => changes([task("a", "2026-03-01T11:00:00Z"), task("b", "2026-03-01T11:00:00Z", { kind: "user", id: "me" })]));
    await h.model.tick();
    await h.model.tick();
    expect([h.model.count(), h.calls]).toEqual([1, [`changes ${SEEN}`]]);
    h.later(60_000);
    h.setReply(async () => changes([], { deleted: ["a"] }));
    await h.model.tick();
    expect([h.model.count(), h.calls[1]]).toEqual([0, "changes 2026-03-02T00:00:00.000Z"]);
  });

  it("shows the overflow until the board is opened, which moves and stores the mark", async () => {
    const h = harness(SEEN);
    h.model.start(cfg());
    h.model.setUserId("me");
    await settle();
    h.setReply(async () => changes([], { hasMore: true }));
    await h.model.tick();
    expect(h.model.count()).toBe(OVERFLOW_COUNT);
    const leave = h.model.showScreen(h.source);
    expect(h.model.count()).toBe(0);
    h.setBoard({ items: [{ updatedAt: "2026-03-05T00:00:00Z" }] });
    await settle();
    leave();
    expect(h.model.snapshotState()).toMatchObject({ lastSeen: "2026-03-05T00:00:00.000Z", overflow: false });
    expect(h.model.count()).toBe(0);
    expect(JSON.parse(h.memory.getItem(SEEN_STORAGE_KEY) ?? "{}")).toEqual({ "p|net": "2026-03-05T00:00:00.000Z" });
  });

  it("ignores a board of another scope and a board shown in a hidden page", async () => {
    const h = harness(SEEN);
    h.model.start(cfg());
    await settle();
    h.setBoard({ scope: "other", items: [{ updatedAt: "2026-04-01T00:00:00Z" }] });
    const leave = h.model.showScreen(h.source);
    expect(h.model.snapshotState().lastSeen).toBe(SEEN);
    leave();
    h.hideDocument();
    h.setBoard({ scope: "scope" });
    h.model.showScreen(h.source);
    expect(h.model.snapshotState().lastSeen).toBe(SEEN);
  });

  it("drops a read that ends after the account changed", async () => {
    const h = harness(SEEN);
    h.model.start(cfg());
    h.model.setUserId("me");
    await settle();
    let answer: (c: Changes) => void = () => {};
    h.setReply(() => new Promise((resolve) => (answer = resolve)));
    const read = h.model.tick();
    h.model.start(cfg("rotated"));
    answer(changes([task("a", "2026-03-01T11:00:00Z")]));
    await read;
    expect([h.model.count(), h.model.snapshotState().rows.size]).toEqual([0, 0]);
  });

  it("records only the attempt when a read fails", async () => {
    const h = harness(SEEN);
    h.model.start(cfg());
    await settle();
    h.setReply(async () => Promise.reject(new Error("HTTP 503")));
    await h.model.tick();
    expect(h.model.snapshotState()).toMatchObject({ readAt: 1e9, cursor: null, lastSeen: SEEN });
  });
});
