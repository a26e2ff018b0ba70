import { pinyin } from "pinyin-pro";
import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { AWAIT_LIMIT_MS, CreateAwaiter, buildQuickCreateSpec, createRequestVerdict, creationConfirmed } from "./createFlow";
import { hostPhase, isLocalDaemonMatch, orderDaemonsLocalFirst, pickDefaultDaemon } from "./daemons";
import { checkWorkdir, joinWorkdir, slugForName, suggestDefaultNodeName } from "./names";
import { classifyRuntimesForDaemon, primaryAction, readinessFor } from "./readiness";
import { runtimeById } from "./runtimes";
import { createRefusalText } from "./useQuickCreate";

beforeAll(() => setLanguagePreference("zh"));

const romanize = (s: string) => pinyin(s, { toneType: "none", type: "array", nonZh: "consecutive", v: true });

describe("readinessFor", () => {
  it.each([
    ["no map", {}, { measured: false, chip: null, selectable: true }],
    ["a list instead of a map", { runtime_readiness: [{ state: "ready" }] }, { measured: false, chip: null, selectable: true }],
    ["runtime missing from the map", { runtime_readiness: { other: { state: "ready" } } }, { measured: true, state: "unknown", chip: "unknown", note: "未检测", selectable: true }],
    ["ready with a shared login", { runtime_readiness: { codex: { state: "ready", version: "0.9", shared_login_count: 2.7 } } }, { chip: "ready", selectable: true, version: "0.9", sharedLoginWarning: "与 2 个节点共用登录" }],
    ["ready alone", { runtime_readiness: { codex: { state: "ready", shared_login_count: 1 } } }, { chip: "ready", sharedLoginWarning: "" }],
    ["unknown with a found CLI and a reason", { runtime_readiness: { codex: { state: "unknown", cli: "found", reason: " slow " } } }, { chip: "unknown", selectable: true, cliDetected: true, note: "已检测到 CLI；slow" }],
    ["unknown with a version only", { runtime_readiness: { codex: { state: "weird", version: "1.2" } } }, { state: "unknown", cliDetected: true, note: "已检测到 CLI 1.2" }],
    ["unknown, nothing found, a reason", { runtime_readiness: { codex: { state: "unknown", reason: "probe failed" } } }, { cliDetected: false, note: "未检测：probe failed" }],
    ["not logged in, no reason", { runtime_readiness: { codex: { state: "not_logged_in" } } }, { chip: "blocked", icon: "✗", selectable: false, reason: "这台机器上这个 runtime 还没登录" }],
    ["missing CLI with the daemon's words", { runtime_readiness: { codex: { state: "missing_cli", reason: "codex not on PATH" } } }, { chip: "blocked", selectable: false, note: "codex not on PATH" }],
    ["no network", { runtime_readiness: { codex: { state: "no_network" } } }, { selectable: false, reason: "这台机器连不上这个 runtime 的服务" }],
  ])("%s", (_, daemon, expected) => {
    expect(readinessFor(daemon, "codex")).toMatchObject(expected);
  });
});

