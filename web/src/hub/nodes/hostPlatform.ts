import { registerTranslations, t } from "#/i18n/translate";

export type WindowsBoundaryKind = "daemon_supported" | "cli_only" | "cli_shared_v2_only" | "opt_in_disabled" | "unsupported";

export interface WindowsRuntimeBoundary {
  runtime: string;
  daemon_create_supported: boolean;
  kind: WindowsBoundaryKind;
  cli_path_available: boolean;
  reason: string;
  entry_hint?: string;
}

export type WindowsRuntimeBoundaries = Record<string, WindowsRuntimeBoundary>;
export type HostSupervisor = Record<string, unknown>;

const KINDS: ReadonlyArray<WindowsBoundaryKind> = ["daemon_supported", "cli_only", "cli_shared_v2_only", "opt_in_disabled", "unsupported"];
const RUNTIME_ORDER = ["codex-app-server", "codex-sdk", "opencode-cli", "antigravity-acp", "claude-code-cli", "grok-build-acp", "grok-build-cli"];
const CLAUDE_SDK = "claude-agent-sdk";
const LABELLED_RUNTIMES = [CLAUDE_SDK, ...RUNTIME_ORDER];
const REFUSAL_MARK = "runtime_unsupported_on_windows:";
// Commands and paths the user types: the same in every language.
const CODEX_COPRESENCE_COMMAND = "ravo node create <name> --runtime codex-app-server --copresence && ravo node start <name>";
const ACP_OPT_IN_COMMAND = "RAVO_ALLOW_ACP_WINDOWS=1";
const OPENCODE_SHARED_CONFIG = ["%USERPROFILE%", ".ravo", "opencode-shared-server.json"].join("\\");

