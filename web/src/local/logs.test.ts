import { describe, expect, it, vi } from "vitest";

async function load() {
  vi.resetModules();
  const fake = await import("./fakeNative");
  const logs = await import("./logs");
  const nodes = await import("./nodes");
  return { ...fake, logs, nodes };
}

const cfg = { serverUrl: "http://127.0.0.1:3000", token: "utsv_tokentoken1", networkId: " net ", profileId: " p1 " };
const flush = () => new Promise((r) => setTimeout(r, 0));

describe("log pages", () => {
  it.each([
    ["not matched", { matched: false, lines: [{ text: "x" }] }, { matched: false, hasMore: false, nextCursor: null }],
    ["cursor 0", { matched: true, lines: [], has_more: true, next_cursor: 0 }, { hasMore: false, nextCursor: null }],
    ["cursor null", { matched: true, lines: [], has_more: true, next_cursor: null }, { hasMore: false, nextCursor: null }],
    ["has more", { matched: true, lines: [], has_more: true, next_cursor: 812 }, { hasMore: true, nextCursor: 812 }],
    ["cursor without has_more", { matched: true, lines: [], next_cursor: 812 }, { hasMore: false, nextCursor: 812 }],
    ["count from lines", { matched: true, lines: [{}, {}] }, { tail: { matched: 2 } }],
    ["given count", { matched: true, lines: [{}], matched_count: 40, files: ["/n/logs/2027-01-01.log"], now_ts: 5 }, { tail: { matched: 40, files: ["2027-01-01.log"], now_ts: 5 } }],
  ])("%s", async (_name, reply, expected) => {
    const { logs } = await load();
    expect(logs.parseNodeLogPage(reply)).toMatchObject(expected);
  });

  it("lines without a list make the reply unparsable", async () => {
    const { logs } = await load();
    expect(logs.parseNodeLogPage({ matched: true, lines: "x" })).toBeNull();
  });

  it.each([
    [{ ts: 17, level: "WARN", text: "a\r\nb\rc\n", key: "/n/logs/2027.log:120" }, { ts: 17, level: "warn", text: "a\nb\nc", key: "2027.log:120" }],
    [{ ts: Infinity, level: "trace", text: "x\n\n", key: "\\n\\a.log:7" }, { ts: null, level: null, text: "x\n", key: "a.log:7" }],
    [{ key: "a:b/c.log:9" }, { ts: null, level: null, text: "", key: "c.log:9" }],
    [{ key: "/n/logs/c.log" }, { ts: null, level: null, text: "", key: "c.log" }],
  ])("line %j", async (raw, line) => {
    const { logs } = await load();
    expect(logs.parseNodeLogLine(raw)).toEqual(line);
  });

  it("reads with exactly the listed fields, integers floored", async () => {
    const { logs, fakeInvoke } = await load();
    const { calls } = fakeInvoke({ read_node_log: { matched: true, lines: [] } });
    await logs.readNodeLogDirect({ cfg, nodeId: " n1 ", cursor: 812.6, level: "all", grep: "  ", sinceTs: 0, lines: 20.5 });
    await logs.readNodeLogDirect({ cfg: { ...cfg, profileId: " ", networkId: undefined }, nodeId: "n1", cursor: -1, level: "error", grep: " boom ", sinceTs: 9.9 });
    expect(calls.map((c) => c.req)).toEqual([
      { op: "read", node_id: "n1", profile_id: "p1", network_id: "net", lines: 20, cursor: 812, level: null, grep: null, since_ts: null },
      { op: "read", node_id: "n1", profile_id: null, network_id: null, lines: 500, cursor: null, level: "error", grep: "boom", since_ts: 9 },
    ]);
  });

  it("a thrown read says why", async () => {
    const { logs, fakeInvoke } = await load();
    fakeInvoke({ read_node_log: () => Promise.reject("profile not found") });
    expect(await logs.readNodeLogDirect({ cfg, nodeId: "n1" })).toEqual({ ok: false, message: "读取日志失败：profile not found" });
  });

  it("older lines go in front, each key once", async () => {
    const { logs } = await load();
    const l = (key: string) => ({ ts: null, level: null, text: key, key });
    expect(logs.prependOlderLocalLines([l("b:2"), l("b:3")], [l("a:1"), l("b:2"), l("a:1")]).map((x) => x.key)).toEqual(["a:1", "b:2", "b:3"]);
  });
});

