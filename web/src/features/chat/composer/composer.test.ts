import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { draftKey } from "./draftKey";
import { draftPreview, limitDrafts, MAX_DRAFT_CHARS, parseDrafts, withDraft, type Drafts } from "./drafts";
import { createDraftStore, type DraftTimers, type FileStore } from "./draftStore";
import { composerShortcutHint, shouldSendOnEnter, type EnterEvent } from "./sendKeys";
import { moveSelection, sideQuestionOf, slashCandidates, slashQuery, textToSend } from "./slash";

describe("draft key", () => {
  it.each([
    [{ serverUrl: " HTTPS://Hub.Example// ", userName: "a b", networkId: "n|1" }, { kind: "node", alias: "bot" }, "v1|https%3A%2F%2Fhub.example|a%20b|n%7C1|node%3Abot"],
    [{ serverUrl: "h", profileId: "p1" }, { kind: "dm", userId: "u" }, "v1|h|profile%3Ap1||dm%3Au"],
    [{ serverUrl: "h", userName: "  ", profileId: "p1", networkId: "n" }, { kind: "group", groupId: "g" }, "v1|h|profile%3Ap1|n|group%3Ag"],
  ] as const)("%j → %s", (scope, target, key) => {
    expect(draftKey(scope, target)).toBe(key);
  });
});

const many = (n: number, size: number): Drafts => Object.fromEntries(Array.from({ length: n }, (_, i) => [`k${i}`, { t: "x".repeat(size), at: i }]));

describe("draft limits", () => {
  it("the 501st draft drops the oldest", () => {
    const kept = withDraft(many(500, 1), "new", "y", 10_000);
    expect(Object.keys(kept)).toHaveLength(500);
    expect(kept.new).toBeDefined();
    expect(kept.k0).toBeUndefined();
  });

  it("a total above a million characters keeps the newest", () => {
    const kept = limitDrafts(many(60, 20_000));
    expect(Object.keys(kept).sort()).toEqual(Array.from({ length: 50 }, (_, i) => `k${i + 10}`).sort());
  });

  it("one draft is cut and empty text removes it", () => {
    expect(withDraft({}, "k", "z".repeat(MAX_DRAFT_CHARS + 5), 1).k.t).toHaveLength(MAX_DRAFT_CHARS);
    expect(withDraft({ k: { t: "a", at: 1 } }, "k", "", 2)).toEqual({});
  });

  it.each([
    ["not JSON", "{", {}],
    ["another version", JSON.stringify({ v: 2, drafts: { k: { t: "a", at: 1 } } }), {}],
    ["wrong entry types", JSON.stringify({ v: 1, drafts: { a: { t: 1, at: 1 }, b: { t: "b", at: 2 }, c: null } }), { b: { t: "b", at: 2 } }],
  ])("reads %s", (_n, text, drafts) => {
    expect(parseDrafts(text)).toEqual(drafts);
  });

  it("the preview is 40 characters with an ellipsis", () => {
    expect(draftPreview("中".repeat(41))).toBe("中".repeat(40) + "…");
    expect(draftPreview(" a\n b ")).toBe("a b");
  });
});

function manualTimers() {
  const queue: Array<{ fn: () => void; ms: number; h: number }> = [];
  let n = 0;
  const timers: DraftTimers = {
    setTimeout: (fn, ms) => {
      queue.push({ fn, ms, h: ++n });
      return n;
    },
    clearTimeout: (h) => {
      const i = queue.findIndex((q) => q.h === h);
      if (i >= 0) queue.splice(i, 1);
    },
  };
  return { timers, fire: () => queue.splice(0).forEach((q) => q.fn()), pending: () => queue.length };
}

function memoryFile(): FileStore & { text: string | null; fail: number } {
  const f = {
    text: null as string | null,
    fail: 0,
    read: async () => f.text,
    write: async (t: string) => {
      if (f.fail > 0) {
        f.fail--;
        throw new Error("quota");
      }
      f.text = t;
    },
  };
  return f;
}

