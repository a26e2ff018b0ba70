// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("./http", () => ({ appFetch: fetchMock }));

import { credentials } from "#/platform/credentials";
import { forgetAuthMe, pickDefaultNetworkId } from "./account/authMe";
import { ConditionalReads, clearConditionalReads } from "./conditional";
import { bannerText, ConnectivityTracker, connectivity, slowReadDetail } from "./connectivity";
import { friendlyNetworkErrorText, isAbortOrCancelError, parseJsonOrFriendly } from "./errors";
import { fetchHubHealthCapabilities, fetchServerVersion, login } from "./identity";
import { hubRead } from "./request";
import { callHubTool, parseToolReply } from "./tools";

const cfg = { serverUrl: "http://hub", token: "tok", profileId: "p1" };
const json = (body: unknown, init: ResponseInit = {}) =>
  new Response(typeof body === "string" ? body : JSON.stringify(body), init);

beforeEach(() => {
  fetchMock.mockReset();
  clearConditionalReads();
  forgetAuthMe();
});
afterEach(() => vi.useRealTimers());

describe("conditional-read store", () => {
  const at = (i: number) => ({ ...cfg, token: `t${i}` });
  it("keeps 16 entries, dropping the oldest", () => {
    const store = new ConditionalReads();
    for (let i = 0; i < 17; i++) store.store(at(i), "/p", '"e"', "x");
    expect(store.size()).toBe(16);
    expect(store.has(at(0), "/p")).toBe(false);
    expect(store.has(at(16), "/p")).toBe(true);
  });

  it("keeps at most 4 Mi characters, never an oversize text, and an oversize reply forgets the old one", () => {
    const store = new ConditionalReads();
    store.store(at(1), "/p", '"a"', "a".repeat(3 * 1024 * 1024));
    store.store(at(2), "/p", '"b"', "b".repeat(2 * 1024 * 1024));
    expect([store.has(at(1), "/p"), store.has(at(2), "/p")]).toEqual([false, true]);
    store.store(at(2), "/p", '"c"', "c".repeat(4194305));
    expect(store.size()).toBe(0);
  });

  it("a 304 hit moves its entry to the newest place", async () => {
    const store = new ConditionalReads();
    store.store(at(0), "/p", '"e"', "zero");
    for (let i = 1; i < 16; i++) store.store(at(i), "/p", '"e"', "x");
    expect(await store.readText(at(0), "/p", new Response(null, { status: 304 }))).toBe("zero");
    store.store(at(99), "/p", '"e"', "x");
    expect(store.has(at(0), "/p")).toBe(true);
    expect(store.has(at(1), "/p")).toBe(false);
  });
});

