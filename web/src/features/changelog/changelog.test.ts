import { describe, expect, it, vi } from "vitest";
import { MemoryStore } from "#/platform/storage";
import { BUILTIN_NOTES } from "./builtinNotes";
import { CHANGELOG_CACHE_KEY, readChangelogCache, writeChangelogCache } from "./cache";
import type { ChangelogEntry } from "./entry";
import { formatChangelog, readChangelogFormat, splitItem } from "./format";
import { entriesFromBody, mergeChangelog } from "./merge";
import { builtinEntries, loadCachedChangelog, refreshChangelog } from "./refresh";
import { filterChangelog } from "./search";
import type { SourceFetch } from "./sources";

const section = (kind: "new" | "speed" | "fix" | "note", title: string, ...items: string[]) => ({
  kind,
  title,
  items: items.map((text) => ({ kind, text })),
});
const entry = (version: string, date?: string, ...sections: ReturnType<typeof section>[]): ChangelogEntry =>
  date ? { version, date, sections } : { version, sections };

describe("cache", () => {
  const good = entry("0.2.1", "2026-01-01", section("new", "新功能", "a"));
  it.each<[string, unknown, ChangelogEntry[] | null]>([
    ["a valid cache", { v: 1, savedAt: "x", entries: [good] }, [good]],
    ["another format version", { v: 2, entries: [good] }, null],
    ["entries not a list", { v: 1, entries: {} }, null],
    [
      "bad entries are dropped one by one",
      {
        v: 1,
        entries: [
          good,
          { version: "v0.2.2", sections: [] },
          { version: "0.2.3", date: 5, sections: [] },
          { version: "0.2.4", sections: [{ title: 1, items: [] }] },
          { version: "0.2.5", sections: [{ title: "t", items: [{ text: null }] }] },
          { version: "0.2.6", sections: "none" },
          { version: "0.2.7", sections: [{ kind: "odd", title: "t", items: [{ text: "x" }] }] },
        ],
      },
      [good, entry("0.2.7", undefined, section("new", "t", "x"))],
    ],
  ])("%s", (_name, doc, expected) => {
    const store = new MemoryStore();
    store.setItem(CHANGELOG_CACHE_KEY, JSON.stringify(doc));
    expect(readChangelogCache(store)).toEqual(expected);
  });

  it("reads back what it wrote, and unreadable text as none", () => {
    const store = new MemoryStore();
    writeChangelogCache([good], new Date("2026-01-02T00:00:00Z"), store);
    expect(JSON.parse(store.getItem(CHANGELOG_CACHE_KEY) ?? "").savedAt).toBe("2026-01-02T00:00:00.000Z");
    expect(readChangelogCache(store)).toEqual([good]);
    store.setItem(CHANGELOG_CACHE_KEY, "{");
    expect(readChangelogCache(store)).toBeNull();
  });
});

describe("merge", () => {
  it("the first list with a version wins, dates fill in from later lists and the table, newest first", () => {
    const merged = mergeChangelog(
      [
        [entry("0.2.9", undefined, section("new", "新功能", "source"))],
        [entry("0.2.9", "2026-02-01", section("new", "新功能", "cache")), entry("0.2.10", undefined, section("fix", "修复", "x"))],
        [entry("0.2.8", undefined, section("new", "新功能", "builtin"))],
      ],
      { "0.2.10": "2026-03-01", "0.2.9": "2025-01-01" },
    );
    expect(merged.map((e) => [e.version, e.date, e.sections[0].items[0].text])).toEqual([
      ["0.2.10", "2026-03-01", "x"],
      ["0.2.9", "2026-02-01", "source"],
      ["0.2.8", undefined, "builtin"],
    ]);
  });

  it("a body without headings is its target's entry; non-plain versions are left out", () => {
    expect(entriesFromBody("- one", { "0.3.0": "d" }, "0.3.0")).toEqual([entry("0.3.0", "d", section("new", "新功能", "one"))]);
    expect(entriesFromBody("What's new in 1.0.0-beta:\n- x\nWhat's new in 1.0.1:\n- y", {}).map((e) => e.version)).toEqual(["1.0.1"]);
  });

  it("the built-in notes read as entries of their own versions, all dated", () => {
    const builtin = builtinEntries();
    expect(builtin.length).toBeGreaterThan(0);
    expect(builtin.map((e) => e.version)).toEqual(entriesFromBody(BUILTIN_NOTES, {}).map((e) => e.version));
    for (const e of builtin) expect(e.date).toBeTruthy();
  });
});

