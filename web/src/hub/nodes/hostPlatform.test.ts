import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import {
  buildWindowsWizardGuidance,
  daemonForWizardPartition,
  describeWindowsRuntimeRefusalError,
  isNativeWindowsDaemon,
  normalizeHostPlatform,
  normalizeHostSupervisorWindowsFields,
  parseWindowsRuntimeBoundaries,
} from "./hostPlatform";

beforeAll(() => setLanguagePreference("zh"));
afterAll(() => setLanguagePreference("system"));

const blocked = (kind?: string, extra: Record<string, unknown> = {}) => ({ daemon_create_supported: false, kind, ...extra });

describe("host platform fields", () => {
  it.each([
    [" Win32 ", "win32"],
    ["", null],
    ["x".repeat(33), null],
    [7, null],
  ])("normalizeHostPlatform(%j) = %j", (value, out) => expect(normalizeHostPlatform(value)).toBe(out));

  it("reads boundary entries, dropping those without the create flag", () => {
    expect(
      parseWindowsRuntimeBoundaries({
        "codex-sdk": blocked("weird", { runtime: " ", reason: " no ", entry_hint: " " }),
        "claude-agent-sdk": { daemon_create_supported: true, cli_path_available: "yes" },
        broken: { kind: "cli_only" },
      }),
    ).toEqual({
      "codex-sdk": { runtime: "codex-sdk", daemon_create_supported: false, kind: "unsupported", cli_path_available: false, reason: "no" },
      "claude-agent-sdk": { runtime: "claude-agent-sdk", daemon_create_supported: true, kind: "daemon_supported", cli_path_available: false, reason: "" },
    });
    expect(parseWindowsRuntimeBoundaries({ broken: {} })).toBeNull();
  });

  it.each([
    ["neither key: the same object", { id: "d" }, undefined, undefined],
    ["an invalid value: null", { host_platform: "", windows_runtime_boundaries: [] }, null, null],
    ["from the capabilities", { daemon_capabilities: { host_platform: "WIN32" } }, "win32", null],
  ])("normalising a supervisor with %s", (_name, daemon, platform, boundaries) => {
    const out = normalizeHostSupervisorWindowsFields(daemon);
    if (platform === undefined) expect(out).toBe(daemon);
    else expect([out.host_platform, out.windows_runtime_boundaries]).toEqual([platform, boundaries]);
  });

  it("removes blocked runtimes from the wizard's list", () => {
    const daemon = { windows_runtime_boundaries: { "codex-sdk": blocked() }, runtimes_supported: ["codex-sdk", "claude-agent-sdk"] };
    expect(daemonForWizardPartition(daemon).runtimes_supported).toEqual(["claude-agent-sdk"]);
    expect(daemonForWizardPartition({ ...daemon, runtimes_supported: undefined }, ["codex-sdk", "x"]).runtimes_supported).toEqual(["x"]);
  });
});

describe("Windows wizard guidance", () => {
  it("is only for a native Windows supervisor", () => {
    expect(buildWindowsWizardGuidance({ host_platform: "linux" })).toBeNull();
    expect(isNativeWindowsDaemon({ daemon_capabilities: { windows_runtime_boundaries: { a: blocked() } } })).toBe(true);
  });

  it("falls back to the default pair and Claude Agent SDK without boundaries", () => {
    const g = buildWindowsWizardGuidance({ host_platform: "win32" }, { selectedRuntimeId: "opencode-cli" });
    expect(g?.supportedLabels).toEqual(["Claude Agent SDK"]);
    expect(g?.unsupported.map((r) => [r.runtime, r.kind])).toEqual([
      ["codex-app-server", "cli_only"],
      ["opencode-cli", "cli_shared_v2_only"],
    ]);
    expect(g?.selectedBlockedReason).toBeTruthy();
    expect(g?.offerClaudeSdk).toBe(true);
    expect(g?.guides.map((x) => x.command)).toEqual([
      "ravo node create <name> --runtime codex-app-server --copresence && ravo node start <name>",
      "%USERPROFILE%\\.ravo\\opencode-shared-server.json",
    ]);
  });

  it("orders blocked rows, adds the opt-in guide and uses entry hints", () => {
    const daemon = {
      host_platform: "win32",
      runtimes_supported: ["claude-agent-sdk", "grok-build-acp", "zeta"],
      windows_runtime_boundaries: {
        zeta: blocked(),
        alpha: blocked(),
        "antigravity-acp": blocked("opt_in_disabled"),
        "codex-app-server": blocked("cli_only", { reason: "原因" }),
        "opencode-cli": blocked("cli_shared_v2_only", { entry_hint: "opencode attach" }),
        "grok-build-acp": { daemon_create_supported: true },
      },
    };
    const g = buildWindowsWizardGuidance(daemon, { selectedRuntimeId: "codex-app-server", canSwitchToClaudeSdk: true });
    expect(g?.unsupported.map((r) => r.runtime)).toEqual(["codex-app-server", "opencode-cli", "antigravity-acp", "alpha", "zeta"]);
    expect(g?.supportedLabels).toEqual(["Claude Agent SDK", "Grok"]);
    expect(g?.summary.startsWith("向导可直接创建：Claude Agent SDK、Grok。")).toBe(true);
    expect(g?.selectedBlockedReason).toBe("原因");
    expect(g?.guides.map((x) => x.command).slice(1)).toEqual(["opencode attach", "RAVO_ALLOW_ACP_WINDOWS=1"]);
    expect(buildWindowsWizardGuidance(daemon, { selectedRuntimeId: "claude-agent-sdk" })?.offerClaudeSdk).toBe(false);
  });

  it.each([
    ["create failed", null],
    ["Runtime_Unsupported_On_Windows: codex-sdk", "Codex SDK"],
    ["runtime_unsupported_on_windows:opencode-cli", "OpenCode"],
    ["runtime_unsupported_on_windows:whatever", "当前所选运行时不支持在原生 Windows Daemon 向导中直接创建。"],
  ])("explains the refusal %j", (text, part) => {
    const out = describeWindowsRuntimeRefusalError(text);
    if (part === null) expect(out).toBeNull();
    else expect(out).toContain(part);
  });
});
