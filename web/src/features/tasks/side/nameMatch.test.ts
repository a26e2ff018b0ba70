import { match } from "pinyin-pro";
import { describe, expect, it } from "vitest";
import { currentMatcher, loadPinyin, nameMatches, onPinyinReady, pinyinReady } from "./nameMatch";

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

describe("loading the reading module", () => {
  it("until it arrives only substrings match; once loaded, listeners hear of it and initials match", async () => {
    expect(pinyinReady()).toBe(false);
    expect(nameMatches("前端", "qd")).toBe(false);
    const before = currentMatcher();
    let heard = 0;
    const stop = onPinyinReady(() => heard++);
    await Promise.all([loadPinyin(), loadPinyin()]);
    stop();
    expect(heard).toBe(1);
    expect(nameMatches("前端", "qd")).toBe(true);
    // A new matcher, so rows memoised with the old one rebuild.
    expect(currentMatcher()).not.toBe(before);
    expect(currentMatcher()("前端", "qd")).toBe(true);
    expect(before("前端", "qd")).toBe(false);
  });
});
