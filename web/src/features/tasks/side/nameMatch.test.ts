import { match } from "pinyin-pro";
import { describe, expect, it } from "vitest";
import { nameMatches } from "./nameMatch";

const pinyin = (text: string, q: string) => match(text, q);

describe("sidebar name search", () => {
  it.each([
    ["项目管理", "管理", null, true],
    ["Frontend", "FRONT", null, true],
    ["项目管理", "xmgl", null, false],
    ["项目管理", "xmgl", pinyin, true],
    ["项目管理", "xiangmu", pinyin, true],
    ["项目管理", "xiang mu", pinyin, true],
    ["前端", "hd", pinyin, false],
    ["前端", "q.d", pinyin, false],
    ["任何", "  ", null, true],
  ])("%j against %j (pinyin loaded: %s)", (text, q, fn, want) => {
    expect(nameMatches(text, q, fn)).toBe(want);
  });
});