describe("watch", () => {
  it("delivers its own lines and errors only, and nothing after stop", async () => {
    const { logs, fakeInvoke, fakeListen } = await load();
    const { calls } = fakeInvoke({ read_node_log: { op: "watch_started" } });
    const bus = fakeListen();
    const got: string[] = [];
    const stop = logs.watchLocalNodeLogs({ cfg, nodeId: "n1", onLines: (lines) => got.push(...lines.map((x) => x.text)), onError: (m) => got.push(`error:${m}`) });
    await flush();
    const watchId = calls[0].req.watch_id as string;
    expect(watchId).toMatch(/^local-log-\d+-[0-9a-z]{8}$/);
    expect(calls[0].req).toEqual({ op: "watch_start", watch_id: watchId, node_id: "n1", profile_id: "p1", network_id: "net", level: null, grep: null });
    bus.emit("local-node-logs-event", { kind: "lines", watch_id: "local-log-other", lines: [{ text: "theirs" }] });
    bus.emit("local-node-logs-event", { kind: "lines", watch_id: watchId, lines: [] });
    bus.emit("local-node-logs-event", { kind: "lines", watch_id: watchId, lines: [{ text: "mine" }] });
    bus.emit("local-node-logs-event", { kind: "error", watch_id: watchId });
    stop();
    bus.emit("local-node-logs-event", { kind: "lines", watch_id: watchId, lines: [{ text: "late" }] });
    await flush();
    expect(got).toEqual(["mine", "error:实时监听异常"]);
    expect(calls.map((c) => c.req)).toEqual([calls[0].req, { op: "watch_stop", watch_id: watchId }]);
  });

  it("stopped before the listener registered: no start is ever sent", async () => {
    const { logs, fakeInvoke, fakeListen } = await load();
    const { calls } = fakeInvoke({ read_node_log: {} });
    const bus = fakeListen({ late: true });
    const stop = logs.watchLocalNodeLogs({ cfg, nodeId: "n1", onLines: () => {} });
    stop();
    await bus.register();
    await flush();
    expect(calls).toEqual([]);
    expect(bus.count("local-node-logs-event")).toBe(0);
  });

  it("stopped while the start is pending: the stop goes out after the start answered", async () => {
    const { logs, fakeInvoke, fakeListen, deferred } = await load();
    const start = deferred();
    const order: string[] = [];
    fakeInvoke({
      "read_node_log:watch_start": () => start.promise.then(() => order.push("start answered")),
      "read_node_log:watch_stop": () => order.push("stop sent"),
    });
    fakeListen();
    const stop = logs.watchLocalNodeLogs({ cfg, nodeId: "n1", onLines: () => {} });
    await flush();
    stop();
    await flush();
    expect(order).toEqual([]);
    start.reject("session lookup failed");
    await flush();
    expect(order).toEqual(["stop sent"]);
  });

  it("a failed start is reported", async () => {
    const { logs, fakeInvoke, fakeListen } = await load();
    fakeInvoke({ read_node_log: () => Promise.reject("too many watches") });
    fakeListen();
    const errors: string[] = [];
    logs.watchLocalNodeLogs({ cfg, nodeId: "n1", onLines: () => {}, onError: (m) => errors.push(m) });
    await flush();
    expect(errors).toEqual(["too many watches"]);
  });
});

