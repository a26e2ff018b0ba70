// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import type { DaemonEnvironmentScan } from "#/local/localDaemon";
import { activateHubProfile, createLocalHubCommands } from "#/local/localHub";
import { createLocalDaemonClient } from "#/local/localDaemon";
import { afterAutoDaemon, daemonChecklist, hubDaemonView, installBlocker, nodeVersionOk, runIdempotentLocalDaemonRetry, shownText, type HubViewInput } from "./model";

beforeEach(() => setLanguagePreference("zh"));

const scan = (over: Partial<DaemonEnvironmentScan> = {}): DaemonEnvironmentScan => ({
  supported: true,
  hubEndpoint: "http://127.0.0.1:9200",
  daemonDir: "/d",
  daemonName: "local-daemon",
  ...over,
});

describe("the scan", () => {
  it.each([
    ["v22.12.0", false],
    ["v22.13.0", true],
    ["v23.0.0", true],
    ["22.13", true],
    ["vx.13", false],
    [undefined, false],
  ])("node %s passes: %s", (version, ok) => expect(nodeVersionOk(version)).toBe(ok));

  it("checklist rows for an old system node with a private one, an incompatible ravo and an agent-node only on the PATH", () => {
    const rows = daemonChecklist(
      scan({
        node: { path: "/usr/bin/node", version: "v20.0.0" },
        npm: { path: "/usr/bin/npm", version: "9" },
        privateNode: { path: "/d/node/bin/node", version: "v22.13.1" },
        ravo: { path: "/d/ravo", version: "2.3.0" },
        ravoCompatible: false,
        agentNodeOnPath: "/usr/local/bin/agent-node",
        profileExists: true,
        nodeId: "",
      }),
    );
    expect(rows.map((r) => [r.key, r.state, r.detail])).toEqual([
      ["node", "ok", "私有 v22.13.1 · /d/node/bin/node"],
      ["npm", "ok", "私有 Node 自带"],
      ["ravo", "bad", "2.3.0 · /d/ravo —— 私有版本不兼容,点安装会升级"],
      ["agentNode", "missing", "私有目录没有 —— PATH 上的 /usr/local/bin/agent-node 可能是旧版(不支持 host_supervisor),点安装会装私有版本并优先使用"],
      ["daemon", "ok", "local-daemon · (node_id 未知)"],
    ]);
  });

  it("a too-old node with nothing private is bad, and the daemon row names where it will be made", () => {
    const rows = daemonChecklist(scan({ node: { path: "/n", version: "v22.12.0" } }));
    expect(rows[0]).toMatchObject({ state: "bad", detail: "v22.12.0 · /n(版本太低)—— 点安装会自动下载一份私有 Node 22(约 50 MB,不动系统/nvm)" });
    expect(rows[1]).toMatchObject({ state: "missing", detail: "随私有 Node 一起下载" });
    expect(rows[4]).toMatchObject({ state: "missing", detail: "未初始化(将建在 /d)" });
  });

  it.each([
    [scan({ hubEndpoint: null }), "本地 Hub 还没运行,先切到 Local workspace"],
    [scan({ supported: false, reason: "no systemd" }), "no systemd"],
    [scan({ supported: false }), "当前平台不支持本机 daemon"],
    [scan(), null],
  ])("install blocker of %j", (s, blocker) => expect(installBlocker(s)).toBe(blocker));

  it("lands on the agents list after a skipped or good set-up, else on the picker", () => {
    expect(afterAutoDaemon({ skipped: true })).toBe("agents");
    expect(afterAutoDaemon({ skipped: false, report: { ok: true } })).toBe("agents");
    expect(afterAutoDaemon({ skipped: false, report: { ok: false } })).toBe("picker");
  });
});

describe("the Hub's view", () => {
  const base: HubViewInput = {
    nodeId: "node_d",
    alias: "local-daemon",
    sessions: { ok: true, value: [{ alias: "local-daemon", status: "online", version: "2.5.1" }] },
    nodes: { ok: true, value: [{ node_id: "node_d", config_snapshot: { role: "host_supervisor" }, lifecycle_state: "running" }] },
    supervisors: { ok: true, value: [{ daemon_node_id: "node_d", online: true, can_create_nodes: true }] },
  };
  const sup = (row: Record<string, unknown>) => ({ supervisors: { ok: true as const, value: [{ daemon_node_id: "node_d", ...row }] } });
  it.each([
    [{}, "ok", "本机 daemon 已在线,可以创建节点。"],
    [sup({ online: false }), "offline", "Hub 有本机 daemon 的记录,但它已离线。点「重新注册并启动本机 daemon」修复。"],
    [sup({ online: true, create_nodes_blocked_reason: "x" }), "blocked", "daemon 已在线,但还不能创建节点:x"],
    [sup({ online: true }), "unconfirmed", "daemon 已在线,但尚未确认创建节点能力。点「重新注册并启动本机 daemon」升级配套运行时。"],
    [{ supervisors: { ok: true, value: [] }, nodes: { ok: true, value: [{ node_id: "node_d", role: "agent" }] } }, "wrong_role", expect.stringContaining("role 是 agent 而不是 host_supervisor")],
    [{ supervisors: { ok: true, value: [] } }, "revoked", expect.stringContaining("多半是 node token 被吊销")],
    [{ supervisors: { ok: true, value: [] }, nodes: { ok: true, value: [] } }, "other_network", expect.stringContaining("大概率注册到了别的网络")],
    [{ supervisors: { ok: true, value: [] }, sessions: { ok: true, value: [] } }, "not_registered", expect.stringContaining("daemon 进程没有向 Hub 注册")],
  ])("%j reads %s", (over, verdict, text) => {
    const view = hubDaemonView({ ...base, ...over } as HubViewInput);
    expect(view.verdict).toBe(verdict);
    expect(view.text).toEqual(text);
    expect(view.ok).toBe(verdict === "ok");
  });

  it("its three lines name what it found and what it could not read", () => {
    expect(hubDaemonView(base).lines).toEqual(["会话:online · agent-node 2.5.1", "节点行:有 · role=host_supervisor · running", "host_supervisors:在列表里(online)"]);
    const failed = hubDaemonView({ ...base, nodeId: null, sessions: { ok: false, error: "HTTP 503" }, supervisors: { ok: false, error: "down" } });
    expect(failed.lines).toEqual(["会话:查不到(HTTP 503)", "节点行:本机没有 node_id", "host_supervisors:查不到(down)"]);
  });
});

