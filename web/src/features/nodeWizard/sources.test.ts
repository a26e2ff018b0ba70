import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { entrySubtitle, launcherView, runSourceStart, sourceScopeKey, sourceState, sourceWorkdir, stoppedBody, wizardSources, type SourceStartDeps } from "./sources";

beforeAll(() => setLanguagePreference("zh"));

const v2 = (alias: string, over: Record<string, unknown> = {}) => ({ node_id: `id-${alias}`, alias, runtime: "opencode-cli", opencode_generation: "v2", daemon_node_id: "d1", hostname: "box.lan", ...over });
const daemon = { daemonId: "d1", hostname: "box.lan" };

describe("the sources of this machine", () => {
  it.each([
    ["active", false, "running"],
    ["online", false, "running"],
    ["stop_failed", false, "stopped"],
    ["archived", false, "stopped"],
    ["offline", false, "stopped"],
    ["starting", false, "starting"],
    ["", false, "unknown"],
    ["weird", false, "unknown"],
    // A directory read through it succeeded once.
    ["stopped", true, "running"],
  ])("lifecycle %j (read before: %s) is %s", (state, readOk, expected) => expect(sourceState({ lifecycle_state: state }, readOk)).toBe(expected));

  it.each([
    ["/home/a/proj/.ravo/nodes/x.json", "/home/a/proj"],
    ["/home/a/proj/config.json", ""],
    ["", ""],
  ])("config path %j gives the working directory %j", (path, dir) => expect(sourceWorkdir({ config_path: path })).toBe(dir));

  it("keeps this daemon's V2 nodes, counts those of other daemons on the host as unbound, and orders them", () => {
    const nodes = [
      v2("z-stopped", { lifecycle_state: "stopped" }),
      v2("b-unknown"),
      v2("a-starting", { lifecycle_state: "starting" }),
      v2("y-running", { lifecycle_state: "running" }),
      v2("c-last", { lifecycle_state: "stopped" }),
      v2("plugin", { runtime: "opencode-plugin" }),
      v2("v1", { opencode_generation: "v1" }),
      v2("elsewhere", { daemon_node_id: "d2" }),
      v2("far", { daemon_node_id: "d3", hostname: "other.lan" }),
    ];
    const check = wizardSources(nodes, daemon, { lastOk: "id-c-last" });
    expect(check.sources.map((s) => s.alias)).toEqual(["c-last", "y-running", "b-unknown", "a-starting", "z-stopped"]);
    expect(check.unbound).toBe(1);
  });

  it("offers a start only for a node the Hub controls that was created or adopted", () => {
    const [started, byHand, adopted] = wizardSources(
      [v2("a", { lifecycle_controllable: true, managed: "created" }), v2("b", { lifecycle_controllable: true, managed: "none" }), v2("c", { lifecycle_controllable: true, adoption: { status: "active" } })],
      daemon,
    ).sources;
    expect([started.startable, byHand.startable, adopted.startable]).toEqual([true, false, true]);
  });

  it.each([
    ["checking", "checking", "正在检查这台机器…"],
    ["failed", "failed", "暂时无法检查 · 重试"],
    [{ sources: [], unbound: 0 }, "none", "这台机器暂时不能读取已有项目，可直接新建"],
    [{ sources: [], unbound: 2 }, "unbound", "这台机器暂时不能读取已有项目，可直接新建"],
    [wizardSources([v2("s", { lifecycle_state: "stopped" })], daemon), "stopped", "启动一个已有节点后即可查看"],
    [wizardSources([v2("s", { lifecycle_state: "stopped" }), v2("u")], daemon), "browse", "查看这台机器上的项目和会话"],
  ] as Array<[Parameters<typeof launcherView>[0], string, string]>)("%j shows the %s view", (check, kind, subtitle) => {
    const view = launcherView(check);
    expect(view.kind).toBe(kind);
    expect(entrySubtitle(view)).toBe(subtitle);
  });

  it("names one stopped node, or the count and the first", () => {
    const one = wizardSources([v2("alpha", { lifecycle_state: "stopped" })], daemon).sources;
    const two = wizardSources([v2("alpha", { lifecycle_state: "stopped" }), v2("beta", { lifecycle_state: "offline" })], daemon).sources;
    expect(stoppedBody(one)).toBe("alpha已停止。你可以先启动它，也可以直接新建。");
    expect(stoppedBody(two)).toBe("这台机器上的 2 个已有节点（如 alpha）已停止。你可以先启动一个，也可以直接新建。");
  });

  it("keys each scope by server, token, network and daemon", () => {
    const a = sourceScopeKey({ serverUrl: "https://h/", token: "t1", networkId: "n", daemonId: "d" });
    expect(sourceScopeKey({ serverUrl: "https://h", token: "t1", networkId: "n", daemonId: "d" })).toBe(a);
    expect(sourceScopeKey({ serverUrl: "https://h", token: "t2", networkId: "n", daemonId: "d" })).not.toBe(a);
  });
});

