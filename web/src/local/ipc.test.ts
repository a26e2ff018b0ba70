import { describe, expect, it, vi } from "vitest";
import { REDACTED_TOKEN_PREFIXES } from "#/platform/tokenPrefixes";

// Each case gets a fresh module: the active scope and its epoch are page state.
async function load() {
  vi.resetModules();
  const fake = await import("./fakeNative");
  const ipc = await import("./ipc");
  return { ...fake, ipc };
}

const session = { serverUrl: "http://127.0.0.1:3000/", token: " utsv_tokentoken1 ", networkId: " net ", profileId: "p1", username: "ann" };
const other = { ...session, username: "bob", token: "utsv_tokentoken2" };

describe("pre-checks answer without a native call", () => {
  it.each([
    ["x".repeat(129), session, "invalid_node_id"],
    ["a b", session, "invalid_node_id"],
    ["a..b", session, "invalid_node_id"],
    ["中".repeat(43), session, "invalid_node_id"],
    ["node-1", { ...session, token: "  " }, "unauthorized"],
    ["node-1", { ...session, serverUrl: "" }, "unauthorized"],
    ["node-1", null, "unauthorized"],
  ])("node %j", async (nodeId, cfg, code) => {
    const { ipc, fakeInvoke } = await load();
    const { calls } = fakeInvoke();
    for (const result of [
      await ipc.connectLocalIpc(cfg, nodeId),
      await ipc.getLocalIpcStatus(cfg, nodeId),
      await ipc.interruptLocalIpc(cfg, nodeId, "t1"),
      await ipc.stopLocalIpc(cfg, nodeId),
    ]) {
      expect(result).toMatchObject({ ok: false, matched: false, supported: true, code });
    }
    expect(calls).toEqual([]);
  });

  it("outside the desktop shell everything is unsupported", async () => {
    const { ipc } = await load();
    expect(ipc.canUseLocalIpc()).toBe(false);
    expect(await ipc.connectLocalIpc(session, "node-1")).toEqual({
      ok: false,
      matched: false,
      supported: false,
      code: "unsupported",
      error: "当前环境不支持本机私有 IPC，已回退 Hub 通道",
    });
    expect(await ipc.disconnectLocalIpc("node-1")).toMatchObject({ ok: false, supported: false, code: "unsupported" });
  });
});

describe("requests", () => {
  it("send trimmed fields, a floored after_seq and a task id only when there is one", async () => {
    const { ipc, fakeInvoke } = await load();
    const { calls } = fakeInvoke({ local_ipc_command: { ok: true } });
    await ipc.connectLocalIpc(session, " node-1 ", 2.9);
    await ipc.connectLocalIpc({ ...session, networkId: " " }, "node-1", -3);
    await ipc.interruptLocalIpc(session, "node-1", "  ");
    await ipc.stopLocalIpc(session, "node-1", " t9 ");
    const base = { node_id: "node-1", server_url: "http://127.0.0.1:3000/", token: "utsv_tokentoken1", network_id: "net" };
    expect(calls.map((c) => c.req)).toEqual([
      { op: "connect", ...base, after_seq: 2 },
      { op: "connect", ...base, network_id: null, after_seq: 0 },
      { op: "interrupt", ...base },
      { op: "stop", ...base, task_id: "t9" },
    ]);
  });
});

