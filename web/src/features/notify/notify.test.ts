// @vitest-environment happy-dom
import { beforeEach, describe, expect, it, vi } from "vitest";
import { EMPTY_UNREAD, type UnreadSnapshot } from "#/features/unread/store";
import { EMPTY_LEDGER } from "#/features/unread/ledger";
import { setLanguagePreference } from "#/i18n/translate";
import type { MessageRow } from "#/hub/messages";
import { chimeWav } from "./chime";
import { decideNotification } from "./decide";
import { NotificationDriver, type DriverDeps } from "./driver";
import { groupByAgent, SeenSet, type IncomingItem } from "./incoming";
import { plainTextForNotification } from "./plainText";
import { DEFAULT_NOTIFY_SETTINGS, inQuietHours, parseNotifySettings, type NotifySettings } from "./settings";

beforeEach(() => setLanguagePreference("zh"));

describe("plainTextForNotification", () => {
  it.each([
    ["```ts\nconst a = 1;\n```", "［ts 代码］"],
    ["```\nx\n```", "［代码］"],
    ["- one\n- **two**\n* three", "one；two；three"],
    ["| a | b |\n|---|---|\n| 1 | 2 |", "［表格：a / b］"],
    ["| | |\n|---|---|", "［表格］"],
    ["![cat](x.png)", "［图片］"],
    ["see [the docs](http://x) and ~~old~~ `code`", "see the docs and old code"],
    ["# Title\n\npara  one\n> quoted", "Title para one quoted"],
  ])("%j", (text, want) => expect(plainTextForNotification(text)).toBe(want));

  it("cuts by code points, never inside a surrogate pair", () => {
    const text = "a".repeat(79) + "😀" + "b";
    expect(plainTextForNotification(text)).toBe("a".repeat(79) + "😀…");
    expect(Array.from(plainTextForNotification("x".repeat(500), 200))).toHaveLength(201);
  });
});

describe("settings", () => {
  it("reads what was stored and falls back field by field", () => {
    expect(parseNotifySettings(null)).toEqual(DEFAULT_NOTIFY_SETTINGS);
    expect(parseNotifySettings("nonsense")).toEqual(DEFAULT_NOTIFY_SETTINGS);
    const s = parseNotifySettings(
      JSON.stringify({ soundEnabled: false, quiet: { enabled: true, start: "24:00", end: "7:5" }, enabled: 0, mode: "new", mutedByProfile: { p: [" a ", "a", "", 3], q: [] }, keepAlive: "yes" }),
    );
    expect(s).toMatchObject({ soundEnabled: false, quiet: { enabled: true, start: "22:00", end: "08:00" }, enabled: true, mode: "new", mutedByProfile: { p: ["a"] }, keepAlive: false });
  });

  const quiet = (start: string, end: string, enabled = true) => ({ enabled, start, end });
  it.each([
    [quiet("22:00", "08:00"), "23:59", true],
    [quiet("22:00", "08:00"), "07:59", true],
    [quiet("22:00", "08:00"), "08:00", false],
    [quiet("22:00", "08:00"), "12:00", false],
    [quiet("9:00", "17:00"), "09:00", true],
    [quiet("9:00", "17:00"), "17:00", false],
    [quiet("12:00", "12:00"), "03:00", true],
    [quiet("24:00", "08:00"), "23:00", false],
    [quiet("22:00", "08:00", false), "23:00", false],
  ])("quiet %j at %s: %s", (q, at, want) => {
    const [h, m] = at.split(":").map(Number);
    expect(inQuietHours(q, h * 60 + m)).toBe(want);
  });
});

