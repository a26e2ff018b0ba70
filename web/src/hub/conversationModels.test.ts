// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import {
  PEOPLE_GROUP_KEY,
  applyConversationTabToGroups,
  applyGroupEvent,
  applyMemberPresence,
  applyPeopleDefaultFolded,
  canManageGroup,
  canPostInGroup,
  canRemoveMember,
  dmAttachments,
  groupMemberRows,
  groupRows,
  groupSubtitle,
  isImageAttachment,
  mergeDm,
  parseGroupEvent,
  parseMemberPresence,
  peopleRows,
  personPresence,
  readTarget,
  senderOf,
  shownPeople,
  unackedIncomingIds,
  validGroupName,
  type GroupEvent,
  type GroupRow,
} from "./conversationModels";

beforeEach(() => setLanguagePreference("zh"));

describe("people", () => {
  const humans = [
    { user_id: "me", username: "me" },
    { user_id: "u1", username: "zhang", display_name: " 张三 " },
    { user_id: "u2", username: "li", display_name: "李四" },
    { user_id: "u3", username: "wu", display_name: "阿五" },
    { user_id: "u4", username: "bob" },
    { user_id: "u5", username: "alice", display_name: "  " },
  ];
  const threads = [
    { other_user_id: "u4", unread: 0, last_at: "2026-01-02 10:00:00" },
    { other_user_id: "u2", unread: 0, last_at: "2026-01-02 10:00:00" },
    { other_user_id: "u1", unread: 2.7, last_at: "2026-01-01 00:00:00" },
    { other_user_id: "u3", unread: -3, last_at: "2026-01-03 00:00:00" },
  ];

  it("puts unread first, then the newest thread, then names in locale order", () => {
    const rows = peopleRows(humans, threads, "me");
    expect(rows.map((r) => [r.name, r.unread])).toEqual([
      ["张三", 2],
      ["阿五", 0],
      ["李四", 0],
      ["bob", 0],
      ["alice", 0],
    ]);
  });

  it.each([
    ["adds the folded people section by default", ["a", "", "a"], null, ["a", PEOPLE_GROUP_KEY]],
    ["leaves it open when the preference says so", [], " 1 ", []],
    ["keeps it once", [PEOPLE_GROUP_KEY], "0", [PEOPLE_GROUP_KEY]],
  ])("%s", (_n, keys, pref, expected) => {
    expect(applyPeopleDefaultFolded(keys, pref)).toEqual(expected);
  });

  it("searches folded people and hides them otherwise", () => {
    const rows = peopleRows(humans, threads, "me");
    expect(shownPeople(rows, " ZHA", [PEOPLE_GROUP_KEY]).map((r) => r.user_id)).toEqual(["u1"]);
    expect(shownPeople(rows, "  ", [PEOPLE_GROUP_KEY])).toEqual([]);
    expect(shownPeople(rows, "", [])).toHaveLength(5);
  });

  it.each([
    ["no online flag", { last_seen_at: "2026-01-10T00:00:00Z" }, null],
    ["online", { online: true }, { kind: "online" }],
    ["offline, never seen", { online: false }, { kind: "offline" }],
    ["59 seconds ago", { online: false, last_seen_at: "2026-01-10T11:59:01Z" }, { kind: "justNow" }],
    ["a minute ago", { online: false, last_seen_at: "2026-01-10T11:59:00Z" }, { kind: "minutes", value: 1 }],
    ["59 minutes ago", { online: false, last_seen_at: "2026-01-10T11:00:01Z" }, { kind: "minutes", value: 59 }],
    ["an hour ago", { online: false, last_seen_at: "2026-01-10T11:00:00Z" }, { kind: "hours", value: 1 }],
    ["six days ago", { online: false, last_seen_at: "2026-01-04T00:00:00Z" }, { kind: "days", value: 6 }],
  ])("presence: %s", (_n, person, expected) => {
    expect(personPresence(person, Date.parse("2026-01-10T12:00:00Z"))).toEqual(expected);
  });

  it("presence a week ago shows the local date", () => {
    // Local wall times, so that the date reads the same in every time zone.
    const seen = new Date(2026, 0, 3, 12).toISOString();
    expect(personPresence({ online: false, last_seen_at: seen }, new Date(2026, 0, 10, 12).getTime())).toEqual({ kind: "date", text: "1-03" });
  });

  it("applies presence events and keeps the list when nothing changes", () => {
    const list = [{ user_id: "u1", online: false, last_seen_at: "x" }, { user_id: "u2" }];
    const event = parseMemberPresence({ type: "member_presence", member_user_id: "u1", online: true });
    expect(event).toEqual({ user_id: "u1", online: true, last_seen_at: null });
    const next = applyMemberPresence(list, event!);
    expect(next[0]).toEqual({ user_id: "u1", online: true, last_seen_at: "x" });
    expect(next[1]).toBe(list[1]);
    expect(applyMemberPresence(next, event!)).toBe(next);
    expect(parseMemberPresence({ type: "member_presence", member_user_id: "u1", online: "yes" })).toBeNull();
  });
});

