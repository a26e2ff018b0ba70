import { describe, expect, it } from "vitest";
import { decodePooledFrame } from "#/hub/frame";
import type { ReplyHead } from "#/platform/fetchReply";
import { FrameworkCommand as C } from "./commands";
import { createPluginFetch, type HttpInvoke, type PluginFetchInit } from "./http";

const RID = 7;
const URL_ = "https://hub.example/api/x";
const SECRET = "sk-live-0123456789abcdef";
const okHead: ReplyHead = { status: 200, statusText: "OK", url: URL_, headers: [["content-type", "text/plain"]] };

interface Waiting {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

// The http module as native answers it: one request, its head, its body in
// the given chunks and then empty reads. A command in `hold` waits until the
// test answers it; a cancel fails whatever waits with native's text.
function nativeHttp(options: { head?: ReplyHead; chunks?: string[]; hold?: string[]; fail?: Record<string, string> } = {}) {
  const calls: Array<[string, unknown]> = [];
  const chunks = [...(options.chunks ?? [])];
  const waiting = new Map<string, Waiting>();
  const answerOf = (cmd: string): unknown => {
    if (cmd === C.httpFetch) return { rid: RID };
    if (cmd === C.httpFetchSend) return options.head ?? okHead;
    if (cmd === C.httpFetchReadBody) return new TextEncoder().encode(chunks.shift() ?? "").buffer;
    return null;
  };
  const call = (async (cmd: string, args: unknown) => {
    calls.push([cmd, args]);
    if (cmd === C.httpFetchCancel || cmd === C.httpFetchCancelBody) {
      for (const [held, w] of waiting) if (held !== C.httpFetch) w.reject("request cancelled");
      return null;
    }
    const failure = options.fail?.[cmd];
    if (failure !== undefined) throw failure;
    if (options.hold?.includes(cmd)) {
      return new Promise((resolve, reject) => waiting.set(cmd, { resolve, reject })).finally(() => waiting.delete(cmd));
    }
    return answerOf(cmd);
  }) as HttpInvoke;
  return {
    call,
    calls,
    names: () => calls.map(([cmd]) => cmd),
    releases: () => calls.filter(([cmd]) => cmd === C.httpFetchCancel || cmd === C.httpFetchCancelBody),
    answer: (cmd: string, value: unknown = answerOf(cmd)) => waiting.get(cmd)?.resolve(value),
    meta: () => decodePooledFrame(calls[0][1] as Uint8Array).meta as unknown as Record<string, unknown>,
    body: () => new TextDecoder().decode(decodePooledFrame(calls[0][1] as Uint8Array).body),
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const errorOf = async (promise: Promise<unknown>) => promise.then(() => null, (e: unknown) => e);

describe("pluginFetch", () => {
  it("sends one frame, answers the head, reads the body to its end and then releases the request once", async () => {
    const native = nativeHttp({
      head: { ...okHead, headers: [["content-type", "text/plain"], ["set-cookie", "a=1"], ["set-cookie", "b=2"]] },
      chunks: ["hel", "lo"],
    });
    const response = await createPluginFetch(native.call)(URL_, {
      method: "post",
      headers: { Authorization: "Bearer t", "X-Trace": "1" },
      body: "ping",
    });
    expect(native.names()).toEqual([C.httpFetch, C.httpFetchSend]);
    expect(native.meta()).toEqual({
      method: "POST",
      url: URL_,
      headers: [
        ["authorization", "Bearer t"],
        ["x-trace", "1"],
        ["content-type", "text/plain;charset=UTF-8"],
      ],
    });
    expect(native.body()).toBe("ping");
    expect(native.calls[1][1]).toEqual({ rid: RID });
    expect([response.status, response.statusText, response.url]).toEqual([200, "OK", URL_]);
    expect(response.headers.getSetCookie()).toEqual(["a=1", "b=2"]);

    expect(await response.text()).toBe("hello");
    await settle();
    expect(native.names().slice(2)).toEqual([C.httpFetchReadBody, C.httpFetchReadBody, C.httpFetchReadBody, C.httpFetchCancel]);
    expect(native.releases()).toEqual([[C.httpFetchCancel, { rid: RID }]]);
  });

  it("reads nothing before the page asks for the body", async () => {
    const native = nativeHttp({ chunks: ["x"] });
    const response = await createPluginFetch(native.call)(URL_);
    await settle();
    expect(native.names()).toEqual([C.httpFetch, C.httpFetchSend]);
    expect(await response.text()).toBe("x");
  });

  it.each<[string, PluginFetchInit, Record<string, unknown>]>([
    ["no client options", {}, {}],
    ["no redirections", { maxRedirections: 0 }, { maxRedirections: 0 }],
    ["a redirect limit and a connect bound", { maxRedirections: 3, connectTimeout: 2500 }, { maxRedirections: 3, connectTimeout: 2500 }],
  ])("puts the client options into the frame's head: %s", async (_, init, expected) => {
    const native = nativeHttp();
    await createPluginFetch(native.call)(new URL(URL_), { ...init, body: new Uint8Array([1, 2]) });
    const { method, url, headers, ...rest } = native.meta();
    expect([method, url, headers]).toEqual(["GET", URL_, []]);
    expect(rest).toEqual(expected);
  });

  it.each<[string, PluginFetchInit]>([
    ["a negative limit", { maxRedirections: -1 }],
    ["a fraction", { maxRedirections: 1.5 }],
    ["a text", { connectTimeout: "10" as unknown as number }],
  ])("refuses %s as a client option before anything is registered", async (_, init) => {
    const native = nativeHttp();
    expect(await errorOf(createPluginFetch(native.call)(URL_, init))).toBeInstanceOf(TypeError);
    expect(native.calls).toEqual([]);
  });

  it("answers a redirect itself when none may be followed", async () => {
    const native = nativeHttp({ head: { status: 302, statusText: "Found", url: URL_, headers: [["location", "https://elsewhere.example/"]] } });
    const response = await createPluginFetch(native.call)(URL_, { maxRedirections: 0 });
    expect([response.status, response.headers.get("location"), response.redirected]).toEqual([302, "https://elsewhere.example/", false]);
  });

  it("keeps the request's URL when native names no final one", async () => {
    const native = nativeHttp({ head: { status: 200 } });
    const response = await createPluginFetch(native.call)(URL_);
    expect([response.url, response.statusText]).toEqual([URL_, ""]);
  });

  it.each<[string, string, number]>([
    ["a HEAD request", "HEAD", 200],
    ["204", "GET", 204],
    ["205", "POST", 205],
    ["304", "GET", 304],
  ])("gives %s a null body and releases the request at once", async (_, method, status) => {
    const native = nativeHttp({ head: { status, url: URL_ } });
    const response = await createPluginFetch(native.call)(URL_, { method });
    expect(response.status).toBe(status);
    expect(response.body).toBeNull();
    await settle();
    expect(native.names()).toEqual([C.httpFetch, C.httpFetchSend, C.httpFetchCancel]);
  });

  it.each([101, 103, 199, 600])("fails on a final status %i that a Response cannot carry, and releases", async (status) => {
    const native = nativeHttp({ head: { status } });
    const error = await errorOf(createPluginFetch(native.call)(URL_));
    expect(error).toBeInstanceOf(TypeError);
    expect(String(error)).toContain(`unsupported final status ${status}`);
    await settle();
    expect(native.releases()).toEqual([[C.httpFetchCancel, { rid: RID }]]);
  });

  describe("failures", () => {
    it("a refused registration is a TypeError with native's text, with nothing to release", async () => {
      const text = "url not allowed on the configured scope: file:///etc/passwd";
      const native = nativeHttp({ fail: { [C.httpFetch]: text } });
      const error = await errorOf(createPluginFetch(native.call)(URL_));
      expect(error).toEqual(new TypeError(text));
      await settle();
      expect(native.names()).toEqual([C.httpFetch]);
    });

    it("a send that fails is a TypeError and releases", async () => {
      const text = "request to https://hub.example/api/x failed: Couldn't connect to server";
      const native = nativeHttp({ fail: { [C.httpFetchSend]: text } });
      expect(await errorOf(createPluginFetch(native.call)(URL_))).toEqual(new TypeError(text));
      await settle();
      expect(native.releases()).toEqual([[C.httpFetchCancel, { rid: RID }]]);
    });

    it("a body read that fails errors the stream with a TypeError and releases once", async () => {
      const text = "request to https://hub.example/api/x failed: Transferred a partial file";
      const native = nativeHttp({ fail: { [C.httpFetchReadBody]: text } });
      const response = await createPluginFetch(native.call)(URL_);
      const reader = response.body!.getReader();
      expect(await errorOf(reader.read())).toEqual(new TypeError(text));
      expect(await errorOf(reader.read())).toEqual(new TypeError(text));
      await settle();
      expect(native.releases()).toEqual([[C.httpFetchCancel, { rid: RID }]]);
    });
  });

  describe("an abort", () => {
    it("before the request is registered sends nothing", async () => {
      const native = nativeHttp();
      const abort = new AbortController();
      abort.abort();
      expect(await errorOf(createPluginFetch(native.call)(URL_, { signal: abort.signal }))).toBe(abort.signal.reason);
      expect(native.calls).toEqual([]);
    });

    it("while the request is being registered releases the id that comes late", async () => {
      const native = nativeHttp({ hold: [C.httpFetch] });
      const abort = new AbortController();
      const pending = createPluginFetch(native.call)(URL_, { signal: abort.signal });
      await settle();
      abort.abort();
      expect(await errorOf(pending)).toBe(abort.signal.reason);
      expect(native.releases()).toEqual([]);
      native.answer(C.httpFetch);
      await settle();
      expect(native.names()).toEqual([C.httpFetch, C.httpFetchCancel]);
      expect(native.releases()).toEqual([[C.httpFetchCancel, { rid: RID }]]);
    });

    it("while waiting for the head releases the request once, though its send then fails", async () => {
      const native = nativeHttp({ hold: [C.httpFetchSend] });
      const abort = new AbortController();
      const pending = createPluginFetch(native.call)(URL_, { signal: abort.signal });
      await settle();
      abort.abort(new Error("left the screen"));
      expect(await errorOf(pending)).toEqual(new Error("left the screen"));
      await settle();
      expect(native.names()).toEqual([C.httpFetch, C.httpFetchSend, C.httpFetchCancel]);
    });

    it("while the body is read cancels the body once and errors the stream with the reason", async () => {
      const native = nativeHttp({ hold: [C.httpFetchReadBody] });
      const abort = new AbortController();
      const response = await createPluginFetch(native.call)(URL_, { signal: abort.signal });
      const reader = response.body!.getReader();
      const read = reader.read();
      await settle();
      abort.abort();
      expect(await errorOf(read)).toBe(abort.signal.reason);
      await settle();
      expect(native.names()).toEqual([C.httpFetch, C.httpFetchSend, C.httpFetchReadBody, C.httpFetchCancelBody]);
    });

    it("after the body was read to its end changes nothing", async () => {
      const native = nativeHttp({ chunks: ["done"] });
      const abort = new AbortController();
      const response = await createPluginFetch(native.call)(URL_, { signal: abort.signal });
      expect(await response.text()).toBe("done");
      abort.abort();
      await settle();
      expect(native.releases()).toEqual([[C.httpFetchCancel, { rid: RID }]]);
    });
  });

  it("a body the page cancels is released once", async () => {
    const native = nativeHttp({ chunks: ["a", "b"] });
    const response = await createPluginFetch(native.call)(URL_);
    const reader = response.body!.getReader();
    expect((await reader.read()).done).toBe(false);
    await reader.cancel();
    await reader.cancel();
    await settle();
    expect(native.releases()).toEqual([[C.httpFetchCancelBody, { rid: RID }]]);
  });

  describe("a header value never appears in an error text", () => {
    const badValue = `Bearer ${SECRET}\nInjected: 1`;
    it.each<[string, string | URL, RequestInit]>([
      ["a header record, bytes to an absolute URL", URL_, { headers: { Authorization: badValue }, body: new Uint8Array([1]) }],
      ["header pairs, a text body", URL_, { method: "POST", headers: [["authorization", badValue]], body: "x" }],
      ["a relative URL", "/api/x", { headers: { Authorization: badValue } }],
    ])("in the request: %s", async (_, input, init) => {
      const native = nativeHttp();
      const error = await errorOf(createPluginFetch(native.call)(input, init));
      expect(error).toEqual(new TypeError("invalid value of header authorization"));
      expect(native.calls).toEqual([]);
    });

    it("in a reply head the page cannot take, which is released", async () => {
      const native = nativeHttp({ head: { status: 200, headers: [["x-echo", `${SECRET}\u0000`]] } });
      const error = await errorOf(createPluginFetch(native.call)(URL_));
      expect(error).toEqual(new TypeError("invalid value of header x-echo"));
      expect(String((error as Error).message)).not.toContain(SECRET);
      await settle();
      expect(native.releases()).toEqual([[C.httpFetchCancel, { rid: RID }]]);
    });
  });
});
