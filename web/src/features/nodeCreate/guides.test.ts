import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { guideRuntimes, guideSummary, guideTask } from "./guides";
import { classifyRuntimesForDaemon } from "./readiness";

beforeAll(() => setLanguagePreference("zh"));

const verdicts = (daemon: Record<string, unknown>) => classifyRuntimesForDaemon(daemon);
const codexOf = (readiness: Record<string, unknown>) => verdicts({ runtime_readiness: { "codex-app-server": readiness } }).find((v) => v.runtime.id === "codex-app-server")!;

describe("runtime guides", () => {
  it("lists Codex and Antigravity, and Claude Code only where the host supports it", () => {
    expect(guideRuntimes(verdicts({ runtimes_supported: ["codex-app-server", "claude-code-cli"] })).map((v) => v.runtime.id)).toEqual(["codex-app-server", "antigravity-acp", "claude-code-cli"]);
    expect(guideRuntimes(verdicts({ runtimes_supported: ["codex-app-server"] })).map((v) => v.runtime.id)).toEqual(["codex-app-server", "antigravity-acp"]);
  });

  it.each([
    ["an install under way", { state: "missing_cli" }, true, "正在核实安装结果"],
    ["no CLI", { state: "missing_cli" }, false, "先安装 Codex CLI"],
    ["not signed in", { state: "not_logged_in" }, false, "用 ChatGPT 账号登录"],
    ["no network", { state: "no_network" }, false, "先检查主机网络"],
    ["ready", { state: "ready" }, false, "Codex 已就绪"],
    ["found, sign-in unknown", { state: "unknown", cli: "found" }, false, "已找到工具，登录状态待确认"],
    ["nothing known", { state: "unknown" }, false, "主机尚未确认安装和登录"],
  ])("summary: %s", (_, readiness, pending, text) => {
    expect(guideSummary(codexOf(readiness), pending)).toBe(text);
  });

  it("hands an agent the install with consent, or the sign-in stopped at the provider's page, and nothing once ready", () => {
    expect(guideTask(codexOf({ state: "missing_cli" }), "gpu-box")).toMatch(/^请在主机「gpu-box」上检查 Codex CLI 是否已安装.*先征得我的同意，再用 npm i -g @openai\/codex 安装/);
    expect(guideTask(codexOf({ state: "not_logged_in" }), "gpu-box")).toMatch(/运行 codex login --device-auth.*停在授权页面.*不要读取、打印或转发任何验证码/);
    expect(guideTask(codexOf({ state: "ready" }), "gpu-box")).toBeNull();
    const unsupported = verdicts({ runtimes_supported: ["opencode-cli"] }).find((v) => v.runtime.id === "antigravity-acp")!;
    expect(guideTask(unsupported, "gpu-box")).toBeNull();
    expect(guideSummary(unsupported, false)).toBe("该主机暂不支持此运行时");
  });
});
