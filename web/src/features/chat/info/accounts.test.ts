// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import "../texts/register";
import { chatInfoAccounts } from "./accounts";

beforeEach(() => setLanguagePreference("zh"));

describe("the info panel's account rows", () => {
  it.each<[string, Record<string, unknown> | null, string, Array<[string, string]>]>([
    ["a signed-in Codex node with its account", { codex_login_state: "logged_in", codex_account: "ann@example.com" }, "codex", [["codexLogin", "已登录 · ann@example.com"]]],
    ["no account name while a sign-in is needed", { codex_login_state: "needs_login", codex_account: "ann@example.com" }, "codex", [["codexLogin", "需要登录"]]],
    ["an expired sign-in keeps the name", { codex_login_state: "expired", codex_account: "ann@example.com" }, "codex", [["codexLogin", "登录已过期 · ann@example.com"]]],
    ["a state the node does not report reads unknown", { codex_login_state: "weird" }, "codex", [["codexLogin", "状态未知"]]],
    ["a Grok sign-in on a node of another runtime", { grok_login_state: "logged_in", grok_account: "g@example.com" }, "opencode", [["grokLogin", "已登录 · g@example.com"]]],
    ["nothing for a runtime without sign-ins", {}, "opencode", []],
    ["nothing without a configuration", null, "codex", []],
  ])("%s", (_name, config, runtime, rows) => {
    expect(chatInfoAccounts(config, runtime).map((r) => [r.key, r.detail])).toEqual(rows);
  });
});
