// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("./http", () => ({ appFetch: fetchMock }));

import { clearConditionalReads } from "./conditional";
import { fetchScopedStatus, nodeStatusPath, prefetchStatus, takeStatusPrefetch } from "./status";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "n/1" };
const json = (body: unknown) => new Response(JSON.stringify(body));

beforeEach(() => {
  fetchMock.mockReset();
  fetchMock.mockImplementation(async () => json({ sessions: [] }));
  clearConditionalReads();
});

describe("status reads", () => {
  it.each([
    [{ includeNodeId: true, alias: " bot " }, cfg, "/api/status?light=1&network_id=n%2F1&include_node_id=1&alias=bot"],
    [{ includeNodeId: true, alias: "bot" }, { ...cfg, networkId: " " }, "/api/status?light=1"],
  ])("scoped status %j", async (options, settings, path) => {
    await fetchScopedStatus(settings, options);
    expect(fetchMock.mock.calls[0][0]).toBe("http://hub" + path);
  });

  it("needs a network for node details", () => {
    expect(nodeStatusPath(" n ", " ")).toBe("/api/status?network_id=n");
    expect(() => nodeStatusPath(" ", "bot")).toThrow("network_id is required for node details");
  });

  it.each([
    ["the same account within 8 s", cfg, 7999, true],
    ["at 8 s", cfg, 8000, false],
    ["another token", { ...cfg, token: "other" }, 0, false],
  ])("hands out a prefetch for %s, once", async (_name, taker, after, given) => {
    prefetchStatus(cfg, () => 1000);
    const taken = takeStatusPrefetch(taker, () => 1000 + after);
    expect(taken !== null).toBe(given);
    expect(takeStatusPrefetch(cfg, () => 1000)).toBeNull();
  });
});