// A fetch over a table of paths: a text answers 200, a number that status,
// "hang" never answers (until aborted).
function sources(table: Record<string, string | number | "hang">): { fetch: SourceFetch; asked: Array<[string, RequestInit]> } {
  const asked: Array<[string, RequestInit]> = [];
  const fetch: SourceFetch = (url, init) => {
    asked.push([url, init]);
    const answer = table[new URL(url).pathname + new URL(url).search];
    if (answer === "hang")
      return new Promise((_, reject) => init.signal?.addEventListener("abort", () => reject(init.signal?.reason)));
    if (answer === undefined) return Promise.resolve(new Response("no", { status: 404 }));
    return Promise.resolve(typeof answer === "number" ? new Response("x", { status: answer }) : new Response(answer));
  };
  return { fetch, asked };
}

const release = (tag: string, over: Record<string, unknown> = {}) => ({
  tag_name: tag,
  draft: false,
  prerelease: false,
  body: `What's new in ${tag.replace("desktop-v", "")}:\n- ${tag}`,
  published_at: "2026-01-01T20:00:00Z",
  ...over,
});

describe("refreshChangelog", () => {
  const mirror = {
    "/m/desktop/latest/VERSION": " 0.2.766\n",
    "/m/desktop/0.2.766/latest.json": JSON.stringify({ notes: "- mirror only", pub_date: "2026-02-03T01:00:00Z" }),
  };
  const run = (table: Record<string, string | number | "hang">, store = new MemoryStore()) => {
    const s = sources(table);
    const done = refreshChangelog({
      fetch: s.fetch,
      mirrorBase: "https://x.test/m/",
      releaseApiUrl: "https://x.test/api/releases",
      store,
      now: () => new Date("2026-02-04T00:00:00Z"),
    });
    return { done, asked: s.asked, store };
  };

  it("merges both sources over the built-in notes, asks as each source wants, and saves", async () => {
    const list = [
      release("desktop-v0.2.767", { prerelease: true }),
      release("desktop-v0.2.765"),
      release("desktop-v0.2.768", { draft: true }),
      release("cli-v9.0.0"),
      release("desktop-v0.2.764", { body: null, published_at: "2026-01-05T00:00:00Z" }),
    ];
    const { done, asked, store } = run({ ...mirror, "/api/releases?per_page=100": JSON.stringify(list) });
    const { entries, online } = await done;
    expect(online).toBe(true);
    expect(entries.slice(0, 3).map((e) => [e.version, e.date])).toEqual([
      ["0.2.766", "2026-02-03T01:00:00Z"],
      ["0.2.765", "2026-01-01T20:00:00Z"],
      // The list's date overrides the shipped table.
      ["0.2.764", "2026-01-05T00:00:00Z"],
    ]);
    expect(entries[0].sections[0].items[0].text).toBe("mirror only");
    expect(entries.some((e) => e.version === "0.2.767" || e.version === "0.2.768" || e.version === "9.0.0")).toBe(false);
    expect(asked.map(([url, init]) => [url, init.headers])).toEqual([
      ["https://x.test/m/desktop/latest/VERSION", { "Cache-Control": "no-cache" }],
      ["https://x.test/api/releases?per_page=100", { Accept: "application/vnd.github+json" }],
      ["https://x.test/m/desktop/0.2.766/latest.json", {}],
    ]);
    expect(readChangelogCache(store)).toEqual(entries);
  });

  it("the newest desktop release with a body gives the notes, even under a newer pre-release", async () => {
    const list = [release("desktop-v0.4.0", { prerelease: true }), release("desktop-v0.3.9"), release("desktop-v0.3.8")];
    const { entries } = await run({ "/api/releases?per_page=100": JSON.stringify(list) }).done;
    expect(entries[0].version).toBe("0.3.9");
    expect(entries[0].sections[0].items[0].text).toBe("desktop-v0.3.9");
    expect(entries.some((e) => e.version === "0.3.8" || e.version === "0.4.0")).toBe(false);
  });

  it.each([
    ["a bad VERSION and an HTML list", { "/m/desktop/latest/VERSION": "latest", "/api/releases?per_page=100": "<html>" }],
    ["503 and 404", { "/m/desktop/latest/VERSION": 503 }],
    ["a manifest that is not JSON", { "/m/desktop/latest/VERSION": "0.2.766", "/m/desktop/0.2.766/latest.json": "{" }],
  ])("offline with %s: the built-in list, nothing saved", async (_name, table) => {
    const { done, store } = run(table);
    const { entries, online } = await done;
    expect(online).toBe(false);
    expect(entries.map((e) => e.version)).toEqual(builtinEntries().map((e) => e.version));
    expect(store.getItem(CHANGELOG_CACHE_KEY)).toBeNull();
  });

  it("sources that never answer count as offline after 10 s", async () => {
    vi.useFakeTimers();
    try {
      const { done } = run({ "/m/desktop/latest/VERSION": "hang", "/api/releases?per_page=100": "hang" });
      let settled = false;
      void done.then(() => (settled = true));
      await vi.advanceTimersByTimeAsync(9_999);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect((await done).online).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  it("loads the cache over the built-in notes at once", () => {
    const store = new MemoryStore();
    writeChangelogCache([entry("0.2.900", undefined, section("new", "新功能", "cached"))], new Date(), store);
    expect(loadCachedChangelog(store)[0].version).toBe("0.2.900");
    expect(loadCachedChangelog(null).map((e) => e.version)).toEqual(builtinEntries().map((e) => e.version));
  });
});

describe("search", () => {
  const list = [
    entry("0.2.10", "2026-01-01T20:00:00Z", section("new", "新功能", "Tabs for chats")),
    entry("0.3.1", undefined, section("fix", "修复", "托盘")),
    entry("1.1.5", undefined, section("note", "说明", "v2 api")),
  ];
  it.each([
    ["v0.2", ["0.2.10"]],
    ["V0.2", ["0.2.10"]],
    ["  tabs ", ["0.2.10"]],
    ["2026-01-02", ["0.2.10"]],
    ["修复", ["0.3.1"]],
    ["v2 api", ["1.1.5"]],
    ["nothing like it", []],
    ["", ["0.2.10", "0.3.1", "1.1.5"]],
  ])("%s", (query, versions) => {
    expect(filterChangelog(list, query).map((e) => e.version)).toEqual(versions);
  });
});

describe("formatChangelog", () => {
  const newer = entry(
    "0.2.765",
    "2026-01-01T20:00:00Z",
    section("new", "新功能", "会话搜索；支持拼音; 支持英文", "更新日志页。可以复制。"),
    section("fix", "修复", "托盘不再重复"),
  );
  const older = entry("0.2.764", undefined, section("speed", "提速", "启动更快"), section("note", "说明", "数据自动迁移"));

  it.each([
    [
      "xhs, one version",
      [newer],
      "xhs",
      [
        "Ravo v0.2.765 更新了什么",
        "",
        "🆕 新功能",
        "✨ 会话搜索",
        "· 支持拼音",
        "· 支持英文",
        "✨ 更新日志页。",
        "· 可以复制。",
        "",
        "🛠 修复",
        "🔧 托盘不再重复",
        "",
        "#Ravo #AI工具 #效率 #AIAgent #更新日志",
      ],
    ],
    [
      "xhs, two versions",
      [newer, older],
      "xhs",
      [
        "Ravo v0.2.764–v0.2.765 更新了什么",
        "",
        "📦 v0.2.765（2026-01-02）",
        "🆕 新功能",
        "✨ 会话搜索",
        "· 支持拼音",
        "· 支持英文",
        "✨ 更新日志页。",
        "· 可以复制。",
        "",
        "🛠 修复",
        "🔧 托盘不再重复",
        "",
        "📦 v0.2.764",
        "🚀 提速",
        "⚡️ 启动更快",
        "",
        "📌 说明",
        "📝 数据自动迁移",
        "",
        "#Ravo #AI工具 #效率 #AIAgent #更新日志",
      ],
    ],
    [
      "wechat, one dated version",
      [newer],
      "wechat",
      [
        "Ravo v0.2.765 更新说明",
        "",
        "Ravo v0.2.765（2026-01-02 发布）共带来 3 项更新：新功能 2 项、修复 1 项。",
        "",
        "新功能",
        "1. 会话搜索；支持拼音; 支持英文",
        "2. 更新日志页。可以复制。",
        "",
        "修复",
        "1. 托盘不再重复",
        "",
        "欢迎升级到最新版体验，有问题或建议随时留言。",
      ],
    ],
    [
      "wechat, two versions",
      [newer, older],
      "wechat",
      [
        "Ravo v0.2.764–v0.2.765 更新说明",
        "",
        "Ravo 最近 2 个版本共带来 5 项更新：新功能 2 项、修复 1 项、提速 1 项、说明 1 项。",
        "",
        "一、v0.2.765（2026-01-02）",
        "",
        "【新功能】",
        "1. 会话搜索；支持拼音; 支持英文",
        "2. 更新日志页。可以复制。",
        "",
        "【修复】",
        "1. 托盘不再重复",
        "",
        "二、v0.2.764",
        "",
        "【提速】",
        "1. 启动更快",
        "",
        "【说明】",
        "1. 数据自动迁移",
        "",
        "欢迎升级到最新版体验，有问题或建议随时留言。",
      ],
    ],
    [
      "plain, two versions",
      [newer, older],
      "plain",
      [
        "Ravo v0.2.765（2026-01-02）",
        "新功能：",
        "- 会话搜索；支持拼音; 支持英文",
        "- 更新日志页。可以复制。",
        "修复：",
        "- 托盘不再重复",
        "",
        "Ravo v0.2.764",
        "提速：",
        "- 启动更快",
        "说明：",
        "- 数据自动迁移",
      ],
    ],
    ["plain, one version", [older], "plain", ["Ravo v0.2.764", "提速：", "- 启动更快", "说明：", "- 数据自动迁移"]],
  ] as const)("%s", (_name, entries, format, lines) => {
    expect(formatChangelog(entries, format)).toBe(lines.join("\n"));
  });

  it("numbers versions after the tenth with digits, and leaves out entries without sections", () => {
    const many = Array.from({ length: 12 }, (_, i) => entry(`0.3.${12 - i}`, undefined, section("new", "新功能", `n${i}`)));
    const text = formatChangelog([...many, entry("0.0.1")], "wechat");
    expect(text).toContain("十、v0.3.3");
    expect(text).toContain("11、v0.3.2");
    expect(text).toContain("12、v0.3.1");
    expect(text).toContain("Ravo 最近 12 个版本共带来 12 项更新");
    expect(formatChangelog([entry("0.0.1")], "plain")).toBe("");
  });

  it.each([
    ["a；b;  c", ["a", "b", "c"]],
    ["一。二。", ["一。", "二。"]],
    ["只有一句。", ["只有一句。"]],
  ])("splits %s", (text, parts) => {
    expect(splitItem(text)).toEqual(parts);
  });

  it.each([
    ["wechat", "wechat"],
    ["plain", "plain"],
    ["html", "xhs"],
    [null, "xhs"],
  ])("stored layout %s reads as %s", (stored, format) => {
    const store = new MemoryStore();
    if (stored) store.setItem("ravo.changelog.format", stored);
    expect(readChangelogFormat(store)).toBe(format);
  });
});
