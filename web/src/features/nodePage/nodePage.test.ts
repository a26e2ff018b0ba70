import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { detectedAtText, diagnosticLine, extractWorktreeMetadata, nodeDegraded, promptExcerpt, promptPending, statusLabel } from "./facts";
import { deleteConfirmed, lifecycleAvailability, lifecycleErrorText, messageTone, startWatchOutcome, START_WAIT_MS, type LifecycleFacts } from "./lifecycle";
import { MachineAliasCache } from "./machineAliasCache";
import { descriptionLength, descriptionToSend, machineAliasValid, saveErrorKey } from "./overviewRules";
import { chosenSection, visibleSections, type NodeSectionKey, type VisibilityFacts } from "./sections";

beforeEach(() => setLanguagePreference("zh"));

describe("visible sections", () => {
  const all = (over: Partial<VisibilityFacts> = {}): VisibilityFacts => ({ hasRulesTarget: true, skillsCapable: true, secretsAllowed: true, permissionsAllowed: true, readOnly: false, mounted: () => true, ...over });
  it.each([
    [{}, ["overview", "model", "secrets", "rules", "skills", "files", "tasks", "schedules", "logs", "permissions", "communication", "danger"]],
    [{ hasRulesTarget: false, skillsCapable: false }, ["overview", "model", "secrets", "files", "tasks", "schedules", "logs", "permissions", "communication", "danger"]],
    [{ secretsAllowed: false, permissionsAllowed: false, readOnly: true }, ["overview", "model", "rules", "skills", "files", "tasks", "schedules", "logs"]],
    [{ mounted: (k: NodeSectionKey) => k === "danger" || k === "logs" }, ["overview", "logs", "danger"]],
    [{ mounted: () => false }, ["overview"]],
  ] as const)("%j", (over, keys) => expect(visibleSections(all(over as Partial<VisibilityFacts>))).toEqual(keys));

  it.each([
    ["danger", ["overview", "danger"], "danger"],
    ["rules", ["overview", "danger"], "overview"],
    [42, [], "overview"],
  ] as const)("remembered %j among %j is %j", (remembered, visible, chosen) => expect(chosenSection(remembered, visible)).toBe(chosen));
});

