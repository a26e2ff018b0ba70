import { describe, expect, it } from "vitest";
import { classifyRuntimesForDaemon } from "./readiness";
import { localCodexNodes, offerWindowsCodexGuide } from "./windowsGuide";

describe("the Windows Codex guide", () => {
  const offered = (daemon: Record<string, unknown>, local = true) => offerWindowsCodexGuide(daemon, local, classifyRuntimesForDaemon(daemon));
  it.each([
    ["this computer on Windows without either Codex runtime", { host_platform: "win32", runtimes_supported: ["claude-agent-sdk", "opencode-cli"] }, true, true],
    ["boundaries without a platform, Codex refused there", { windows_runtime_boundaries: { "codex-app-server": { kind: "cli_only", daemon_create_supported: false }, "codex-sdk": { kind: "unsupported", daemon_create_supported: false } } }, true, true],
    ["a Windows daemon that runs Codex", { host_platform: "win32", runtimes_supported: ["codex-app-server"] }, true, false],
    ["another computer on Windows", { host_platform: "win32", runtimes_supported: [] }, false, false],
    ["this computer on Linux", { host_platform: "linux", runtimes_supported: ["opencode-cli"] }, true, false],
  ])("%s", (_, daemon, local, expected) => {
    expect(offered(daemon, local)).toBe(expected);
  });

  it("finds the active Codex nodes of this host in this network, not its daemon or another host's", () => {
    const nodes = [
      { alias: "win-codex", hostname: "WIN-PC" },
      { alias: "win-daemon", hostname: "win-pc", kind: "daemon" },
      { alias: "win-stopped", hostname: "win-pc", lifecycle_state: "stopped" },
      { alias: "win-claude", hostname: "win-pc" },
      { alias: "mac-codex", hostname: "mac" },
      { alias: "win-other-net", hostname: "win-pc" },
    ];
    const sessions = [
      { alias: "win-codex", runtime: "codex-app-server", status: "working", network_id: "n1" },
      { alias: "win-daemon", runtime: "codex-app-server", status: "idle", network_id: "n1" },
      { alias: "win-stopped", runtime: "codex-app-server", status: "idle", network_id: "n1" },
      { alias: "win-claude", runtime: "claude-code-cli", status: "idle", network_id: "n1" },
      { alias: "mac-codex", runtime: "codex-app-server", status: "idle", network_id: "n1" },
      { alias: "win-other-net", runtime: "codex-app-server", status: "idle", network_id: "n2" },
    ];
    expect(localCodexNodes({ hostname: "win-pc", networkId: "n1", nodes, sessions })).toEqual(["win-codex"]);
    expect(localCodexNodes({ hostname: " ", networkId: "n1", nodes, sessions })).toEqual([]);
  });
});
