import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { adoptDaemonList, adoptionError, nodeControlView, readOpFromNode, resolveAdoptSetupView, type HostingNode } from "./model";
import { forgetHostingOps, getAdoptOp, getLastAdoptOutcome, recheckAdoptOp, submitAdoptOperation, syncAdoptOpFromNode, type SubmitDeps } from "./store";

beforeAll(() => setLanguagePreference("zh"));
afterEach(() => forgetHostingOps());

const node = (over: HostingNode = {}): HostingNode => ({ node_id: "n1", hostname: "box.lan", managed: "none", adoption: { status: "none" }, lifecycle_state: "active", ...over });

describe("daemons that may take a node", () => {
  const d = (over: Record<string, unknown>) => ({ daemon_node_id: "d1", hostname: "BOX", online: true, adopt_capable: true, ...over });
  it.each([
    ["a failed list keeps its error", { ok: false as const, error: "HTTP 502" }, node(), { ok: false, error: "HTTP 502" }],
    ["no hostname on the node", { ok: true as const, daemons: [d({})] }, node({ hostname: " " }), { ok: true, daemons: [], empty: "host_unknown" }],
    ["none on that host", { ok: true as const, daemons: [d({ hostname: "other" })] }, node(), { ok: true, daemons: [], empty: "no_daemon_on_host" }],
    ["only an offline one", { ok: true as const, daemons: [d({ online: false })] }, node(), { ok: true, daemons: [], empty: "host_daemon_offline" }],
    ["online but not offering hosting", { ok: true as const, daemons: [d({ adopt_capable: "yes" })] }, node(), { ok: true, daemons: [], empty: "host_daemon_not_capable" }],
  ])("%s", (_, supervisors, n, expected) => {
    expect(adoptDaemonList(supervisors, n)).toEqual(expected);
  });

  it("matches hosts case-insensitively up to the first dot", () => {
    const list = adoptDaemonList({ ok: true, daemons: [d({ hostname: "box.local" }), d({ daemon_node_id: "d2", hostname: "boxer" })] }, node({ hostname: "Box.lan" }));
    expect(list.ok && list.daemons.map((x) => x.daemon_node_id)).toEqual(["d1"]);
  });
});

describe("refusal texts", () => {
  it.each([
    ["adopt_path_writable_by_others", "zh", "工作目录或节点配置对其他用户可写，daemon 出于安全拒绝接管。在该机器上对工作目录、.ravo、.ravo/nodes、节点目录和 config.json 执行 chmod go-w 后重试。"],
    ["adopt_path_writable_by_others", "en", /chmod go-w/],
    // Not in the table: the groups answer.
    ["adopt_process_generation_changed", "zh", "缺少可靠的进程或启动证据，已拒绝操作。请在节点机器上检查。"],
    ["user_token_required", "zh", "没有操作权限，或目标不在当前网络。"],
    ["adopted_restart_requires_daemon", "zh", "收编节点请先停止再启动。"],
    ["daemon_busy_7", "zh", "操作未完成（daemon_busy_7），请检查托管服务状态或联系管理员。"],
    ["failed at /home/u/.ssh/id_rsa", "zh", "操作未完成，请检查托管服务状态或联系管理员。"],
    // A name every object has is still not a code of the table.
    ["constructor", "zh", "操作未完成（constructor），请检查托管服务状态或联系管理员。"],
    [undefined, "zh", "操作未完成，请检查托管服务状态或联系管理员。"],
  ] as const)("%s (%s)", (code, language, expected) => {
    const text = adoptionError(code, language);
    if (typeof expected === "string") expect(text).toBe(expected);
    else expect(text).toMatch(expected);
  });
});

describe("reading an operation from the node", () => {
  const base = { adoptionRequestId: "r0", adoptionStatus: "refused", lifecycleState: "stopped" };
  it.each([
    ["adopt: a new pending request", "adopt", false, node({ adoption: { status: "pending", request_id: "r9" } }), "pending"],
    ["adopt: the old request still pending is not ours", "adopt", false, node({ adoption: { status: "pending", request_id: "r0" } }), "uncertain"],
    ["adopt: the old refusal is not ours", "adopt", false, node({ adoption: { status: "refused", request_id: "r0" } }), "uncertain"],
    ["adopt: a new refusal", "adopt", false, node({ adoption: { status: "refused", request_id: "r5", error: "adopt_pid_invalid" } }), "failed"],
    ["adopt: adopted", "adopt", false, node({ managed: "adopted" }), "success"],
    ["start: starting is in flight", "start", false, node({ lifecycle_state: "starting" }), "uncertain"],
    ["start: up from down", "start", false, node({ lifecycle_state: "running" }), "success"],
    ["start: back to stopped after being in flight", "start", true, node({ lifecycle_state: "offline" }), "failed"],
    ["start: stopped without ever starting stays open", "start", false, node({ lifecycle_state: "stopped" }), "uncertain"],
    ["stop: already down before is not proof", "stop", false, node({ lifecycle_state: "stopped" }), "uncertain"],
    ["stop: stop_failed differing from before", "stop", false, node({ lifecycle_state: "stop_failed" }), "failed"],
  ] as const)("%s", (_, kind, sawInFlight, n, outcome) => {
    expect(readOpFromNode({ kind, baseline: base, sawInFlight }, n).outcome).toBe(outcome);
  });
});

