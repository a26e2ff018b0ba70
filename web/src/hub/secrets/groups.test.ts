// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { findSimilarGroupName, validateSecretGroupInput } from "./groups";

const bad = { ok: false, error: "分组名称包含不允许的特殊字符或换行，请修改后再试" };

beforeEach(() => setLanguagePreference("zh"));

describe("secret group names", () => {
  it.each([
    ["an ordinary space", "生产 环境", { ok: true, name: "生产 环境" }],
    ["blanks around", "  prod  ", { ok: true, name: "prod" }],
    ["nothing", "   ", { ok: true, name: null }],
    ["a no-break space", "a\u00a0b", bad],
    ["an ideographic space", "a\u3000b", bad],
    ["a Hangul filler", "a\u3164b", bad],
    ["a zero-width space", "a\u200bb", bad],
    ["a line break", "a\nb", bad],
    ["a line separator", "a\u2028b", bad],
    ["a lone surrogate", "a\ud800b", bad],
    ["a whole pair", "a\ud83d\ude00b", { ok: true, name: "a\ud83d\ude00b" }],
    ["40 code points of pairs", "\ud83d\ude00".repeat(40), { ok: true, name: "\ud83d\ude00".repeat(40) }],
    ["41 code points", "密".repeat(41), { ok: false, error: "分组名称最多 40 个字，请精简后再保存" }],
    ["a pasted key", "ghp_0123456789abcdefghijklmnopqrstuvwxyz", { ok: false, error: "分组名称疑似包含密钥值，请只填普通分类名（不要把密钥贴在这里）" }],
    ["not text", 42, { ok: false, error: "分组名称格式不正确，请重新输入" }],
  ])("%s", (_name, value, out) => {
    expect(validateSecretGroupInput(value)).toEqual(out);
  });

  it("composes before counting, so a decomposed name is not longer than it looks", () => {
    const decomposed = "e\u0301".repeat(40);
    expect(validateSecretGroupInput(decomposed)).toEqual({ ok: true, name: "\u00e9".repeat(40) });
  });

  it.each([
    ["Ａ", ["a", "b"], "a"],
    ["PROD", ["prod"], "prod"],
    ["staging", ["prod"], null],
  ])("%s is like %j", (name, existing, out) => {
    expect(findSimilarGroupName(name, existing)).toBe(out);
  });
});