describe("starting a stopped source", () => {
  beforeEach(() => vi.useFakeTimers({ now: 0 }));
  afterEach(() => vi.useRealTimers());
  const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

  function hub(requests: Array<Record<string, unknown> | null>, nodes: Array<Array<Record<string, unknown>>> = [], readMs = 0) {
    const reads: number[] = [];
    const deps: SourceStartDeps = {
      start: async () => ({ ok: true, request_id: "lcr_1" }),
      readRequest: async () => {
        reads.push(Date.now());
        await sleep(readMs);
        return requests.length > 1 ? requests.shift()! : requests[0];
      },
      readNodes: async () => (nodes.length > 1 ? nodes.shift()! : (nodes[0] ?? [])),
      sleep,
      now: Date.now,
    };
    return { deps, reads };
  }
  const source = { nodeId: "n1", alias: "alpha" };

  it("reads every 1.5 s after each pass ends and confirms on a started request", async () => {
    const h = hub([{ status: "pending" }, { status: "delivered" }, { status: "started" }], [], 200);
    const done = runSourceStart(source, h.deps);
    await vi.advanceTimersByTimeAsync(10000);
    expect(await done).toEqual({ kind: "confirmed" });
    expect(h.reads).toEqual([1500, 1500 + 200 + 1500, 1500 + 2 * (200 + 1500)]);
  });

  it.each([
    ["the node list showing it running", [{ status: "pending" }], [[{ node_id: "n1", lifecycle_state: "running" }]], { kind: "confirmed" }],
    ["a refused request", [{ status: "failed", error: "node_not_stopped" }], [], { kind: "failed", text: "这个节点不是「已停止」状态，暂时不能启动。可以先停止，再启动。" }],
    ["the node's start failing", [{ status: "pending" }], [[{ node_id: "n1", lifecycle_state: "start_failed" }]], { kind: "failed", text: "启动失败：daemon 没能把节点拉起来，请到它所在的机器上看一下。" }],
    ["nothing settling in 15 s", [{ status: "pending" }], [], { kind: "timeout", text: "alpha 暂未确认上线，请刷新状态或返回直接新建。" }],
  ] as const)("ends on %s", async (_, requests, nodes, result) => {
    const h = hub([...requests], nodes.map((n) => [...n]));
    const done = runSourceStart(source, h.deps);
    await vi.advanceTimersByTimeAsync(20000);
    expect(await done).toEqual(result);
    if (result.kind === "timeout") expect(Math.max(...h.reads)).toBeLessThan(15000);
  });

  it("ends at once when the start itself is refused", async () => {
    const h = hub([{ status: "started" }]);
    h.deps.start = async () => ({ ok: false, error: "permission_denied" });
    expect(await runSourceStart(source, h.deps)).toEqual({ kind: "failed", text: "你没有权限启动这个节点。" });
    expect(h.reads).toEqual([]);
  });
});
