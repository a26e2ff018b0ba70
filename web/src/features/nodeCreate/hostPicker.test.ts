import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { PickGuard, brandChips, buildHostPickerRows, filterHostRows, looksSignedOut, middleTruncate, readinessChips } from "./hostPicker";

beforeAll(() => setLanguagePreference("zh"));

const ready = (...ids: string[]) => Object.fromEntries(ids.map((id) => [id, { state: "ready" }]));
const row = (d: Record<string, unknown>) => buildHostPickerRows([{ daemon_node_id: "dmn-0000aaaa", online: true, can_create_nodes: true, ...d }])[0]!;

describe("host picker rows", () => {
  it("cuts a long name in the middle by code points and tells equal names apart by the id's end", () => {
    const long = "研发部门的构建服务器-" + "a".repeat(30);
    expect(Array.from(middleTruncate(long))).toHaveLength(34);
    expect(middleTruncate(long)).toBe("研发部门的构建服务器-aaaaaa…" + "a".repeat(16));
    const rows = buildHostPickerRows([
      { daemon_node_id: "n-1111", alias: "daemon-box", online: true },
      { daemon_node_id: "n-2222", hostname: "box", online: true },
      { daemon_node_id: "n-0123456789" },
    ]);
    expect(rows.map((r) => r.name)).toEqual(["box · 1111", "box · 2222", "23456789"]);
  });

  it.each([
    ["offline", { online: false }, "offline", "离线 · 等待重新连接", false],
    ["no permission", { can_create_nodes: false, create_nodes_blocked_reason: "permission_denied" }, "no_permission", "无创建权限 · 请联系管理员", false],
    ["blocked by an old version", { can_create_nodes: false, create_nodes_blocked_reason: "agent_node_version_too_old" }, "blocked", "暂不可创建 · 请升级服务器", false],
    ["blocked otherwise", { can_create_nodes: false, create_nodes_blocked_reason: "ravo_bin_unknown" }, "blocked", "暂不可创建 · 请检查服务器", false],
    ["capability not reported", { can_create_nodes: undefined, runtimes_supported: ["codex-app-server", "opencode-cli"] }, "unknown", "未上报 · 创建能力未上报 · 支持 2 种运行时", true],
    [
      "online with telemetry and two ready runtimes",
      { host_telemetry: { alert_level: "yellow", cpu_cores: 8, mem_gb: 15.6 }, runtime_readiness: { ...ready("codex-app-server", "opencode-cli"), "claude-code-cli": { state: "missing_cli" } } },
      "online",
      "有告警 · 8 核 · 15.6 GB · 2 种运行时就绪",
      true,
    ],
    ["online, measured, nothing ready", { host_telemetry: { alert_level: "green" }, runtime_readiness: { "codex-app-server": { state: "not_logged_in" } } }, "online", "在线 · 暂无就绪运行时", true],
  ])("%s", (_, fields, kind, status, pickable) => {
    expect(row(fields)).toMatchObject({ kind, status, pickable });
  });

  it.each([
    ["no list", {}, null],
    ["an empty list", { allowed_secret_keys: [] }, "密钥授权：未授权任何密钥"],
    ["two keys", { allowed_secret_keys: ["OPENAI_API_KEY", "GH_TOKEN"] }, "密钥授权：OPENAI_API_KEY · GH_TOKEN"],
    ["eight keys", { allowed_secret_keys: ["A", "B", "C", "D", "E", "F", "G", "H"] }, "密钥授权：A · B · C · D · E · F 等 2 个"],
  ])("secret keys: %s", (_, fields, line) => {
    expect(row(fields).secretKeys).toBe(line);
  });
});