describe("one operation at a time, each request sent once", () => {
  const key = "k";
  const deps = (over: Partial<SubmitDeps> = {}): SubmitDeps & { calls: number } => {
    const d = {
      calls: 0,
      language: "zh" as const,
      now: () => 1000,
      adopt: async () => {
        d.calls++;
        return { ok: true as const, request_id: "req-1" };
      },
      lifecycle: async () => ({ ok: true }),
      ...over,
    };
    return d;
  };

  it("refuses the second of two presses in one tick", async () => {
    const d = deps();
    const input = { kind: "adopt" as const, node: node(), daemonNodeId: "d1", workdir: " /srv/a " };
    const [a, b] = await Promise.all([submitAdoptOperation(key, input, d), submitAdoptOperation(key, input, d)]);
    expect([a, b]).toEqual(["pending", "locked"]);
    expect(d.calls).toBe(1);
    expect(getAdoptOp(key)?.requestId).toBe("req-1");
  });

  it.each([
    ["a lost answer", async () => Promise.reject(new Error("pooled_fetch/maybe_sent")), "uncertain"],
    ["a refusal marked uncertain", async () => ({ ok: false as const, error: "HTTP 502", uncertain: true }), "uncertain"],
    ["a success without a request id", async () => ({ ok: true as const }), "uncertain"],
    ["a plain refusal", async () => ({ ok: false as const, error: "adopt_pid_invalid" }), "failed"],
  ])("%s", async (_, adopt, result) => {
    expect(await submitAdoptOperation(key, { kind: "adopt", node: node(), daemonNodeId: "d1", workdir: "/srv/a" }, deps({ adopt }))).toBe(result);
    if (result === "failed") expect(getLastAdoptOutcome(key)?.message).toContain("进程号无效");
  });

  it("needs a daemon and a directory before anything is sent", async () => {
    const d = deps();
    expect(await submitAdoptOperation(key, { kind: "adopt", node: node(), daemonNodeId: "d1", workdir: "  " }, d)).toBe("invalid");
    expect(d.calls).toBe(0);
  });

  it("a request answered for another node stays uncertain", async () => {
    await submitAdoptOperation(key, { kind: "adopt", node: node(), daemonNodeId: "d1", workdir: "/a" }, deps());
    const read = { readNode: async () => null, now: () => 2000, language: "zh" as const, nodeId: "n1" };
    expect(await recheckAdoptOp(key, { ...read, readRequest: async () => ({ status: "active", node_id: "n2" }) })).toBe("uncertain");
    expect(await recheckAdoptOp(key, { ...read, readRequest: async () => ({ status: "active", node_id: "n1" }) })).toBe("done");
    expect(getLastAdoptOutcome(key)).toMatchObject({ status: "success", message: "已启用托管" });
  });

  it("a start seen starting and then stopped fails with the start_failed text", async () => {
    await submitAdoptOperation(key, { kind: "start", node: node({ managed: "adopted", lifecycle_state: "stopped" }) }, deps({ lifecycle: async () => ({ ok: true }) }));
    const sync = (state: string) => syncAdoptOpFromNode(key, node({ managed: "adopted", lifecycle_state: state }), { now: () => 3000, language: "zh" });
    expect(sync("starting")).toBe("uncertain");
    expect(sync("stopped")).toBe("done");
    expect(getLastAdoptOutcome(key)?.status).toBe("failed");
    expect(getLastAdoptOutcome(key)?.message).toBe("操作未完成（start_failed），请检查托管服务状态或联系管理员。");
  });
});

describe("set-up view and control card", () => {
  const list = { ok: true as const, daemons: [{ daemon_node_id: "d1" }, { daemon_node_id: "d2" }] };
  it.each([
    ["an uncertain operation wins over an open form", { op: { phase: "uncertain" as const, kind: "adopt" as const }, open: true, list }, "uncertain"],
    ["closed", { op: null, open: false, list }, "collapsed"],
    ["list not read yet", { op: null, open: true, list: null }, "checking"],
  ])("%s", (_, input, kind) => {
    expect(resolveAdoptSetupView({ host: "box", chosen: "", workdir: "", ...input }).kind).toBe(kind);
  });

  it("chooses a lone daemon and drops a choice that left the list", () => {
    const one = resolveAdoptSetupView({ op: null, open: true, list: { ok: true, daemons: [{ daemon_node_id: "d1" }] }, host: "", chosen: "", workdir: "/a" });
    expect(one).toMatchObject({ kind: "ready", chosen: "d1", canSubmit: true });
    const gone = resolveAdoptSetupView({ op: null, open: true, list, host: "", chosen: "d9", workdir: "/a" });
    expect(gone).toMatchObject({ kind: "ready", chosen: "", canSubmit: false });
  });

  it("offers adoption as the next step only for a hand-started node with a daemon on its host", () => {
    expect(nodeControlView(node(), 1).nextStepAdopt).toBe(true);
    expect(nodeControlView(node(), 0).nextStepAdopt).toBe(false);
    expect(nodeControlView(node({ managed: "adopted", lifecycle_state: "running" }), 1)).toMatchObject({ mode: "adopted", canStop: true, canStart: false });
  });
});
