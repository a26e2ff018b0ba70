import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import {
  buildNodeMcpEditDraft,
  buildNodeMcpEditPlan,
  executeNodeMcpConfigSave,
  resolveNodeMcpEditAvailability,
  sanitizeMcpErrorText,
  validateChannelEntry,
  validatePeerEntry,
  validateSafeFlagsDraft,
  validateUploadAllowlistEntry,
  type McpDraft,
  type McpStep,
  type SafeFlagsDraft,
} from "./model";
import { buildNodeMcpPanelView, flagRows, parseMcpHealth } from "./panel";

beforeAll(() => setLanguagePreference("zh"));

describe("communication settings", () => {
  it.each([
    ["read-only view", { readOnly: true, node: { viewer_can: { permission_mode: true } } }, false],
    ["no right reported", { readOnly: false, node: {} }, false],
    ["a right that is not exactly true", { readOnly: false, node: { viewer_can: { permission_mode: "yes" } } }, false],
    ["the owner side", { readOnly: false, node: { viewer_can: { permission_mode: true } } }, true],
  ])("editable: %s", (_, input, editable) => {
    expect(resolveNodeMcpEditAvailability(input).permissions).toBe(editable);
  });

  it("reads an unknown mode as normal and an empty list as unrestricted", () => {
    expect(buildNodeMcpEditDraft({ permission_mode: "auto", peer_allowlist: [] })).toMatchObject({ permissionMode: "normal", peerMode: "unrestricted", peers: [] });
    expect(buildNodeMcpEditDraft({ permission_mode: "readonly", peer_allowlist: ["a", 3, "b"] })).toMatchObject({ permissionMode: "readonly", peerMode: "restricted", peers: ["a", "b"] });
  });

  it.each([
    ["", [], "请输入节点标识。"],
    ["a b", [], "节点标识不能包含空白或控制字符（≤128 字符）。"],
    ["a\u3000b", [], "节点标识不能包含空白或控制字符（≤128 字符）。"],
    ["a\ufeffb", [], "节点标识不能包含空白或控制字符（≤128 字符）。"],
    ["x".repeat(129), [], "节点标识不能包含空白或控制字符（≤128 字符）。"],
    ["a", ["a"], "该节点已在列表中。"],
    ["b", Array.from({ length: 64 }, (_, i) => `p${i}`), "白名单已达上限（最多 64 项）。"],
    [" 张三 ", [], null],
  ])("peer %j", (entry, peers, error) => {
    expect(validatePeerEntry(entry, peers)).toBe(error);
  });

  const noFlags: SafeFlagsDraft = { timeout: "", maxTurns: "", budget: "", permissionMode: "", skipGitRepoCheck: "unset" };
  const open: McpDraft = { permissionMode: "normal", peerMode: "unrestricted", peers: [], channels: [], uploadAllowlist: [], flags: noFlags };
  it.each([
    ["nothing changed", open, open, []],
    ["mode only", open, { ...open, permissionMode: "readonly" }, [{ kind: "permission", mode: "readonly" }]],
    ["restricting", open, { ...open, peerMode: "restricted", peers: ["a"] }, [{ kind: "peers", peers: ["a"] }]],
    ["lifting the restriction sends null", { ...open, peerMode: "restricted", peers: ["a"] }, open, [{ kind: "peers", peers: null }]],
    ["same peers in another order is a change", { ...open, peerMode: "restricted", peers: ["a", "b"] }, { ...open, peerMode: "restricted", peers: ["b", "a"] }, [{ kind: "peers", peers: ["b", "a"] }]],
  ] as const)("plan: %s", (_, before, after, steps) => {
    const plan = buildNodeMcpEditPlan(before, after);
    expect(plan.ok && plan.steps).toEqual(steps);
  });

  it("refuses a restricted list without entries", () => {
    expect(buildNodeMcpEditPlan(open, { ...open, peerMode: "restricted" })).toEqual({ ok: false, error: "受限白名单不能为空，请至少添加 1 个节点或切换为「不限制」。" });
  });

  it("stops at the first failed step and names the steps already applied", async () => {
    const calls: string[] = [];
    const result = await executeNodeMcpConfigSave(
      [
        { kind: "permission", mode: "readonly" },
        { kind: "peers", peers: ["a"] },
      ],
      {
        putMode: async () => (calls.push("mode"), { ok: true }),
        putPeers: async () => (calls.push("peers"), { ok: false, status: 409, error: "revision conflict" }),
      },
    );
    expect(calls).toEqual(["mode", "peers"]);
    expect(result).toEqual({ ok: false, applied: ["权限模式"], message: "部分变更已生效（权限模式），但后续提交失败：配置版本已更新（409 冲突），请点击「刷新配置」后重试。" });
  });

  it.each([
    ["Authorization: Bearer abc123secretvalue", (s: string) => !s.includes("abc123secretvalue")],
    ["cannot open /home/u/.ssh/id", (s: string) => !s.includes("/home/u") && s.includes("[path]")],
    ["see https://hub.example/x?token=1", (s: string) => !s.includes("token=1")],
    ["line\u0007one\n\ttwo", (s: string) => s === "line one two"],
  ])("sanitizes %j", (raw, holds) => {
    expect(holds(sanitizeMcpErrorText(raw))).toBe(true);
  });

  it("redacts before it cuts", () => {
    // A secret straddling the cut must not leave its head behind.
    const text = "x".repeat(150) + " password=hunter2hunter2hunter2";
    const out = sanitizeMcpErrorText(text);
    expect(out).not.toContain("hunter");
    expect(Array.from(sanitizeMcpErrorText("y".repeat(300))).length).toBe(161);
  });

  it.each([
    ["server:tessiva", [], null],
    ["  plugin:discord ", [], null],
    ["", [], "请输入通道名称。"],
    ["tessiva", [], "通道须以 server: 或 plugin: 开头，后接字母/数字/._-。"],
    ["server:-x", [], "通道须以 server: 或 plugin: 开头，后接字母/数字/._-。"],
    ["server:" + "a".repeat(65), [], "通道须以 server: 或 plugin: 开头，后接字母/数字/._-。"],
    ["server:a", ["server:a"], "该通道已在列表中。"],
    ["server:b", Array.from({ length: 16 }, (_, i) => `server:c${i}`), "通道数量已达上限（最多 16 条）。"],
  ])("channel %j", (entry, channels, error) => {
    expect(validateChannelEntry(entry, channels)).toBe(error);
  });

  const root = "禁止开放文件系统根目录。";
  const home = "禁止使用 ~、$HOME 或用户家目录变量。";
  const parent = "禁止裸 . / .. 或包含 .. 的上级穿越路径。";
  const sensitive = "禁止开放敏感目录或环境文件（如 .git / .ravo / .ssh / .env）。";
  it.each([
    ["artifacts/reports", null],
    [".gitignore", null],
    ["/srv/share/out", null],
    ["~/work", home],
    ["~\\work", home],
    ["$HOME/x", home],
    ["%USERPROFILE%\\a", home],
    ["artifacts/../x", parent],
    ["..", parent],
    [".", parent],
    ["/", root],
    ["\\", root],
    ["C:", root],
    ["C:\\", root],
    ["a/.env.local", sensitive],
    ["a/.envrc.local", sensitive],
    ["prod.env", sensitive],
    ["repo/.git/hooks", sensitive],
    ["x/codex-home", sensitive],
    ["a\u0007b", "目录不能包含控制字符。"],
    ["x".repeat(201), "单条目录最多 200 个字符。"],
  ])("upload entry %j", (entry, error) => {
    expect(validateUploadAllowlistEntry(entry, [])).toBe(error);
  });

  it("refuses a seventeenth or repeated upload entry", () => {
    const full = Array.from({ length: 16 }, (_, i) => `out/${i}`);
    expect(validateUploadAllowlistEntry("out/x", full)).toBe("白名单已达上限（最多 16 条）。");
    expect(validateUploadAllowlistEntry("out/1", ["out/1"])).toBe("该目录已在列表中。");
  });

  it.each([
    ["timeout", "1000", true],
    ["timeout", "3600000", true],
    ["timeout", "999", false],
    ["timeout", "1e3", false],
    ["timeout", " 12 ", false],
    ["maxTurns", "500", true],
    ["maxTurns", "0", false],
    ["maxTurns", "０", false],
    ["maxTurns", "12", true],
    ["budget", "0.01", true],
    ["budget", "1000", true],
    ["budget", "0.005", false],
    ["budget", "1.00001", false],
    ["budget", "", true],
  ] as const)("flag %s = %j accepted: %s", (key, value, ok) => {
    expect(validateSafeFlagsDraft({ ...noFlags, [key]: value })[key] === undefined).toBe(ok);
  });

  it.each([
    ["still reading", { configLoad: "loading" as const, config: null }, "正在读取节点配置快照，请稍候…"],
    ["no configuration on this Hub", { configLoad: "unavailable" as const, config: null }, "当前 Hub 不支持远程配置接口，仅可修改跨节点通信权限。"],
    ["a node the launcher does not run", { configLoad: "loaded" as const, config: { config_revision: 2 } }, "此节点未由 ravo 启动器托管，无法远程修改通道/标志/上传白名单（仍可修改通信权限）。"],
    ["a capable node", { configLoad: "loaded" as const, config: { config_revision: 2, config_update_capable: true } }, null],
  ])("remote config: %s", (_, input, reason) => {
    const access = resolveNodeMcpEditAvailability({ readOnly: false, node: { viewer_can: { permission_mode: true } }, ...input });
    expect(access.permissions).toBe(true);
    expect(access.remote ? null : "remoteReason" in access && access.remoteReason).toBe(reason);
  });

  it("sends only the changed safe flags, never what the snapshot holds besides", () => {
    const node = { config_snapshot: { flags: { apiKey: "sk-x", sandboxMode: "strict", timeout: 60000, uploadAllowlist: ["out"] } } };
    const before = buildNodeMcpEditDraft(node);
    expect(before.flags.timeout).toBe("60000");
    expect(before.uploadAllowlist).toEqual(["out"]);
    const after: McpDraft = { ...before, channels: ["server:tessiva"], uploadAllowlist: [], flags: { ...before.flags, timeout: "", maxTurns: "40", skipGitRepoCheck: "false" } };
    const plan = buildNodeMcpEditPlan(before, after, { remote: true });
    expect(plan.ok && plan.steps).toEqual([{ kind: "config", patch: { channels: ["server:tessiva"], flags: { timeout: null, maxTurns: 40, skipGitRepoCheck: false, uploadAllowlist: null } } }]);
    expect(plan.ok && plan.changes).toEqual(["通信通道 → 1 条", "受控上传白名单 → 清空（仅默认目录）", "安全运行标志 → 修改 timeout, maxTurns, skipGitRepoCheck"]);
    expect(plan.ok && plan.warnings).toEqual(["包含远程配置变更，提交后节点将自动重启以使新配置生效。", "修改受控上传白名单（flags.uploadAllowlist）需要网络管理员/Owner 权限。"]);
    // Without remote editing the same draft changes nothing on the Hub.
    expect(buildNodeMcpEditPlan(before, after)).toMatchObject({ ok: true, steps: [] });
    expect(buildNodeMcpEditPlan(before, { ...after, flags: { ...after.flags, budget: "0.005" } }, { remote: true })).toMatchObject({ ok: false });
  });

  const threeSteps: McpStep[] = [
    { kind: "permission", mode: "readonly" },
    { kind: "peers", peers: ["a"] },
    { kind: "config", patch: { channels: [] } },
  ];
  const okStep = async () => ({ ok: true as const });
  it.each([
    ["a 409 at the third step", { ok: false as const, status: 409, error: "revision_conflict" }, "部分变更已生效（权限模式、通信白名单），但后续提交失败：配置版本已更新（409 冲突），请点击「刷新配置」后重试。"],
    ["a lost answer", { ok: false as const, error: "pooled_fetch/maybe_sent: reset", uncertain: true }, "部分变更已生效（权限模式、通信白名单），但后续提交失败：网络或上游响应超时，变更可能已送达；请点击「刷新配置」确认最终状态。"],
    ["a member changing the upload list", { ok: false as const, error: "insufficient_role_for_security_flag" }, "部分变更已生效（权限模式、通信白名单），但后续提交失败：保存被拒绝：修改受控上传白名单（flags.uploadAllowlist）仅限网络管理员或 Owner。"],
    ["a restart", { ok: true as const, applyMode: "restart" }, "配置已下发，节点正在重启以使新配置生效。"],
    ["a hot apply", { ok: true as const, applyMode: "hot" }, "配置已保存。"],
  ])("save: %s", async (_, reply, message) => {
    const result = await executeNodeMcpConfigSave(threeSteps, { putMode: okStep, putPeers: okStep, updateConfig: async () => reply });
    expect(result.message).toBe(message);
  });
});

