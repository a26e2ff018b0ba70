// @vitest-environment node
import { describe, expect, it } from "vitest";
import { changePasswordFormProblem, commonPasswordCount, isCommonPassword, passwordStrengthProblem, strengthHint } from "./passwordRules";

describe("common passwords", () => {
  it.each([
    ["000999", true],
    ["000000", true],
    ["001000", false],
    ["password0", true],
    ["password999", true],
    ["password1000", false],
    ["password007", false],
    ["qwerty00", false],
    ["qwerty123", true],
    ["QWERTY7", true],
    ["PassWord12", true],
    ["1qaz2wsx", true],
    ["iloveyou", true],
    ["ILoveYou", true],
    ["correct horse", false],
  ])("%s → %s", (password, common) => {
    expect(isCommonPassword(password)).toBe(common);
  });

  it("keeps 87 listed entries", () => {
    expect(commonPasswordCount()).toBe(87);
  });
});

describe("strength", () => {
  it.each([
    ["", "too-short"],
    ["1234567", "too-short"],
    // Six-digit generated texts are too short before they are common.
    ["000999", "too-short"],
    // Seven code points, though more than eight UTF-16 units.
    ["😀😀😀😀😀😀😀", "too-short"],
    ["密码密码密码密码", null],
    ["PassWord12", "too-common"],
    ["12345678", "too-common"],
    ["a-better-password", null],
  ])("%j → %s", (password, problem) => {
    expect(passwordStrengthProblem(password)).toBe(problem);
  });

  it.each([
    ["", "password.hint.rule", undefined],
    ["abc", "password.hint.short", { n: 5 }],
    ["abcdefg", "password.hint.short", { n: 1 }],
    ["password1", "password.hint.common", undefined],
    ["a-better-password", "password.hint.ok", undefined],
  ])("hint for %j", (password, key, params) => {
    const hint = strengthHint(password);
    expect(hint.key).toBe(key);
    expect(hint.params).toEqual(params);
  });
});

describe("form problems, first one wins", () => {
  it.each([
    [{ current: "", next: "x", confirm: "y" }, "current-required"],
    [{ current: "old-password", next: "short", confirm: "other" }, "too-short"],
    [{ current: "old-password", next: "Password5", confirm: "other" }, "too-common"],
    [{ current: "old-password", next: "a-better-password", confirm: "a-better-passwort" }, "mismatch"],
    [{ current: "a-better-password", next: "a-better-password", confirm: "a-better-password" }, "same-as-current"],
    [{ current: "old-password", next: "a-better-password", confirm: "a-better-password" }, null],
  ])("%j → %s", (form, problem) => {
    expect(changePasswordFormProblem(form)).toBe(problem);
  });
});
