// What to do on the host to make an unavailable runtime usable: one text,
// the command to run there (commands are the same in every language), and
// a hint after it.
import { registerTranslations, t } from "#/i18n/translate";
import type { RuntimeVerdict } from "./readiness";

registerTranslations({
  "guidance.howTo": ["如何启用", "How to enable"],
  "guidance.recheck": ["重新检测", "Check again"],
  "guidance.copy": ["复制", "Copy"],
  "guidance.copied": ["已复制", "Copied"],
  "guidance.copyFailed": ["复制失败", "Copy failed"],
  "guidance.unsupported": ["此主机暂不支持，请升级主机服务后再试。", "This host does not support it; upgrade the host service and try again."],
  "guidance.notLoggedIn": ["先在该主机登录，完成后点上方「重新检测」。", "Sign in on that host first, then press “Check again” above."],
  "guidance.claudeLogin": ["运行后输入 /login 完成登录。", "After it starts, type /login to sign in."],
  "guidance.noNetwork": ["检查主机网络或代理，确认连通后点上方「重新检测」。", "Check the host's network or proxy; once it connects, press “Check again” above."],
  "guidance.missing": ["在目标主机终端安装后点上方「重新检测」。", "Install it in a terminal on the host, then press “Check again” above."],
  "guidance.missingHint": ["安装后请确认主机服务能找到该命令。", "After installing, make sure the host service can find the command."],
  "guidance.codexManual": ["在目标主机终端执行，并确保主机服务能找到该命令。", "Run it in a terminal on the host and make sure the host service can find the command."],
  "guidance.other": ["请检查目标主机服务状态后重新检测。", "Check the host service's state, then check again."],
});

export interface Guidance {
  text: string;
  command?: string;
  hint?: string;
}

const CODEX_INSTALL = "npm i -g @openai/codex";
export const LOGIN: Readonly<Record<string, { command: string; hint?: string }>> = {
  "codex-app-server": { command: "codex login --device-auth" },
  "codex-sdk": { command: "codex login --device-auth" },
  "antigravity-acp": { command: "agy acp --login" },
  "claude-code-cli": { command: "claude", hint: "guidance.claudeLogin" },
};
export const INSTALL: Readonly<Record<string, string>> = {
  "claude-code-cli": "npm i -g @anthropic-ai/claude-code",
  "codex-app-server": CODEX_INSTALL,
  "codex-sdk": CODEX_INSTALL,
};

// `codexNotInstallable`: why the Hub cannot install Codex on this host, when
// it cannot; the manual command is offered with it.
export function unavailableGuidanceFor(v: Pick<RuntimeVerdict, "runtime" | "supported" | "readiness">, codexNotInstallable?: string): Guidance {
  const id = v.runtime.id;
  const state = v.readiness.state;
  if (!v.supported) return { text: t("guidance.unsupported") };
  if (id === "codex-app-server" && state === "missing_cli" && codexNotInstallable) return { text: codexNotInstallable, command: CODEX_INSTALL, hint: t("guidance.codexManual") };
  if (state === "not_logged_in") {
    const login = LOGIN[id];
    return { text: t("guidance.notLoggedIn"), ...(login ? { command: login.command } : {}), ...(login?.hint ? { hint: t(login.hint) } : {}) };
  }
  if (state === "no_network") return { text: t("guidance.noNetwork") };
  if (state === "missing_cli") {
    const command = INSTALL[id];
    return { text: t("guidance.missing"), ...(command ? { command, hint: t("guidance.missingHint") } : {}) };
  }
  return { text: t("guidance.other") };
}
