import { describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import type { ChatRow } from "../model/chatRow";
import { copyTextOf } from "./copy";
import { foldLongMessage, longMessageFoldLabel } from "./fold";
import { makeSnippet, normalizeQuery, searchItems, shouldLoadOlderForSearch, spendOlderBudget, stepHit, type OlderBudget } from "./find";
import { nextFocusStep } from "./focus";
import { nextUnread, shouldShowJumpPill } from "./jump";
import { applyMention, mentionCandidates, openMention, type MentionAgent } from "./mentions";
import { messageMenuKeys } from "./menu";
import { buildQuote, compactQuoteText, parseQuoted, replyQuoteFor, rowsByTaskId } from "./quote";
import { chatInfoDrawerWidth, clampComposerHeight, dockedPanelWidth, readComposerHeight } from "./rail";
import { markTaskRecalled, recallEligibility, reeditContentOf } from "./recall";
import { isValidFirstReplyMessage, starterHint } from "./starter";

const x = (n: number) => "x".repeat(n);

describe("foldLongMessage", () => {
  it.each([
    ["newline at 3 000 is the cut", x(3000) + "\n" + x(1500), 3000],
    ["newline at 2 000 is too early: cut at 4 000", x(2000) + "\n" + x(2500), 4000],
  ])("%s", (_n, text, cut) => {
    const f = foldLongMessage(text, false);
    expect(f.text.length).toBe(cut);
    expect(f.hidden).toBe(text.length - cut);
  });

  it.each([
    ["```", "```js\n" + x(4100)],
    ["~~~", "~~~\n" + x(4100)],
  ])("closes an open %s fence", (fence, text) => {
    expect(foldLongMessage(text, false).text.endsWith("\n" + fence)).toBe(true);
  });

  it("keeps an emoji at the cut whole", () => {
    const f = foldLongMessage(x(3999) + "😀" + x(100), false);
    expect(f.text).toBe(x(3999));
    expect(f.text).not.toMatch(/[\ud800-\udbff]$/);
  });

  it("does not fold an expanded or short text", () => {
    expect(foldLongMessage(x(5000), true).hidden).toBe(0);
    expect(foldLongMessage(x(4000), false).foldable).toBe(false);
  });

  it.each([
    [1999, "展开全文（还有 1999 字）"],
    [2000, "展开全文（还有 约 2k 字）"],
    [2600, "展开全文（还有 约 3k 字）"],
  ])("label with %i hidden", (hidden, want) => {
    setLanguagePreference("zh");
    const label = longMessageFoldLabel({ text: "", hidden, total: 4000 + hidden, foldable: true });
    expect(label?.replace(/\s+/g, " ")).toBe(want.replace(/\s+/g, " "));
  });
});

describe("quotes", () => {
  it.each([
    ["**粗** [链接](http://a) ![](/api/files/x) `code`", "粗 链接 [图片] code"],
    ["a\n\n  b", "a b"],
    [x(45), x(40) + "…"],
    ["x".repeat(38) + "😀", "x".repeat(38) + "😀"],
    ["x".repeat(39) + "😀", "x".repeat(39) + "…"],
  ])("compact %j", (text, want) => expect(compactQuoteText(text)).toBe(want));

  it("builds and reads back", () => {
    const q = buildQuote("hello", 40, "co dex:");
    expect(q).toBe("「@codex: hello」\n");
    expect(parseQuoted(q + "body")).toEqual({ quote: { author: "codex", text: "hello" }, body: "body" });
  });

  it.each([
    ["200 inside", "「" + x(200) + "」\nb", true],
    ["201 inside", "「" + x(201) + "」\nb", false],
    ["full-width colon", "「@张三：你好」\nb", true],
    ["65-character author", "「@" + x(65) + ": hi」\nb", true],
    ["empty text", "「」\nb", false],
    ["author only", "「@a: 」\nb", false],
  ])("parseQuoted: %s", (_n, text, isQuote) => {
    const parsed = parseQuoted(text);
    expect(parsed.quote !== null).toBe(isQuote);
    if (_n === "65-character author") expect(parsed.quote?.author).toBeNull();
    if (isQuote) expect(parsed.body).toBe("b");
  });

  describe("reply chip", () => {
    const asked: ChatRow = { task_id: "t1", content: "「@bob: 早先那句」\n帮我看看 **构建** 为什么失败", result: "已经修好" };
    const loaded = rowsByTaskId([asked, { task_id: "t2", content: "", result: "x" }]);
    it.each<[string, ChatRow, string | null]>([
      ["a reply shows its own question without the question's quote", asked, "帮我看看 构建 为什么失败"],
      ["a reply quoting something itself gets no chip", { task_id: "t3", content: "问题", result: "「原话」\n回答" }, null],
      ["no reply yet, no chip", { task_id: "t4", content: "问题" }, null],
      ["a row without a question has nothing to show", { task_id: "t5", content: "", reply: "主动说明" }, null],
      ["a proactive row shows the row it answers", { task_id: "m1", content: "", result: "补充", _proactive: true, in_reply_to: "t1" }, "帮我看看 构建 为什么失败"],
      ["a proactive row answering a row not loaded shows nothing", { task_id: "m2", content: "", result: "补充", _proactive: true, in_reply_to: "gone" }, null],
      ["a proactive row answering nothing shows nothing", { task_id: "m3", content: "", result: "补充", _proactive: true }, null],
      ["long questions are compacted to 40", { task_id: "t6", content: x(50), result: "ok" }, x(40) + "…"],
    ])("%s", (_n, row, want) => expect(replyQuoteFor(row, loaded)).toBe(want));
  });

  it("copy leaves the quote line out, or copies the quote when alone", () => {
    expect(copyTextOf("「@a: q」\nbody")).toBe("body");
    expect(copyTextOf("「@a: q」\n")).toBe("@a: q");
  });
});

describe("recallEligibility", () => {
  const row = (r: Partial<ChatRow>): ChatRow => ({ task_id: "t1", content: "hi", ...r });
  it.each<[string, ChatRow, boolean, boolean, unknown]>([
    ["queued own", row({ status: "queued" }), true, false, { ok: true, needsInterrupt: false }],
    ["empty status", row({}), true, false, { ok: true, needsInterrupt: false }],
    ["not own", row({}), false, false, { ok: false, reason: "not_own" }],
    ["local", row({ _localId: "l" }), true, false, { ok: false, reason: "not_own" }],
    ["no task id", row({ task_id: undefined }), true, false, { ok: false, reason: "not_own" }],
    ["recalled", row({ meta: { recalled: true } }), true, false, { ok: false, reason: "already_recalled" }],
    ["replied", row({ result: "done" }), true, false, { ok: false, reason: "already_replied" }],
    ["terminal", row({ status: "expired" }), true, false, { ok: false, reason: "terminal" }],
    ["running, interrupt offered", row({ status: "running" }), true, true, { ok: true, needsInterrupt: true }],
    ["consumed, no interrupt", row({ status: "delivered", consumed_at: "2027-01-01" }), true, false, { ok: false, reason: "running_no_interrupt" }],
    ["odd status", row({ status: "weird" }), true, false, { ok: false, reason: "unsupported_status" }],
  ])("%s", (_n, r, own, interrupt, want) => expect(recallEligibility(r, own, interrupt)).toEqual(want));

  it("a recalled row refuses a second recall and re-edits without the quote", () => {
    const r = markTaskRecalled({ task_id: "t", content: "「q」\n正文", status: "queued" }, "2027-01-01T00:00:00Z");
    expect(r.status).toBe("cancelled");
    expect(recallEligibility(r, true, true)).toEqual({ ok: false, reason: "already_recalled" });
    expect(reeditContentOf(r)).toBe("正文");
  });
});

describe("jump pill and focus", () => {
  it.each([
    [199, false],
    [201, true],
  ])("%i px away shows the pill: %s", (d, want) => expect(shouldShowJumpPill(d)).toBe(want));
  it.each([
    [39, 0],
    [40, 3],
  ])("at %i px the counter becomes %i", (d, want) => expect(nextUnread(2, d, 1)).toBe(want));
  it.each([
    [{ loaded: true, loading: false, found: true, hasOlder: true, pageSize: 30 }, { kind: "scroll" }],
    [{ loaded: false, loading: false, found: false, hasOlder: true, pageSize: 30 }, { kind: "wait" }],
    [{ loaded: true, loading: false, found: false, hasOlder: true, pageSize: 100 }, { kind: "grow", size: 200 }],
    [{ loaded: true, loading: false, found: false, hasOlder: true, pageSize: 150 }, { kind: "grow", size: 200 }],
    [{ loaded: true, loading: false, found: false, hasOlder: true, pageSize: 200 }, { kind: "giveUp" }],
    [{ loaded: true, loading: false, found: false, hasOlder: false, pageSize: 30 }, { kind: "giveUp" }],
  ])("nextFocusStep %#", (s, want) => expect(nextFocusStep(s)).toEqual(want));
});

describe("find", () => {
  it("needs every word, without the locale's lower case", () => {
    const words = normalizeQuery("  Deploy   LOG ");
    expect(words).toEqual(["deploy", "log"]);
    const hits = searchItems([{ key: "a", text: "deploy only" }, { key: "b", text: "the Log of the deploy" }], words);
    expect(hits.map((h) => h.key)).toEqual(["b"]);
  });
  it.each([
    ["cut both sides", x(30) + "needle" + x(30), "…" + x(24) + "needle" + x(24) + "…"],
    ["at the start", "needle" + x(30), "needle" + x(24) + "…"],
    ["emoji at the cut stays whole", "😀" + x(23) + "needle", "…" + x(23) + "needle"],
  ])("snippet: %s", (_n, text, want) => expect(makeSnippet(text, ["needle"])).toBe(want));
  it("wraps when stepping", () => {
    expect(stepHit(2, 3, "older")).toBe(0);
    expect(stepHit(0, 3, "newer")).toBe(2);
  });
  it("loads at most five older pages per query, a new query starts afresh", () => {
    let budget: OlderBudget = { query: "", used: 0 };
    let loads = 0;
    while (shouldLoadOlderForSearch(0, true, false, budget, "q")) {
      budget = spendOlderBudget(budget, "q");
      loads++;
    }
    expect(loads).toBe(5);
    expect(shouldLoadOlderForSearch(0, true, false, budget, "q2")).toBe(true);
    expect(shouldLoadOlderForSearch(1, true, false, { query: "", used: 0 }, "q")).toBe(false);
  });
});

describe("mentions", () => {
  it.each([
    ["请@co", 4, "co"],
    ["@", 1, ""],
    ["a@b", 3, null],
    ["a.@b", 4, null],
    ["\\@co", 4, null],
    ["@co dex", 7, null],
  ])("%j opens: %j", (text, cursor, query) => expect(openMention(text, cursor)?.query ?? null).toBe(query));

  it("ranks online first, then rank, then Chinese collation (Han by pinyin before Latin)", () => {
    const agent = (alias: string, online = false, description = ""): MentionAgent => ({ alias, label: alias, description, online });
    const names = ["张三", "阿明", "李四", "bob", "Alice"].map((a) => agent(a));
    expect(mentionCandidates(names, "").map((a) => a.alias)).toEqual(["阿明", "李四", "张三", "Alice", "bob"]);
    const ranked = [agent("xco"), agent("codex"), agent("zz", false, "co-worker"), agent("other"), agent("cobalt", true)];
    expect(mentionCandidates(ranked, "co").map((a) => a.alias)).toEqual(["cobalt", "codex", "xco", "zz"]);
  });

  it("inserts the alias with one blank", () => {
    expect(applyMention("请@co", { start: 1, query: "co" }, 4, "codex")).toEqual({ text: "请@codex ", cursor: 8 });
    expect(applyMention("@co next", { start: 0, query: "co" }, 3, "codex").text).toBe("@codex next");
  });
});

describe("menu, starter, sizes", () => {
  it.each([
    [{ hasText: true, hasSelection: true, canRecall: true, selecting: false, canForward: true }, ["copySelection", "copy", "quote", "recall", "forward", "multiSelect", "expand", "delete"]],
    [{ hasText: false, hasSelection: false, canRecall: false, selecting: true, canForward: true }, ["delete"]],
    [{ hasText: true, hasSelection: false, canRecall: false, selecting: true, canForward: false }, ["copy", "quote", "expand", "delete"]],
  ])("menu %#", (m, keys) => expect(messageMenuKeys(m)).toEqual(keys));

  it.each([
    [{ readOnly: true, status: "offline", typing: true }, "readOnly"],
    [{ readOnly: false, status: "offline", typing: true }, "offline"],
    [{ readOnly: false, status: "working", typing: true }, "working"],
    [{ readOnly: false, status: "online", typing: true }, "typing"],
    [{ readOnly: false, status: "idle", typing: false }, "default"],
  ])("starter hint %#", (s, want) => expect(starterHint(s)).toBe(want));

  it.each<[string, Partial<ChatRow>, boolean]>([
    ["proactive with text", { _proactive: true, content: "hi" }, true],
    ["replied result", { result: "ok", status: "replied" }, true],
    ["failed", { result: "ok", status: "failed" }, false],
    ["recalled", { from_name: "a", content: "x", meta: { recalled: true } }, false],
    ["agent content", { from_name: "a", content: "x" }, true],
    ["user content", { from_name: "me", content: "x" }, false],
  ])("first reply: %s", (_n, r, want) => expect(isValidFirstReplyMessage(r as ChatRow, "a")).toBe(want));

  it.each([
    [400, 1280, 400],
    [400, 600, null],
    [400, 644, 260],
    [400, 643, null],
  ])("dock %i in a %i px pane", (pref, pane, want) => expect(dockedPanelWidth(pref, pane)).toBe(want));
  it.each([
    [250, 260],
    [1000, 360],
    [350, 302],
  ])("info drawer in %i px", (w, want) => expect(chatInfoDrawerWidth(w)).toBe(want));
  it.each([
    [10, 800, 81],
    [700, 800, 600],
    [700, undefined, 480],
    [Number.NaN, 800, 81],
  ])("composer height %s in %s", (px, h, want) => expect(clampComposerHeight(px, h)).toBe(want));
  it.each([
    [null, 81],
    ["abc", 81],
    ["120.6", 121],
  ])("stored composer height %j", (s, want) => expect(readComposerHeight(s)).toBe(want));
});