describe("authorised nodes", () => {
  const listed = { nodes: [{ node_id: " n1 ", alias: " one " }, { node_id: "n2", alias: "one" }, { node_id: "", alias: "x" }, { node_id: "n3", alias: "three" }] };

  it("keeps one node per alias and fills the store of the scope it was asked for", async () => {
    const { logs, nodes, fakeInvoke } = await load();
    const { calls } = fakeInvoke({ read_node_log: listed });
    expect(await logs.listAuthorizedLocalNodes(cfg, { refresh: true })).toEqual([
      { nodeId: "n1", alias: "one" },
      { nodeId: "n3", alias: "three" },
    ]);
    expect(calls[0].req).toEqual({ op: "list_authorized", profile_id: "p1", network_id: "net", refresh: true });
    expect(nodes.getLocalNodesSnapshot().nodes).toHaveLength(2);
  });

  it("a list that arrives after a scope change leaves the new store empty", async () => {
    const { logs, nodes, fakeInvoke, deferred } = await load();
    const reply = deferred();
    fakeInvoke({ read_node_log: () => reply.promise });
    const pending = logs.listAuthorizedLocalNodes(cfg);
    nodes.activateLocalNodesScope("someone else");
    reply.resolve(listed);
    expect(await pending).toEqual([]);
    expect(nodes.getLocalNodesSnapshot()).toMatchObject({ scope: "someone else", hydrated: false, nodes: [] });
  });

  it("a thrown list is an empty list", async () => {
    const { logs, fakeInvoke } = await load();
    fakeInvoke({ read_node_log: () => Promise.reject("x") });
    expect(await logs.listAuthorizedLocalNodes(cfg)).toEqual([]);
  });

  it("syncs at most every ten minutes per key, at once for a changed id set, again after a failure", async () => {
    const { logs, fakeInvoke } = await load();
    let fail = false;
    const { calls } = fakeInvoke({ read_node_log: () => (fail ? Promise.reject("x") : listed) });
    const t = 1_000_000_000;
    await logs.syncAuthorizedLocalNodes(cfg, { now: t, nodeIds: ["a", "b"] });
    await logs.syncAuthorizedLocalNodes(cfg, { now: t + 599999, nodeIds: ["b", " a ", "a"] });
    expect(calls).toHaveLength(1);
    await logs.syncAuthorizedLocalNodes(cfg, { now: t + 600000 });
    expect(calls).toHaveLength(2);
    await logs.syncAuthorizedLocalNodes(cfg, { now: t + 600001, nodeIds: ["a", "c"] });
    expect(calls).toHaveLength(3);
    await logs.syncAuthorizedLocalNodes(cfg, { now: t + 600002, source: "chat" });
    expect(calls).toHaveLength(4);
    fail = true;
    await logs.syncAuthorizedLocalNodes(cfg, { now: t + 2_000_000, source: "chat" });
    fail = false;
    await logs.syncAuthorizedLocalNodes(cfg, { now: t + 2_000_001, source: "chat" });
    expect(calls).toHaveLength(6);
    // A stored time in the future counts as just now.
    await logs.syncAuthorizedLocalNodes(cfg, { now: t, source: "chat" });
    expect(calls).toHaveLength(6);
  });

  it("ensure shares one request per scope and answers the store once it holds the node", async () => {
    const { logs, fakeInvoke } = await load();
    const { calls } = fakeInvoke({ read_node_log: listed });
    const [a, b] = await Promise.all([logs.ensureLocalNodesForScope(cfg, { nodeId: "n1" }), logs.ensureLocalNodesForScope(cfg, { nodeId: "n1" })]);
    expect(a).toEqual(b);
    expect(calls).toHaveLength(1);
    await logs.ensureLocalNodesForScope(cfg, { alias: "three" });
    expect(calls).toHaveLength(1);
    expect(await logs.resolveAuthorizedNodeIdForAlias(cfg, " three ")).toBe("n3");
    expect(calls).toHaveLength(1);
    await logs.ensureLocalNodesForScope(cfg, { nodeId: "n9", now: 1 });
    expect(calls.map((c) => c.req.refresh)).toEqual([false, false, true]);
  });

  it("merges offline rows and keeps the same list when nothing changes", async () => {
    const { logs } = await load();
    const rows = [{ alias: "one", status: "online" }, { alias: "two", node_id: "n2" }];
    const merged = logs.mergeOfflineAuthorizedSessions(rows, [
      { nodeId: "n1", alias: "one" },
      { nodeId: "n3", alias: "three" },
    ]);
    expect(merged).toEqual([
      { alias: "one", status: "online", node_id: "n1" },
      { alias: "two", node_id: "n2" },
      { alias: "three", node_id: "n3", status: "offline", logs_capable: false },
    ]);
    expect(logs.mergeOfflineAuthorizedSessions(rows, [{ nodeId: "n2", alias: "two" }])).toBe(rows);
  });
});
