// @vitest-environment happy-dom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { MessagesBody } from "#/hub/messages";
import { MemoryStore } from "#/platform/storage";
import { setLanguagePreference } from "#/i18n/translate";
import { formatUnreadBadge } from "./badge";
import { agentUnreadCounts, unackedIdsForAgent, unreadCountForAgentRow, type ReplyRow } from "./counts";
import { EMPTY_LEDGER, reduceUnread, type UnreadEvent, type UnreadLedger } from "./ledger";
import { setHostSupervisorAliases, setNodeRolesFromRows } from "./nodeRoles";
import {
  bindUnreadProfile,
  currentAgentUnreadCounts,
  dispatchUnread,
  getUnreadSnapshot,
  ingestInboxMessagesBody,
  ingestUserMessagesBody,
  markAgentRepliesSeen,
  markAgentServerUnreadCleared,
  recordChatLatestActivity,
  resetUnreadStoreForTests,
  subscribeUnread,
} from "./store";
import { advancedMark, loadWatermarks, saveWatermarks, WATERMARKS_KEY } from "./watermarks";

const ledgerOf = (counts: Record<string, number>): UnreadLedger => ({ ...EMPTY_LEDGER, counts });
const reply = (from: string, at: string, extra: Partial<ReplyRow> = {}): ReplyRow => ({ id: `${from}-${at}`, from_alias: from, to_alias: "me", type: "reply", created_at: at, acked: false, ...extra });

describe("agentUnreadCounts", () => {
  const cases: Array<{ what: string; body: MessagesBody | null; ledger: Record<string, number>; replies?: ReplyRow[]; want: Record<string, number> }> = [
    { what: "the Hub's per-agent numbers win over the ledger", body: { unread_by_agent: { a: 2 } }, ledger: { b: 5 }, want: { a: 2 } },
    {
      what: "the Hub's per-agent numbers win over replies too",
      body: { unread_by_agent: { a: 2 } },
      ledger: {},
      replies: [reply("c", "2025-01-01 00:00:01")],
      want: { a: 2 },
    },
    { what: "unread 0 hides the ledger but keeps replies", body: { unread: 0 }, ledger: { b: 5, c: 1 }, replies: [reply("c", "2025-01-01 00:00:01")], want: { c: 1 } },
    { what: "pending_count is read when unread is absent", body: { pending_count: 0 }, ledger: { b: 5 }, want: {} },
    { what: "unread -1 is skipped for pending_count", body: { unread: -1, pending_count: 0 }, ledger: { b: 5 }, want: {} },
    { what: "a positive total shows the ledger", body: { unread: 3 }, ledger: { b: 5 }, want: { b: 5 } },
    { what: "no body at all shows the ledger and replies", body: null, ledger: { b: 2 }, replies: [reply("b", "2025-01-01 00:00:01")], want: { b: 3 } },
    { what: "hub and host supervisors are left out", body: { unread_by_agent: { hub: 4, sup: 3, a: 1 } }, ledger: {}, want: { a: 1 } },
    {
      what: "entries that are not positive finite numbers count 0, fractions floor",
      body: { unread_by_agent: { s: "3", n: null, x: NaN, f: 1.9, h: 0.5, i: Infinity } as never },
      ledger: {},
      want: { f: 1 },
    },
    {
      what: "replies count only after the watermark, to the user, of the counted types",
      body: null,
      ledger: {},
      replies: [
        reply("a", "2025-01-01T00:00:00.500Z"),
        reply("a", "2025-01-02 00:00:00"),
        reply("b", "2025-01-03 00:00:00", { to_alias: "someone" }),
        reply("me", "2025-01-03 00:00:00"),
        reply("c", "2025-01-03 00:00:00", { type: "status" }),
        reply("d", "2025-01-03 00:00:00", { type: undefined }),
        reply("e", "2025-01-03 00:00:00", { created_at: undefined }),
        reply(" ", "2025-01-03 00:00:00"),
      ],
      want: { a: 1, d: 1 },
    },
  ];
  it.each(cases)("$what", ({ body, ledger, replies = [], want }) => {
    const got = agentUnreadCounts(
      { serverBody: body, ledger: ledgerOf(ledger), replyRows: replies, replyUsername: "me", replyWatermarks: { a: "2025-01-01 00:00:00" } },
      new Set(["sup"]),
    );
    expect(got).toEqual(want);
  });

  it("reads one agent's count the same way", () => {
    expect(unreadCountForAgentRow({ unread_by_agent: { a: 2 } }, ledgerOf({ b: 5 }), "b", {})).toBe(0);
    expect(unreadCountForAgentRow({ unread: 1 }, ledgerOf({ b: 5 }), "b", { b: 2 })).toBe(7);
  });
});

