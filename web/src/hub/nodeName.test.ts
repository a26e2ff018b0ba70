import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { checkNodeName, isValidNodeName, nodeNameKey, normalizeNodeName } from "./nodeName";

beforeAll(() => setLanguagePreference("zh"));

describe("checkNodeName", () => {
  it.each([
    ["", "名字不能为空"],
    ["   ", "名字不能为空"],
    ["a".repeat(65), "名字最多 64 个字符"],
    // Decomposed é: every code point passes the class test, so the form check must come first.
    ["e\u0301", "名字需要是 Unicode NFC 规范形式"],
    ["-a", "名字不能以 - 开头"],
    ["a b", "名字里不能有「空格」：只能用文字、字母、数字、_ 和 -"],
    ["a\u3000b", "名字里不能有「空格」：只能用文字、字母、数字、_ 和 -"],
    ["a\u0007", "名字里不能有「U+0007」：只能用文字、字母、数字、_ 和 -"],
    ["a.b", "名字里不能有「.」：只能用文字、字母、数字、_ 和 -"],
    ["\u0301a", "名字里不能有「\u0301」：只能用文字、字母、数字、_ 和 -"],
  ])("%j is refused: %s", (name, error) => {
    expect(checkNodeName(name)).toBe(error);
  });

  it.each([["a"], ["张三"], ["Codex助手3"], ["_x-1"], ["é"], ["a".repeat(63) + "张"], ["  padded  "]])("%j passes", (name) => {
    expect(checkNodeName(name)).toBeNull();
  });

  it("counts code points, not UTF-16 units", () => {
    // 64 astral letters are 128 units and still fit.
    expect(checkNodeName("𠀀".repeat(64))).toBeNull();
    expect(checkNodeName("𠀀".repeat(65))).toBe("名字最多 64 个字符");
  });

  it("treats surrounding spaces as typing, but a stored name must be exact", () => {
    expect(isValidNodeName(" a")).toBe(false);
    expect(normalizeNodeName(" e\u0301 ")).toBe("é");
    expect(nodeNameKey("Ｃodex助手")).toBe(nodeNameKey("codex助手"));
  });
});
