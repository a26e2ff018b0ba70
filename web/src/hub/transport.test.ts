// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { base64ToBytes, bytesToBase64 } from "./base64";
import { decodePooledFrame, decodePooledResponse, encodePooledRequest } from "./frame";
import { createAppFetch, pooledErrorAction, POOLED_HTTP_OFF_KEY } from "./http";
import { hubPath } from "./path";
import { MemoryStore } from "#/platform/storage";

function replyFrame(meta: object, body: Uint8Array | string = ""): Uint8Array {
  const bytes = typeof body === "string" ? new TextEncoder().encode(body) : body;
  const m = new TextEncoder().encode(JSON.stringify(meta));
  const out = new Uint8Array(4 + m.length + bytes.length);
  new DataView(out.buffer).setUint32(0, m.length);
  out.set(m, 4);
  out.set(bytes, 4 + m.length);
  return out;
}

describe("hubPath", () => {
  it.each([
    [["api", "nodes", "a/b?c"], undefined, "/api/nodes/a%2Fb%3Fc"],
    [["api", "messages"], { limit: 5, since: "2026-01-01 10:00:00", x: undefined }, "/api/messages?limit=5&since=2026-01-01%2010%3A00%3A00"],
    [["api", "x"], { q: "a&b=c" }, "/api/x?q=a%26b%3Dc"],
    [["api", ".."], {}, "/api/.."],
  ] as const)("%j %j", (segments, query, expected) => {
    expect(hubPath(segments, query)).toBe(expected);
  });
});

describe("base64", () => {
  it.each([[""], ["f"], ["fo"], ["foo"], ["foob"], ["\u00ff\u0000\u00fe"]])("round-trips %j", (text) => {
    const bytes = Uint8Array.from([...text].map((c) => c.charCodeAt(0)));
    const encoded = bytesToBase64(bytes);
    expect(encoded).toBe(btoa(text));
    expect([...base64ToBytes(` ${encoded.slice(0, 2)}\n${encoded.slice(2)} `)]).toEqual([...bytes]);
  });
  it("rejects a foreign character", () => {
    expect(() => base64ToBytes("ab$d")).toThrow("Invalid base64 character");
  });
});

describe("pooled frames", () => {
  it("round-trips meta and body", () => {
    const body = new Uint8Array([0, 255, 10]);
    const frame = encodePooledRequest({ method: "POST", url: "http://h/x", headers: [["a", "é"]] }, body);
    const { meta, body: back } = decodePooledFrame(frame);
    expect(meta).toEqual({ method: "POST", url: "http://h/x", headers: [["a", "é"]] });
    expect([...back]).toEqual([0, 255, 10]);
  });

  it("builds a response with repeated headers, final url and no body for 204/304", async () => {
    const ok = decodePooledResponse(
      replyFrame({ status: 201, statusText: "Created", headers: [["set-cookie", "a=1"], ["x-v", "1"], ["x-v", "2"]], url: "http://h/final" }, "hi"),
    );
    expect([ok.status, ok.url, ok.headers.get("x-v"), await ok.text()]).toEqual([201, "http://h/final", "1, 2", "hi"]);
    for (const status of [204, 304]) {
      expect(decodePooledResponse(replyFrame({ status, headers: [] }, "ignored")).body).toBeNull();
    }
  });

  it("refuses a reply header the page cannot hold by its name, never quoting its value", () => {
    const reply = replyFrame({ status: 200, headers: [["x-token", "sk-live-0123\u0000"]] });
    expect(() => decodePooledResponse(reply)).toThrow(new TypeError("invalid value of header x-token"));
  });

  it.each([101, 103, 99, 600])("status %i is a failure, not a crash", (status) => {
    expect(() => decodePooledResponse(replyFrame({ status }))).toThrow(`pooled_fetch: unsupported final status ${status}`);
  });
});

