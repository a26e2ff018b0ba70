import { describe, expect, it } from "vitest";
import type { Task } from "#/hub/requirements/rows";
import { addTag, tagSuggestions } from "./tags";

const task = (tags: string[]): Task => ({ id: tags.join(), name: "x", priority: "normal", assignee: "", due: "", column: "pool", createdAt: "", tags });

describe("adding a tag", () => {
  it.each([
    [[], " 运营 ", { ok: true, tags: ["运营"] }],
    [["运营"], "运营", { ok: false, reason: "present" }],
    [[], "", { ok: false, reason: "invalid" }],
    [[], "一二三四五六七八九十一二三四五六七八九十一", { ok: false, reason: "invalid" }],
    [[], "a\u0007b", { ok: false, reason: "invalid" }],
    [Array.from({ length: 10 }, (_, i) => `t${i}`), "新", { ok: false, reason: "full" }],
  ])("%j + %j", (current, typed, want) => expect(addTag(current, typed)).toEqual(want));
});

describe("tag suggestions", () => {
  const items = [task(["周报", "运营"]), task(["运营", "设计"]), task(["运营周会", "Q3"])];
  const catalog = ["市场"];
  it.each([
    ["nothing typed: most used first, then pinyin order, unused catalogue tags last", "", [], ["运营", "设计", "运营周会", "周报", "Q3", "市场"]],
    ["prefix before contains", "周", [], ["周报", "运营周会"]],
    ["tags already on the task are left out", "运", ["运营"], ["运营周会"]],
    ["case folded", "q", [], ["Q3"]],
    ["no match", "无", [], []],
  ])("%s", (_l, typed, current, want) => {
    expect(tagSuggestions(typed, current, catalog, items)).toEqual(want);
  });
});