describe("reply shapes", () => {
  it.each([
    ["connect without subscribed", "connect", { ok: true, conn_id: " c1 ", scope: " s ", runtime: " codex " }, { connId: "c1", scope: "s", nodeId: "node-1", runtime: "codex", subscribed: true, replayFromSeq: 0 }],
    ["connect subscribed false", "connect", { ok: true, subscribed: false, node_id: "n2", runtime: " " }, { subscribed: false, nodeId: "n2", runtime: null }],
    ["connect seqs", "connect", { ok: true, replay_from_seq: -1, latest_seq: 2.7 }, { replayFromSeq: 0, latestSeq: 2 }],
    ["connect capabilities", "connect", { ok: true, capabilities: { interrupt: true, local_attachments: true } }, { capabilities: { interrupt: true, stop: false, steer: false, localAttachments: true } }],
    ["camel name wins", "connect", { ok: true, capabilities: { localAttachments: false, local_attachments: true } }, { capabilities: { interrupt: false, stop: false, steer: false, localAttachments: false } }],
    ["capabilities not an object", "connect", { ok: true, capabilities: [true] }, { capabilities: { interrupt: false, stop: false, steer: false, localAttachments: false } }],
    ["status phase outside the list", "status", { ok: true, state: "busy", phase: "dreaming", active_task_id: " t1 ", last_seq: 4 }, { state: "idle", phase: "idle", activeTaskId: "t1", lastSeq: 4 }],
    ["status working", "status", { ok: true, state: "working", phase: "running_tool" }, { state: "working", phase: "running_tool", activeTaskId: null }],
    ["interrupt", "interrupt", { ok: true, interrupted: 1, reason: " done " }, { interrupted: false, reason: "done" }],
    ["interrupt true", "interrupt", { ok: true, interrupted: true }, { interrupted: true, reason: null }],
    ["failure found", "status", { ok: false, matched: true, code: " no_active_turn ", error: "x" }, { ok: false, matched: true, supported: true, code: "no_active_turn", error: "当前没有正在执行的轮次" }],
    ["failure unsupported", "connect", { ok: false, code: "unsupported" }, { ok: false, matched: false, supported: false }],
    ["failure says supported", "connect", { ok: false, code: "unsupported", supported: true }, { supported: true }],
    ["failure without a code", "stop", { ok: false, reason: " busy " }, { ok: false, code: "stop_failed", interrupted: false, reason: "busy" }],
    ["not an object", "status", "ok", { ok: false, code: "status_failed" }],
  ])("%s", async (_name, op, reply, expected) => {
    const { ipc, fakeInvoke } = await load();
    fakeInvoke({ local_ipc_command: reply });
    const call = { connect: ipc.connectLocalIpc, status: ipc.getLocalIpcStatus, interrupt: ipc.interruptLocalIpc, stop: ipc.stopLocalIpc }[op as "connect"];
    expect(await call(session, "node-1")).toMatchObject(expected);
  });

  it.each([
    ["connect", "connect_failed"],
    ["status", "status_failed"],
    ["interrupt", "interrupt_failed"],
    ["stop", "stop_failed"],
  ])("a thrown %s gives %s and never throws", async (op, code) => {
    const { ipc, fakeInvoke } = await load();
    fakeInvoke({ local_ipc_command: () => Promise.reject("socket gone") });
    const call = { connect: ipc.connectLocalIpc, status: ipc.getLocalIpcStatus, interrupt: ipc.interruptLocalIpc, stop: ipc.stopLocalIpc }[op as "connect"];
    expect(await call(session, "node-1")).toMatchObject({ ok: false, matched: false, supported: true, code });
  });

  it("disconnect and clear answer the reply's booleans; a throw is internal_error", async () => {
    const { ipc, fakeInvoke } = await load();
    fakeInvoke({ local_ipc_command: { ok: true, matched: true, code: " " } });
    expect(await ipc.disconnectLocalIpc(" n1 ")).toEqual({ ok: true, matched: true, supported: true, nodeId: "n1" });
    fakeInvoke({ local_ipc_command: () => Promise.reject(new Error("x")) });
    expect(await ipc.clearLocalIpcScope("s")).toEqual({ ok: false, matched: false, supported: true, code: "internal_error" });
  });
});

