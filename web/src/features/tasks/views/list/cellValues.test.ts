import { describe, expect, it } from "vitest";
import { issuesCellText, parseIssuesCell, parseTagsCell, tagsCellText } from "./cellValues";

describe("tag cell", () => {
  it.each([
    ["commas of both widths", "发布, 桌面端，紧急", ["发布", "桌面端", "紧急"]],
    ["a blank inside a tag", "code review, 发布", ["code review", "发布"]],
    ["a repeat", "发布, 发布", ["发布"]],
    ["an empty cell clears", "  ", []],
  ])("reads %s", (_, text, want) => {
    expect(parseTagsCell(text)).toEqual(want);
  });

  it("refuses the whole cell when one tag is refused", () => {
    expect(parseTagsCell(`发布, ${"长".repeat(200)}`)).toBeNull();
  });

  it("shows the tags in the form it reads back", () => {
    expect(parseTagsCell(tagsCellText(["code review", "发布"]))).toEqual(["code review", "发布"]);
  });
});

describe("issue cell", () => {
  const current = [{ repo: "acme/app", number: 3, title: "登录失败" }];
  it("reads short forms and addresses, keeping known titles", () => {
    expect(parseIssuesCell("acme/app#3 https://github.com/acme/web/issues/9", current)).toEqual([
      { repo: "acme/app", number: 3, title: "登录失败" },
      { repo: "acme/web", number: 9, title: "" },
    ]);
    expect(parseIssuesCell(issuesCellText(current), current)).toEqual(current);
  });

  it.each([
    ["not an issue", "acme/app#3, see notes"],
    ["a ninth issue", Array.from({ length: 9 }, (_, i) => `acme/app#${i + 1}`).join(" ")],
  ])("refuses %s", (_, text) => {
    expect(parseIssuesCell(text, current)).toBeNull();
  });
});