describe("reduceUnread", () => {
  const run = (events: UnreadEvent[], from: UnreadLedger = EMPTY_LEDGER) => events.reduce(reduceUnread, from);
  const cases: Array<{ what: string; events: UnreadEvent[]; from?: UnreadLedger; counts: Record<string, number> }> = [
    { what: "an arrival counts", events: [{ type: "message_arrived", agent: "a" }], counts: { a: 1 } },
    {
      what: "an arrival in the open conversation counts until it is drawn to the end",
      events: [{ type: "conversation_opened", agent: "a" }, { type: "message_arrived", agent: "a" }],
      counts: { a: 1 },
    },
    {
      what: "drawing to the end clears it and later arrivals are not counted",
      events: [{ type: "conversation_opened", agent: "a" }, { type: "message_arrived", agent: "a" }, { type: "rendered_to_latest", agent: "a" }, { type: "message_arrived", agent: "a" }],
      counts: {},
    },
    {
      what: "in the background an arrival in the open conversation counts",
      events: [{ type: "conversation_opened", agent: "a" }, { type: "rendered_to_latest", agent: "a" }, { type: "foreground_changed", foreground: false }, { type: "message_arrived", agent: "a" }],
      counts: { a: 1 },
    },
    {
      what: "drawing another agent's conversation changes nothing",
      events: [{ type: "message_arrived", agent: "a" }, { type: "conversation_opened", agent: "b" }, { type: "rendered_to_latest", agent: "a" }],
      counts: { a: 1 },
    },
    {
      what: "leaving the conversation makes arrivals count again",
      events: [{ type: "conversation_opened", agent: "a" }, { type: "rendered_to_latest", agent: "a" }, { type: "conversation_left" }, { type: "message_arrived", agent: "a" }],
      counts: { a: 1 },
    },
    { what: "marked_read removes only that agent", events: [{ type: "marked_read", agent: "a" }], from: ledgerOf({ a: 3, b: 2 }), counts: { b: 2 } },
  ];
  it.each(cases)("$what", ({ events, from, counts }) => expect(run(events, from).counts).toEqual(counts));

  it("answers the same ledger when nothing changes, so no listener is told", () => {
    const l = ledgerOf({ b: 1 });
    expect(reduceUnread(l, { type: "marked_read", agent: "a" })).toBe(l);
    expect(reduceUnread(l, { type: "foreground_changed", foreground: true })).toBe(l);
  });
});

