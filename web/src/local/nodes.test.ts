import { describe, expect, it, vi } from "vitest";

async function load() {
  vi.resetModules();
  const fake = await import("./fakeNative");
  const nodes = await import("./nodes");
  let now = 1_000_000;
  nodes.setLocalResourceClock(() => now);
  return { ...fake, nodes, advance: (ms: number) => (now += ms) };
}

const cfg = { serverUrl: "http://127.0.0.1:3000", token: "utsv_tokentoken1", networkId: "net", profileId: "p1" };

describe("resource reader", () => {
  it("sends the session's own server URL and network with each op", async () => {
    const { nodes, fakeInvoke } = await load();
    const { calls } = fakeInvoke({ read_local_node_resource: { matched: true, error: null, listing: { entries: [] } } });
    await nodes.readLocalNodeRules({ ...cfg, serverUrl: "http://127.0.0.1:3000/" }, " n1 ");
    await nodes.listLocalNodeFiles(cfg, "n1", "./");
    await nodes.readLocalNodeSkill(cfg, "n1", "deploy");
    expect(calls.map((c) => c.req)).toEqual([
      { op: "read_rules", node_id: "n1", server_url: "http://127.0.0.1:3000/", token: cfg.token, network_id: "net" },
      { op: "list_files", node_id: "n1", server_url: cfg.serverUrl, token: cfg.token, network_id: "net", path: "" },
      { op: "read_skill", node_id: "n1", server_url: cfg.serverUrl, token: cfg.token, network_id: "net", name: "deploy" },
    ]);
  });

  it.each([
    ["a missing file name", { matched: true, error: null, exists: true, content: "# rules" }, { matched: true, ok: true, fileName: "AGENTS.md", exists: true, content: "# rules" }],
    ["not matched", { matched: false, error: null }, { matched: false }],
    ["no reply", null, { matched: false }],
    ["a clean error", { matched: true, error: " 规则文件过大 " }, { matched: true, ok: false, message: "规则文件过大" }],
    ["an error with a path", { matched: true, error: "open /home/ann/w/AGENTS.md" }, { matched: true, ok: false, message: "本机读取规则文件失败，请稍后重试" }],
    ["a thrown call", () => Promise.reject("boom"), { matched: false }],
  ])("rules: %s", async (_name, reply, expected) => {
    const { nodes, fakeInvoke } = await load();
    fakeInvoke({ read_local_node_resource: reply });
    expect(await nodes.readLocalNodeRules(cfg, "n1")).toEqual(expected);
  });

  it.each([
    ["skill", (n: Awaited<ReturnType<typeof load>>["nodes"]) => n.readLocalNodeSkill(cfg, "n1", "../x"), "技能名称格式不合法，无法读取"],
    ["listing", (n: Awaited<ReturnType<typeof load>>["nodes"]) => n.listLocalNodeFiles(cfg, "n1", "a/../b"), "目录路径不合法，仅允许浏览节点工作目录以内的路径"],
    ["file root", (n: Awaited<ReturnType<typeof load>>["nodes"]) => n.readLocalNodeFile(cfg, "n1", "./"), "文件路径不合法，仅允许查看工作目录以内的文件"],
    ["file name", (n: Awaited<ReturnType<typeof load>>["nodes"]) => n.readLocalNodeFile(cfg, "n1", "a/" + "x".repeat(256)), "文件名不合法，无法读取"],
  ])("a refused %s argument makes no call", async (_name, read, message) => {
    const { nodes, fakeInvoke } = await load();
    const { calls } = fakeInvoke();
    expect(await read(nodes)).toEqual({ matched: true, ok: false, message });
    expect(calls).toEqual([]);
  });

  it.each([
    ["listing", { matched: true, error: null, listing: { path: "" } }, "目录内容无法解析，请刷新后重试"],
    ["file", { matched: true, error: null, file: null }, "文件内容无法解析，请重试"],
  ])("an unparsable %s", async (what, reply, message) => {
    const { nodes, fakeInvoke } = await load();
    fakeInvoke({ read_local_node_resource: reply });
    const result = what === "listing" ? await nodes.listLocalNodeFiles(cfg, "n1", "") : await nodes.readLocalNodeFile(cfg, "n1", "a.txt");
    expect(result).toEqual({ matched: true, ok: false, message });
  });

  it("outside the shell, or without a usable session, nothing is matched and nothing is asked", async () => {
    const { nodes } = await load();
    expect(await nodes.readLocalNodeRules(cfg, "n1")).toEqual({ matched: false });
  });
});

