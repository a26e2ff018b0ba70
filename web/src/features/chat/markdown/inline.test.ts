import { describe, expect, it } from "vitest";
import { matchBareUrl } from "./bareUrl";
import { isCjkStop, isWordChar } from "./cjk";
import { inlinePlainText, parseInline, type InlineNode } from "./inline";
import { isOpenableUrl, isSafeMarkdownUrl } from "./links";

const text = (t: string): InlineNode => ({ kind: "text", text: t });
const auto = (t: string, url = t): InlineNode => ({ kind: "autolink", text: t, url });

describe("parseInline", () => {
  it.each<[string, InlineNode[]]>([
    // Names with underscores are not italic; CJK between single "*" is.
    ["snake_case_name", [text("snake_case_name")]],
    ["中*文*字", [text("中"), { kind: "em", children: [text("文")] }, text("字")]],
    ["**a** **b**", [{ kind: "strong", children: [text("a")] }, text(" "), { kind: "strong", children: [text("b")] }]],
    ["_foo_bar_", [{ kind: "em", children: [text("foo_bar")] }]],
    ["a * b * c", [text("a * b * c")]],
    ["*a *b", [text("*a *b")]],
    ["**a*", [text("**a*")]],
    ["*a\nb*", [text("*a\nb*")]],
    ["**外*内*层**", [{ kind: "strong", children: [text("外"), { kind: "em", children: [text("内")] }, text("层")] }]],
    // Marks inside code and addresses are theirs, not emphasis.
    ["`a*b` *c*", [{ kind: "code", text: "a*b" }, text(" "), { kind: "em", children: [text("c")] }]],
    ["*see https://a.b/x_y_z*", [{ kind: "em", children: [text("see "), auto("https://a.b/x_y_z")] }]],
    ["`open", [text("`open")]],
    ["`a\nb`", [text("`a\nb`")]],
    ["[docs](https://a.b/x_(y)) end", [{ kind: "link", text: "docs", url: "https://a.b/x_(y)" }, text(" end")]],
    // Not a link with a blank in its address; what precedes the blank is
    // still a bare address.
    ["[bad](https://a b)", [text("[bad]("), auto("https://a"), text(" b)")]],
    ["[x](javascript:alert(1))", [{ kind: "link", text: "x", url: "javascript:alert(1)" }]],
    ["<https://a.b/c>", [auto("https://a.b/c")]],
    ["<b>x</b>", [text("<b>x</b>")]],
    ["see https://a.b/x_(y)).", [text("see "), auto("https://a.b/x_(y)"), text(").")]],
    ["（https://a.b/中文", [text("（"), auto("https://a.b/"), text("中文")]],
    ["xhttps://a.b", [text("xhttps://a.b")]],
    ["www.a.b,", [auto("www.a.b", "http://www.a.b"), text(",")]],
  ])("%j", (input, want) => expect(parseInline(input)).toEqual(want));

  it("flattens nodes to their text", () => {
    expect(inlinePlainText(parseInline("**粗** [链接](https://a.b) `c` *d*"))).toBe("粗 链接 c d");
  });
});

describe("matchBareUrl", () => {
  it.each<[string, number, string | null, string?]>([
    ["https://a.b/path?q=1!", 0, "https://a.b/path?q=1"],
    ["http://a.b:8080/x", 0, "http://a.b:8080/x"],
    ["https://a.b/[1]]", 0, "https://a.b/[1]"],
    ["https://a.b\"", 0, "https://a.b"],
    ["https://a.b<br>", 0, "https://a.b"],
    ["https://a.b`x`", 0, "https://a.b"],
    ["https://例子.cn/x", 0, null],
    ["https://a.b，好", 0, "https://a.b"],
    ["https://", 0, null],
    ["https://.x", 0, null],
    ["www.", 0, null],
    ["HTTPS://A.B", 0, null],
    ["1https://a.b", 1, null],
    // Han is a letter: the address must stand apart from a word.
    ["中https://a.b", 1, null],
    ["。https://a.b", 1, "https://a.b"],
    ["go www.x.y/z.", 3, "www.x.y/z", "http://www.x.y/z"],
  ])("%j at %i", (input, index, written, url) => {
    const got = matchBareUrl(input, index);
    expect(got?.text ?? null).toBe(written);
    if (got) expect(got.url).toBe(url ?? written);
  });
});

describe("character classes", () => {
  it.each<[string, boolean, boolean]>([
    ["中", true, true],
    ["か", true, true],
    ["カ", true, true],
    ["한", true, true],
    ["，", true, false],
    ["。", true, false],
    ["（", true, false],
    ["a", false, true],
    ["7", false, true],
    ["é", false, true],
    ["-", false, false],
    [" ", false, false],
  ])("%j: stop %s, word %s", (char, stop, word) => {
    expect(isCjkStop(char)).toBe(stop);
    expect(isWordChar(char)).toBe(word);
  });
});

describe("link targets", () => {
  it.each<[string, boolean, boolean]>([
    ["https://a.b/x", true, true],
    ["http://a.b", true, true],
    ["javascript:alert(1)", false, false],
    ["data:text/html,<b>x</b>", false, false],
    ["//evil.example", false, false],
    ["HTTP://X", false, false],
    ["/api/files/abc", false, false],
    ["mailto:a@b.c", false, false],
    ["https://a b", true, false],
    ["https://", true, false],
  ])("%j: linked %s, opened %s", (url, linked, opened) => {
    expect(isSafeMarkdownUrl(url)).toBe(linked);
    expect(isOpenableUrl(url)).toBe(opened);
  });
});