describe("describeLocalIpcError", () => {
  const prefix = REDACTED_TOKEN_PREFIXES[1];
  it.each([
    ["socket_missing", "", "目标节点未在本机开启私有 IPC，已回退 Hub 通道"],
    ["peer_uid_unsupported", "", "本机 IPC 进程归属校验未通过，已拒绝直连并回退 Hub 通道"],
    ["socket_identity_mismatch", "", "本机 IPC 安全校验未通过，已拒绝直连并回退 Hub 通道"],
    ["network_id_mismatch", "", "本机节点所属账号或网络与当前会话不一致，已拒绝直连"],
    ["auth_closed", "", "本机 IPC 握手失败，已回退 Hub 通道"],
    ["too_many_clients", "", "本机 IPC 并发连接数已达上限，已回退 Hub 通道"],
    ["rate_limited", "", "操作过于频繁，请稍后再试"],
    ["not_supported", "", "当前节点运行时暂不支持该控制指令"],
    ["timeout", "", "本机 IPC 响应超时，已回退 Hub 通道"],
    ["eof", "native text", "本机 IPC 连接已断开，已回退 Hub 通道"],
    ["io_error", " frame read failed ", "frame read failed"],
    ["io_error", "cannot open /Users/x/run", "本机 IPC 暂不可用，已回退 Hub 通道"],
    ["io_error", "cannot open /home/x/run", "本机 IPC 暂不可用，已回退 Hub 通道"],
    ["io_error", "cannot open C:\\x", "本机 IPC 暂不可用，已回退 Hub 通道"],
    ["io_error", `bad ${prefix}abcdefgh`, "本机 IPC 暂不可用，已回退 Hub 通道"],
    ["io_error", `bad ${prefix}abcdefg`, `bad ${prefix}abcdefg`],
    ["io_error", "", "本机 IPC 暂不可用，已回退 Hub 通道"],
  ])("%s %j", async (code, message, text) => {
    const { ipc } = await load();
    expect(ipc.describeLocalIpcError(code, message)).toBe(text);
  });
});

describe("notifications", () => {
  const event = (over: Record<string, unknown> = {}, ev: Record<string, unknown> = {}) => ({
    kind: "event",
    scope: "S",
    node_id: "node-1",
    conn_id: "c1",
    event: { seq: 3, ts: "2027-01-01T00:00:00Z", task_id: " t1 ", kind: "text_delta", data: { text: "hi" }, ...ev },
    ...over,
  });

  it.each([
    ["a text delta", event(), { kind: "event", event: { seq: 3, taskId: "t1", kind: "text_delta", data: { text: "hi" } } }],
    ["an array data", event({}, { data: [1], seq: -2, ts: 5, task_id: "" }), { event: { seq: 0, ts: "", taskId: null, data: {} } }],
    ["a kind outside the list", event({}, { kind: "exec" }), null],
    ["a blank conn id", event({ conn_id: " " }), null],
    ["no event object", event({ event: [] }), null],
    ["a state", { kind: "state", scope: "S", node_id: "n", conn_id: "c", state: "disconnected", code: " eof ", reason: "" }, { kind: "state", state: "disconnected", code: "eof", reason: null }],
    ["another state", { kind: "state", scope: "S", node_id: "n", conn_id: "c", state: "closing" }, null],
    ["not an object", "event", null],
  ])("%s", async (_name, payload, expected) => {
    const { ipc } = await load();
    const parsed = ipc.parseLocalIpcNotification(payload);
    if (expected === null) expect(parsed).toBeNull();
    else expect(parsed).toMatchObject(expected);
  });

  it("a subscription delivers only its node, scope and connection", async () => {
    const { ipc, fakeInvoke, fakeListen } = await load();
    fakeInvoke();
    const bus = fakeListen();
    const events: unknown[] = [];
    const states: unknown[] = [];
    ipc.subscribeLocalIpcEvents({ nodeId: " node-1 ", scope: "S", connId: "c1", onEvent: (e) => events.push(e.seq), onState: (s) => states.push(s.state) });
    await Promise.resolve();
    bus.emit("local-ipc-event", event());
    bus.emit("local-ipc-event", event({ conn_id: "c2" }, { seq: 4 }));
    bus.emit("local-ipc-event", event({ node_id: "node-2" }, { seq: 5 }));
    bus.emit("local-ipc-event", event({ scope: "T" }, { seq: 6 }));
    bus.emit("local-ipc-event", { kind: "state", scope: "S", node_id: "node-1", conn_id: "c1", state: "disconnected" });
    expect(events).toEqual([3]);
    expect(states).toEqual(["disconnected"]);
  });

  it("an unsubscribe before the listener registered removes it once it does", async () => {
    const { ipc, fakeInvoke, fakeListen } = await load();
    fakeInvoke();
    const bus = fakeListen({ late: true });
    const seen: unknown[] = [];
    const off = ipc.subscribeLocalIpcEvents({ nodeId: "node-1", onEvent: (e) => seen.push(e) });
    off();
    off();
    await bus.register();
    await Promise.resolve();
    expect(bus.removals()).toBe(1);
    expect(bus.count("local-ipc-event")).toBe(0);
  });

  it("a throwing or rejecting removal is harmless", async () => {
    const { ipc, fakeInvoke, injectLocalNative } = await load();
    fakeInvoke();
    const removals = [
      () => {
        throw new Error("boom");
      },
      () => Promise.reject(new Error("boom")),
    ];
    for (const off of removals) {
      injectLocalNative({ listen: () => Promise.resolve(off) });
      const stop = ipc.subscribeLocalIpcEvents({ nodeId: "node-1" });
      await Promise.resolve();
      expect(() => {
        stop();
        stop();
      }).not.toThrow();
    }
  });

  it("activating another scope silences earlier subscriptions", async () => {
    const { ipc, fakeInvoke, fakeListen } = await load();
    fakeInvoke({ local_ipc_command: { ok: true, matched: true } });
    const bus = fakeListen();
    const seen: number[] = [];
    await ipc.activateLocalIpcScope(session);
    ipc.subscribeLocalIpcEvents({ nodeId: "node-1", onEvent: (e) => seen.push(e.seq) });
    await Promise.resolve();
    bus.emit("local-ipc-event", event());
    await ipc.activateLocalIpcScope(other);
    bus.emit("local-ipc-event", event({}, { seq: 9 }));
    expect(seen).toEqual([3]);
  });

  it("no listener and no shell, or a bad node id: nothing is listened to", async () => {
    const { ipc, fakeListen, resetLocalNative } = await load();
    const bus = fakeListen();
    ipc.subscribeLocalIpcEvents({ nodeId: "a/b" });
    expect(bus.count("local-ipc-event")).toBe(0);
    resetLocalNative();
    expect(() => ipc.subscribeLocalIpcEvents({ nodeId: "node-1" })()).not.toThrow();
  });
});

