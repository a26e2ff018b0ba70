import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { partitionWizardRuntimes, startRuntime, unknownRuntimesOnly, wizardSteps } from "./runtimes";

beforeAll(() => setLanguagePreference("zh"));

const view = (d: Record<string, unknown>, options: Parameters<typeof partitionWizardRuntimes>[1] = {}) => {
  const lists = partitionWizardRuntimes(d, options);
  return {
    available: lists.available.map((g) => [g.primary.id, ...g.alternatives.map((a) => `+${a.id}`)].join(" ")),
    unavailable: lists.unavailable.map((u) => `${u.id}:${u.reason}`),
    noMatch: lists.noMatch,
  };
};

describe("partitionWizardRuntimes", () => {
  it.each([
    [
      "alternatives stand under their primary; an alternative without its primary stands alone",
      { runtimes_supported: ["codex-app-server", "codex-sdk", "grok-build-cli", "claude-agent-sdk"] },
      {},
      {
        available: ["claude-agent-sdk", "codex-app-server +codex-sdk", "grok-build-cli"],
        unavailable: ["grok-build-acp:此主机暂不支持", "claude-code-cli:此主机暂不支持", "opencode-cli:此主机暂不支持", "antigravity-acp:此主机暂不支持"],
        noMatch: false,
      },
    ],
    [
      "readiness keys count as support; a blocked state or an old version is unavailable, Codex with a missing CLI before other primaries",
      {
        runtimes_supported: ["claude-agent-sdk"],
        runtime_readiness: { "claude-agent-sdk": { state: "ready" }, "opencode-cli": { state: "not_logged_in" }, "codex-app-server": { state: "missing_cli" }, "grok-build-acp": { state: "unsupported_version" } },
      },
      {},
      {
        available: ["claude-agent-sdk"],
        unavailable: ["codex-app-server:未安装 CLI", "grok-build-acp:此主机暂不支持", "claude-code-cli:此主机暂不支持", "opencode-cli:未登录", "antigravity-acp:此主机暂不支持", "codex-sdk:此主机暂不支持", "grok-build-cli:此主机暂不支持"],
        noMatch: false,
      },
    ],
    [
      "an installable runtime comes first; a Codex install still unconfirmed holds Codex back",
      { runtimes_supported: ["codex-app-server", "opencode-cli"], runtime_readiness: { "codex-app-server": { state: "unknown" }, "opencode-cli": { state: "missing_cli" } } },
      { codexInstallPending: true, installable: (id: string) => id === "opencode-cli" },
      {
        available: [],
        unavailable: ["opencode-cli:未安装 CLI", "claude-agent-sdk:此主机暂不支持", "codex-app-server:安装结果待确认", "grok-build-acp:此主机暂不支持", "claude-code-cli:此主机暂不支持", "antigravity-acp:此主机暂不支持", "codex-sdk:此主机暂不支持", "grok-build-cli:此主机暂不支持"],
        noMatch: false,
      },
    ],
    ["search matches ids, labels and notes in both lists", { runtimes_supported: ["codex-app-server", "codex-sdk"] }, { query: "  兼容模式 " }, { available: ["codex-app-server +codex-sdk"], unavailable: [], noMatch: false }],
    ["a search matching nothing says so", { runtimes_supported: ["codex-app-server"] }, { query: "zzz" }, { available: [], unavailable: [], noMatch: true }],
    [
      "Windows-blocked runtimes leave the available list",
      { host_platform: "win32", runtimes_supported: ["codex-app-server", "claude-agent-sdk"], windows_runtime_boundaries: { "codex-app-server": { daemon_create_supported: false, kind: "cli_only" } } },
      {},
      { available: ["claude-agent-sdk"], unavailable: ["codex-app-server:此主机暂不支持", "grok-build-acp:此主机暂不支持", "claude-code-cli:此主机暂不支持", "opencode-cli:此主机暂不支持", "antigravity-acp:此主机暂不支持", "codex-sdk:此主机暂不支持", "grok-build-cli:此主机暂不支持"], noMatch: false },
    ],
  ])("%s", (_, daemon, options, expected) => {
    expect(view(daemon, options)).toEqual(expected);
  });
});

describe("startRuntime", () => {
  it.each([
    ["the first usable primary", { runtimes_supported: ["opencode-cli", "codex-app-server"] }, "codex-app-server"],
    [
      "a Windows-blocked primary is passed over",
      { host_platform: "win32", runtimes_supported: ["codex-app-server", "claude-agent-sdk"], windows_runtime_boundaries: { "codex-app-server": { daemon_create_supported: false, kind: "cli_only" } } },
      "claude-agent-sdk",
    ],
    ["only an alternative is usable", { runtimes_supported: ["codex-sdk"] }, "codex-sdk"],
    ["none selectable: the first listed primary", { runtimes_supported: ["grok-build-acp", "opencode-cli"], runtime_readiness: { "grok-build-acp": { state: "not_logged_in" }, "opencode-cli": { state: "missing_cli" } } }, "grok-build-acp"],
    ["nothing listed that the wizard knows", { runtimes_supported: ["x-runtime"] }, "claude-agent-sdk"],
  ])("%s", (_, daemon, expected) => {
    expect(startRuntime(daemon)).toBe(expected);
  });
});

describe("wizard steps", () => {
  it.each([
    ["claude-agent-sdk", false, ["name", "runtime", "model", "params", "confirm"]],
    ["codex-app-server", false, ["name", "runtime", "confirm"]],
    ["grok-build-acp", false, ["name", "runtime", "confirm"]],
    ["opencode-cli", true, ["name", "runtime", "model", "confirm"]],
  ])("%s (V2 %s)", (runtime, v2, expected) => {
    expect(wizardSteps(runtime, v2)).toEqual(expected);
  });

  it("finds a daemon that lists only runtimes this app does not know", () => {
    expect(unknownRuntimesOnly({ runtimes_supported: ["future-acp"] })).toEqual(["future-acp"]);
    expect(unknownRuntimesOnly({ runtimes_supported: ["future-acp", "opencode-cli"] })).toBeNull();
    expect(unknownRuntimesOnly({})).toBeNull();
  });
});