describe("classifyRuntimesForDaemon", () => {
  const verdictOf = (daemon: Record<string, unknown> | null, id: string) => classifyRuntimesForDaemon(daemon).find((v) => v.runtime.id === id);

  it.each([
    ["without a daemon every runtime is optional", null, "codex-app-server", { status: "available", badge: "可选" }],
    ["not in the daemon's list", { runtimes_supported: ["opencode-cli"] }, "codex-app-server", { status: "unavailable", badge: "未支持", short: "暂不支持" }],
    ["unsupported version", { runtime_readiness: { "codex-app-server": { state: "unsupported_version" } } }, "codex-app-server", { status: "unavailable", badge: "未支持" }],
    ["ready", { runtime_readiness: { "codex-app-server": { state: "ready" } } }, "codex-app-server", { status: "ready", badge: "已就绪" }],
    ["unknown but detected", { runtime_readiness: { "codex-app-server": { state: "unknown", cli: "bundled" } } }, "codex-app-server", { status: "ready", badge: "已检测到" }],
    ["nothing measured", { runtime_readiness: {} }, "codex-app-server", { status: "available", badge: "可用" }],
    ["not logged in", { runtime_readiness: { "codex-app-server": { state: "not_logged_in" } } }, "codex-app-server", { status: "unavailable", badge: "未登录", short: "需登录" }],
    ["missing CLI", { runtime_readiness: { "codex-app-server": { state: "missing_cli" } } }, "codex-app-server", { status: "unavailable", badge: "未就绪", short: "未安装" }],
    ["OpenCode at v2.1 only", { runtime_readiness: { "opencode-cli": { state: "ready", version: "v2.1" } } }, "opencode-cli", { status: "unavailable", badge: "仅 V2" }],
    ["OpenCode V1 is fine", { runtime_readiness: { "opencode-cli": { state: "ready", version: "1.4" } } }, "opencode-cli", { status: "ready" }],
    ["Windows boundary without creation", { host_platform: "win32", windows_runtime_boundaries: { "codex-app-server": { kind: "cli_only", daemon_create_supported: false } } }, "codex-app-server", { status: "unavailable", badge: "未支持" }],
  ])("%s", (_, daemon, id, expected) => {
    expect(verdictOf(daemon, id)).toMatchObject(expected);
  });

  it("sorts ready before available before unavailable, keeping the table's order within each", () => {
    const daemon = { runtime_readiness: { "claude-agent-sdk": { state: "not_logged_in" }, "opencode-cli": { state: "ready" }, "codex-app-server": { state: "ready" } } };
    const ids = classifyRuntimesForDaemon(daemon).map((v) => `${v.status}:${v.runtime.id}`);
    expect(ids.slice(0, 2)).toEqual(["ready:codex-app-server", "ready:opencode-cli"]);
    expect(ids[ids.length - 1]).toBe("unavailable:claude-agent-sdk");
  });

  it.each([
    ["something usable", { runtime_readiness: { "opencode-cli": { state: "ready" } } }, "create"],
    ["nothing signed in", { runtimes_supported: ["codex-app-server", "claude-code-cli"], runtime_readiness: { "codex-app-server": { state: "not_logged_in" }, "claude-code-cli": { state: "not_logged_in" } } }, "guide"],
    ["a CLI to install", { runtimes_supported: ["codex-app-server"], runtime_readiness: { "codex-app-server": { state: "missing_cli" } } }, "install"],
  ])("primary action with %s", (_, daemon, kind) => {
    expect(primaryAction(classifyRuntimesForDaemon(daemon), daemon).kind).toBe(kind);
  });
});

describe("daemons", () => {
  it.each([
    ["by node id", { daemon_node_id: "d1" }, { nodeId: "d1" }, true],
    ["by a remembered local id", { daemon_node_id: "d2" }, { nodeId: "d1", localDaemonIds: ["d2"] }, true],
    ["by host name without .local and case", { daemon_node_id: "x", hostname: "Mac.local" }, { hostname: "mac" }, true],
    ["another host", { daemon_node_id: "x", hostname: "box" }, { hostname: "mac", daemonName: "box" }, false],
    ["alias only when there is no host name", { daemon_node_id: "x", alias: "my-daemon" }, { daemonName: "my-daemon" }, true],
  ])("isLocalDaemonMatch %s", (_, daemon, identity, expected) => {
    expect(isLocalDaemonMatch(daemon, identity)).toBe(expected);
  });

  it("lists an offline local daemon before a ready remote one, and chooses it", () => {
    const remote = { daemon_node_id: "r", alias: "build", online: true, can_create_nodes: true };
    const local = { daemon_node_id: "l", alias: "zz-local", online: false };
    const isLocal = (d: Record<string, unknown>) => d.daemon_node_id === "l";
    const ordered = orderDaemonsLocalFirst([remote, local], isLocal);
    expect(ordered.map((d) => d.daemon_node_id)).toEqual(["l", "r"]);
    expect(pickDefaultDaemon(ordered, isLocal)?.daemon_node_id).toBe("l");
    expect(hostPhase({ loading: false, error: false, daemon: local, local: true })).toBe("local_offline");
    expect(hostPhase({ loading: false, error: false, daemon: { ...remote, online: false }, local: false })).toBe("remote_offline");
    expect(hostPhase({ loading: false, error: false, daemon: { ...remote, can_create_nodes: false }, local: false })).toBe("online_blocked");
  });
});

