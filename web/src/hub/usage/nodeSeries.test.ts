// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { reply } from "#/hub/fakeFetchCalls";
import { forgetNodeSeries, readNodeSeries, SERIES_FRESH_MS } from "./nodeSeries";

const cfg = { serverUrl: "http://hub", token: "token-of-ann" };
const days = Array.from({ length: 30 }, (_, i) => ({ date: `2026-02-${String(i + 1).padStart(2, "0")}`, input_tokens: i, output_tokens: 0 }));
const body = { ok: true, network_id: "net", since_hours: 24, node_id: "n1", nodes: [], hourly_24h: [{ hour: "2026-03-01 10", input_tokens: 5, output_tokens: 1 }], daily_30d: days };

beforeEach(() => {
  fetchMock.mockReset();
  forgetNodeSeries();
});

describe("a node's usage trend", () => {
  it("asks for the node's series with both windows and keeps the last 7 days", async () => {
    fetchMock.mockImplementation(() => reply(body));
    const series = await readNodeSeries(cfg, "net", "n1");
    const asked = new URL(fetchMock.mock.calls[0][0]).searchParams;
    expect(Object.fromEntries(asked)).toEqual({ network_id: "net", since_hours: "24", node_id: "n1", include_windows: "1", include_series: "1" });
    expect(series?.hourly).toEqual([{ key: "2026-03-01 10", total: 6 }]);
    expect(series?.daily.map((p) => p.key)).toEqual(days.slice(-7).map((d) => d.date));
  });

  it("shares one read between concurrent openings and reuses it for a minute", async () => {
    fetchMock.mockImplementation(() => reply(body));
    let now = 1000;
    const clock = () => now;
    const [a, b] = await Promise.all([readNodeSeries(cfg, "net", "n1", clock), readNodeSeries(cfg, "net", "n1", clock)]);
    expect(a).toBe(b);
    now += SERIES_FRESH_MS - 1;
    await readNodeSeries(cfg, "net", "n1", clock);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    now += 1;
    await readNodeSeries(cfg, "net", "n1", clock);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it("keeps nodes and accounts apart and does not keep a failure", async () => {
    fetchMock.mockImplementation(() => reply({ error: "down" }, 503));
    expect(await readNodeSeries(cfg, "net", "n1")).toBeNull();
    fetchMock.mockImplementation(() => reply(body));
    expect(await readNodeSeries(cfg, "net", "n1")).not.toBeNull();
    // A reply for another node than the one asked about is refused.
    expect(await readNodeSeries(cfg, "net", "n2")).toBeNull();
    expect(await readNodeSeries({ ...cfg, token: "token-of-bea" }, "net", "n1")).not.toBeNull();
    expect(fetchMock).toHaveBeenCalledTimes(4);
  });
});
