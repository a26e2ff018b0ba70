// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock, appFetchLoad: () => ({ inflight: 1, lastMinute: 3 }) }));

import { forgetAuthMe } from "#/hub/account/authMe";
import { registerStopScopeHook, runClearMemoryCacheHooks } from "#/hub/caches/hooks";
import type { HubConfig } from "#/hub/config";
import { rememberAliasNetwork } from "#/hub/status";
import { SendTaskError } from "./classify";
import { cachedSendIdentity, cacheSendIdentity, forgetSendIdentity } from "./identity";
import { sendSettleBoundMs, sendTask, sendTaskInCurrentNetwork, setNetworkIdPersister } from "./sendTask";
import { clearSendTimings, recentSendTimings } from "./timing";
import { controlVoiceTask } from "./voice";

type Route = (url: URL, body: Record<string, unknown>, init: RequestInit) => Response | Promise<Response>;
const json = (body: unknown, status = 200, headers: Record<string, string> = {}) =>
  new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json", ...headers } });

function serve(route: Route) {
  fetchMock.mockImplementation(async (input, init = {}) => {
    const url = new URL(String(input));
    const body = typeof init.body === "string" ? (JSON.parse(init.body) as Record<string, unknown>) : {};
    return route(url, body, init);
  });
}

const sentTasks = () =>
  fetchMock.mock.calls
    .filter(([u]) => new URL(String(u)).pathname === "/api/task")
    .map(([, init]) => JSON.parse(String(init?.body)) as Record<string, unknown>);

// A reply that arrives only after `ms`, failing like the real transport when aborted first.
const later = (ms: number, init: RequestInit, make: () => Response) =>
  new Promise<Response>((resolve, reject) => {
    const timer = setTimeout(() => resolve(make()), ms);
    init.signal?.addEventListener("abort", () => {
      clearTimeout(timer);
      reject(new Error("Request cancelled"));
    });
  });

const base = (): HubConfig => ({ serverUrl: "http://hub", token: "tok", networkId: "A", username: "ann", profileId: "p" });
let info: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  fetchMock.mockReset();
  forgetSendIdentity();
  forgetAuthMe();
  runClearMemoryCacheHooks();
  clearSendTimings();
  info = vi.spyOn(console, "info").mockImplementation(() => {});
});
afterEach(() => {
  info.mockRestore();
  vi.useRealTimers();
});

describe("one send", () => {
  it("posts the task with its request id, sender and local attachments", async () => {
    serve(() => json({ ok: true, task_id: "t1" }, 200, { date: new Date().toUTCString() }));
    const local = [{ local_rel_path: "a.txt", local_node_id: "n1" }];
    const reply = await sendTask(base(), "bot", "hi", [{ file_id: "f" }], "high", "dreq_" + "0".repeat(32), { localAttachments: local });
    expect(reply.task_id).toBe("t1");
    expect(sentTasks()).toEqual([
      {
        alias: "bot",
        task: "hi",
        priority: "high",
        network_id: "A",
        from: "ann",
        meta: {
          source: "dashboard-chat",
          client_request_id: "dreq_" + "0".repeat(32),
          local_attachments: [
            { name: "a.txt", mime: "application/octet-stream", size: 0, local_rel_path: "a.txt", local_node_id: "n1", local_only: true },
          ],
        },
        attachments: [{ file_id: "f" }],
      },
    ]);
    expect(recentSendTimings()[0]).toMatchObject({ outcome: "ok", identity: "cfg", status: 200, inflightAtSend: 1, requestsLastMinute: 3 });
  });

  it.each([
    ["duplicate send", 429, { ok: false, error: "duplicate_send", task_id: "t1" }, { ok: true, deduplicated: true, task_id: "t1" }],
    ["queued for an offline agent", 202, { queued: true, error: "alias_offline", task_id: "t2" }, { ok: true, queued: true }],
  ])("counts a %s as sent", async (_name, status, body, expected) => {
    serve(() => json(body, status));
    expect(await sendTask(base(), "bot", "hi")).toMatchObject(expected);
  });

  it.each([
    ["2xx without ok", 200, { task_id: "t" }, "send failed", undefined],
    ["2xx with an error", 200, { error: "node_stopped" }, "node_stopped", "node_stopped"],
    ["non-2xx with a code", 500, { error: "oops" }, "HTTP 500 on /api/task (oops)", "oops"],
    ["non-2xx without JSON", 502, "<html>", "HTTP 502 on /api/task", undefined],
  ])("fails a %s with a SendTaskError", async (_name, status, body, message, code) => {
    serve(() => (typeof body === "string" ? new Response(body, { status }) : json(body, status)));
    const error = await sendTask(base(), "bot", "hi").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SendTaskError);
    expect(error).toMatchObject({ name: "SendTaskError", message, status, code, networkId: "A" });
    expect(recentSendTimings()[0]).toMatchObject({ outcome: "error", status, error: message });
  });

  it.each([
    ["headers after 13 s", 13000, 0, "Hub 12 秒内没有响应"],
    ["body after 16 s", 100, 16000, "Hub 15 秒内没有返回完整响应"],
  ])("%s fails once with the bound's text", async (_name, headersMs, bodyMs, text) => {
    vi.useFakeTimers();
    serve((_u, _b, init) =>
      later(headersMs, init, () => {
        const response = json({ ok: true });
        if (bodyMs) response.text = () => new Promise((r) => setTimeout(() => r('{"ok":true}'), bodyMs));
        return response;
      }),
    );
    const outcome = sendTask(base(), "bot", "hi").catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(17000);
    expect(await outcome).toMatchObject({ message: text });
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(recentSendTimings()[0]).toMatchObject({ outcome: "timeout", error: text });
  });

  it("knows the outcome of every send 30 s after it started", () => {
    expect(sendSettleBoundMs()).toBe(30000);
  });

  it("a 401 forgets the cached identity", async () => {
    cacheSendIdentity(base(), { networkId: "A", username: "ann" });
    serve(() => json({ ok: false, error: "token_expired" }, 401));
    await expect(sendTask(base(), "bot", "hi")).rejects.toMatchObject({ status: 401, code: "token_expired" });
    expect(cachedSendIdentity(base())).toEqual({});
  });

  it("looks the network up when the settings have none and writes it back", async () => {
    serve((url) => (url.pathname === "/api/auth/me" ? json({ user: { username: "ann" }, current_network: "A" }) : json({ ok: true })));
    const cfg: HubConfig = { serverUrl: "http://hub", token: "tok" };
    await sendTask(cfg, "bot", "hi");
    expect(cfg).toMatchObject({ networkId: "A", username: "ann" });
    expect(sentTasks()[0]).toMatchObject({ network_id: "A", from: "ann" });
    expect(recentSendTimings()[0].identity).toBe("lookup");
  });

  it("sends a voice task to its own path", async () => {
    serve(() => json({ ok: true }));
    await sendTask(base(), "bot", "hi", undefined, "normal", undefined, { voiceTargetId: " v1 " });
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe("http://hub/api/voice/tasks");
    expect(JSON.parse(String(init?.body)).meta.voice_target_id).toBe("v1");
  });
});