describe("pooledErrorAction", () => {
  it.each([
    ["pooled_fetch/not_sent: [connect] refused", "POST", { fallback: true }],
    ["pooled_fetch/maybe_sent: [recv] reset", "GET", { fallback: true }],
    ["pooled_fetch/maybe_sent: [recv] reset", "head", { fallback: true }],
    ["pooled_fetch/maybe_sent: [recv] reset", "POST", { fallback: false, error: "[recv] reset" }],
    ["pooled_fetch/maybe_sent: [recv] reset", "delete", { fallback: false, error: "[recv] reset" }],
    ["Command pooled_fetch_bin not found", "POST", { fallback: true }],
  ])("%s on %s", (text, method, expected) => {
    expect(pooledErrorAction(text, method)).toEqual(expected);
    expect(pooledErrorAction(new Error(text), method)).toEqual(expected);
  });
});

function desktop(replies: Record<string, (arg: unknown) => unknown>, storage = new MemoryStore()) {
  const invoke = vi.fn(async (cmd: string, arg: unknown) => {
    const r = replies[cmd];
    if (!r) throw `Command ${cmd} not found`;
    return r(arg);
  });
  const pluginFetch = vi.fn(async () => new Response("plugin"));
  const webFetch = vi.fn(async () => new Response("web"));
  let clock = 0;
  const api = createAppFetch({
    native: { inShell: () => true, invoke: invoke as never },
    storage: () => storage,
    pluginFetch,
    webFetch,
    now: () => clock,
  });
  return { ...api, invoke, pluginFetch, webFetch, storage, setClock: (t: number) => (clock = t) };
}

const okFrame = () => replyFrame({ status: 200, headers: [["content-type", "text/plain"]], url: "http://h/x" }, "pooled");
const metaOf = (frame: unknown) => decodePooledFrame(frame as Uint8Array).meta as { timeoutMs?: number };