describe("names and directories", () => {
  it("skips names in use whatever their case", () => {
    expect(suggestDefaultNodeName(runtimeById("codex-app-server"), ["Codex助手1", "codex助手2"])).toBe("Codex助手3");
    expect(suggestDefaultNodeName(undefined, [])).toBe("AI助手1");
  });

  it.each([
    ["张三", "zhang-san"],
    ["3号", "node-3-hao"],
    ["绿", "lv"],
    ["Codex助手3", "codex-zhu-shou-3"],
    ["--My  Node--", "my-node"],
  ])("slug of %s is %s", (name, slug) => {
    expect(slugForName(name, romanize)).toBe(slug);
  });

  it("falls back to a random slug and never ends a cut slug in -", () => {
    const zeros = (b: Uint8Array) => b.fill(0);
    expect(slugForName("😀", romanize, zeros)).toBe("node-aaaaaa");
    const long = slugForName("a".repeat(63) + " b", romanize);
    expect(long).toBe("a".repeat(63));
  });

  it.each([
    ["/srv/agents", "/srv/agents/x"],
    ["/srv/agents//", "/srv/agents/x"],
    ["C:\\work", "C:\\work\\x"],
    ["C:\\work\\", "C:\\work\\x"],
  ])("joins %s with its own separator", (root, joined) => {
    expect(joinWorkdir(root, "x")).toBe(joined);
  });

  it.each([
    ["", undefined, "请填写工作目录"],
    ["work/a", undefined, "需要绝对路径（以 / 或 ~/ 开头）"],
    ["~/", undefined, "不能直接用家目录，请用它下面的子目录"],
    ["~/项目", undefined, "目录名只能用英文字母、数字等 ASCII 字符（中文请用拼音）"],
    // Only the part below the root must be ASCII.
    ["/home/张三/agents/a", "/home/张三/agents", null],
    ["C:\\work\\a", undefined, null],
    ["~", undefined, "不能直接用家目录，请用它下面的子目录"],
  ])("checkWorkdir(%j)", (path, root, error) => {
    expect(checkWorkdir(path, root)).toBe(error);
  });
});

describe("create request", () => {
  it("sends the Codex full-access flags only when auto execution is chosen", () => {
    expect(buildQuickCreateSpec({ name: " Codex助手1 ", runtime: "codex-app-server", codexPermission: "safe" })).toEqual({
      name: "Codex助手1",
      runtime: "codex-app-server",
      flags: { permissionMode: "default", copresence: true },
    });
    expect(buildQuickCreateSpec({ name: "a", runtime: "codex-app-server", codexPermission: "auto_execute", workdir: "/w/a" })).toMatchObject({
      flags: { approvalPolicy: "never", sandboxMode: "danger-full-access", skipGitRepoCheck: true, copresenceFullAccess: true },
      workdir: "/w/a",
    });
    expect(buildQuickCreateSpec({ name: "a", runtime: "opencode-cli", codexPermission: "auto_execute" })).toEqual({
      name: "a",
      runtime: "opencode-cli",
      model: "opencode/mimo-v2.6-flash-free",
      flags: { permissionMode: "default" },
    });
  });

  it.each([
    [null, { kind: "unknown" }],
    [{ status: "delivered" }, { kind: "waiting", text: "daemon 已收到创建请求,正在启动…" }],
    [{ status: "started" }, { kind: "waiting", text: "daemon 已启动子进程,等待它向 Hub 注册…" }],
    [{ status: "pending" }, { kind: "waiting", text: "创建请求已下发,等待 daemon 领取…" }],
    [{ status: "rejected" }, { kind: "failed", text: "daemon 拒绝了这次创建" }],
    [{ status: "failed", error: "workdir_is_home" }, { kind: "failed", text: "daemon 启动子节点失败:工作目录不能是家目录本身(workdir_is_home)" }],
    [{ status: "runtime_capability_check_failed", runtime: "grok-build-acp", error: "no acp" }, { kind: "failed", text: "daemon 说它不支持 grok-build-acp runtime:no acp" }],
    [
      { status: "runtime_capability_check_failed", runtime: "codex-app-server", error: "tmux: not found" },
      { kind: "failed", text: "目标机器起不来 Codex 共存节点：它需要装好 tmux 和 codex，并且已经登录 codex（在那台机器上运行 codex login）。tmux: not found" },
    ],
  ])("verdict of %j", (status, expected) => {
    expect(createRequestVerdict(status)).toMatchObject(expected);
  });

  it.each([
    ["unknown flag approvalPolicy", /Codex 自动执行（approvalPolicy \/ sandboxMode 等）/],
    ["invalid_flags: copresence", /还不支持建 Codex 共存节点/],
    ["unsupported field opencodeGeneration", /不支持 V2 创建协议/],
    ["runtime_unsupported_on_windows: codex-app-server", /^原生 Windows Daemon 不能直接创建 Codex/],
    ["node_name_conflict", /^这个名字已经有节点在用$/],
    ["copresence busy", /^copresence busy$/],
  ])("a refusal of %s is explained", (error, text) => {
    expect(createRefusalText(error)).toMatch(text);
  });

  const target = { requestId: "req-1", name: "a", runtime: "codex-app-server" };
  const done = { request_id: "req-1", child_name: "a", runtime: "codex-app-server", status: "succeeded", child_node_id: "n9" };
  const live = [{ node_id: "n9", alias: "a", status: "idle" }];
  it.each([
    ["everything agrees", done, target, live, true],
    ["another request", { ...done, request_id: "req-2" }, target, live, false],
    ["another child name", { ...done, child_name: "b" }, target, live, false],
    ["another runtime", { ...done, runtime: "opencode-cli" }, target, live, false],
    ["no child id", { ...done, child_node_id: "" }, target, live, false],
    ["session not up yet", done, target, [{ node_id: "n9", alias: "a", status: "offline" }], false],
    ["session of another node", done, target, [{ node_id: "n8", alias: "a", status: "idle" }], false],
    ["launch proof required and missing", done, { ...target, launchVerification: true }, live, false],
    ["launch proof given", { ...done, launch_verified_at: 1767225600000 }, { ...target, launchVerification: true }, live, true],
  ])("creationConfirmed: %s", (_, status, tgt, sessions, expected) => {
    expect(creationConfirmed(status, tgt, sessions)).toBe(expected);
  });
});