describe("readiness chips", () => {
  it("shows the ready runtimes, supported ones first, and sums up the rest", () => {
    const chips = readinessChips({
      runtimes_supported: ["opencode-cli", "codex-app-server", "claude-code-cli"],
      runtime_readiness: { "codex-app-server": { state: "ready", version: "0.41.0", shared_login_count: 3 }, "opencode-cli": { state: "ready" }, "claude-code-cli": { state: "missing_cli" }, "grok-build-acp": { state: "unknown" }, "antigravity-acp": { state: "no_network" } },
    });
    expect(chips.ready).toEqual([
      { runtime: "opencode-cli", title: "opencode-cli：可以创建" },
      { runtime: "codex-app-server", title: "codex-app-server：可以创建（0.41.0）；与 3 个节点共用登录" },
    ]);
    expect(chips.others).toBe("另外 3 个 runtime：2 个不可用，1 个未检测");
    expect(chips.othersTitle.split("\n")).toEqual(["claude-code-cli：这台机器上没找到这个 runtime 的命令行", "grok-build-acp：未检测", "antigravity-acp：这台机器连不上这个 runtime 的服务"]);
  });

  it.each([
    ["nothing measured or listed", {}, ""],
    ["only unmeasured runtimes", { runtimes_supported: ["codex-app-server"] }, "另外 1 个 runtime：1 个未检测"],
    ["only blocked ones", { runtime_readiness: { "codex-app-server": { state: "not_logged_in" } } }, "另外 1 个 runtime：1 个不可用"],
  ])("the rest when %s", (_, daemon, others) => {
    expect(readinessChips(daemon).others).toBe(others);
  });
});

describe("brand chips and search", () => {
  const rows = buildHostPickerRows([
    { daemon_node_id: "a", alias: "build-box", hostname: "build.lan", online: true, runtime_readiness: ready("codex-app-server", "claude-code-cli") },
    { daemon_node_id: "b", alias: "gpu-box", online: true, runtime_readiness: { ...ready("codex-app-server"), "antigravity-acp": { state: "not_logged_in" } } },
    { daemon_node_id: "c", alias: "old-mac", online: false, runtimes_supported: ["opencode-cli"] },
  ]);
  const names = (query: string, brand: string | null = null) => filterHostRows(rows, query, brand).map((r) => r.fullName);

  it("counts the hosts with a brand ready, and leaves out brands no host has ready", () => {
    expect(brandChips(rows)).toEqual([
      { id: "codex", label: "Codex", count: 2 },
      { id: "claude", label: "Claude", count: 1 },
    ]);
    expect(names("", "claude")).toEqual(["build-box"]);
  });

  it.each([
    ["a host name", "BUILD.lan", ["build-box"]],
    ["a runtime id", "opencode-cli", ["old-mac"]],
    ["agy finds Antigravity", "agy", ["gpu-box"]],
    ["反重力 finds Antigravity", "反重力", ["gpu-box"]],
    ["claude code finds Claude", "claude code", ["build-box"]],
    ["nothing", "windows", []],
  ])("%s", (_, query, expected) => {
    expect(names(query)).toEqual(expected);
  });

  it("a search and a brand filter narrow together", () => {
    expect(names("box", "codex")).toEqual(["build-box", "gpu-box"]);
    expect(names("gpu", "claude")).toEqual([]);
  });
});

describe("picking a host", () => {
  it("takes one pick per 600 ms, and none of a host that cannot create", () => {
    let now = 1000;
    const guard = new PickGuard(() => now);
    expect(guard.accept({ pickable: false })).toBe(false);
    expect(guard.accept({ pickable: true })).toBe(true);
    now += 599;
    expect(guard.accept({ pickable: true })).toBe(false);
    now += 1;
    expect(guard.accept({ pickable: true })).toBe(true);
  });

  it.each([
    ["HTTP 401", true],
    ["not_network_member", true],
    ["permission denied by hub", true],
    ["HTTP 502", false],
    ["读取主机列表失败，请检查网络或 Hub 连接后重试", false],
  ])("a failed read of %s means a lost sign-in: %s", (error, expected) => {
    expect(looksSignedOut(error)).toBe(expected);
  });
});