describe("decideNotification", () => {
  const base = { settings: DEFAULT_NOTIFY_SETTINGS, focused: false, openConversation: null, profileKey: "p", minutes: 12 * 60, applyMutes: true };
  const muted: NotifySettings = { ...DEFAULT_NOTIFY_SETTINGS, mutedByProfile: { p: ["a"] } };
  it.each([
    ["switched off first", { settings: { ...muted, enabled: false }, focused: true, openConversation: "a" }, { notify: false, reason: "disabled" }],
    ["the focused open conversation", { settings: muted, focused: true, openConversation: "a" }, { notify: false, reason: "focused_conversation" }],
    ["open but not focused, then muted", { settings: muted, openConversation: "a" }, { notify: false, reason: "muted" }],
    ["quiet hours", { settings: { ...DEFAULT_NOTIFY_SETTINGS, quiet: { enabled: true, start: "11:00", end: "13:00" } } }, { notify: false, reason: "quiet_hours" }],
    ["with sound", {}, { notify: true, sound: true }],
    ["without sound", { settings: { ...DEFAULT_NOTIFY_SETTINGS, soundEnabled: false } }, { notify: true, sound: false }],
  ])("%s", (_what, over, want) => expect(decideNotification("a", { ...base, ...over })).toEqual(want));
});

describe("seen-set and grouping", () => {
  it("forgets the oldest beyond the cap", () => {
    const s = new SeenSet(3);
    ["a", "b", "c", "d"].forEach((id) => s.add(id));
    expect([s.has("a"), s.has("b"), s.has("d"), s.size]).toEqual([false, true, true, 3]);
  });
  it("groups by agent, oldest first, with the last non-empty body and the last message id", () => {
    const item = (id: string, agent: string, body: string, messageId?: string): IncomingItem => ({ id, agent, body, createdAt: NaN, messageId });
    const newestFirst = [item("u:3", "c", "", "3"), item("i:2", "c", "two"), item("u:1", "c", "one", "1"), item("u:4", "d", "x", "4")].map((it, i, all) => ({ ...it, createdAt: all.length - i }));
    newestFirst[3].createdAt = NaN;
    expect(groupByAgent(newestFirst)).toEqual([
      { agent: "c", count: 3, body: "two", messageId: "3" },
      { agent: "d", count: 1, body: "x", messageId: "4" },
    ]);
  });
});

const NOW = Date.parse("2025-06-01T04:00:00Z");
const at = (msAgo: number) => new Date(NOW - msAgo).toISOString();
const row = (id: string, from: string, createdAt: string | undefined, content = "hi"): MessageRow => ({ message_id: id, from_session: from, created_at: createdAt, content, title: "" });
const snap = (messages: MessageRow[], over: Partial<UnreadSnapshot> = {}): UnreadSnapshot => ({ ...EMPTY_UNREAD, serverBody: { messages }, ...over });