describe("node facts", () => {
  it.each([
    ["offline", true, "离线"],
    ["idle", false, "离线"],
    ["busy", true, "工作中"],
    ["ready", true, "在线"],
    ["", true, "在线"],
    ["failed", true, "异常"],
    ["blocked", true, "阻塞"],
    ["waiting", true, "waiting"],
  ])("status %j online=%s reads %j", (status, online, label) => expect(statusLabel(status, online)).toBe(label));

  it.each([
    [{ degraded: [{ layer: "tui", label: "TUI 已退出" }, { layer: "x", label: "" }] }, ["TUI 已退出"]],
    [{ health: { app_server: { ok: false } }, health_observed_ms_ago: 1000 }, ["App Server 断开"]],
    [{ health: { app_server: { ok: false } }, health_observed_ms_ago: 600001 }, []],
    [{ health: { app_server: { ok: false } } }, []],
    [{ health: { app_server: { ok: false } }, health_observed_ms_ago: Number.NaN }, []],
    [{ health: { tui: { ok: false, reason: "pane-dead" }, model_auth: "expired" }, health_observed_ms_ago: 0 }, ["TUI 已退出", "登录已过期"]],
    [{ health: { tui: { ok: false, reason: "odd" } }, health_observed_ms_ago: 0 }, ["TUI 不可用"]],
  ])("degraded %j", (session, labels) => expect(nodeDegraded(session).map((d) => d.label)).toEqual(labels));

  it("cuts the prompt excerpt at 200 code points after removing control characters", () => {
    expect(promptExcerpt("a\u0007b\n\n c")).toBe("a b c");
    expect(promptExcerpt("字".repeat(201))).toBe("字".repeat(200) + "…");
    expect(promptExcerpt("字".repeat(200))).toBe("字".repeat(200));
  });

  it("counts a waiting prompt only with a kind and a detection time", () => {
    expect(promptPending({ prompt_pending: { kind: "codex_trust", detected_at: 1700000000 } })?.title).toBe("Codex 正在询问是否信任当前目录");
    expect(promptPending({ prompt_pending: { kind: "new_kind", detected_at: "2026-01-01T00:00:00Z" } })?.title).toBe("CLI 正在等待交互选择");
    expect(promptPending({ prompt_pending: { kind: "codex_trust" } })).toBeNull();
    expect(promptPending({ prompt_pending: { detected_at: 1 } })).toBeNull();
  });

  it.each([
    [59_000, { key: "justNow" }],
    [60_000, { key: "minutesAgo", n: 1 }],
    [3_599_000, { key: "minutesAgo", n: 59 }],
    [3 * 3600_000, { key: "clock", clock: "09:00" }],
    [30 * 3600_000, { key: "clock", clock: "12-31 06:00" }],
  ])("detected %i ms ago", (ago, expected) => {
    const now = new Date(2027, 0, 1, 12, 0, 0).getTime();
    expect(detectedAtText(now - ago, now)).toEqual(expected);
  });

  it("writes the diagnostic line without the unknown parts", () => {
    expect(diagnosticLine({ alias: "w", nodeId: "n1", networkId: "net", status: "idle", runtime: "opencode", agentVersion: "2.5.0", catalogSize: 3, appVersion: "0.2.764" })).toBe(
      "w · node_id=n1 · net=net · status=idle · gen=unset · runtime=opencode · agent=2.5.0 · catalog=reported(3) · client=0.2.764/web",
    );
    expect(diagnosticLine({ alias: "w", runtime: "opencode", openCodeGeneration: "v1", catalogSize: null, appVersion: "1" })).toBe("w · gen=v1 · runtime=opencode · catalog=n/a(v1) · client=1/web");
    expect(diagnosticLine({ alias: "w", runtime: "codex", catalogSize: null, appVersion: "1" })).toBe("w · runtime=codex · catalog=missing · client=1/web");
  });

  it("takes each worktree field that passes its check from the node, the session or the snapshot", () => {
    expect(extractWorktreeMetadata({ worktree_branch: "bad branch", config_snapshot: { worktree_branch: "feat/x", worktree_source_repo: "~/repo" } }, { worktree_source_repo: "/src/repo" })).toEqual({
      branch: "feat/x",
      sourceRepo: "/src/repo",
    });
    expect(extractWorktreeMetadata({ worktree_branch: "a..b" }, null)).toBeNull();
  });
});

