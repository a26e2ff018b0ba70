// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { runClearMemoryCacheHooks } from "#/hub/caches/hooks";
import { clearConditionalReads } from "#/hub/conditional";
import { fetchStatus, rememberedAliasNetwork } from "#/hub/status";
import { clearHubNodeAndSessionCaches, fetchHubNode, HubCaches, hubNodesPath, mergeSession, peekCachedSession } from "./cache";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "net-a", profileId: "p" };
const json = (body: unknown) => new Response(JSON.stringify(body), { headers: { "content-type": "application/json" } });

beforeEach(() => {
  fetchMock.mockReset();
  clearConditionalReads();
  clearHubNodeAndSessionCaches();
});
afterEach(() => vi.useRealTimers());

describe("node cache", () => {
  const full = { node_id: "n1", alias: "bot", codex_models: ["m1"], grok_models: ["g"] };
  const light = { node_id: "n1", alias: "bot" };

  it.each([
    [15000, false],
    [16000, true],
  ])("a light list %i ms after a full one keeps the catalogues, light=%s", (later, staysLight) => {
    let now = 1000;
    const caches = new HubCaches(() => now);
    caches.storeNodes(cfg, [full], false);
    now += later;
    caches.storeNodes(cfg, [light], true);
    const entry = caches.peekNode(cfg, { nodeId: "n1" });
    expect(entry?.node.codex_models).toEqual(["m1"]);
    expect(entry?.light).toBe(staysLight);
    expect(entry?.at).toBe(staysLight ? 1000 + later : 1000);
  });

  it("finds the previous entry by alias after an id change and drops the old id", () => {
    const caches = new HubCaches(() => 0);
    caches.storeNodes(cfg, [full], false);
    caches.storeNodes(cfg, [{ node_id: "n2", alias: "bot" }], true);
    expect(caches.peekNode(cfg, { nodeId: "n2" })?.node.grok_models).toEqual(["g"]);
    expect(caches.peekNode(cfg, { nodeId: "n1" })).toBeNull();
  });

  it("a renamed alias stops answering under the old name", () => {
    const caches = new HubCaches(() => 0);
    caches.storeNodes(cfg, [full], false);
    caches.storeNodes(cfg, [{ node_id: "n1", alias: "renamed" }], false);
    expect(caches.peekNode(cfg, { alias: "bot" })).toBeNull();
    expect(caches.peekNode(cfg, { alias: "renamed" })?.node.node_id).toBe("n1");
  });

  it("the 25th scope evicts the least recently used one", () => {
    const caches = new HubCaches(() => 0);
    const scope = (i: number) => ({ ...cfg, networkId: `net-${i}` });
    for (let i = 0; i < 24; i++) caches.storeNodes(scope(i), [full], false);
    caches.peekNode(scope(0), { nodeId: "n1" });
    caches.storeNodes(scope(24), [full], false);
    expect(caches.peekNode(scope(0), { nodeId: "n1" })).not.toBeNull();
    expect(caches.peekNode(scope(1), { nodeId: "n1" })).toBeNull();
    expect(caches.peekNode(scope(24), { nodeId: "n1" })).not.toBeNull();
  });

  it("builds the node list path with encoded values and light only without a selector", () => {
    expect(hubNodesPath({ ...cfg, networkId: " a/b " }, { light: true })).toBe("/api/nodes?light=1&network_id=a%2Fb");
    expect(hubNodesPath({ ...cfg, networkId: undefined }, { light: true, alias: " x y " })).toBe("/api/nodes?alias=x%20y");
    expect(hubNodesPath({ ...cfg, networkId: "" })).toBe("/api/nodes");
  });
});

describe("session merge", () => {
  it.each([
    ["hostname", null, "old"],
    ["hostname", undefined, "old"],
    ["codex_quota", null, null],
    ["codex_quota", undefined, "old"],
  ])("%s given as %s keeps %s", (field, value, expected) => {
    const next: Record<string, unknown> = { alias: "bot" };
    if (value !== undefined) next[field] = value;
    expect(mergeSession({ alias: "bot", [field]: "old" }, next)[field]).toBe(expected);
  });

  it("status reads fill the alias-network memory and the session cache by network", async () => {
    fetchMock.mockResolvedValueOnce(json({ sessions: [{ alias: "bot", network_id: "net-b", hostname: "h" }, { alias: " " }] }));
    await fetchStatus(cfg);
    expect(fetchMock.mock.calls[0][0]).toBe("http://hub/api/status?light=1");
    expect(rememberedAliasNetwork("bot")).toBe("net-b");
    expect(peekCachedSession({ ...cfg, networkId: "net-b" }, "bot")?.hostname).toBe("h");
    expect(peekCachedSession(cfg, "bot")?.hostname).toBe("h");
    expect(peekCachedSession(cfg, " ")).toBeNull();
    runClearMemoryCacheHooks();
    expect(rememberedAliasNetwork("bot")).toBeUndefined();
    expect(peekCachedSession(cfg, "bot")).toBeNull();
  });
});

describe("fetchHubNode", () => {
  it("shares one read for the same selector and two for id vs alias", async () => {
    fetchMock.mockImplementation(async () => json({ nodes: [{ node_id: "n1", alias: "bot" }, { node_id: "n9", alias: "other" }] }));
    const [a, b] = await Promise.all([fetchHubNode(cfg, { alias: "bot" }), fetchHubNode(cfg, { alias: " bot " })]);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(a.node?.node_id).toBe("n1");
    expect(b.matches).toHaveLength(1);
    fetchMock.mockClear();
    await Promise.all([fetchHubNode(cfg, { nodeId: "n1", force: true }), fetchHubNode(cfg, { alias: "bot", force: true })]);
    expect(fetchMock.mock.calls.map((c) => c[0]).sort()).toEqual([
      "http://hub/api/nodes?network_id=net-a&alias=bot",
      "http://hub/api/nodes?network_id=net-a&node_id=n1",
    ]);
  });

  it("shares a rejection and asks again afterwards", async () => {
    fetchMock.mockResolvedValueOnce(new Response("", { status: 500 }));
    const both = await Promise.allSettled([fetchHubNode(cfg, { nodeId: "n1" }), fetchHubNode(cfg, { nodeId: "n1" })]);
    expect(both.map((r) => r.status)).toEqual(["rejected", "rejected"]);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    fetchMock.mockResolvedValueOnce(json({ nodes: [{ node_id: "n1" }] }));
    expect((await fetchHubNode(cfg, { nodeId: "n1" })).node?.node_id).toBe("n1");
  });

  it("answers from a fresh full entry and reads again after the time-to-live", async () => {
    vi.useFakeTimers({ now: 0 });
    fetchMock.mockImplementation(async () => json({ nodes: [{ node_id: "n1", alias: "bot" }] }));
    await fetchHubNode(cfg, { nodeId: "n1" });
    vi.setSystemTime(14999);
    expect((await fetchHubNode(cfg, { alias: "bot" })).fromCache).toBe(true);
    vi.setSystemTime(15000);
    expect((await fetchHubNode(cfg, { alias: "bot" })).fromCache).toBe(false);
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(await fetchHubNode(cfg, {})).toEqual({ node: null, matches: [], fromCache: false });
  });
});