registerTranslations({
  "hostPlatform.runtime.claude-agent-sdk": ["Claude Agent SDK", "Claude Agent SDK"],
  "hostPlatform.runtime.codex-app-server": ["Codex（App Server）", "Codex (App Server)"],
  "hostPlatform.runtime.codex-sdk": ["Codex SDK（兼容模式）", "Codex SDK (compatibility mode)"],
  "hostPlatform.runtime.opencode-cli": ["OpenCode（V1 / V2）", "OpenCode (V1 / V2)"],
  "hostPlatform.runtime.antigravity-acp": ["Antigravity（ACP）", "Antigravity (ACP)"],
  "hostPlatform.runtime.claude-code-cli": ["Claude Code（TUI 共存）", "Claude Code (TUI coexistence)"],
  "hostPlatform.runtime.grok-build-acp": ["Grok", "Grok"],
  "hostPlatform.runtime.grok-build-cli": ["Grok（共存模式）", "Grok (coexistence mode)"],
  "hostPlatform.kind.cli_only": ["仅本机 CLI 共存", "Local CLI coexistence only"],
  "hostPlatform.kind.cli_shared_v2_only": ["仅共享 V2 CLI", "Shared V2 CLI only"],
  "hostPlatform.kind.opt_in_disabled": ["默认关闭（按需开启）", "Off by default (opt in)"],
  "hostPlatform.kind.unsupported": ["向导暂不支持", "Not supported by the wizard yet"],
  "hostPlatform.kind.supported": ["已支持", "Supported"],
  "hostPlatform.joiner": ["、", ", "],
  "hostPlatform.title": ["当前为原生 Windows 服务器（运行时边界说明）", "This is a native Windows server (runtime boundaries)"],
  "hostPlatform.summary": [
    "向导可直接创建：{labels}。Codex、OpenCode（V1/V2）等不在此 Windows 后台向导支持范围内，可一键改用 Claude Agent SDK、切回选择 Linux / macOS / WSL 服务器，或展开下方 Windows 本机命令行指引。",
    "The wizard can create: {labels}. Codex, OpenCode (V1/V2) and others are outside what this Windows background wizard supports: switch to Claude Agent SDK in one click, go back and pick a Linux / macOS / WSL server, or open the Windows command-line guide below.",
  ],
  "hostPlatform.detail.codex-app-server": [
    "原生 Windows Daemon 不能启动 Codex（App Server）节点；请在本机命令行以共存模式运行，或改用 Claude Agent SDK。",
    "A native Windows daemon cannot start Codex (App Server) nodes; run it in coexistence mode from the local command line, or use Claude Agent SDK.",
  ],
  "hostPlatform.detail.codex-sdk": [
    "Codex SDK 兼容模式不在 Windows 后台向导中提供；请改用 Claude Agent SDK，或选择 Linux / macOS / WSL 服务器。",
    "Codex SDK compatibility mode is not offered by the Windows background wizard; use Claude Agent SDK, or pick a Linux / macOS / WSL server.",
  ],
  "hostPlatform.detail.opencode-cli": [
    "原生 Windows 只能通过命令行接入已运行的共享 OpenCode V2 Server；也可选择 Linux / macOS / WSL 服务器。",
    "Native Windows can only join a running shared OpenCode V2 Server from the command line; or pick a Linux / macOS / WSL server.",
  ],
  "hostPlatform.detail.antigravity-acp": [
    "Antigravity（ACP）在原生 Windows Daemon 上默认关闭；需要时按下方指引开启，或改用 Claude Agent SDK。",
    "Antigravity (ACP) is off by default on a native Windows daemon; turn it on with the guide below when needed, or use Claude Agent SDK.",
  ],
  "hostPlatform.detail.claude-code-cli": [
    "Claude Code 的 TUI 共存需要在本机命令行中运行；后台向导请改用 Claude Agent SDK。",
    "Claude Code TUI coexistence runs from the local command line; for the background wizard use Claude Agent SDK.",
  ],
  "hostPlatform.detail.grok-build-acp": [
    "Grok 暂不能由原生 Windows Daemon 创建；请选择 Linux / macOS / WSL 服务器，或改用 Claude Agent SDK。",
    "Grok cannot be created by a native Windows daemon yet; pick a Linux / macOS / WSL server, or use Claude Agent SDK.",
  ],
  "hostPlatform.detail.grok-build-cli": [
    "Grok 共存模式需要在本机命令行中运行；后台向导请改用 Claude Agent SDK。",
    "Grok coexistence mode runs from the local command line; for the background wizard use Claude Agent SDK.",
  ],
  "hostPlatform.detail.other": [
    "这个运行时不在 Windows 后台向导支持范围内；请改用 Claude Agent SDK，或选择 Linux / macOS / WSL 服务器。",
    "This runtime is outside what the Windows background wizard supports; use Claude Agent SDK, or pick a Linux / macOS / WSL server.",
  ],
  "hostPlatform.refusal.codex-app-server": [
    "原生 Windows Daemon 不能直接创建 Codex（App Server）节点。请改用 Claude Agent SDK、返回选择 Linux / macOS / WSL 服务器，或在 Windows 本机命令行以共存模式创建。",
    "A native Windows daemon cannot create Codex (App Server) nodes directly. Use Claude Agent SDK, go back and pick a Linux / macOS / WSL server, or create it in coexistence mode from the Windows command line.",
  ],
  "hostPlatform.refusal.codex-sdk": [
    "原生 Windows Daemon 不能直接创建 Codex SDK（兼容模式）节点。请改用 Claude Agent SDK，或返回选择 Linux / macOS / WSL 服务器。",
    "A native Windows daemon cannot create Codex SDK (compatibility mode) nodes directly. Use Claude Agent SDK, or go back and pick a Linux / macOS / WSL server.",
  ],
  "hostPlatform.refusal.opencode": [
    "原生 Windows Daemon 不能直接创建 OpenCode 节点。请改用 Claude Agent SDK、返回选择 Linux / macOS / WSL 服务器，或用命令行接入已运行的共享 OpenCode V2 Server。",
    "A native Windows daemon cannot create OpenCode nodes directly. Use Claude Agent SDK, go back and pick a Linux / macOS / WSL server, or join a running shared OpenCode V2 Server from the command line.",
  ],
  "hostPlatform.refusal.antigravity-acp": [
    "原生 Windows Daemon 默认不创建 Antigravity（ACP）节点。请改用 Claude Agent SDK、返回选择 Linux / macOS / WSL 服务器，或在宿主机开启对应环境变量后重启 Daemon。",
    "A native Windows daemon does not create Antigravity (ACP) nodes by default. Use Claude Agent SDK, go back and pick a Linux / macOS / WSL server, or set the environment variable on the host and restart the daemon.",
  ],
  "hostPlatform.refusal.other": [
    "当前所选运行时不支持在原生 Windows Daemon 向导中直接创建。请改用 Claude Agent SDK，或返回选择 Linux / macOS / WSL 服务器。",
    "The selected runtime cannot be created directly by the native Windows daemon wizard. Use Claude Agent SDK, or go back and pick a Linux / macOS / WSL server.",
  ],
  "hostPlatform.guide.codex.title": ["Codex：Windows 本机 CLI 共存入口", "Codex: Windows local CLI coexistence"],
  "hostPlatform.guide.codex.body": [
    "在 Windows 本机终端创建并启动共存节点（不通过后台 Daemon 向导启动）：",
    "Create and start a coexistence node in a local Windows terminal (not through the background daemon wizard):",
  ],
  "hostPlatform.guide.opencode.title": ["OpenCode V2：连接已运行的共享 V2 Server", "OpenCode V2: connect to a running shared V2 Server"],
  "hostPlatform.guide.opencode.body": [
    "原生 Windows 不支持 V1 与节点自启 V2；请先在本机以受限目录 ACL 启动共享 OpenCode V2 Server，并在配置中显式开启 opencodeUnsafeTools=true 后使用 CLI 接入。",
    "Native Windows supports neither V1 nor a V2 started by the node; first start a shared OpenCode V2 Server locally with a restricted directory ACL, set opencodeUnsafeTools=true explicitly in its configuration, then join it from the CLI.",
  ],
  "hostPlatform.guide.antigravity.title": ["Antigravity（ACP）：按需开启环境变量", "Antigravity (ACP): opt in with an environment variable"],
  "hostPlatform.guide.antigravity.body": [
    "如确需在原生 Windows Daemon 上启用 Antigravity（ACP），请在宿主机设置环境变量并重启 Daemon：",
    "If you do need Antigravity (ACP) on a native Windows daemon, set the environment variable on the host and restart the daemon:",
  ],
});

