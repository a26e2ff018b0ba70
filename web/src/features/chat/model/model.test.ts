import { describe, expect, it } from "vitest";
import { conversationKey, normaliseServerUrl } from "./conversationKey";
import { parseHubTime, type ChatRow } from "./chatRow";
import {
  mergeConversationSides,
  mergeMessagesNewestFirst,
  mergeNewestPage,
  mergeOlderPage,
  olderPageHasMore,
  olderPageParams,
  mergeChatSource,
  sameChatMessages,
} from "./merge";
import { IDENTITY_PENDING_LABEL, nextIdentityRetryDelay, resolveSender } from "./sender";

describe("conversation key", () => {
  it.each([
    ["https://u:p@hub.example:8443/base/?token=x#frag", "https://hub.example:8443/base"],
    ["https://hub.example/", "https://hub.example"],
    ["https://hub.example//", "https://hub.example/"],
    ["hub.local/a?x=1", "hub.local/a"],
    ["hub.local/#x", "hub.local"],
    // Parses as a URL with the scheme "localhost:"; kept as the parser gives it.
    ["localhost:8080", "localhost:8080"],
  ])("normalises %s", (input, expected) => {
    expect(normaliseServerUrl(input)).toBe(expected);
  });

  it.each([
    [{ profileId: "p1", serverUrl: "https://h" }, "n 1", "a/b", "profile:p1::net:n%201::a%2Fb"],
    [{ serverUrl: "https://u:p@h/?q" }, undefined, "x", "server:https://h::net:::x"],
    [{ profileId: "  ", serverUrl: "https://h/" }, "", "x", "server:https://h::net:::x"],
  ])("keys %j", (scope, network, alias, expected) => {
    expect(conversationKey(scope, network, alias)).toBe(expected);
  });

  it("never puts credentials of the server URL into the key", () => {
    expect(conversationKey({ serverUrl: "https://alice:s3cret@h" }, "n", "a")).not.toMatch(/alice|s3cret/);
  });
});

describe("Hub time", () => {
  it.each([
    ["2025-01-05 03:04:05", Date.UTC(2025, 0, 5, 3, 4, 5)],
    ["2025-01-05T03:04:05", Date.UTC(2025, 0, 5, 3, 4, 5)],
    ["2025-01-05T03:04:05Z", Date.UTC(2025, 0, 5, 3, 4, 5)],
    ["2025-01-05T03:04:05+08:00", Date.UTC(2025, 0, 4, 19, 4, 5)],
    ["2025-01-05T03:04:05.123z", Date.UTC(2025, 0, 5, 3, 4, 5, 123)],
  ])("reads %s as UTC unless it names a zone", (text, expected) => {
    expect(process.env.TZ).toBe("Asia/Shanghai");
    expect(parseHubTime(text)).toBe(expected);
  });

  it.each([["garbage"], [""], [null], [42]])("%j is no time", (v) => {
    expect(parseHubTime(v)).toBeNaN();
  });
});

const row = (task_id: string, created_at: string, extra: Partial<ChatRow> = {}): ChatRow => ({ task_id, created_at, ...extra });
const ids = (rows: ChatRow[]) => rows.map((r) => r.task_id ?? r._localId);

describe("newest page merge", () => {
  const previous = [row("t5", "2025-01-01 00:00:05"), row("t4", "2025-01-01 00:00:04"), row("t2", "2025-01-01 00:00:02"), row("t1", "2025-01-01 00:00:01")];
  it.each([
    ["a short page replaces everything", [row("t5", "2025-01-01 00:00:05")], 3, ["t5"]],
    [
      "a full page keeps older rows after its last row",
      [row("t6", "2025-01-01 00:00:06"), row("t5", "2025-01-01 00:00:05"), row("t3", "2025-01-01 00:00:03")],
      3,
      ["t6", "t5", "t3", "t2", "t1"],
    ],
    [
      "a row newer than the page's last row but missing from a full page is dropped",
      [row("t6", "2025-01-01 00:00:06"), row("t5", "2025-01-01 00:00:05"), row("t3", "2025-01-01 00:00:03")],
      3,
      expect.not.arrayContaining(["t4"]),
    ],
    [
      "same time orders by task id",
      [row("t9", "2025-01-01 00:00:09"), row("t8", "2025-01-01 00:00:02")],
      2,
      ["t9", "t8", "t2", "t1"],
    ],
  ])("%s", (_name, page, limit, expected) => {
    expect(ids(mergeNewestPage(previous, page, limit))).toEqual(expected);
  });
});