describe("network recovery", () => {
  const status = (sessions: unknown[]) => json({ sessions });
  const me = json({ user: { username: "ann" }, current_network: "A", networks: [{ network_id: "A" }] });

  function hub(inB: () => Response, sessions: unknown[] = [{ alias: "bot", network_id: "B" }]) {
    serve((url, body) => {
      if (url.pathname === "/api/auth/me") return me.clone();
      if (url.pathname === "/api/status") return status(sessions);
      return body.network_id === "B" ? inB() : json({ ok: false, error: "alias_not_found" }, 404);
    });
  }

  it("retries in the alias's network with the same request id, then moves the settings there", async () => {
    hub(() => json({ ok: true, task_id: "t" }));
    const stopped = vi.fn();
    const offStop = registerStopScopeHook(stopped);
    const offPersist = setNetworkIdPersister(() => {
      throw new Error("disk full");
    });
    const cfg = base();
    expect((await sendTask(cfg, "bot", "hi", undefined, "normal", "dreq_" + "1".repeat(32))).ok).toBe(true);
    expect(sentTasks().map((b) => [b.network_id, (b.meta as { client_request_id: string }).client_request_id])).toEqual([
      ["A", "dreq_" + "1".repeat(32)],
      ["B", "dreq_" + "1".repeat(32)],
    ]);
    expect(cfg.networkId).toBe("B");
    expect(stopped).toHaveBeenCalledWith(expect.objectContaining({ networkId: "A" }));
    expect(fetchMock.mock.calls.some(([u]) => String(u) === "http://hub/api/status?light=1&alias=bot")).toBe(true);
    offStop();
    offPersist();
  });

  it("starts in the remembered network without touching the settings' network", async () => {
    rememberAliasNetwork("bot", "B");
    hub(() => json({ ok: true }));
    const cfg = base();
    await sendTask(cfg, "bot", "hi");
    expect(sentTasks().map((b) => b.network_id)).toEqual(["B"]);
    expect(cfg.networkId).toBe("A");
  });

  it("throws a failure in the other network that is not network-scoped", async () => {
    hub(() => json({ error: "node_stopped" }, 409));
    await expect(sendTask(base(), "bot", "hi")).rejects.toMatchObject({ status: 409, networkId: "B" });
  });

  it("throws the first failure when no other network is known", async () => {
    hub(() => json({ ok: true }), []);
    await expect(sendTask(base(), "bot", "hi")).rejects.toMatchObject({ status: 404, code: "alias_not_found", networkId: "A" });
    expect(sentTasks()).toHaveLength(1);
  });

  it("sends strictly in the current network, on a copy of the settings", async () => {
    await expect(sendTaskInCurrentNetwork({ ...base(), networkId: " " }, "bot", "hi", "dreq_x")).rejects.toThrow("network_required");
    hub(() => json({ ok: true }));
    const cfg = { ...base(), username: undefined };
    await expect(sendTaskInCurrentNetwork(cfg, "bot", "hi", "dreq_x")).rejects.toMatchObject({ code: "alias_not_found" });
    expect(sentTasks()).toHaveLength(1);
    expect(cfg.username).toBeUndefined();
  });
});

describe("voice control", () => {
  it.each([
    [200, { ok: true, result: "applied" }, "applied"],
    [200, { ok: true, result: "queued" }, "unknown"],
    [404, {}, "changed"],
    [409, { result: "changed" }, "changed"],
    [409, {}, "unknown"],
    [500, {}, "unknown"],
  ])("HTTP %i %j → %s", async (status, body, result) => {
    serve(() => json(body, status));
    expect(await controlVoiceTask(base(), { target_id: "v" }, undefined)).toBe(result);
    expect(JSON.parse(String(fetchMock.mock.calls[0][1]?.body))).toEqual({ target_id: "v", network_id: "A" });
  });

  it("answers changed without a network or with a fired signal, unknown on an exception", async () => {
    const fired = new AbortController();
    fired.abort();
    expect(await controlVoiceTask({ ...base(), networkId: undefined }, {})).toBe("changed");
    expect(await controlVoiceTask(base(), {}, fired.signal)).toBe("changed");
    expect(fetchMock).not.toHaveBeenCalled();
    fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    expect(await controlVoiceTask(base(), {})).toBe("unknown");
  });
});