describe("communication panel", () => {
  it("alerts on a tessiva server without send_task and lists each server once, tessiva first", () => {
    const health = parseMcpHealth({
      status: "healthy",
      checked_at: 1700000000000,
      tessiva: { status: "degraded", connected: true, tool_count: 11.7, has_send_task: false, reason: "tessiva_mcp_missing_send_task", transport: "streamable-http" },
      servers: [{ name: "github", transport: "stdio", status: "healthy", tool_count: 4 }, { name: "TESSIVA", status: "healthy" }, { name: "browser", error: "token=abc failed at /home/u/x" }],
    });
    expect(health?.servers.map((s) => s.name)).toEqual(["tessiva", "browser", "github"]);
    expect(health?.servers[0]).toMatchObject({ transport: "http", toolCount: 11, hasSendTask: false });
    expect(health?.servers[1]?.error).not.toMatch(/abc|\/home/);
    expect(health?.totalTools).toBe(15);
    expect(health?.alert).toEqual({ kind: "degraded", reason: "tessiva_mcp_missing_send_task" });
    expect(parseMcpHealth({ status: "missing" })?.alert?.kind).toBe("missing");
    expect(parseMcpHealth({ status: "fine", servers: [] })).toBeNull();
  });

  it("reads health from the first source that parses and every field from where it was reported", () => {
    const view = buildNodeMcpPanelView({
      node: { permission_mode: "restricted", peers: null, config_snapshot: { mcp_health: { status: "healthy" }, channels: "server:a, plugin:b server:a" } },
      config: { config_revision: 7, mcp_health: { status: "bogus" }, flags: { upload_roots: ["out", "out"], token: "x", timeout: 90000, sandboxMode: "strict", maxTurns: 5, note: "n".repeat(60), list: [1, 2, 3, 4, 5, 6] } },
      session: null,
      configLoad: "loaded",
      editable: true,
      remoteEditable: true,
    });
    expect(view.health?.status).toBe("healthy");
    expect(view.permissionMode).toBe("受限 (restricted)");
    expect(view.peers).toEqual({ kind: "text", text: "不限制（任意同网节点）" });
    expect(view.channels).toEqual({ kind: "list", items: ["server:a", "plugin:b"] });
    expect(view.upload).toEqual({ kind: "list", items: ["out"] });
    expect(view.flags?.map((f) => [f.key, f.value, f.highRisk])).toEqual([
      ["sandboxMode", "strict", true],
      ["timeout", "90s", false],
      ["maxTurns", "5", false],
      ["list", "1, 2, 3, 4 (+2)", false],
      ["note", "n".repeat(45) + "...", false],
    ]);
    expect(view.footer).toBe("当前配置快照 rev 7；支持在线可视化编辑并通过安全链路保存。");
  });

  it.each([
    ["never reported", {}, "未上报", "未上报"],
    ["an empty list", { peers: [], channels: [] }, "已限制（空名单）", "未配置"],
  ])("peers and channels: %s", (_, node, peers, channels) => {
    const view = buildNodeMcpPanelView({ node, config: null, session: null, configLoad: "unavailable", editable: false, remoteEditable: false });
    expect(view.peers).toEqual({ kind: "text", text: peers });
    expect(view.channels).toEqual({ kind: "text", text: channels });
    expect(view.upload).toEqual({ kind: "text", text: "当前 Hub 未提供配置详情" });
    expect(view.footer).toBe("只读展示当前生效快照。");
  });

  it("shows timeouts of whole seconds in seconds and others in milliseconds", () => {
    expect(flagRows({ grokAcpTimeoutMs: 1500, timeout: 3000, skipGitRepoCheck: true }).map((f) => f.value)).toEqual(["3s", "1500ms", "true"]);
  });
});
