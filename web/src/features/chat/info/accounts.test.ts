// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import "../texts/register";
import { chatInfoAccounts, type AgyLogin } from "./accounts";

beforeEach(() => setLanguagePreference("zh"));

describe("the info panel's account rows", () => {
  it.each<[string, Record<string, unknown> | null, string, Array<[string, string]>, AgyLogin?]>([
    ["a signed-in Codex node with its account", { codex_login_state: "logged_in", codex_account: "ann@example.com" }, "codex", [["codexLogin", "已登录 · ann@example.com"]]],
    ["no account name while a sign-in is needed", { codex_login_state: "needs_login", codex_account: "ann@example.com" }, "codex", [["codexLogin", "需要登录"]]],
    ["an expired sign-in keeps the name", { codex_login_state: "expired", codex_account: "ann@example.com" }, "codex", [["codexLogin", "登录已过期 · ann@example.com"]]],
    ["a state the node does not report reads unknown", { codex_login_state: "weird" }, "codex", [["codexLogin", "状态未知"]]],
    ["a Grok sign-in on a node of another runtime", { grok_login_state: "logged_in", grok_account: "g@example.com" }, "opencode", [["grokLogin", "已登录 · g@example.com"]]],
    ["nothing for a runtime without sign-ins", {}, "opencode", []],
    ["nothing without a configuration", null, "codex", []],
    ["an Antigravity sign-in comes first, its name masked as on the node page", { codex_login_state: "logged_in" }, "codex", [["agyLogin", "已登录 · an***@example.com"], ["codexLogin", "已登录"]], { state: "logged_in", account: "ann@example.com" }],
    ["Antigravity's not_logged_in reads as a needed sign-in, without the name", null, "opencode", [["agyLogin", "需要登录"]], { state: "not_logged_in", account: "ann@example.com" }],
    ["Antigravity has no expired state", null, "opencode", [["agyLogin", "状态未知"]], { state: "expired", account: null }],
    ["an Antigravity node that reports nothing yet", null, "antigravity-acp", [["agyLogin", "状态未知"]], { state: undefined, account: undefined }],
  ])("%s", (_name, config, runtime, rows, agy) => {
    expect(chatInfoAccounts(config, runtime, agy).map((r) => [r.key, r.detail])).toEqual(rows);
  });
});