describe("resource cache", () => {
  const ok = { matched: true, error: null, exists: true, content: "x" };

  it("answers up to 5000 ms and asks again at 5001", async () => {
    const { nodes, fakeInvoke, advance } = await load();
    const { calls } = fakeInvoke({ read_local_node_resource: ok });
    await nodes.readLocalNodeRules(cfg, "n1");
    advance(5000);
    await nodes.readLocalNodeRules(cfg, "n1");
    expect(calls).toHaveLength(1);
    advance(1);
    await nodes.readLocalNodeRules(cfg, "n1");
    expect(calls).toHaveLength(2);
    await nodes.readLocalNodeRules(cfg, "n1", { bypassCache: true });
    expect(calls).toHaveLength(3);
  });

  it("drops the least recently used key when the 97th enters", async () => {
    const { nodes, fakeInvoke } = await load();
    const { calls } = fakeInvoke({ read_local_node_resource: ok });
    for (let i = 0; i < 96; i++) await nodes.readLocalNodeRules(cfg, `n${i}`);
    await nodes.readLocalNodeRules(cfg, "n0"); // a hit: n0 becomes the newest
    await nodes.readLocalNodeRules(cfg, "n96");
    const before = calls.length;
    await nodes.readLocalNodeRules(cfg, "n0");
    expect(calls.length).toBe(before);
    await nodes.readLocalNodeRules(cfg, "n1");
    expect(calls.length).toBe(before + 1);
  });

  it("keeps neither failures nor unmatched answers, and a scope change empties it", async () => {
    const { nodes, fakeInvoke } = await load();
    let reply: unknown = { matched: true, error: "busy" };
    const { calls } = fakeInvoke({ read_local_node_resource: () => reply });
    await nodes.readLocalNodeRules(cfg, "n1");
    reply = { matched: false };
    await nodes.readLocalNodeRules(cfg, "n1");
    reply = ok;
    await nodes.readLocalNodeRules(cfg, "n1");
    await nodes.readLocalNodeRules(cfg, "n1");
    expect(calls).toHaveLength(3);
    nodes.activateLocalNodesScope("other");
    await nodes.readLocalNodeRules(cfg, "n1");
    expect(calls).toHaveLength(4);
  });
});

describe("local node store", () => {
  it("fills only the active scope's snapshot, at the generation it was asked for", async () => {
    const { nodes } = await load();
    const seen: number[] = [];
    nodes.subscribeLocalNodes(() => seen.push(nodes.getLocalNodesGeneration()));
    nodes.activateLocalNodesScope(" A ");
    const gen = nodes.getLocalNodesGeneration();
    nodes.setLocalNodesForScope("B", [{ nodeId: "n1", alias: "one" }]);
    expect(nodes.getLocalNodesSnapshot().hydrated).toBe(false);
    nodes.setLocalNodesForScope("A", [{ nodeId: "n1", alias: "one" }], { expectedGeneration: gen - 1 });
    expect(nodes.getLocalNodesSnapshot().hydrated).toBe(false);
    nodes.setLocalNodesForScope("A", [{ nodeId: " n1 ", alias: " one " }, { nodeId: "n2", alias: " " }], { expectedGeneration: gen });
    nodes.setLocalNodesForScope("A", [{ nodeId: "n1", alias: "one" }]);
    expect(nodes.getLocalNodesSnapshot().nodes).toEqual([{ nodeId: "n1", alias: "one" }]);
    expect(seen).toHaveLength(2); // activation, first fill; the same list again is no change
    expect(nodes.isLocalNodeForScope("A", "n1")).toBe(true);
    expect(nodes.isLocalNodeForScope("A", "nx", " one ")).toBe(true);
    expect(nodes.isLocalNodeForScope("B", "n1")).toBe(false);
    expect(nodes.findLocalNodeIdForScope("A", "one")).toBe("n1");
    expect(nodes.findLocalNodeIdForScope("A", "nope")).toBeNull();
    expect(nodes.localNodeCountForScope("A")).toBe(1);
    nodes.clearLocalNodesStore();
    expect(nodes.localNodeCountForScope("A")).toBe(0);
  });

  it.each([
    ["local", "本机直连"],
    ["remote", "经 Hub"],
    ["hub", null],
  ])("badge of %s", async (source, label) => {
    const { nodes } = await load();
    expect(nodes.logSourceBadgeLabel(source)).toBe(label);
  });
});
