// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import "../texts/register";
import { chatInfoAccounts, chatInfoLoginBanner, type AgyLogin } from "./accounts";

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

describe("the info panel's sign-in banner", () => {
  const both = { codex: true, grok: true };
  it.each<[string, Record<string, unknown>, string, { codex: boolean; grok: boolean }, string | null]>([
    ["an expired Codex sign-in on a Codex node", { codex_login_state: "expired", codex_account: "a@b.c" }, "codex", both, "Codex 登录已过期，重新登录后这个节点才能继续回复。"],
    ["a Codex node never signed in", { codex_login_state: "needs_login" }, "codex-app-server", both, "这个节点还没有登录 Codex，登录后才能回复。"],
    ["a Grok node whose sign-in expired", { grok_login_state: "expired" }, "grok", both, "Grok 登录已过期，重新登录后这个节点才能继续回复。"],
    ["none while signed in", { codex_login_state: "logged_in" }, "codex", both, null],
    ["none for an unknown state", { codex_login_state: "weird" }, "codex", both, null],
    ["none where the node cannot be signed in from here", { codex_login_state: "expired" }, "codex", { codex: false, grok: true }, null],
    ["none for a sign-in of a runtime the node does not run", { grok_login_state: "expired" }, "opencode", both, null],
  ])("%s", (_name, config, runtime, capable, banner) => {
    expect(chatInfoLoginBanner(chatInfoAccounts(config, runtime), runtime, capable)?.text ?? null).toBe(banner);
  });
});