describe("the retry", () => {
  const ready = scan({ profileExists: true, ravoCompatible: true, agentNodeCompatible: true, nodeId: "node_d" });
  const okView = hubDaemonView({
    nodeId: "node_d",
    alias: "local-daemon",
    sessions: { ok: true, value: [] },
    nodes: { ok: true, value: [] },
    supervisors: { ok: true, value: [{ daemon_node_id: "node_d", online: true, can_create_nodes: true }] },
  });

  it("a daemon already serving the Hub is not installed again", async () => {
    const install = vi.fn();
    const out = await runIdempotentLocalDaemonRetry({ scan: async () => ready, install, hubView: async () => okView });
    expect(out).toMatchObject({ kind: "already_ready", nodeId: "node_d" });
    expect(install).not.toHaveBeenCalled();
  });

  it("a blocker stops before any installation", async () => {
    const install = vi.fn();
    const out = await runIdempotentLocalDaemonRetry({ scan: async () => scan({ hubEndpoint: null }), install, hubView: async () => okView });
    expect(out).toMatchObject({ kind: "blocked", blocker: "本地 Hub 还没运行,先切到 Local workspace" });
    expect(install).not.toHaveBeenCalled();
  });

  it("a failed report becomes the failure record, with the fresh scan's failure ignored", async () => {
    let scans = 0;
    const out = await runIdempotentLocalDaemonRetry({
      scan: async () => {
        if (scans++ > 0) throw new Error("gone");
        return scan();
      },
      install: async () => ({ ok: false, steps: [{ name: "ravo CLI 版本确认", ok: false, output: "\ntimeout\nmore" }] }),
      hubView: async () => okView,
      now: () => 7,
    });
    expect(out).toMatchObject({ kind: "failed", scan: null, failure: { summary: "本机服务安装超时：ravo CLI 版本确认：timeout", timedOut: true, capturedAt: 7 } });
  });

  it("a thrown scan is a failure of the scan phase", async () => {
    const out = await runIdempotentLocalDaemonRetry({ scan: () => Promise.reject("no shell"), install: vi.fn(), hubView: async () => okView });
    expect(out).toMatchObject({ kind: "failed", failure: { phase: "scan", summary: "本机环境检测失败：no shell" } });
  });

  it("shown texts mask addresses and credentials", () => {
    const text = shownText("npm ERR! GET http://user:pw@127.0.0.1:4873/x token=utsv_abcdefabcdef1234");
    expect(text).not.toContain("pw@");
    expect(text).not.toContain("utsv_abcdefabcdef1234");
  });
});

describe("the native clients", () => {
  it("a second install while one runs shares it; a non-text answer is an unexpected answer", async () => {
    let finish: (v: string) => void = () => {};
    const invoke = vi.fn((cmd: string) => (cmd === "local_daemon_install" ? new Promise<string>((r) => (finish = r)) : Promise.resolve({ not: "text" })));
    const client = createLocalDaemonClient(invoke as never);
    const a = client.installLocalDaemon();
    const b = client.installLocalDaemon();
    finish('{"ok":true,"nodeId":"n"}');
    expect(await a).toEqual({ ok: true, nodeId: "n" });
    expect(await b).toEqual({ ok: true, nodeId: "n" });
    expect(invoke).toHaveBeenCalledTimes(1);
    await expect(client.scanLocalDaemon()).rejects.toThrow("unexpected answer");
  });

  it("the data deletion always sends the fixed confirmation", async () => {
    const invoke = vi.fn(async () => "/home/u/.ravo/app/backup");
    expect(await createLocalHubCommands(invoke as never).deleteLocalHubData()).toBe("/home/u/.ravo/app/backup");
    expect(invoke).toHaveBeenCalledWith("delete_local_hub_data", { confirmation: "DELETE LOCAL WORKSPACE" });
  });

  it("activating the local workspace outside the shell only switches the profile", async () => {
    const startLocalHub = vi.fn();
    const switchHubProfile = vi.fn(async () => ({ serverUrl: "http://x", token: "t" }));
    await activateHubProfile("local-workspace", { isDesktop: () => false, startLocalHub, switchHubProfile });
    expect(startLocalHub).not.toHaveBeenCalled();
    expect(switchHubProfile).toHaveBeenCalledWith("local-workspace");
    await expect(
      activateHubProfile("local-workspace", { isDesktop: () => true, startLocalHub: async () => ({ state: "error" }), switchHubProfile }),
    ).rejects.toThrow("本地工作区启动后没有返回会话(状态:error)");
  });
});