describe("hubRead", () => {
  it("sends If-None-Match on the second read and reuses the parsed value on 304", async () => {
    fetchMock.mockResolvedValueOnce(json({ n: 1 }, { headers: { etag: '"v1"' } }));
    fetchMock.mockResolvedValueOnce(new Response(null, { status: 304, headers: { etag: '"v1"' } }));
    const reuse = vi.fn((v: unknown) => v);
    const first = await hubRead(cfg, "/api/x", { reuseParsed: reuse });
    const second = await hubRead(cfg, "/api/x", { reuseParsed: reuse });
    expect(second).toBe(first);
    expect(reuse).toHaveBeenCalledTimes(1);
    const headers = fetchMock.mock.calls[1][1]?.headers as Record<string, string>;
    expect(headers["If-None-Match"]).toBe('"v1"');
    expect(headers.Authorization).toBe("Bearer tok");
  });

  it("fails a 304 without a stored entry", async () => {
    fetchMock.mockResolvedValueOnce(new Response(null, { status: 304 }));
    await expect(hubRead(cfg, "/api/y")).rejects.toThrow("HTTP 304");
  });

  it("flags the profile once for token_expired 401s", async () => {
    const heard = vi.fn();
    const off = credentials.onProfileUnauthorized(heard);
    credentials.acceptProfileCredential("p401", "tok");
    for (let i = 0; i < 2; i++) {
      fetchMock.mockResolvedValueOnce(json({ ok: false, error: "token_expired" }, { status: 401 }));
      await expect(hubRead({ ...cfg, profileId: "p401" }, "/api/z")).rejects.toThrow("HTTP 401");
    }
    off();
    expect(heard.mock.calls).toEqual([["p401", "token_expired"]]);
  });

  it.each([
    [503, 1],
    [502, 1],
    [404, 0],
    [500, 0],
  ])("a %i answer adds %i connectivity failures", async (status, failures) => {
    connectivity.reportReadSuccess(Date.now(), 1, { path: "/", epoch: connectivity.readEpoch() });
    fetchMock.mockResolvedValueOnce(json({}, { status }));
    await expect(hubRead(cfg, "/api/s")).rejects.toThrow(`HTTP ${status}`);
    expect(connectivity.state().consecutiveFailures).toBe(failures);
  });

  it("gives up after the read deadline with its own text", async () => {
    vi.useFakeTimers();
    fetchMock.mockImplementationOnce(
      (_u, init) =>
        new Promise((_r, reject) => init?.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")))),
    );
    const read = hubRead(cfg, "/api/slow");
    const expectation = expect(read).rejects.toThrow("Hub 20 秒内没有返回完整响应");
    await vi.advanceTimersByTimeAsync(20000);
    await expectation;
  });

  it("turns a transport abort into a friendly text", async () => {
    fetchMock.mockRejectedValueOnce(new DOMException("The user aborted a request.", "AbortError"));
    await expect(hubRead(cfg, "/api/a")).rejects.toThrow("请求超时，请检查网络或 Hub 连接后重试");
  });
});

describe("parseJsonOrFriendly", () => {
  it.each([
    ["<html>\n  <body>x", "text/html", "HTML", "<html> <body>x"],
    ["oops", "text/plain; charset=utf-8", "纯文本", "oops"],
    ["oops", null, "纯文本", "oops"],
    ["%PDF", "application/pdf", "application/pdf", "%PDF"],
  ])("%j as %s", (text, type, kind, prefix) => {
    expect(() => parseJsonOrFriendly(text, 200, type)).toThrow(`「${prefix}」（${kind}）`);
  });
  it("names a missing content type", () => {
    expect(() => parseJsonOrFriendly("x", 502, null)).toThrow("（HTTP 502, Content-Type: 无）");
  });
});

describe("error classification", () => {
  it.each([
    ["Timed  out", true],
    ["time out", true],
    ["Request cancelled", true],
    ["operation was aborted", true],
    ["discount applied", false],
    ["timeouts", false],
    [Object.assign(new Error("x"), { name: "TimeoutError" }), true],
  ])("isAbortOrCancelError(%j) = %s", (error, expected) => {
    expect(isAbortOrCancelError(error)).toBe(expected);
  });
  it.each([
    [new Error("cancelled"), "请求超时，请检查网络或 Hub 连接后重试"],
    [new TypeError("Failed to fetch"), "暂时连不上服务端，请检查网络后重试"],
    [new Error("boom"), "网络连接异常，请检查网络或 Hub 连接后重试"],
  ])("friendlyNetworkErrorText(%s)", (error, text) => {
    expect(friendlyNetworkErrorText(error)).toBe(text);
  });
});

describe("connectivity", () => {
  const success = (t: ConnectivityTracker, now: number, ms = 10) => t.reportReadSuccess(now, ms, { path: "/api/x", epoch: t.readEpoch() });

  it("groups failures within 3 s into rounds and goes slow after two", () => {
    const t = new ConnectivityTracker();
    success(t, 0);
    t.reportReadFailure(1000);
    t.reportReadFailure(2000);
    expect(t.state()).toMatchObject({ level: "online", reconnecting: true, failureRounds: 1 });
    t.reportReadFailure(4500);
    expect(t.state()).toMatchObject({ level: "slow", failureRounds: 2 });
    t.reportReadFailure(11000);
    expect(t.state().level).toBe("offline");
  });

  it("is offline after one failure before any success, and a success asks for a reconnect", () => {
    const t = new ConnectivityTracker();
    const reconnect = vi.fn();
    t.subscribeReconnect(reconnect);
    t.reportReadFailure(0);
    expect(t.state().level).toBe("offline");
    success(t, 1);
    expect(t.state().level).toBe("online");
    expect(reconnect).toHaveBeenCalledTimes(1);
  });

  it("counts slow reads only within one epoch", () => {
    const t = new ConnectivityTracker();
    success(t, 1, 7000);
    success(t, 2, 7000);
    const epoch = t.readEpoch();
    t.noteAppSuspended();
    t.reportReadSuccess(3, 60000, { path: "/api/x", epoch });
    expect(t.state().slowReads).toBe(false);
    success(t, 4, 6000);
    expect(t.state()).toMatchObject({ slowReads: true, level: "slow" });
    expect(slowReadDetail(t.state(), [{ path: "/api/messages?limit=3", ms: 6500, bytes: 2048 }, { path: "/api/", ms: 6000, bytes: 10 }])).toBe(
      "messages 6.5s 2KB · /api/ 6.0s 10B",
    );
  });

  it.each([
    [15000, 0, 15000],
    [15000, 1, 30000],
    [15000, 3, 60000],
    [70000, 2, 70000],
  ])("backoff of %i after %i rounds is %i", (base, rounds, expected) => {
    expect(new ConnectivityTracker().pollBackoffMs(base, rounds)).toBe(expected);
  });

  it("banner shows the local time today and the date otherwise", () => {
    const state = { level: "offline" as const, offline: true, reconnecting: false, slowReads: false, consecutiveFailures: 1, failureRounds: 1 };
    const success = new Date(2026, 2, 5, 8, 7).getTime();
    expect(bannerText({ ...state, lastSuccessAt: success }, new Date(2026, 2, 5, 23, 59).getTime())).toBe(
      "无法连接 Hub · 显示缓存数据（截至 08:07）",
    );
    expect(bannerText({ ...state, lastSuccessAt: success }, new Date(2026, 2, 6, 0, 1).getTime())).toBe(
      "无法连接 Hub · 显示缓存数据（截至 3月5日 08:07）",
    );
    expect(bannerText({ ...state, lastSuccessAt: null }, 0)).toBe("无法连接 Hub · 尚未获取到数据");
  });
});

describe("tool replies", () => {
  const result = (text: unknown, isError = false) => JSON.stringify({ jsonrpc: "2.0", id: 1, result: { content: [{ type: "text", text }], isError } });
  it.each([
    [`event: message\ndata: ${result('{"a":1}')}\n\ndata: ${result('{"a":2}')}\n\n`, { kind: "payload", payload: { a: 2 } }],
    [result("plain words"), { kind: "payload", payload: { ok: true, text: "plain words" } }],
    [result("no such node", true), { kind: "tool-error", error: "no such node" }],
    [JSON.stringify({ error: { code: -1 } }), { kind: "tool-error", error: "MCP error" }],
    [JSON.stringify({ result: { content: [{}] } }), { kind: "malformed", error: "MCP result missing content.text" }],
    ["", { kind: "malformed", error: "empty MCP response" }],
    ["data: {nope", { kind: "malformed", error: "MCP response not parseable as JSON or SSE" }],
  ])("%j", (text, expected) => {
    expect(parseToolReply(text)).toEqual(expected);
  });

  it.each([
    [new Response("", { status: 404 }), "unsupported"],
    [new Response("", { status: 500 }), "error"],
    [json({ error: { message: "Unknown tool: x" } }), "unsupported"],
    [json("junk"), "unsupported"],
  ])("callHubTool maps %#", async (response, kind) => {
    fetchMock.mockResolvedValueOnce(response);
    expect((await callHubTool(cfg, "x", {})).kind).toBe(kind);
    const headers = fetchMock.mock.calls[0][1]?.headers as Record<string, string>;
    expect(headers["MCP-Protocol-Version"]).toBe("2025-03-26");
  });
});

describe("account identity", () => {
  const me = { user: { username: "bob" }, current_network: "net-1", networks: [] };
  it.each([
    ["an empty reply", json(""), { ok: false, kind: "server-error", error: "Hub 无响应内容 — 检查地址和端口（Hub 默认 9999）" }],
    ["a non-JSON reply", json("<html>", { status: 502 }), { ok: false, kind: "server-error", error: "Hub 返回了非 JSON 内容（HTTP 502）— 确认地址指向 Hub" }],
    ["a 401", json({ ok: false, error: "invalid credentials" }, { status: 401 }), { ok: false, kind: "bad-credentials", error: "invalid credentials" }],
    ["a 403 without error", json({ ok: false }, { status: 403 }), { ok: false, kind: "bad-credentials", error: "HTTP 403" }],
    ["no token", json({ ok: true }), { ok: false, kind: "server-error", error: "login ok but no token in response" }],
  ])("login with %s", async (_n, reply, expected) => {
    fetchMock.mockResolvedValueOnce(reply);
    expect(await login("http://hub", "bob", "pw")).toEqual(expected);
  });

  it("login takes access_token and the default network", async () => {
    fetchMock.mockResolvedValueOnce(json({ ok: true, access_token: "at", must_change_password: true }));
    fetchMock.mockResolvedValueOnce(json(me));
    expect(await login("http://hub", "bob", "pw", "Ravo on host")).toEqual({
      ok: true,
      cfg: { serverUrl: "http://hub", token: "at", username: "bob", networkId: "net-1" },
      mustChangePassword: true,
    });
    expect(JSON.parse(fetchMock.mock.calls[0][1]?.body as string)).toEqual({ username: "bob", password: "pw", client_label: "Ravo on host" });
    expect((fetchMock.mock.calls[1][1]?.headers as Record<string, string>).Authorization).toBe("Bearer at");
  });

  it("login reports a transport failure as unreachable", async () => {
    fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    expect(await login("http://hub", "bob", "pw")).toEqual({ ok: false, kind: "unreachable", error: "Failed to fetch" });
  });

  it.each([
    [{ current_network: { network_id: "n0" } }, "n0"],
    [{ current_network: " ", networks: [{ network_id: "a" }, { network_id: "b", agent_access: "granted" }] }, "b"],
    [{ networks: [{ network_id: "a" }] }, "a"],
    [{ networks: [{ network_id: "" }] }, undefined],
  ])("pickDefaultNetworkId(%j)", (answer, expected) => {
    expect(pickDefaultNetworkId(answer)).toBe(expected);
  });

  it("reads the server version and the text capabilities", async () => {
    fetchMock.mockResolvedValueOnce(new Response("tessiva mcp server v0.9.0-preview.128 (build x)"));
    expect(await fetchServerVersion(cfg)).toBe("0.9.0-preview.128");
    fetchMock.mockResolvedValueOnce(json({ capabilities: ["chat_groups", 3, null] }));
    expect(await fetchHubHealthCapabilities({ serverUrl: "http://hub/" })).toEqual(["chat_groups"]);
    expect(fetchMock.mock.calls[1][0]).toBe("http://hub/health");
    fetchMock.mockResolvedValueOnce(json({}, { status: 500 }));
    expect(await fetchHubHealthCapabilities(cfg)).toEqual([]);
  });
});