describe("activateLocalIpcScope", () => {
  it("clears natively on the first activation, a change and null; a repeat sends nothing", async () => {
    const { ipc, fakeInvoke } = await load();
    const { calls } = fakeInvoke({ local_ipc_command: { ok: true, matched: true } });
    await ipc.activateLocalIpcScope(session);
    expect(await ipc.activateLocalIpcScope(session)).toEqual({ ok: true, matched: false, supported: true });
    await ipc.activateLocalIpcScope(other);
    await ipc.activateLocalIpcScope(null);
    await ipc.activateLocalIpcScope(null);
    expect(calls.map((c) => c.req)).toEqual([{ op: "clear_scope" }, { op: "clear_scope" }, { op: "clear_scope" }, { op: "clear_scope" }]);
    expect(ipc.getLocalIpcScopeEpoch()).toBe(4);
    expect(ipc.getActiveLocalIpcLogicalScope()).toBe("");
  });

  it("a connect to another account moves the scope without a clear", async () => {
    const { ipc, fakeInvoke } = await load();
    const { calls } = fakeInvoke({ local_ipc_command: { ok: true } });
    await ipc.connectLocalIpc(session, "node-1");
    await ipc.connectLocalIpc(session, "node-2");
    expect(ipc.getLocalIpcScopeEpoch()).toBe(1);
    await ipc.connectLocalIpc(other, "node-1");
    expect(ipc.getLocalIpcScopeEpoch()).toBe(2);
    expect(calls.map((c) => c.req.op)).toEqual(["connect", "connect", "connect"]);
    expect(ipc.getActiveLocalIpcLogicalScope()).not.toContain("tokentoken");
  });
});
