import { describe, expect, it } from "vitest";
import { emptyConversationFlags, hideConversation, markManualUnread } from "../flags/conversationFlags";
import { conversationEntries, listSections, type ActivitySources } from "./entries";

const sources = (s: Partial<ActivitySources>): ActivitySources => ({ sessions: [], networkId: "n1", counts: {}, inbox: [], replies: [], chatLatest: new Map(), ...s });
const at = (hhmm: string) => Date.parse(`2026-03-12T${hhmm}:00Z`);
const hub = (hhmm: string) => `2026-03-12 ${hhmm}:00`;

describe("conversationEntries", () => {
  it("orders agents by their newest activity from every source, unknown activity last", () => {
    const entries = conversationEntries(
      sources({
        sessions: [
          { alias: "quiet", network_id: "n1", status: "offline" },
          { alias: "writer", network_id: "n1", status: "online" },
          { alias: "critic", network_id: "n1" },
          { alias: "elsewhere", network_id: "n2" },
          { alias: "writer", network_id: "n1" },
        ],
        inbox: [{ message_id: "m1", from_session: "critic", created_at: hub("09:00"), title: "Review", content: "long body" }],
        replies: [{ id: "r1", from_alias: "writer", created_at: hub("08:00"), content: "draft done" }],
        chatLatest: new Map([["profile:p\u0000writer", { at: at("09:30"), text: "newest in the chat" }]]),
        counts: { critic: 2 },
      }),
    );
    expect(entries.map((e) => [e.alias, e.preview, e.count, e.online])).toEqual([
      ["writer", "newest in the chat", 0, true],
      ["critic", "Review", 2, false],
      ["quiet", "", 0, false],
    ]);
  });
});

describe("listSections", () => {
  const entries = conversationEntries(
    sources({
      sessions: [{ alias: "a" }, { alias: "b" }, { alias: "c" }],
      inbox: [
        { message_id: "1", from_session: "a", created_at: hub("09:00"), content: "x" },
        { message_id: "2", from_session: "b", created_at: hub("10:00"), content: "y" },
      ],
      counts: { b: 3 },
    }),
  );
  it.each([
    { name: "nothing flagged", flags: emptyConversationFlags(), visible: ["b", "a", "c"], hidden: [] },
    { name: "hidden at its latest activity", flags: hideConversation(emptyConversationFlags(), "a", at("09:00")), visible: ["b", "c"], hidden: ["a"] },
    { name: "newer activity than the hiding shows it again", flags: hideConversation(emptyConversationFlags(), "b", at("09:30")), visible: ["b", "a", "c"], hidden: [] },
  ])("$name", ({ flags, visible, hidden }) => {
    const s = listSections(entries, flags);
    expect([s.visible.map((r) => r.alias), s.hidden.map((r) => r.alias)]).toEqual([visible, hidden]);
  });

  it("a count wins over a hand mark; a mark alone is a dot", () => {
    const flags = markManualUnread(markManualUnread(emptyConversationFlags(), "a"), "b");
    const badges = Object.fromEntries(listSections(entries, flags).visible.map((r) => [r.alias, [r.unread, r.badge?.kind ?? null]]));
    expect(badges).toEqual({ a: [true, "dot"], b: [true, "count"], c: [false, null] });
  });
});