describe("direct messages", () => {
  it("merges by id, the newer copy winning, newest first and ties by id", () => {
    const older = [
      { message_id: "m1", created_at: "2026-01-01 10:00:00", acked: false },
      { message_id: "m2", created_at: "2026-01-01 09:00:00" },
    ];
    const newer = [
      { message_id: "m1", created_at: "2026-01-01 10:00:00", acked: true },
      { message_id: "m10", created_at: "2026-01-01T10:00:00Z" },
      { message_id: "m3", created_at: "2026-01-01 11:00:00+0800" },
    ];
    expect(mergeDm(older, newer).map((m) => [m.message_id, m.acked])).toEqual([
      ["m10", undefined],
      ["m1", true],
      ["m2", undefined],
      ["m3", undefined],
    ]);
  });

  it("lists unacknowledged incoming ids", () => {
    const rows = [
      { message_id: "a", direction: "in", acked: 0 },
      { message_id: "b", direction: "in", acked: 1 },
      { message_id: "c", direction: "in", pending: true },
      { message_id: "d", direction: "out" },
    ];
    expect(unackedIncomingIds(rows)).toEqual(["a"]);
  });

  it.each([
    ["valid entries", JSON.stringify({ attachments: [{ file_id: "f1", name: "a.png", size: 3 }, { file_id: "" }, null] }), [{ file_id: "f1", name: "a.png", size: 3 }]],
    ["broken JSON", "{", []],
    ["no meta", undefined, []],
  ])("attachments from %s", (_n, meta_json, expected) => {
    expect(dmAttachments({ meta_json })).toEqual(expected);
  });

  it.each([
    [{ mime: "IMAGE/png" }, true],
    [{ name: "photo.HEIC" }, true],
    [{ name: "photo.jpeg.txt" }, false],
    [{ mime: "application/pdf", name: "a.pdf" }, false],
  ])("image attachment %j", (a, expected) => {
    expect(isImageAttachment(a)).toBe(expected);
  });
});

describe("group rows", () => {
  const threads = [
    { group_id: "g2", name: " 研发 ", unread: 1, last_at: "2026-01-02 10:00:00", last_message: { text: "x".repeat(130), sender_user_id: "u2", sender_name: " 李四 " } },
    { group_id: "g1", name: "", unread: 0, last_message: { text: "", attachment_count: 2, at: "2026-01-02 10:00:00" } },
    { group_id: "g3", name: "产品", last_at: "2026-01-01 00:00:00", last_message: { text: "", attachment_count: 0 } },
  ];
  const rows = groupRows(threads);
  const subtitle = (row: GroupRow, selfUserId?: string) =>
    groupSubtitle(row, { formatTime: (ms) => new Date(ms).toISOString(), noMessages: "暂无消息", selfUserId });

  it("names, orders and previews rows", () => {
    expect(rows.map((r) => [r.group_id, r.name])).toEqual([
      ["g2", "研发"],
      ["g1", "g1"],
      ["g3", "产品"],
    ]);
    expect(rows[0].preview?.text).toHaveLength(120);
    expect(rows[2].preview).toBeNull();
  });

  it.each([
    ["a sender's text", 0, undefined, `李四: ${"x".repeat(120)}`],
    ["one's own text", 0, "u2", "x".repeat(120)],
    ["attachments only", 1, undefined, "[附件] 2"],
    ["no preview", 2, undefined, "2026-01-01T00:00:00.000Z"],
  ])("subtitle of %s", (_n, index, self, expected) => {
    expect(subtitle(rows[index], self)).toBe(expected);
  });

  it("uses the no-messages text without time or preview", () => {
    expect(subtitle({ ...rows[2], lastAt: 0 })).toBe("暂无消息");
  });

  it.each([
    ["working", []],
    ["local", []],
    ["unread", ["g2", "g1"]],
    ["all", ["g2", "g1", "g3"]],
  ])("tab %s", (tab, expected) => {
    expect(applyConversationTabToGroups(rows, tab, "g1").map((r) => r.group_id)).toEqual(expected);
  });
});

