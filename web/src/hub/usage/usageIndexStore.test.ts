// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { reply } from "#/hub/fakeFetchCalls";
import { fetchAndMergeTokenUsage } from "./usageIndexStore";

const cfg = { serverUrl: "http://hub", token: "tok" };
const sinceOf = (call: number) => new URL(fetchMock.mock.calls[call][0]).searchParams.get("since_hours");
const node = (input: number) => ({ node_id: "n1", input_tokens: input, output_tokens: 0 });

beforeEach(() => fetchMock.mockReset());

describe("index refresh", () => {
  it("makes no second read when the day's reply carries both windows", async () => {
    fetchMock.mockImplementation(() => reply({ nodes: [{ node_id: "n1", windows: { h24: node(1), d7: node(5) } }] }));
    const rows = await fetchAndMergeTokenUsage(cfg, "net", []);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(sinceOf(0)).toBe("24");
    expect(rows[0]).toMatchObject({ h24: { input: 1 }, d7: { input: 5 } });
  });

  it("reads the week after a day without both windows", async () => {
    fetchMock.mockImplementationOnce(() => reply({ nodes: [node(2)] })).mockImplementationOnce(() => reply({ nodes: [node(9)] }));
    const rows = await fetchAndMergeTokenUsage(cfg, "net", []);
    expect([sinceOf(0), sinceOf(1)]).toEqual(["24", "168"]);
    expect(rows[0]).toMatchObject({ h24: { input: 2 }, d7: { input: 9 } });
  });

  it("keeps the index as it was when neither read answers usably", async () => {
    const before = [{ networkId: "net", nodeId: "n1", alias: "", h24: null, d7: { input: 3, output: 0, cache: 0, turns: 0, models: 0, costUsd: 0 } }];
    fetchMock.mockImplementationOnce(() => reply({ ok: false })).mockImplementationOnce(() => reply("not json"));
    expect(await fetchAndMergeTokenUsage(cfg, "net", before)).toEqual(before);
    fetchMock.mockImplementation(() => reply({ error: "x" }, 500));
    expect(await fetchAndMergeTokenUsage(cfg, "net", before)).toEqual(before);
  });
});
