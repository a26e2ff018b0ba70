// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: Record<string, unknown>) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { fetchHostSupervisors, HOST_SUPERVISORS_UPGRADE_TEXT } from "./hostSupervisors";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "n 1" };
const reply = (body: string, status = 200, type = "application/json; charset=utf-8") =>
  new Response(body, { status, headers: { "content-type": type } });
const upgrade = { ok: false, unconfirmed: true, error: HOST_SUPERVISORS_UPGRADE_TEXT };

beforeEach(() => fetchMock.mockReset());

describe("fetchHostSupervisors", () => {
  it.each([
    ["404", reply("{}", 404), upgrade],
    ["501", reply("{}", 501), upgrade],
    ["500", reply("{}", 500), { ok: false, unconfirmed: false, error: "HTTP 500" }],
    ["text/html", reply('{"ok":true}', 200, "text/html"), upgrade],
    ["an empty body", reply(""), upgrade],
    ["none of the keys", reply('{"hosts":[]}'), upgrade],
    ["ok false", reply('{"ok":false}'), { ok: false, unconfirmed: false, error: "hub returned ok:false" }],
    [
      "a list",
      reply('{"ok":true,"daemons":[{"id":"d","host_platform":" Linux "}]}', 200, "Application/JSON"),
      { ok: true, count: 1, listed: true, daemons: [{ id: "d", host_platform: "linux", windows_runtime_boundaries: null }] },
    ],
    // Answers without a confirmed list read as listing nothing, not as a list.
    ["ok without daemons", reply('{"ok":true}'), { ok: true, count: 0, listed: false, daemons: [] }],
  ])("%s", async (_name, response, result) => {
    fetchMock.mockResolvedValueOnce(response);
    expect(await fetchHostSupervisors(cfg)).toEqual(result);
    expect(fetchMock.mock.calls[0][0]).toBe("http://hub/api/host-supervisors?network_id=n%201");
    expect(fetchMock.mock.calls[0][1]?.timeoutMs).toBe(8000);
  });

  it("repeats a timed-out native attempt once through the framework client", async () => {
    fetchMock.mockRejectedValueOnce(new Error("pooled_fetch timed out"));
    fetchMock.mockResolvedValueOnce(reply('{"count":0}'));
    expect(await fetchHostSupervisors(cfg, { timeoutMs: 2500 })).toEqual({ ok: true, count: 0, listed: false, daemons: [] });
    expect(fetchMock.mock.calls.map((c) => [c[1]?.timeoutMs, c[1]?.bypassPool])).toEqual([
      [1000, undefined],
      [undefined, true],
    ]);
  });

  it("does not repeat another failure and answers a text fit to show", async () => {
    fetchMock.mockRejectedValueOnce(new Error("boom"));
    expect(await fetchHostSupervisors(cfg)).toEqual({ ok: false, unconfirmed: false, error: "读取主机列表失败，请检查网络或 Hub 连接后重试" });
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });
});
