// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { fetchCreateRequestStatus, fetchNodeLifecycleRequest } from "./requests";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "net" };
const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });
const request = { kind: "start_node", request_id: "r1", status: "pending" };

beforeEach(() => fetchMock.mockReset());

describe("node request reads", () => {
  it.each([
    ["the matching request", json({ request }), request],
    ["another request's answer", json({ request: { ...request, request_id: "r2" } }), null],
    ["404", json({}, 404), null],
    ["501", json({}, 501), null],
  ])("lifecycle request: %s", async (_name, response, out) => {
    fetchMock.mockResolvedValueOnce(response);
    expect(await fetchNodeLifecycleRequest(cfg, "start_node", "r1")).toEqual(out);
    expect(fetchMock.mock.calls[0][0]).toBe("http://hub/api/node-lifecycle-requests?kind=start_node&request_id=r1&network_id=net");
  });

  it("refuses an unscoped read and reports failures by code", async () => {
    await expect(fetchNodeLifecycleRequest({ ...cfg, networkId: "" }, "k", "r")).rejects.toThrow("lifecycle_scope_required");
    await expect(fetchNodeLifecycleRequest(cfg, "k", " ")).rejects.toThrow("lifecycle_scope_required");
    fetchMock.mockResolvedValueOnce(json({}, 500));
    await expect(fetchNodeLifecycleRequest(cfg, "k", "r")).rejects.toThrow("lifecycle_read_failed");
    fetchMock.mockRejectedValueOnce(new Error("offline"));
    await expect(fetchNodeLifecycleRequest(cfg, "k", "r")).rejects.toThrow("lifecycle_read_failed");
  });

  it("reads a create request, null on 404 or without one", async () => {
    fetchMock.mockResolvedValueOnce(json({ request }));
    expect(await fetchCreateRequestStatus(cfg, "r 1")).toEqual(request);
    expect(fetchMock.mock.calls[0][0]).toBe("http://hub/api/node-create-requests?request_id=r%201&network_id=net");
    fetchMock.mockResolvedValueOnce(json({}, 404));
    expect(await fetchCreateRequestStatus(cfg, "r")).toBeNull();
    fetchMock.mockResolvedValueOnce(json({ ok: true }));
    expect(await fetchCreateRequestStatus(cfg, "r")).toBeNull();
    fetchMock.mockResolvedValueOnce(json({}, 502));
    await expect(fetchCreateRequestStatus(cfg, "r")).rejects.toThrow("HTTP 502");
  });
});
