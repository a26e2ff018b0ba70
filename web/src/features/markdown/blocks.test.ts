import { describe, expect, it } from "vitest";
import { parseMarkdownBlocks, type ImageLines } from "./blocks";

// Blocks without their line numbers, which one table below checks apart.
const shapes = (text: string, images: ImageLines = "hub") =>
  parseMarkdownBlocks(text, { images }).map((b) => {
    const rest: Partial<typeof b> = { ...b };
    delete rest.from;
    delete rest.to;
    if (b.kind === "list") return { kind: b.kind, ordered: b.ordered, start: b.start, items: b.items };
    if (b.kind === "table") return { kind: b.kind, rows: b.rows };
    return rest;
  });

describe("parseMarkdownBlocks", () => {
  it.each<[string, string, unknown[]]>([
    ["rules", "---\n  ***  \n___\n- - -", [{ kind: "rule" }, { kind: "rule" }, { kind: "rule" }, { kind: "list", ordered: false, start: 1, items: ["- -"] }]],
    ["two dashes are text", "--", [{ kind: "paragraph", text: "--" }]],
    ["headings", "# One\n###### Six\n####### seven\n#nospace", [
      { kind: "heading", level: 1, text: "One" },
      { kind: "heading", level: 6, text: "Six" },
      { kind: "paragraph", text: "####### seven\n#nospace" },
    ]],
    ["a fence with label and language", "[main.ts] ```ts\nconst a = 1;\n```\nafter", [
      { kind: "code", language: "ts", text: "const a = 1;" },
      { kind: "paragraph", text: "after" },
    ]],
    ["a tilde fence closes only on tildes, at least as many", "~~~~\n```\n~~~\n~~~~~\nx", [
      { kind: "code", language: "", text: "```\n~~~" },
      { kind: "paragraph", text: "x" },
    ]],
    ["an unclosed fence runs to the end", "```py\nprint(1)\n\n# not a heading", [{ kind: "code", language: "py", text: "print(1)\n\n# not a heading" }]],
    ["a table", "| a | b |\n|:---|---:|\n| 1 | 2 |\n3 | 4\n\nnext", [
      { kind: "table", rows: [["a", "b"], ["1", "2"], ["3", "4"]] },
      { kind: "paragraph", text: "next" },
    ]],
    // The second line is not a separator: two dashes, or words.
    ["no separator, no table", "a | b\n|--|--|", [{ kind: "paragraph", text: "a | b\n|--|--|" }]],
    ["words under bars stay a paragraph", "a | b\nc | d", [{ kind: "paragraph", text: "a | b\nc | d" }]],
    ["lists split by kind", "- a\n+ b\n* c\n1. one\n12. twelve\n- d", [
      { kind: "list", ordered: false, start: 1, items: ["a", "b", "c"] },
      { kind: "list", ordered: true, start: 1, items: ["one", "twelve"] },
      { kind: "list", ordered: false, start: 1, items: ["d"] },
    ]],
    ["an ordered list keeps its first number", "3. c\n4. d", [{ kind: "list", ordered: true, start: 3, items: ["c", "d"] }]],
    ["a marker needs a blank", "-a\n1.x", [{ kind: "paragraph", text: "-a\n1.x" }]],
    ["quotes lose one blank after the marker", ">  two\n>one\n> \nafter", [
      { kind: "quote", text: " two\none\n" },
      { kind: "paragraph", text: "after" },
    ]],
    ["a paragraph ends at any other block", "p1\n# h\np2\n> q\np3\n- l\np4\n```\nc\n```", [
      { kind: "paragraph", text: "p1" },
      { kind: "heading", level: 1, text: "h" },
      { kind: "paragraph", text: "p2" },
      { kind: "quote", text: "q" },
      { kind: "paragraph", text: "p3" },
      { kind: "list", ordered: false, start: 1, items: ["l"] },
      { kind: "paragraph", text: "p4" },
      { kind: "code", language: "", text: "c" },
    ]],
    ["a paragraph ends at a table start", "intro\n| a | b |\n| --- | --- |", [
      { kind: "paragraph", text: "intro" },
      { kind: "table", rows: [["a", "b"]] },
    ]],
    ["Hub images", "see\n![shot](/api/files/Ab_9-z)\n![x](/api/files/a/b)\n![y](https://a.b/y.png)", [
      { kind: "paragraph", text: "see" },
      { kind: "image", alt: "shot", url: "/api/files/Ab_9-z", fileId: "Ab_9-z" },
      { kind: "paragraph", text: "![x](/api/files/a/b)\n![y](https://a.b/y.png)" },
    ]],
    ["an id longer than 80 is no Hub image", `![a](/api/files/${"x".repeat(81)})`, [{ kind: "paragraph", text: `![a](/api/files/${"x".repeat(81)})` }]],
    ["carriage returns", "a\r\nb\r\rc", [{ kind: "paragraph", text: "a\nb" }, { kind: "paragraph", text: "c" }]],
  ])("%s", (_name, input, want) => expect(shapes(input)).toEqual(want));

  it.each<[ImageLines, string[]]>([
    ["none", ["paragraph"]],
    ["hub", ["image", "paragraph"]],
    ["any", ["image", "image"]],
  ])("image lines with %s", (images, kinds) => {
    const text = "![a](/api/files/f1)\n![b](https://a.b/b.png)";
    expect(parseMarkdownBlocks(text, { images }).map((b) => b.kind)).toEqual(kinds);
  });

  it("takes the chat's switch for Hub images", () => {
    const text = "![a](/api/files/f1)";
    expect(parseMarkdownBlocks(text, { hubImages: true }).map((b) => b.kind)).toEqual(["image"]);
    expect(parseMarkdownBlocks(text, { hubImages: false }).map((b) => b.kind)).toEqual(["paragraph"]);
  });

  it("gives each block its source lines", () => {
    const text = ["# h", "", "- a", "- b", "", "| x |", "| --- |", "| 1 |", "```", "c", "```", "> q", "p", "```", "open"].join("\n");
    const got = parseMarkdownBlocks(text).map((b) => [b.kind, b.from, b.to]);
    expect(got).toEqual([
      ["heading", 0, 0],
      ["list", 2, 3],
      ["table", 5, 7],
      ["code", 8, 10],
      ["quote", 11, 11],
      ["paragraph", 12, 12],
      ["code", 13, 14],
    ]);
    const [, list, table] = parseMarkdownBlocks(text);
    expect(list.kind === "list" && list.itemLines).toEqual([2, 3]);
    expect(table.kind === "table" && table.rowLines).toEqual([5, 7]);
  });
});
