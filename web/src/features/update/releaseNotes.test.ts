import { describe, expect, it } from "vitest";
import { groupReleaseNotes, parseReleaseNotes, type NoteGroup } from "./releaseNotes";
import { compareVersions } from "./version";

// Each group as "version|title" and its sections as "kind:item;item".
function shape(groups: NoteGroup[]) {
  return groups.map((g) => ({
    head: `${g.version}|${g.title}`,
    sections: g.sections.map((s) => `${s.kind}:${s.items.map((i) => i.text).join(";")}`),
  }));
}

describe("parseReleaseNotes", () => {
  it.each([
    ["empty text", "  \r\n ", {}, []],
    [
      "a text without headings is one group of the target",
      "- 新增 会话搜索\n- 修复 崩溃",
      { targetVersion: "v0.2.765" },
      [{ head: "0.2.765|v0.2.765 更新内容", sections: ["new:新增 会话搜索", "fix:修复 崩溃"] }],
    ],
    [
      "no target: the plain title",
      "Some change",
      {},
      [{ head: "null|更新内容", sections: ["new:Some change"] }],
    ],
    [
      "heading forms: #, v, no colon, lower case",
      "## What's new in v0.2.3:\n- a\n# what's new in 0.2.2\n- b\nWhat’s new in 0.2.1:\n- c",
      {},
      [
        { head: "0.2.3|null", sections: ["new:a"] },
        { head: "0.2.2|null", sections: ["new:b"] },
        { head: "0.2.1|null", sections: ["new:c"] },
      ],
    ],
    [
      "section hints in both languages, with and without colon",
      "What's new in 1.0.0:\n## Bug Fixes:\n- crash on start\n### 性能优化：\n- 启动\n# New\n- tabs\n## Known issues\n- 修复: still a note\n## 缺陷修复\n- 窗口",
      {},
      [{ head: "1.0.0|null", sections: ["new:tabs", "speed:启动", "fix:crash on start;窗口", "note:修复: still a note"] }],
    ],
    [
      "prefixes with ASCII and full-width colons are removed",
      "What's new in 1.0.0:\n- 修复：列表抖动\n- Perf: cache\n- Bug fixes: login\n- Feature: export\n- 优化: 内存",
      {},
      [{ head: "1.0.0|null", sections: ["new:export", "speed:cache;内存", "fix:列表抖动;login"] }],
    ],
    [
      "words inside an item: 修复 at the start, speed words anywhere, else the hint",
      "What's new in 1.0.0:\n## Fixes\n- 修复了上传\n- Startup is Faster now\n- 打开会话秒开\n- wrong colour",
      {},
      [{ head: "1.0.0|null", sections: ["speed:Startup is Faster now;打开会话秒开", "fix:修复了上传;wrong colour"] }],
    ],
    [
      "continuation lines, separators and the installation line end items",
      "What's new in 1.0.0:\n1. first line\n   goes on\n2) second\n---\n  not a continuation\n3、 third\nExisting installations update themselves.\n   tail\n* [docs](https://x) and **bold** `code`",
      {},
      [
        {
          head: "1.0.0|null",
          sections: ["new:first line goes on;second;not a continuation;third;tail;docs and bold code"],
        },
      ],
    ],
    [
      "a plain line is an item of its own and ends the previous",
      "What's new in 1.0.0:\n- one\nplain\n  more of plain",
      {},
      [{ head: "1.0.0|null", sections: ["new:one;plain more of plain"] }],
    ],
  ])("%s", (_name, text, scope, expected) => {
    expect(shape(parseReleaseNotes(text, scope))).toEqual(expected);
  });

  const three = "What's new in 0.2.8:\n- eight\n\nWhat's new in 0.2.10:\n- ten\n\nWhat's new in 0.2.9:\n- nine";
  it.each([
    ["newer than the current only, newest first", { currentVersion: "0.2.8" }, ["0.2.10", "0.2.9"]],
    ["not newer than the target", { currentVersion: "v0.2.7", targetVersion: "desktop-v0.2.9" }, ["0.2.9", "0.2.8"]],
    ["nothing in range: the newest alone", { currentVersion: "0.2.10" }, ["0.2.10"]],
    ["no scope: all versions", {}, ["0.2.10", "0.2.9", "0.2.8"]],
  ])("version range: %s", (_name, scope, versions) => {
    expect(parseReleaseNotes(three, scope).map((g) => g.version)).toEqual(versions);
  });

  it("merges repeated headings of one version and drops versions without items", () => {
    const text = "What's new in 1.0.0:\n- a\nWhat's new in 0.9.0:\n\nWhat's new in 1.0.0:\n- b";
    expect(shape(groupReleaseNotes(text))).toEqual([
      { head: "1.0.0|null", sections: ["new:a;b"] },
      { head: "0.9.0|null", sections: [] },
    ]);
    expect(parseReleaseNotes(text).map((g) => g.version)).toEqual(["1.0.0"]);
  });
});

describe("compareVersions", () => {
  it.each([
    ["0.2.10", "0.2.9", 1],
    ["v1.0.0", "desktop-v1.0.0", 0],
    ["1.0.0-beta", "1.0.0", -1],
    ["1.0", "1.0.0", 0],
    ["0.9.9", "1.0.0", -1],
  ])("%s vs %s", (a, b, sign) => {
    expect(compareVersions(a, b)).toBe(sign);
  });
});