describe("appFetch inside the shell", () => {
  it("sends through the pooled client with lower-case headers and a rounded time-out", async () => {
    const d = desktop({ pooled_fetch_bin: okFrame });
    const res = await d.appFetch("http://h/x", { method: "post", headers: { "X-A": "1" }, body: new Uint8Array([1]), timeoutMs: 2500.4 });
    expect(await res.text()).toBe("pooled");
    expect(metaOf(d.invoke.mock.calls[0][1])).toEqual({ method: "POST", url: "http://h/x", headers: [["x-a", "1"]], timeoutMs: 2500 });
    await d.appFetch("http://h/x", { timeoutMs: 0 });
    expect(metaOf(d.invoke.mock.calls[1][1]).timeoutMs).toBeUndefined();
  });

  it("refuses a request header by its name before anything is sent, never quoting its value", async () => {
    const d = desktop({ pooled_fetch_bin: okFrame });
    const sent = d.appFetch("http://h/x", { headers: { Authorization: "Bearer sk-live-0123\nX: 1" } });
    await expect(sent).rejects.toThrow(new TypeError("invalid value of header authorization"));
    expect(d.invoke).not.toHaveBeenCalled();
  });

  it("keeps the content type of a text body", async () => {
    const d = desktop({ pooled_fetch_bin: okFrame });
    await d.appFetch("http://h/x", { method: "POST", body: "hello" });
    const { meta, body } = decodePooledFrame(d.invoke.mock.calls[0][1] as Uint8Array);
    expect(meta.headers).toContainEqual(["content-type", "text/plain;charset=UTF-8"]);
    expect(new TextDecoder().decode(body)).toBe("hello");
  });

  it.each([
    ["a maybe-sent POST", "POST", "pooled_fetch/maybe_sent: [recv] reset", "[recv] reset", 0],
    ["a maybe-sent GET", "GET", "pooled_fetch/maybe_sent: [recv] reset", null, 1],
    ["a not-sent POST", "POST", "pooled_fetch/not_sent: [connect] refused", null, 1],
  ])("%s", async (_n, method, text, error, pluginCalls) => {
    const d = desktop({
      pooled_fetch_bin: () => {
        throw text;
      },
    });
    const result = d.appFetch("http://h/x", { method, body: method === "GET" ? undefined : new Uint8Array([1]) });
    if (error) await expect(result).rejects.toThrow(error);
    else expect(await (await result).text()).toBe("plugin");
    expect(d.pluginFetch).toHaveBeenCalledTimes(pluginCalls);
    expect(d.invoke).toHaveBeenCalledTimes(1);
  });

  it("falls back to the JSON command, the body as numbers, when the binary one is missing", async () => {
    const d = desktop({ pooled_fetch: okFrame });
    const body = new Uint8Array(1024).fill(7);
    expect(await (await d.appFetch("http://h/x", { method: "PUT", body })).text()).toBe("pooled");
    const arg = d.invoke.mock.calls[1][1] as { request: { data: number[]; method: string } };
    expect(arg.request.method).toBe("PUT");
    expect(arg.request.data).toHaveLength(1024);
    expect(arg.request.data[0]).toBe(7);
  });

  it("does not resend a request whose reply could not be decoded", async () => {
    const d = desktop({ pooled_fetch_bin: () => replyFrame({ status: 101 }), pooled_fetch: okFrame });
    await expect(d.appFetch("http://h/x", { method: "POST", body: new Uint8Array([1]) })).rejects.toThrow("unsupported final status 101");
    expect(d.invoke).toHaveBeenCalledTimes(1);
    expect(d.pluginFetch).not.toHaveBeenCalled();
  });

  it("with the switch off uses the plugin, except for a large upload", async () => {
    const store = new MemoryStore();
    store.setItem(POOLED_HTTP_OFF_KEY, "1");
    const d = desktop({ pooled_fetch_bin: okFrame }, store);
    expect(await (await d.appFetch("http://h/x")).text()).toBe("plugin");
    const big = new Uint8Array(5 * 1024 * 1024);
    expect(await (await d.appFetch("http://h/x", { method: "POST", body: big.subarray(1) })).text()).toBe("pooled");
    expect(await (await d.appFetch("http://h/x", { method: "POST", body: new Blob([big]) })).text()).toBe("pooled");
    expect(decodePooledFrame(d.invoke.mock.calls[0][1] as Uint8Array).body.byteLength).toBe(big.length - 1);
    expect(d.pluginFetch).toHaveBeenCalledTimes(1);
  });

  it("a large upload never falls back", async () => {
    const d = desktop({
      pooled_fetch_bin: () => {
        throw "pooled_fetch/not_sent: [connect] refused";
      },
    });
    await expect(d.appFetch("http://h/x", { method: "POST", body: new Uint8Array(4194305) })).rejects.toThrow("[connect] refused");
    const e = desktop({});
    await expect(e.appFetch("http://h/x", { method: "POST", body: new Uint8Array(4194305) })).rejects.toThrow(
      "pooled_fetch_ipc_unsupported: binary IPC command unavailable for large upload",
    );
    expect(d.pluginFetch).not.toHaveBeenCalled();
  });

  it("bypassPool goes straight to the plugin; an aborted signal never leaves", async () => {
    const d = desktop({ pooled_fetch_bin: okFrame });
    expect(await (await d.appFetch("http://h/x", { bypassPool: true })).text()).toBe("plugin");
    const controller = new AbortController();
    controller.abort();
    await expect(d.appFetch("http://h/x", { signal: controller.signal })).rejects.toThrow("Request cancelled");
    expect(d.invoke).not.toHaveBeenCalled();
  });

  it("counts at most the last 2000 starts of the last minute", async () => {
    const d = desktop({ pooled_fetch_bin: okFrame });
    await Promise.all(Array.from({ length: 2500 }, () => d.appFetch("http://h/x")));
    expect(d.appFetchLoad(30_000)).toEqual({ inflight: 0, lastMinute: 2000 });
    expect(d.appFetchLoad(61_000).lastMinute).toBe(0);
  });
});

it("outside the shell uses the page's fetch", async () => {
  const webFetch = vi.fn(async () => new Response("web"));
  const { appFetch } = createAppFetch({ native: { inShell: () => false, invoke: vi.fn() as never }, webFetch });
  expect(await (await appFetch("http://h/x", { bypassPool: true, timeoutMs: 5 })).text()).toBe("web");
  expect(webFetch).toHaveBeenCalledWith("http://h/x", {});
});