const trimmed = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function normalizeHostPlatform(value: unknown): string | null {
  const text = trimmed(value).toLowerCase();
  return text.length >= 1 && text.length <= 32 ? text : null;
}

export function formatHostPlatformLabel(value: string): string {
  return ({ win32: "Windows", darwin: "macOS", linux: "Linux" } as Record<string, string>)[value] ?? value;
}

export function parseWindowsRuntimeBoundaries(value: unknown): WindowsRuntimeBoundaries | null {
  if (!isObject(value)) return null;
  const out: WindowsRuntimeBoundaries = {};
  for (const [key, raw] of Object.entries(value)) {
    if (!isObject(raw) || typeof raw.daemon_create_supported !== "boolean") continue;
    const supported = raw.daemon_create_supported;
    const kind = KINDS.includes(raw.kind as WindowsBoundaryKind) ? (raw.kind as WindowsBoundaryKind) : supported ? "daemon_supported" : "unsupported";
    const entry: WindowsRuntimeBoundary = {
      runtime: trimmed(raw.runtime) || key,
      daemon_create_supported: supported,
      kind,
      cli_path_available: raw.cli_path_available === true,
      reason: trimmed(raw.reason),
    };
    if (trimmed(raw.entry_hint)) entry.entry_hint = trimmed(raw.entry_hint);
    out[key] = entry;
  }
  return Object.keys(out).length ? out : null;
}

const capabilities = (daemon: HostSupervisor) => (isObject(daemon.daemon_capabilities) ? daemon.daemon_capabilities : {});
const rawPlatform = (daemon: HostSupervisor) => daemon.host_platform ?? capabilities(daemon).host_platform;
const rawBoundaries = (daemon: HostSupervisor) => daemon.windows_runtime_boundaries ?? capabilities(daemon).windows_runtime_boundaries;

export const hostPlatformOf = (daemon: HostSupervisor): string | null => normalizeHostPlatform(rawPlatform(daemon));
export const windowsBoundariesOf = (daemon: HostSupervisor): WindowsRuntimeBoundaries | null => parseWindowsRuntimeBoundaries(rawBoundaries(daemon));

export function normalizeHostSupervisorWindowsFields(daemon: HostSupervisor): HostSupervisor {
  const has = (k: string) => k in daemon || k in capabilities(daemon);
  if (!has("host_platform") && !has("windows_runtime_boundaries")) return daemon;
  return { ...daemon, host_platform: hostPlatformOf(daemon), windows_runtime_boundaries: windowsBoundariesOf(daemon) };
}

export const isNativeWindowsDaemon = (daemon: HostSupervisor): boolean =>
  hostPlatformOf(daemon) === "win32" || windowsBoundariesOf(daemon) !== null;

export function isRuntimeBlockedByWindowsBoundary(daemon: HostSupervisor, runtime: string): boolean {
  return windowsBoundariesOf(daemon)?.[runtime]?.daemon_create_supported === false;
}

export function daemonForWizardPartition(daemon: HostSupervisor, runtimes?: string[]): HostSupervisor {
  const list = Array.isArray(daemon.runtimes_supported) ? (daemon.runtimes_supported as unknown[]).filter((r): r is string => typeof r === "string") : runtimes ?? [];
  return { ...daemon, runtimes_supported: list.filter((r) => !isRuntimeBlockedByWindowsBoundary(daemon, r)) };
}

export const runtimeLabel = (runtime: string): string =>
  LABELLED_RUNTIMES.includes(runtime) ? t(`hostPlatform.runtime.${runtime}`) : runtime;

export const kindTag = (kind: WindowsBoundaryKind): string =>
  kind === "daemon_supported" ? t("hostPlatform.kind.supported") : t(`hostPlatform.kind.${kind}`);