describe("watermarks", () => {
  it("never move backwards and take the newer of the newest reply and now", () => {
    expect(advancedMark("2025-01-02 00:00:00", null, "2025-01-01 00:00:00")).toBeNull();
    expect(advancedMark("2025-01-02 00:00:00", "2025-01-01 12:00:00", "2025-01-01 00:00:00")).toBeNull();
    expect(advancedMark(undefined, "2025-01-03 00:00:00", "2025-01-01 00:00:00")).toBe("2025-01-03 00:00:00");
    expect(advancedMark("2025-01-01 00:00:00", null, "2025-01-02 00:00:00")).toBe("2025-01-02 00:00:00");
  });

  it("drop malformed stored entries and fall back to the key without profile", () => {
    const store = new MemoryStore();
    store.setItem(WATERMARKS_KEY, JSON.stringify({ a: "2025-01-02 03:04:05", b: "2025-01-02T03:04:05", c: 5, d: "2025-1-02 03:04:05" }));
    expect(loadWatermarks("p1", store)).toEqual({ a: "2025-01-02 03:04:05" });
    saveWatermarks("p1", { z: "2025-02-02 00:00:00" }, store);
    expect(store.getItem(`${WATERMARKS_KEY}:p1`)).toBe(JSON.stringify({ z: "2025-02-02 00:00:00" }));
    expect(loadWatermarks("p1", store)).toEqual({ z: "2025-02-02 00:00:00" });
    expect(loadWatermarks(null, store)).toEqual({ a: "2025-01-02 03:04:05" });
    store.setItem(`${WATERMARKS_KEY}:p2`, "not json");
    expect(loadWatermarks("p2", store)).toEqual({ a: "2025-01-02 03:04:05" });
  });
});