function driver(over: Partial<DriverDeps> = {}) {
  let now = NOW;
  let modal = false;
  const posts: Array<[string, string, string]> = [];
  const deps: DriverDeps = {
    profileKey: "p",
    openChat: vi.fn(),
    openTask: vi.fn(),
    now: () => now,
    hasFocus: () => false,
    settings: () => DEFAULT_NOTIFY_SETTINGS,
    modalOpen: () => modal,
    post: vi.fn(async (alias: string, title: string, body: string) => {
      posts.push([alias, title, body]);
      return { native: true };
    }),
    chime: vi.fn(),
    log: vi.fn(),
    ...over,
  };
  return { d: new NotificationDriver(deps), deps, posts, advance: (ms: number) => (now += ms), setModal: (v: boolean) => (modal = v) };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("NotificationDriver", () => {
  it("waits for a Hub body, keeps the first batch silent, then announces by agent", async () => {
    const { d, posts, deps } = driver();
    d.evaluate(EMPTY_UNREAD);
    d.evaluate(snap([row("m0", "c", at(1000))]));
    expect(posts).toEqual([]);
    d.evaluate(snap([row("m0", "c", at(1000)), row("m1", "c", at(10)), row("m2", "c", at(10), "second"), row("m3", "c", undefined, "")]));
    await flush();
    expect(posts).toEqual([["ravo-chat:c:m3", "c(3 条新消息)", "second"]]);
    expect(deps.chime).toHaveBeenCalledTimes(1);
  });

  it.each([
    [600001, false],
    [599999, true],
  ])("an item created %i ms ago is announced: %s", async (ago, announced) => {
    const { d, posts } = driver();
    d.evaluate(snap([]));
    d.evaluate(snap([row("m1", "c", at(ago))]));
    await flush();
    expect(posts.length).toBe(announced ? 1 : 0);
  });

  it("announces replies to the user under their agent's plain alias", async () => {
    const { d, posts } = driver();
    const replies = (rows: Array<Record<string, unknown>>) => snap([], { replyRows: rows, replyUsername: "me" });
    d.evaluate(replies([]));
    d.evaluate(replies([{ id: "r1", from_alias: "bot", to_alias: "me", content: "**done**", created_at: at(5) }, { id: "r2", from_alias: "bot", to_alias: "other", content: "x" }]));
    await flush();
    expect(posts).toEqual([["bot", "bot", "done"]]);
  });

  it("routes back on focus only within the window, without a modal and when the chat is not open", async () => {
    const cases = [
      { what: "back soon", modalAtPost: false, modalAtFocus: false, wait: 1000, open: null, routed: true },
      { what: "modal at post", modalAtPost: true, modalAtFocus: false, wait: 1000, open: null, routed: false },
      { what: "modal at focus", modalAtPost: false, modalAtFocus: true, wait: 1000, open: null, routed: false },
      { what: "too late", modalAtPost: false, modalAtFocus: false, wait: 60001, open: null, routed: false },
      { what: "already open", modalAtPost: false, modalAtFocus: false, wait: 1000, open: "c", routed: false },
    ];
    for (const c of cases) {
      const { d, deps, advance, setModal } = driver();
      d.evaluate(snap([]));
      setModal(c.modalAtPost);
      d.evaluate(snap([row("m1", "c", at(5))]));
      await flush();
      setModal(c.modalAtFocus);
      advance(c.wait);
      d.routeBack({ ...EMPTY_UNREAD, ledger: { ...EMPTY_LEDGER, open: c.open } });
      d.routeBack(EMPTY_UNREAD);
      expect(vi.mocked(deps.openChat).mock.calls.length, c.what).toBe(c.routed ? 1 : 0);
    }
  });

  describe("task-due reminders", () => {
    const notice = { messageId: "n1", title: "到期", message: "写周报", severity: "info" as const, from: "任务提醒", kind: "task_due", createdAt: null, taskNotice: { requirementId: "t7", seq: null, networkId: null } };
    it("skips a focused window and says so in the log", () => {
      const { d, deps, posts } = driver({ hasFocus: () => true });
      d.notifyTaskDue(notice, "stream");
      expect(posts).toEqual([]);
      expect(deps.log).toHaveBeenCalledWith("[ravo-notify] task_due source=stream outcome=foreground_notice msg=n1 req=t7 platform=desktop app=-");
    });
    it("posts in task-open form otherwise, muted agents or not", async () => {
      const { d, deps, posts } = driver({ settings: () => ({ ...DEFAULT_NOTIFY_SETTINGS, mutedByProfile: { p: ["任务提醒"] } }) });
      d.notifyTaskDue(notice, "stream");
      d.notifyTaskDue({ ...notice, taskNotice: undefined }, "stream");
      await flush();
      expect(posts).toEqual([["ravo-task::t7", "任务提醒", "写周报"]]);
      expect(deps.log).toHaveBeenCalledTimes(1);
      expect(deps.chime).toHaveBeenCalledTimes(1);
    });
  });
});

describe("chime", () => {
  it("is a 0.42 s 16 kHz 8-bit mono WAV that starts and ends silent", () => {
    const wav = chimeWav();
    const view = new DataView(wav.buffer);
    expect(wav.length).toBe(44 + 6720);
    expect(String.fromCharCode(...wav.subarray(0, 4))).toBe("RIFF");
    expect([view.getUint16(22, true), view.getUint32(24, true), view.getUint16(34, true), view.getUint32(40, true)]).toEqual([1, 16000, 8, 6720]);
    expect([wav[44], wav[wav.length - 1]]).toEqual([128, 128]);
    expect(Math.max(...wav.subarray(44))).toBeGreaterThan(170);
  });
});