describe("newest-first merge", () => {
  it("puts rows by parsed time, keeps ties in position and drops repeated local ids", () => {
    const local = [{ _localId: "dreq_a", created_at: "2025-01-01T00:00:10.000Z" }, { _localId: "dreq_a", created_at: "2025-01-01T00:00:11.000Z" }];
    const rows = [row("t2", "2025-01-01 00:00:10"), row("t1", "2025-01-01 00:00:05"), row("tx", "bad"), row("t3", "2025-01-01 08:00:20+08:00")];
    expect(ids(mergeMessagesNewestFirst(local, rows))).toEqual(["t3", "dreq_a", "t2", "t1", "tx"]);
  });

  it("a task paint keeps proactive rows and a proactive paint keeps task rows", () => {
    const shown = [
      { _localId: "dreq_l", created_at: "2025-01-01T00:00:09.000Z" },
      row("p1", "2025-01-01 00:00:08", { _proactive: true }),
      row("t1", "2025-01-01 00:00:07"),
    ];
    expect(ids(mergeChatSource(shown, [row("t2", "2025-01-01 00:00:06")], "tasks"))).toEqual(["dreq_l", "p1", "t2"]);
    expect(ids(mergeChatSource(shown, [row("p2", "2025-01-01 00:00:06", { _proactive: true })], "proactive"))).toEqual(["dreq_l", "t1", "p2"]);
  });
});

describe("conversation sides", () => {
  it("deduplicates by task id, else by sender, recipient, time and text start, and caps the count", () => {
    const long = "x".repeat(40);
    const page = [row("t1", "2025-01-01 00:00:03"), { from_name: "a", to_name: "b", created_at: "2025-01-01 00:00:02", content: long + "1" }];
    const outgoing = [row("t1", "2025-01-01 00:00:03"), { from_name: "a", to_name: "b", created_at: "2025-01-01 00:00:02", content: long + "2" }, row("t0", "2025-01-01 00:00:04")];
    expect(mergeConversationSides(page, outgoing, 10).map((r) => r.task_id ?? r.content)).toEqual(["t0", "t1", long + "1"]);
    expect(mergeConversationSides(page, outgoing, 0)).toHaveLength(1);
  });
});

describe("older pages", () => {
  const rows = [row("t3", "2025-01-01 00:00:03"), row("t2", "2025-01-01 00:00:02"), { _localId: "dreq_x" }];
  it("asks before the oldest row with a time", () => {
    expect(olderPageParams("a", rows)).toEqual({ to_name: "a", limit: 30, before: "2025-01-01 00:00:02", before_task_id: "t2", skipStats: true });
    expect(olderPageParams("a", [{ _localId: "x" }])).toBeNull();
  });
  it.each([
    ["new rows appended", [row("t1", "2025-01-01 00:00:01")], ["t3", "t2", "t1"], 1],
    ["repeats counted as nothing new", [row("t2", "2025-01-01 00:00:02")], ["t3", "t2"], 0],
  ])("%s", (_n, page, expected, added) => {
    const merged = mergeOlderPage(rows.slice(0, 2), page);
    expect(ids(merged.rows)).toEqual(expected);
    expect(merged.added).toBe(added);
  });
  it.each([
    [30, 30, true],
    [29, 29, false],
    [30, 0, false],
  ])("%i rows, %i new: more = %s", (length, added, more) => {
    expect(olderPageHasMore(length, added)).toBe(more);
  });
});

describe("unchanged lists", () => {
  it("compares the shown fields, not identity", () => {
    const a = [row("t1", "x", { result: "r" })];
    expect(sameChatMessages(a, [row("t1", "x", { result: "r" })])).toBe(true);
    expect(sameChatMessages(a, [row("t1", "x", { result: "r2" })])).toBe(false);
    expect(sameChatMessages(a, [row("t1", "x", { result: "r", _failed: true })])).toBe(false);
    expect(sameChatMessages(a, [])).toBe(false);
  });
});

describe("sender", () => {
  it.each([
    ["local row", { _localId: "l", from_name: "bot" }, "alice", { kind: "me" }],
    ["node row", { from_name: "bot", from_node_id: "n1" }, IDENTITY_PENDING_LABEL, { kind: "foreign", name: "bot" }],
    ["node row without name", { from_node_id: "n1" }, "alice", { kind: "foreign", name: "n1" }],
    ["identity pending", { from_name: "bob" }, IDENTITY_PENDING_LABEL, { kind: "me" }],
    ["legacy label", { from_name: "api" }, "alice", { kind: "me" }],
    ["empty sender", { from_name: "" }, "alice", { kind: "me" }],
    ["own name", { from_name: "alice" }, "alice", { kind: "me" }],
    ["another person", { from_name: "bob" }, "alice", { kind: "foreign", name: "bob" }],
  ])("%s", (_n, r, user, expected) => {
    expect(resolveSender(r as ChatRow, user)).toEqual(expected);
  });

  it.each([
    [1, 2000],
    [2, 4000],
    [3, 8000],
    [4, 30000],
    [5, 30000],
  ])("identity retry %i waits %i ms", (n, ms) => {
    expect(nextIdentityRetryDelay(n)).toBe(ms);
  });
});