describe("draft store", () => {
  it("saves once after the typing pauses and keeps changes over a failed write", async () => {
    const file = memoryFile();
    const clock = manualTimers();
    const store = createDraftStore(file, clock.timers, () => 5);
    store.set("k", "h");
    store.set("k", "he");
    expect(clock.pending()).toBe(1);
    file.fail = 1;
    clock.fire();
    // The debounced write fails; the next flush still has the change.
    expect(await store.flush()).toBe(true);
    expect(file.fail).toBe(0);
    expect(parseDrafts(file.text)).toEqual({ k: { t: "he", at: 5 } });
  });

  it("merges into a fresh read so another window's drafts survive", async () => {
    const file = memoryFile();
    file.text = JSON.stringify({ v: 1, drafts: { other: { t: "theirs", at: 1 } } });
    const store = createDraftStore(file, manualTimers().timers, () => 9);
    store.set("mine", "ours");
    await store.flush();
    expect(Object.keys(parseDrafts(file.text)).sort()).toEqual(["mine", "other"]);
  });
});

const key = (extra: Partial<EnterEvent>): EnterEvent => ({ key: "Enter", ctrlKey: false, metaKey: false, shiftKey: false, ...extra });

describe("send keys", () => {
  beforeEach(() => setLanguagePreference("zh"));

  it.each<[string, Partial<EnterEvent>, boolean, boolean]>([
    ["plain", {}, true, false],
    ["shift", { shiftKey: true }, false, false],
    ["ctrl", { ctrlKey: true }, false, true],
    ["meta", { metaKey: true }, false, true],
    ["ctrl+shift", { ctrlKey: true, shiftKey: true }, false, false],
    ["composing", { isComposing: true }, false, false],
    ["composing ctrl", { isComposing: true, ctrlKey: true }, false, false],
    ["keyCode 229", { keyCode: 229 }, false, false],
    ["keyCode 229 ctrl", { keyCode: 229, ctrlKey: true }, false, false],
    ["another key", { key: "a" }, false, false],
  ])("%s: enter=%s modEnter=%s", (_n, e, enter, modEnter) => {
    expect(shouldSendOnEnter(key(e), "enter")).toBe(enter);
    expect(shouldSendOnEnter(key(e), "modEnter")).toBe(modEnter);
  });

  it.each([
    ["enter", false, "Enter 发送 · Shift/Ctrl/⌘+Enter 换行"],
    ["modEnter", false, "Ctrl+Enter 发送 · Enter 换行"],
    ["modEnter", true, "⌘+Enter 发送 · Enter 换行"],
  ] as const)("hint for %s (mac %s)", (pref, mac, hint) => {
    expect(composerShortcutHint(pref, mac)).toBe(hint);
  });
});

describe("slash menu and side questions", () => {
  it.each([
    ["/", ""],
    ["  /Bt", "Bt"],
    ["/btw q", null],
    ["\\/btw", null],
    ["hello /x", null],
  ])("query of %j", (text, query) => {
    expect(slashQuery(text)).toBe(query);
  });

  it("candidates: the fixed command, then skills by name once, filtered by label or description", () => {
    const skills = [{ name: "deploy", description: "Ship it" }, { name: "deploy" }, { name: "lint" }, { name: "" }];
    expect(slashCandidates("", skills).map((c) => c.id)).toEqual(["cmd:btw", "skill:deploy", "skill:lint"]);
    expect(slashCandidates("SHIP", skills).map((c) => c.insert)).toEqual(["/deploy "]);
    expect(slashCandidates("lin", skills)[0]).toMatchObject({ label: "/lint", description: "lint", group: "skills" });
  });

  it.each([
    [0, -1, 3, 2],
    [2, 1, 3, 0],
    [0, 1, 0, -1],
  ])("selection %i moved by %i in %i wraps to %i", (i, d, n, out) => {
    expect(moveSelection(i, d, n)).toBe(out);
  });

  it.each([
    ["/btw", { kind: "empty" }],
    ["  /btw   ", { kind: "empty" }],
    ["/btw q", { kind: "question", question: "q" }],
    ["\\/btw hello", { kind: "none" }],
    ["  /btwx", { kind: "none" }],
    ["hi /btw", { kind: "none" }],
  ])("side question of %j", (text, kind) => {
    expect(sideQuestionOf(text)).toEqual(kind);
  });

  it.each([
    ["\\/btw hello", [], "/btw hello"],
    ["  hi  ", [], "hi"],
    ["  ", ["a.png", "b.pdf"], "[附件] a.png、b.pdf"],
    ["", [], null],
  ])("sends %j with attachments %j as %j", (text, names, out) => {
    expect(textToSend(text, names)).toBe(out);
  });
});