describe("group events", () => {
  const rows = groupRows([
    { group_id: "g1", name: "研发", unread: 0, last_at: "2026-01-02 10:00:00", last_message: { text: "hi", sender_user_id: "u2", sender_name: "李四" } },
    { group_id: "g2", name: "产品", unread: 3, last_at: "2026-01-01 10:00:00" },
  ]);
  const message = (fields: Record<string, unknown>) =>
    parseGroupEvent({ type: "group_message", group_id: "g2", message_id: "m1", message: "new", created_at: "2026-01-03 00:00:00", ...fields }) as GroupEvent;

  it.each([
    ["no group id", { type: "group_message", message_id: "m" }, null],
    ["a message without id", { type: "group_message", group_id: "g" }, null],
    ["another type", { type: "new_task", group_id: "g" }, null],
    [
      "a message",
      { type: "group_message", group_id: "g", message_id: "m", seq: "4", unread: 2, from: "", meta: { attachments: [{}, {}] } },
      { type: "group_message", group_id: "g", group_name: null, message_id: "m", seq: null, from: null, from_user_id: null, created_at: null, unread: 2, text: "", attachment_count: 2 },
    ],
    ["a read", { type: "group_read", group_id: "g", last_read_seq: 9, unread: Infinity }, { type: "group_read", group_id: "g", last_read_seq: 9, unread: null }],
  ])("parses %s", (_n, event, expected) => {
    expect(parseGroupEvent(event)).toEqual(expected);
  });

  it("asks for a reload on a message for an unknown group and ignores an unknown read", () => {
    expect(applyGroupEvent(rows, message({ group_id: "g9" }))).toBeNull();
    const read = parseGroupEvent({ type: "group_read", group_id: "g9", unread: 0 }) as GroupEvent;
    expect(applyGroupEvent(rows, read)).toBe(rows);
  });

  it("moves a group with a new message to the top", () => {
    const next = applyGroupEvent(rows, message({ unread: 4, from: "王五", from_user_id: "u5", group_name: "产品部" }))!;
    expect(next.map((r) => [r.group_id, r.name, r.unread])).toEqual([
      ["g2", "产品部", 4],
      ["g1", "研发", 0],
    ]);
    expect(next[0].preview).toEqual({ text: "new", attachmentCount: 0, senderId: "u5", senderName: "王五" });
    expect(next[0].lastAt).toBe(Date.parse("2026-01-03T00:00:00Z"));
  });

  it("keeps the sender's name when the same sender's event names nobody, and the later time", () => {
    const next = applyGroupEvent(rows, message({ group_id: "g1", from_user_id: "u2", created_at: "2020-01-01 00:00:00" }))!;
    expect(next[0].preview).toEqual({ text: "new", attachmentCount: 0, senderId: "u2", senderName: "李四" });
    expect(next[0].lastAt).toBe(rows[0].lastAt);
    const other = applyGroupEvent(rows, message({ group_id: "g1", from_user_id: "u7" }))!;
    expect(other[0].preview?.senderName).toBeNull();
  });

  it.each([
    ["the same sender under another name", "u2", "li", "李四"],
    ["another sender", "u7", "wang", "wang"],
  ])("names the preview's sender for %s", (_n, fromUserId, from, name) => {
    const next = applyGroupEvent(rows, message({ group_id: "g1", from_user_id: fromUserId, from }))!;
    expect(next[0].preview?.senderName).toBe(name);
  });

  it("returns the same list when nothing changed", () => {
    const read = parseGroupEvent({ type: "group_read", group_id: "g2", unread: 3 }) as GroupEvent;
    expect(applyGroupEvent(rows, read)).toBe(rows);
    const repeat = parseGroupEvent({ type: "group_message", group_id: "g1", message_id: "m0", message: "hi", from_user_id: "u2" }) as GroupEvent;
    expect(applyGroupEvent(rows, repeat)).toBe(rows);
  });

  it("updates only the unread count on a read", () => {
    const read = parseGroupEvent({ type: "group_read", group_id: "g2", unread: 0, last_read_seq: 5 }) as GroupEvent;
    const next = applyGroupEvent(rows, read)!;
    expect(next[1]).toEqual({ ...rows[1], unread: 0 });
    expect(next[0]).toBe(rows[0]);
  });

  it.each([
    [[{ seq: 3 }, { seq: 7 }, { seq: "9" }], 5, 7],
    [[{ seq: 3 }, { seq: 7 }], 7, null],
    [[{ seq: 1 }], null, 1],
    [[], null, null],
  ])("read target of %j after %j", (messages, last, expected) => {
    expect(readTarget(messages, last)).toBe(expected);
  });
});

