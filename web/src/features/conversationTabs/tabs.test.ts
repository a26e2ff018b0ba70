import { describe, expect, it } from "vitest";
import { applyConversationTab, applyConversationTabToPeople, formatTabCount, parseConversationTab, unreadConversationCount, visibleConversationTabs, type UnreadLedger } from "./tabs";

const rows = [
  { alias: "a", status: "working" },
  { alias: "b", status: " Running " },
  { alias: "c", status: "idle", busy: true },
  { alias: "d", status: "idle" },
  { alias: "e", status: "offline" },
];
const ledger = (unread: Record<string, number>, manual: string[] = []): UnreadLedger => ({ unread: (a) => unread[a] ?? 0, manual: (a) => manual.includes(a) });

describe("conversation tabs", () => {
  it.each([
    ["unread", "unread"],
    ["local", "local"],
    ["bogus", "all"],
    [null, "all"],
  ])("stored %j reads %s", (stored, tab) => expect(parseConversationTab(stored)).toBe(tab));

  it("offers local only with local nodes", () => {
    expect(visibleConversationTabs(false)).toEqual(["all", "unread", "working"]);
    expect(visibleConversationTabs(true)).toContain("local");
  });

  it.each([
    ["working", ledger({}), null, ["a", "b", "c"]],
    ["local", ledger({}), null, ["d"]],
    ["unread", ledger({ a: 2 }, ["e"]), null, ["a", "e"]],
    ["unread keeps the open conversation after it was read", ledger({}), "d", ["d"]],
    ["all", ledger({}), null, ["a", "b", "c", "d", "e"]],
  ] as const)("%s", (tab, l, open, want) => {
    const t = tab.startsWith("unread") ? "unread" : (tab as "working" | "local" | "all");
    expect(applyConversationTab(rows, t, l, open, (r) => r.alias === "d").map((r) => r.alias)).toEqual(want);
  });

  it("people: hidden under working and local, unread keeps the open person", () => {
    const people = [{ userId: "u1", unread: 1 }, { userId: "u2", unread: 0 }, { userId: "u3", unread: 0 }];
    expect(applyConversationTabToPeople(people, "working", null)).toEqual([]);
    expect(applyConversationTabToPeople(people, "local", null)).toEqual([]);
    expect(applyConversationTabToPeople(people, "unread", "u3").map((p) => p.userId)).toEqual(["u1", "u3"]);
  });

  it("counts each agent once and each person with unread messages", () => {
    expect(unreadConversationCount(["a", "a", "b", "c"], ledger({ a: 3 }, ["b"]), [{ userId: "u", unread: 2 }, { userId: "v", unread: 0 }])).toBe(3);
  });

  it.each([
    [0, ""],
    [99, "99"],
    [100, "99+"],
  ])("count %i reads %j", (n, s) => expect(formatTabCount(n)).toBe(s));
});