const runtimeDetail = (runtime: string) =>
  RUNTIME_ORDER.includes(runtime) ? t(`hostPlatform.detail.${runtime}`) : t("hostPlatform.detail.other");

export interface WindowsGuidanceRow {
  runtime: string;
  label: string;
  kind: WindowsBoundaryKind;
  kindTag: string;
  detail: string;
  entryHint?: string;
}

export interface WindowsCommandGuide {
  title: string;
  body: string;
  command: string;
}

export interface WindowsWizardGuidance {
  title: string;
  supportedLabels: string[];
  summary: string;
  unsupported: WindowsGuidanceRow[];
  selectedBlockedReason: string | null;
  offerClaudeSdk: boolean;
  guides: WindowsCommandGuide[];
}

// Without boundaries from the supervisor, the two runtimes users ask for most.
const DEFAULT_BLOCKED: WindowsRuntimeBoundaries = {
  "codex-app-server": { runtime: "codex-app-server", daemon_create_supported: false, kind: "cli_only", cli_path_available: false, reason: "" },
  "opencode-cli": { runtime: "opencode-cli", daemon_create_supported: false, kind: "cli_shared_v2_only", cli_path_available: false, reason: "" },
};

const orderOf = (runtime: string) => {
  const i = RUNTIME_ORDER.indexOf(runtime);
  return i < 0 ? RUNTIME_ORDER.length : i;
};

export function buildWindowsWizardGuidance(
  daemon: HostSupervisor,
  options: { selectedRuntimeId?: string; canSwitchToClaudeSdk?: boolean } = {},
): WindowsWizardGuidance | null {
  if (!isNativeWindowsDaemon(daemon)) return null;
  const boundaries = windowsBoundariesOf(daemon);
  const entries = boundaries ?? DEFAULT_BLOCKED;
  const partition = daemonForWizardPartition(daemon, boundaries ? Object.keys(boundaries).filter((k) => boundaries[k].daemon_create_supported) : []);
  const creatable = partition.runtimes_supported as string[];
  const supportedLabels = creatable.length ? creatable.map(runtimeLabel) : [runtimeLabel(CLAUDE_SDK)];
  const blocked = Object.entries(entries)
    .filter(([, e]) => !e.daemon_create_supported)
    .sort(([a], [b]) => orderOf(a) - orderOf(b) || (a < b ? -1 : a > b ? 1 : 0));
  const unsupported = blocked.map(([runtime, e]) => {
    const row: WindowsGuidanceRow = { runtime, label: runtimeLabel(runtime), kind: e.kind, kindTag: kindTag(e.kind), detail: runtimeDetail(runtime) };
    if (e.entry_hint) row.entryHint = e.entry_hint;
    return row;
  });
  const selected = options.selectedRuntimeId ?? "";
  const selectedEntry = selected ? entries[selected] : undefined;
  const selectedBlockedReason =
    selectedEntry && !selectedEntry.daemon_create_supported ? selectedEntry.reason || runtimeDetail(selected) : null;
  const guides: WindowsCommandGuide[] = [
    { title: t("hostPlatform.guide.codex.title"), body: t("hostPlatform.guide.codex.body"), command: CODEX_COPRESENCE_COMMAND },
    {
      title: t("hostPlatform.guide.opencode.title"),
      body: t("hostPlatform.guide.opencode.body"),
      command: entries["opencode-cli"]?.entry_hint || OPENCODE_SHARED_CONFIG,
    },
  ];
  const acp = entries["antigravity-acp"];
  if (acp?.kind === "opt_in_disabled") {
    guides.push({
      title: t("hostPlatform.guide.antigravity.title"),
      body: t("hostPlatform.guide.antigravity.body"),
      command: acp.entry_hint || ACP_OPT_IN_COMMAND,
    });
  }
  return {
    title: t("hostPlatform.title"),
    supportedLabels,
    summary: t("hostPlatform.summary", { labels: supportedLabels.join(t("hostPlatform.joiner")) }),
    unsupported,
    selectedBlockedReason,
    offerClaudeSdk: options.canSwitchToClaudeSdk !== false && selected !== CLAUDE_SDK,
    guides,
  };
}

export function describeWindowsRuntimeRefusalError(text: string): string | null {
  const at = text.toLowerCase().indexOf(REFUSAL_MARK);
  if (at < 0) return null;
  const runtime = (/^[a-z0-9._-]*/i.exec(text.slice(at + REFUSAL_MARK.length).trim())?.[0] ?? "").toLowerCase();
  if (runtime === "codex-app-server" || runtime === "codex-sdk" || runtime === "antigravity-acp") return t(`hostPlatform.refusal.${runtime}`);
  if (runtime.startsWith("opencode")) return t("hostPlatform.refusal.opencode");
  return t("hostPlatform.refusal.other");
}