describe("senders and members", () => {
  const members = [
    { user_id: "u1", username: "zhang", display_name: " 张三 ", source: "department" },
    { user_id: "u2", username: "li", source: "manual" },
    { user_id: "u3", username: "wu" },
  ];

  it.each([
    ["by user id", { sender_user_id: "u1", from_session: "li" }, { username: "zhang", name: "张三" }],
    ["by session name", { sender_user_id: "u9", from_session: "li" }, { username: "li", name: "li" }],
    ["an unknown session", { sender_user_id: "u9", from_session: "ghost" }, { username: "ghost", name: "ghost" }],
    ["only an unknown id", { sender_user_id: "u9" }, { username: "u9", name: "u9" }],
    ["nothing", {}, { username: "?", name: "?" }],
  ])("sender %s", (_n, message, expected) => {
    expect(senderOf(message, members)).toEqual(expected);
  });

  it("orders department members first and fills names from people", () => {
    const rows = groupMemberRows(members, { department_id: "d1" }, [{ user_id: "u3", username: "wu", display_name: "阿五" }]);
    expect(rows.map((r) => [r.name, r.sourceLabel, r.removable])).toEqual([
      ["张三", "部门", false],
      ["阿五", "手动", true],
      ["li", "手动", true],
    ]);
    expect(groupMemberRows(members, { department_id: null }, [])[0].removable).toBe(true);
  });

  it.each([
    ["the Hub's word", { viewer_can: { manage: false } }, null, false],
    ["no managed set", {}, null, true],
    ["a managed department", { department_id: "d1" }, new Set(["d1"]), true],
    ["another department", { department_id: "d2" }, new Set(["d1"]), false],
  ])("manage rights from %s", (_n, group, managed, expected) => {
    expect(canManageGroup(group, managed)).toBe(expected);
  });

  it("posts unless the Hub says no", () => {
    expect([{}, { viewer_can: { post: false } }, { viewer_can: { post: null } }].map(canPostInGroup)).toEqual([true, false, true]);
    expect(canRemoveMember({ source: "manual" }, { department_id: "d1" })).toBe(true);
  });

  it.each([
    ["40 Chinese characters", "中".repeat(40), true],
    ["41 Chinese characters", "中".repeat(41), false],
    ["40 emoji", "😀".repeat(40), true],
    ["41 emoji", "😀".repeat(41), false],
    ["blanks only", " \u3000\t ", false],
    ["a name inside ideographic spaces", "\u3000研发\u3000", true],
    ["empty", "", false],
  ])("group name: %s", (_n, name, expected) => {
    expect(validGroupName(name)).toBe(expected);
  });
});
