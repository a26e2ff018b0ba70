import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { unavailableGuidanceFor } from "./guidance";

beforeAll(() => setLanguagePreference("zh"));

const v = (id: string, state: string, supported = true) => ({ runtime: { id } as never, supported, readiness: { state } as never });

describe("how to enable a runtime", () => {
  it.each([
    ["unsupported wins over any state", v("claude-code-cli", "not_logged_in", false), undefined, { text: "此主机暂不支持，请升级主机服务后再试。" }],
    ["codex missing and not installable by the Hub", v("codex-app-server", "missing_cli"), "请升级主机服务后再安装", { text: "请升级主机服务后再安装", command: "npm i -g @openai/codex" }],
    ["codex missing, installable: the plain install text", v("codex-app-server", "missing_cli"), undefined, { text: "在目标主机终端安装后点上方「重新检测」。", command: "npm i -g @openai/codex" }],
    ["claude signed out", v("claude-code-cli", "not_logged_in"), undefined, { command: "claude", hint: "运行后输入 /login 完成登录。" }],
    ["antigravity signed out", v("antigravity-acp", "not_logged_in"), undefined, { command: "agy acp --login" }],
    ["opencode signed out has no command", v("opencode-cli", "not_logged_in"), undefined, { text: "先在该主机登录，完成后点上方「重新检测」。" }],
    ["grok missing has no command", v("grok-build-acp", "missing_cli"), undefined, { text: "在目标主机终端安装后点上方「重新检测」。" }],
    ["an unknown state", v("codex-app-server", "unknown"), undefined, { text: "请检查目标主机服务状态后重新检测。" }],
  ])("%s", (_, verdict, why, expected) => {
    const g = unavailableGuidanceFor(verdict, why);
    expect(g).toMatchObject(expected);
    if (!("command" in expected)) expect(g.command).toBeUndefined();
  });
});
