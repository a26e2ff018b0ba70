// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { richRoundTrip, richSafety } from "./richMarkdown";
import { hasRawHtml, richSafety as safetyWith, sameAsOpened, textSignature } from "./richSafety";
import { normalizeSavedMarkdown } from "./savedMarkdown";

describe("richSafety", () => {
  it.each<[string, string, unknown]>([
    ["empty", "", { ok: true }],
    ["blank lines only", "\n  \n", { ok: true }],
    ["a tag", "<b>x</b>", { ok: false, reason: "html" }],
    ["a tag in a list item", "- one\n- <span>two</span>", { ok: false, reason: "html" }],
    ["a tag in a table cell", "| a | b |\n| --- | --- |\n| 1 | <br> |", { ok: false, reason: "html" }],
    ["a comment", "text <!-- hidden -->", { ok: false, reason: "html" }],
    ["a closing tag alone", "end </div>", { ok: false, reason: "html" }],
    ["HTML inside a code fence", "```html\n<div>x</div>\n```", { ok: true }],
    ["HTML inside a code span", "use `<br>` here", { ok: true }],
    // Not HTML, but the editor writes "<" back as "&lt;".
    ["a comparison", "if a < b and 3 <4", { ok: false, reason: "lossy" }],
    // Reference links come back inline: the reference's name is gone.
    ["a reference link", "see [the guide][g]\n\n[g]: https://a.b/guide", { ok: false, reason: "lossy" }],
    ["headings, lists, tasks, a table, a link", "# Plan\n\n- [ ] draft\n  - [x] outline\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n\n[guide](https://a.b/g)", { ok: true }],
  ])("%s", (_name, text, want) => expect(richSafety(text)).toEqual(want));

  it("refuses a text whose round trip fails", () => {
    expect(safetyWith("text", () => {
      throw new Error("parser");
    })).toEqual({ ok: false, reason: "lossy" });
  });

  it("compares letters and digits only: spacing and marks may change", () => {
    expect(textSignature("**a**  b_1\n\n* c")).toBe("ab1c");
    expect(safetyWith("* a\n* b", () => "- a\n- b")).toEqual({ ok: true });
    expect(safetyWith("a b", () => "a")).toEqual({ ok: false, reason: "lossy" });
  });

  it.each<[string, boolean]>([
    ["~~~\n<b>\n~~~\n<i>", true],
    ["````\n```\n<b>\n````", false],
    ["<3 you", false],
    ["a <a href=x>", true],
  ])("raw HTML in %j: %s", (text, want) => expect(hasRawHtml(text)).toBe(want));
});

describe("saving", () => {
  it.each<[string, string, string]>([
    ["line ends", "a\r\nb\rc", "a\nb\nc"],
    ["blank lines at both ends", "\n\n  \na\n\n\n", "a"],
    ["runs of blank lines", "a\n\n\n\nb", "a\n\nb"],
    ["blank lines inside a fence stay", "```\nx\n\n\ny\n```\n\n\nz", "```\nx\n\n\ny\n```\n\nz"],
    ["a link that is its own address", "[https://a.b/x](https://a.b/x) and [site](https://a.b)", "https://a.b/x and [site](https://a.b)"],
    ["a mail link", "[a@b.c](mailto:a@b.c)", "a@b.c"],
    ["not inside a fence", "```\n[https://a.b](https://a.b)\n```", "```\n[https://a.b](https://a.b)\n```"],
  ])("%s", (_name, text, want) => expect(normalizeSavedMarkdown(text)).toBe(want));

  it("round-trips the editor's own forms unchanged", () => {
    const text = "# Plan\n\n1. one\n2. two\n\n- [ ] task\n  - [x] nested\n\n**bold** and *em* with https://a.b\n\n![shot](https://a.b/s.png)";
    expect(richRoundTrip(richRoundTrip(text))).toBe(richRoundTrip(text));
    expect(textSignature(richRoundTrip(text))).toBe(textSignature(text));
  });

  it.each<[string, string]>([
    // Untouched: the editor's form of the text is what it first made of it.
    ["- a", "* a"],
    ["- a\n- b", "- a\n- b"],
    ["", ""],
  ])("saving %j keeps %j", (edited, saved) => expect(sameAsOpened(edited, { baseline: "- a", original: "* a" })).toBe(saved));
});
