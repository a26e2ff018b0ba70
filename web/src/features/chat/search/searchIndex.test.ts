import { describe, expect, it } from "vitest";
import type { ChatRow } from "../model/chatRow";
import { extractChatSearchIndex, extractLinks, filterChatSearchFiles, filterChatSearchLinks, filterChatSearchMedia, formatSearchItemDate, linkDomain, SEARCH_WEEK_MS, type SearchFilters } from "./searchIndex";

const HUB = "https://hub.example";

describe("links in a message", () => {
  it.each([
    ["a full-width close and stop after it", "看 https://a.example/x）。然后", ["https://a.example/x"]],
    ["an unbalanced close", "(see https://a.example/wiki/A_(b)) and", ["https://a.example/wiki/A_(b)"]],
    ["a lone close", "链接 https://a.example/p) 结束", ["https://a.example/p"]],
    ["a CJK stop ends the address", "地址https://a.example/路径，下一句", ["https://a.example/路径"]],
    ["trailing punctuation", "Go to https://a.example/docs.", ["https://a.example/docs"]],
    ["a markdown link keeps its label and is not found twice", "[设计稿](https://a.example/d) and https://a.example/d", ["https://a.example/d"]],
    ["the Hub's own files are attachments", `![](${HUB}/api/files/abcdef12) ${HUB}/api/files/abcdef12 [x](/api/files/abcdef12)`, []],
    ["another host's file address is a link", "https://other.example/api/files/abcdef12", ["https://other.example/api/files/abcdef12"]],
    ["quotes end it", 'href="https://a.example/q"', ["https://a.example/q"]],
  ])("%s", (_, text, urls) => {
    expect(extractLinks(text, HUB).map((l) => l.url)).toEqual(urls);
  });

  it("a markdown label becomes the title", () => {
    expect(extractLinks("[设计稿](https://a.example/d)", HUB)).toEqual([{ url: "https://a.example/d", title: "设计稿" }]);
  });

  it.each([
    ["https://www.Example.com/a", "example.com"],
    ["https://例子.测试/路径", "例子.测试"],
    ["http://user@host.example:8080/x", "host.example"],
    ["https://wwwx.example", "wwwx.example"],
  ])("the domain of %s is %s", (url, domain) => {
    expect(linkDomain(url)).toBe(domain);
  });
});

const row = (over: Partial<ChatRow>): ChatRow => ({ task_id: "t", from_name: "ann", to_name: "designer", created_at: "2026-12-30 08:00:00", status: "completed", ...over });
const meta = (attachments: unknown[], reply: unknown[] = []) => JSON.stringify({ attachments, reply_attachments: reply });
const file = (id: string, name: string, mime = "") => ({ type: "file", file_id: id, name, mime });

describe("the conversation's index", () => {
  const rows: ChatRow[] = [
    row({ task_id: "t1", content: "见 https://a.example/x", meta_json: meta([file("aaaaaaaa", "报告.pdf"), file("bbbbbbbb", "shot.png", "image/png")], [file("cccccccc", "clip.webm")]), result: "done https://b.example" }),
    // The same file again in a later row is one entry; a recalled row counts for nothing.
    row({ task_id: "t2", content: "again", meta_json: meta([file("aaaaaaaa", "报告.pdf")]) }),
    row({ task_id: "t3", status: "recalled", content: "https://gone.example", meta_json: meta([file("dddddddd", "gone.zip")]) }),
  ];
  const index = extractChatSearchIndex(rows, { serverUrl: HUB, alias: "designer", userName: "ann" });

  it("splits media from files, once each, with the side that sent them", () => {
    expect(index.files.map((f) => [f.name, f.group, f.sender, f.rowKey])).toEqual([["报告.pdf", "pdf", "ann", "t1"]]);
    expect(index.media.map((m) => [m.name, m.kind, m.sender])).toEqual([
      ["shot.png", "image", "ann"],
      ["clip.webm", "video", "designer"],
    ]);
    expect(index.links.map((l) => [l.url, l.sender])).toEqual([
      ["https://a.example/x", "ann"],
      ["https://b.example", "designer"],
    ]);
  });
});

describe("search filters", () => {
  const now = Date.parse("2027-01-01T00:00:00Z");
  const base: SearchFilters = { sender: "all", time: "all", query: "", now, userName: "ann" };
  const at = (ms: number) => ({ rowKey: "r", side: "sent" as const, at: ms });
  const files = [
    { ...at(now - SEARCH_WEEK_MS), sender: "ann", key: "1", name: "季度 报告.pdf", ext: "pdf", group: "pdf" as const, attachment: {} as never },
    { ...at(now - SEARCH_WEEK_MS - 1), sender: "designer", key: "2", name: "plan.xlsx", ext: "xlsx", group: "xls" as const, attachment: {} as never },
  ];
  it.each([
    ["the 7-day edge is inside", { time: "7d" as const }, ["1"]],
    ["30 days keeps both", { time: "30d" as const }, ["1", "2"]],
    ["me", { sender: "me" as const }, ["1"]],
    ["others", { sender: "other" as const }, ["2"]],
    ["one sender", { sender: "sender:designer" as const }, ["2"]],
    ["every word must occur", { query: "报告 PDF" }, ["1"]],
    ["a word that occurs nowhere", { query: "报告 xlsx" }, []],
    ["by extension", { query: "xlsx" }, ["2"]],
  ])("%s", (_, over, keys) => {
    expect(filterChatSearchFiles(files, { ...base, group: "all", ...over }).map((f) => f.key)).toEqual(keys);
  });

  it("type groups, media kinds and link domains are searchable", () => {
    expect(filterChatSearchFiles(files, { ...base, group: "xls" }).map((f) => f.key)).toEqual(["2"]);
    const media = [{ ...at(now), sender: "ann", key: "m", name: "clip.webm", kind: "video" as const, attachment: {} as never }];
    expect(filterChatSearchMedia(media, { ...base, query: "video" })).toHaveLength(1);
    const links = [{ ...at(now), sender: "ann", key: "l", url: "https://www.example.com/a", title: "设计稿", domain: "example.com" }];
    expect(filterChatSearchLinks(links, { ...base, query: "设计 example.com" })).toHaveLength(1);
  });
});

describe("result dates", () => {
  const now = new Date(2027, 5, 15, 12).getTime();
  it.each([
    [new Date(2027, 0, 3, 9).getTime(), "zh", "1月3日"],
    [new Date(2026, 11, 31, 23).getTime(), "zh", "2026年12月31日"],
    [new Date(2027, 8, 9).getTime(), "en", "Sep 9"],
    [new Date(2026, 4, 1).getTime(), "en", "May 1, 2026"],
    [Number.NaN, "en", ""],
  ] as const)("%s in %s", (at, lang, text) => {
    expect(formatSearchItemDate(at, now, lang)).toBe(text);
  });
});