describe("CreateAwaiter", () => {
  function clock() {
    let now = 0;
    return { now: () => now, sleep: async (ms: number) => void (now += ms), advance: (ms: number) => void (now += ms) };
  }

  it("confirms once the request succeeded and the session is live", async () => {
    const c = clock();
    const statuses = [{ status: "delivered" }, { status: "delivered" }, { status: "started" }, { request_id: "r", child_name: "a", status: "succeeded", child_node_id: "n" }];
    const seen: string[] = [];
    let reads = 0;
    const awaiter = new CreateAwaiter(
      { requestId: "r", name: "a", runtime: "codex-app-server" },
      { ...c, readRequest: async () => statuses[Math.min(reads++, statuses.length - 1)], readSessions: async () => [{ node_id: "n", alias: "a", status: "idle" }], onStatus: (s) => seen.push(s) },
    );
    expect(await awaiter.run()).toEqual({ kind: "confirmed" });
    expect(seen[0]).toBe("daemon 已收到创建请求,正在启动…");
  });

  it("ends with the last waiting verdict's time-out text, but lets a pass running at the limit count", async () => {
    const c = clock();
    const waiting = new CreateAwaiter(
      { requestId: "r", name: "a", runtime: "x" },
      { ...c, readRequest: async () => ({ status: "started" }), readSessions: async () => [], onStatus: () => {} },
    );
    const result = await waiting.run();
    expect(result.kind).toBe("timeout");
    expect(result.kind === "timeout" && result.text).toContain("45s 内还没确认向 Hub 注册");
    expect(c.now()).toBeGreaterThanOrEqual(AWAIT_LIMIT_MS);

    const late = clock();
    let pass = 0;
    const confirmedLate = new CreateAwaiter(
      { requestId: "r", name: "a", runtime: "x" },
      {
        ...late,
        readRequest: async () => (pass >= 2 ? { request_id: "r", child_name: "a", status: "succeeded", child_node_id: "n" } : { status: "started" }),
        // The pass that crosses the limit is still in flight when its reads answer.
        readSessions: async () => {
          if (++pass === 2) late.advance(AWAIT_LIMIT_MS);
          return [{ node_id: "n", alias: "a", status: "working" }];
        },
        onStatus: () => {},
      },
    );
    expect(await confirmedLate.run()).toEqual({ kind: "confirmed" });
  });

  it("stops at the first failed verdict", async () => {
    const c = clock();
    const awaiter = new CreateAwaiter({ requestId: "r", name: "a", runtime: "x" }, { ...c, readRequest: async () => ({ status: "rejected" }), readSessions: async () => [], onStatus: () => {} });
    expect(await awaiter.run()).toEqual({ kind: "failed", text: "daemon 拒绝了这次创建" });
  });
});