describe("the unread store", () => {
  beforeEach(() => {
    resetUnreadStoreForTests();
    setHostSupervisorAliases([]);
    (globalThis as { __RAVO_SHELL__?: unknown }).__RAVO_SHELL__ = {};
    localStorage.clear();
  });
  afterEach(() => {
    delete (globalThis as { __RAVO_SHELL__?: unknown }).__RAVO_SHELL__;
  });

  it("counts a person message once however often it is ingested, and replaces the snapshot each time", () => {
    const seen: unknown[] = [];
    subscribeUnread(() => seen.push(getUnreadSnapshot()));
    const body = { unread: 2, messages: [{ message_id: "m1", from_session: " a " }, { message_id: "m2", from_session: "a" }, { message_id: "m3", from_session: "  " }] };
    ingestUserMessagesBody(body);
    ingestUserMessagesBody({ ...body });
    expect(getUnreadSnapshot().ledger.counts).toEqual({ a: 2 });
    expect(seen).toHaveLength(2);
    expect(seen[0]).not.toBe(seen[1]);
  });

  it("leaves host supervisors out, from the node list's roles", () => {
    ingestUserMessagesBody({ unread_by_agent: { d: 1, w: 2 } });
    setNodeRolesFromRows([{ alias: "d", role: "host_supervisor" }, { alias: "w", role: "agent" }]);
    expect(currentAgentUnreadCounts()).toEqual({ w: 2 });
  });

  it("clears one agent's Hub entry and lowers the total, not below 0", () => {
    ingestUserMessagesBody({ unread_by_agent: { a: 3, b: 1 }, unread_total: 2 });
    markAgentServerUnreadCleared("a");
    expect(getUnreadSnapshot().serverBody).toMatchObject({ unread_by_agent: { a: 0, b: 1 }, unread_total: 0 });
    const before = getUnreadSnapshot();
    markAgentServerUnreadCleared("a");
    markAgentServerUnreadCleared("zz");
    expect(getUnreadSnapshot()).toBe(before);
  });

  it("lists an agent's unacknowledged ids from both halves without duplicates", () => {
    ingestUserMessagesBody({ messages: [{ message_id: "u1", from_session: "a", acked: 0 }, { message_id: "u2", from_session: "a", acked: 1 }, { message_id: "u3", from_session: "b", acked: 0 }] });
    ingestInboxMessagesBody({ messages: [reply("a", "2025-01-01 00:00:00", { id: "u1" }), reply("a", "2025-01-01 00:00:01", { id: "r2" }), reply("a", "2025-01-01 00:00:02", { id: "r3", acked: true })] as never }, "me");
    expect(unackedIdsForAgent(getUnreadSnapshot(), "a")).toEqual(["u1", "r2"]);
  });

  it("advances a reply watermark and saves it for the bound profile", () => {
    bindUnreadProfile("p1");
    ingestInboxMessagesBody({ messages: [reply("a", "2999-01-01T00:00:00Z")] as never }, "me");
    expect(currentAgentUnreadCounts()).toEqual({ a: 1 });
    markAgentRepliesSeen("a", Date.parse("2025-01-01T00:00:00Z"));
    expect(currentAgentUnreadCounts()).toEqual({});
    expect(JSON.parse(localStorage.getItem(`${WATERMARKS_KEY}:p1`) ?? "{}")).toEqual({ a: "2999-01-01 00:00:00" });
  });

  describe("binding a profile", () => {
    const prime = () => {
      ingestUserMessagesBody({ unread: 1, messages: [{ message_id: "m1", from_session: "a" }] });
      ingestInboxMessagesBody({ messages: [reply("b", "2999-01-01 00:00:00")] as never }, "me");
    };
    const cases: Array<{ what: string; first: string | null; second: string | null; rows: boolean; ledgerKept: boolean; rowsKept: boolean }> = [
      { what: "the same profile with reply rows held changes nothing", first: "p1", second: "p1", rows: true, ledgerKept: true, rowsKept: true },
      { what: "the same profile without rows changes nothing", first: "p1", second: "p1", rows: false, ledgerKept: true, rowsKept: true },
      { what: "no profile twice with rows held empties the rows only", first: null, second: null, rows: true, ledgerKept: true, rowsKept: false },
      { what: "a new profile starts over", first: "p1", second: "p2", rows: true, ledgerKept: false, rowsKept: false },
    ];
    it.each(cases)("$what", ({ first, second, rows, ledgerKept, rowsKept }) => {
      bindUnreadProfile(first);
      if (rows) prime();
      else ingestUserMessagesBody({ unread: 1, messages: [{ message_id: "m1", from_session: "a" }] });
      const before = getUnreadSnapshot();
      bindUnreadProfile(second);
      const after = getUnreadSnapshot();
      expect(after.ledger === before.ledger).toBe(ledgerKept);
      expect(after.serverBody === before.serverBody).toBe(ledgerKept);
      expect(after.replyRows === before.replyRows).toBe(rowsKept);
      if (!ledgerKept) expect(after.userIngested).toBe(false);
    });
  });

  it("keeps the later activity of a conversation and a changed text at the same moment", () => {
    recordChatLatestActivity("a", { at: 10, text: "x" });
    recordChatLatestActivity("a", { at: 5, text: "old" });
    recordChatLatestActivity("a", { at: 10, text: "" });
    expect(getUnreadSnapshot().chatLatest.get("\u0000a")).toEqual({ at: 10, text: "x" });
    recordChatLatestActivity("a", { at: 10, text: "y" });
    recordChatLatestActivity("a", { at: 0, text: "z" }, "k");
    recordChatLatestActivity("", { at: 20, text: "z" });
    expect([...getUnreadSnapshot().chatLatest]).toEqual([["\u0000a", { at: 10, text: "y" }]]);
  });

  it("changes nothing for the ledger's own events that do not apply", () => {
    const before = getUnreadSnapshot();
    dispatchUnread({ type: "marked_read", agent: "a" });
    expect(getUnreadSnapshot()).toBe(before);
  });
});

describe("formatUnreadBadge", () => {
  it.each([
    [0, null],
    [-1, null],
    [0.5, null],
    [1, "1"],
    [99, "99"],
    [100, "99+"],
    [150, "99+"],
  ])("%s reads %s", (count, text) => {
    setLanguagePreference("zh");
    expect(formatUnreadBadge(count as number)?.text ?? null).toBe(text);
  });
  it("speaks the whole count", () => {
    setLanguagePreference("zh");
    expect(formatUnreadBadge(150)?.label).toBe("150 条未读消息");
  });
});