describe("danger zone", () => {
  const facts = (over: Partial<LifecycleFacts>): LifecycleFacts => ({ alias: "w", online: true, lifecycleState: "running", controllable: true, configUpdates: true, ...over });
  const open = (f: LifecycleFacts) => {
    const a = lifecycleAvailability(f);
    return (["start", "restart", "stop", "delete"] as const).filter((k) => a[k]);
  };
  it.each([
    [{}, ["restart", "stop", "delete"]],
    [{ online: false }, ["start", "delete"]],
    [{ lifecycleState: "starting" }, ["start", "delete"]],
    [{ controllable: false }, ["restart"]],
    [{ controllable: false, configUpdates: null }, []],
    [{ controllable: false, online: false }, []],
  ])("%j allows %j", (over, actions) => expect(open(facts(over))).toEqual(actions));

  it("says why a node started by hand cannot be started here", () => {
    expect(lifecycleAvailability(facts({ controllable: false, alias: "bot" })).reasons.start).toBe("这个节点是手动启动的，只能在它所在的机器上启动（ravo node start bot）。");
    expect(lifecycleAvailability(facts({ controllable: false, configUpdates: false })).reasons.restart).toBe("这个节点的版本不支持远程重启。请在它所在的机器上升级或重启。");
  });

  it.each([
    ["w", "w", true],
    ["W", "w", false],
    [" w", "w", false],
    ["", "", false],
  ])("typed %j for %j confirms: %s", (typed, alias, ok) => expect(deleteConfirmed(typed, alias)).toBe(ok));

  it.each([
    [{ online: true, lifecycleState: "running", seen: ["starting"], now: 10 }, "online"],
    [{ online: true, lifecycleState: "starting", seen: ["starting"], now: 10 }, "waiting"],
    [{ online: false, lifecycleState: "stopped", seen: ["starting", "stopped"], now: 10 }, "failed"],
    [{ online: false, lifecycleState: "stopped", seen: ["stopped"], now: 10 }, "waiting"],
    [{ online: false, lifecycleState: "starting", seen: ["starting"], now: START_WAIT_MS - 1 }, "waiting"],
    [{ online: false, lifecycleState: "starting", seen: ["starting"], now: START_WAIT_MS }, "timeout"],
  ])("start watch %j → %s", (w, outcome) => expect(startWatchOutcome({ startedAt: 0, ...w })).toBe(outcome));

  it.each([
    ["stop", { error: "node_busy_in_flight", in_flight_count: 2 }, "节点仍有 2 个处理中任务，未强制操作"],
    ["stop", { error: "node_busy_in_flight" }, "节点仍有 1 个处理中任务，未强制操作"],
    ["start", { error: "node_not_stopped" }, "这个节点不是「已停止」状态，暂时不能启动。可以先停止，再启动。"],
    ["stop", { error: "node_not_stopped" }, "node_not_stopped"],
    ["delete", { error: "x", worktree_error_description: "工作区有未提交改动，已安全保留代码目录" }, "工作区有未提交改动，已安全保留代码目录"],
  ] as const)("%s refused %j reads %j", (action, reply, text) => expect(lifecycleErrorText(action, reply)).toBe(text));

  it.each([
    ["启动请求已提交，正在等节点上线…", "success"],
    ["节点已上线。", "success"],
    ["2 分钟内节点还没上线。", "warning"],
    ["node_busy", "error"],
  ])("%j is %s", (text, tone) => expect(messageTone(text)).toBe(tone));
});

describe("overview editors", () => {
  it.each([
    ["  负责：\r\n能干什么：\r\n", null],
    ["负责：发版\r\n不做：", "负责：发版\n不做："],
    ["\n\n", null],
    ["  plain ", "plain"],
  ])("description %j sends %j", (draft, sent) => expect(descriptionToSend(draft)).toBe(sent));

  it("counts code points of the trimmed text", () => {
    expect(descriptionLength(" 😀a\r\n")).toBe(2);
  });

  it.each([
    [{ error: "attrs_revision_conflict", status: 200 }, "conflict"],
    [{ error: "x", status: 409 }, "conflict"],
    [{ error: "permission_denied", status: 200 }, "permission"],
    [{ error: "HTTP 403", status: 403 }, "permission"],
    [{ error: "HTTP 404", status: 404 }, "notFound"],
    [{ error: "unsupported", status: 200 }, "unsupported"],
    [{ error: "boom", status: 500 }, "other"],
  ])("save error %j is %s", (r, key) => expect(saveErrorKey({ ok: false, ...r })).toBe(key));

  it.each([
    ["\u0007x", false],
    ["字".repeat(64), true],
    ["字".repeat(65), false],
    ["  ", false],
    [" box ", true],
  ])("machine alias %j valid: %s", (v, ok) => expect(machineAliasValid(v)).toBe(ok));

  it("reads a machine alias once per key, again after five minutes, and keeps the old one on failure", async () => {
    let now = 0;
    const answers: Array<{ alias: string | null } | null> = [{ alias: "box" }, null];
    let reads = 0;
    const cache = new MachineAliasCache(async (_cfg, hostname) => {
      reads += 1;
      const a = answers.shift() ?? null;
      return a ? { hostname, alias: a.alias, updated_at: null } : null;
    }, () => now);
    const cfg = { serverUrl: "http://h/", token: "t", profileId: "p" };
    const [a, b] = await Promise.all([cache.get(cfg, "host"), cache.get(cfg, "host")]);
    expect([a?.alias, b?.alias, reads]).toEqual(["box", "box", 1]);
    now = 299_999;
    await cache.get(cfg, "host");
    expect(reads).toBe(1);
    now = 300_000;
    expect((await cache.get(cfg, "host"))?.alias).toBe("box");
    expect(reads).toBe(2);
  });
});
