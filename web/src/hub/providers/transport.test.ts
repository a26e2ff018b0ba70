// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { hubProviderKeyProblem, isValidHubProviderModelId, parseHubProviderModelsInput, sanitizeHubProviderKey } from "./keys";
import { parseProviderRpc, hubManagementRpc } from "./rpc";
import { createProviderFetch, providerHttpWarning, providerWriteTransportAllowed, RedirectRefusedError } from "./transport";

type Fetcher = (url: string, init: RequestInit) => Promise<Response>;
type Sender = (url: string, init: RequestInit, noRedirect: boolean) => Promise<Response>;

describe("provider transport", () => {
  it.each([
    ["https://hub.example", true, false],
    ["http://192.168.1.4:9999", true, true],
    ["http://u:p@h", false, true],
    ["https://u@h", false, false],
    ["ftp://h", false, false],
    ["not a url", false, false],
  ])("%s: writes allowed %s, warned %s", (url, allowed, warned) => {
    expect(providerWriteTransportAllowed(url)).toBe(allowed);
    expect(providerHttpWarning(url)).toBe(warned);
  });

  it("in the shell a 302 fails before its body is read and nothing else is asked", async () => {
    const pull = vi.fn();
    // As the http module's body: nothing is read before someone asks.
    const body = new ReadableStream({ pull }, { highWaterMark: 0 });
    const plugin = vi.fn<Fetcher>(async () => new Response(body, { status: 302, headers: { location: "https://elsewhere/" } }));
    const pool = vi.fn();
    const browser = vi.fn();
    const fetchNoRedirect = createProviderFetch({ inShell: () => true, pluginFetch: plugin, poolFetch: pool, browserFetch: browser });
    await expect(fetchNoRedirect("https://hub/mcp", { method: "POST" }, true)).rejects.toBeInstanceOf(RedirectRefusedError);
    expect(plugin.mock.calls[0][1]).toMatchObject({ method: "POST", maxRedirections: 0 });
    expect(pull).not.toHaveBeenCalled();
    expect(pool).not.toHaveBeenCalled();
    expect(browser).not.toHaveBeenCalled();
  });

  it("in a browser redirects are errors, never manual; without the flag the pooled client is used", async () => {
    const browser = vi.fn<Fetcher>(async () => new Response("{}"));
    const pool = vi.fn(async () => new Response("{}"));
    const send = createProviderFetch({ inShell: () => false, browserFetch: browser, poolFetch: pool });
    await send("https://hub/x", { method: "POST" }, true);
    expect(browser.mock.calls[0][1]).toEqual({ method: "POST", redirect: "error" });
    await send("https://hub/x", { method: "GET" }, false);
    expect(pool).toHaveBeenCalledTimes(1);
  });
});

describe("provider keys and models", () => {
  it.each([
    ["\u200bsk-abc\ufeff ", "sk-abc", null],
    ["  sk-abc\n", "sk-abc", null],
    ["sk a", "sk a", "key_invalid_whitespace"],
    ["sk\u0007a", "sk\u0007a", "key_invalid_whitespace"],
    ["sk\u3000a", "sk\u3000a", "key_invalid_whitespace"],
    ["k".repeat(8193), "k".repeat(8193), "key_too_long"],
  ])("key %#", (key, clean, problem) => {
    expect(sanitizeHubProviderKey(key)).toBe(clean);
    expect(hubProviderKeyProblem(key)).toBe(problem);
  });

  it("splits models on both commas and line breaks and checks their ids", () => {
    expect(parseHubProviderModelsInput("gpt-5, o3，claude/opus-4\r\n\n qwen:32b")).toEqual(["gpt-5", "o3", "claude/opus-4", "qwen:32b"]);
    expect(["a.b", "org/model-1", "m:q4"].every(isValidHubProviderModelId)).toBe(true);
    expect(["-a", "a//b", "/a", "a b", ""].some(isValidHubProviderModelId)).toBe(false);
  });
});

describe("management tool replies", () => {
  const tool = (payload: unknown, isError = false) =>
    JSON.stringify({ jsonrpc: "2.0", id: 1, result: { content: [{ type: "text", text: typeof payload === "string" ? payload : JSON.stringify(payload) }], isError } });
  it.each([
    ["401", 401, "", { kind: "forbidden" }],
    ["403", 403, "", { kind: "forbidden" }],
    ["404", 404, "", { kind: "unsupported" }],
    ["501", 501, "", { kind: "unsupported" }],
    ["500", 500, "", { kind: "error" }],
    ["oversize", 200, " ".repeat(2097153), { kind: "error" }],
    ["a payload", 200, tool({ ok: true, revision: 2 }), { kind: "payload", value: { ok: true, revision: 2 } }],
    ["as an event stream", 200, `data: ${tool({ ok: true })}\n\n`, { kind: "payload", value: { ok: true } }],
    ["unknown tool", 200, tool("Unknown tool: daemon_provider_snapshot", true), { kind: "unsupported" }],
    ["rpc error naming a missing tool", 200, JSON.stringify({ error: { code: -32602, message: "tool daemon_provider_snapshot not found" } }), { kind: "unsupported" }],
    ["rpc error", 200, JSON.stringify({ error: { code: -32602, message: "bad params" } }), { kind: "error" }],
    ["a non-object payload", 200, tool("[1]"), { kind: "error" }],
    ["not an owner", 200, tool({ ok: false, error: "provider_admin_required" }), { kind: "forbidden" }],
    ["a node token", 200, tool({ ok: false, error: "user_token_required" }), { kind: "forbidden" }],
    ["a refusal keeps its code", 200, tool({ ok: false, error: "invalid_hub_provider" }), { kind: "error", code: "invalid_hub_provider" }],
  ])("%s", (_name, status, text, out) => {
    expect(parseProviderRpc(status, text)).toEqual(out);
  });

  it("refuses a write to an address with user info before sending, and sends writes without redirects", async () => {
    const send = vi.fn<Sender>(async () => new Response(tool({ ok: false, error: "invalid_hub_provider" })));
    const cfg = { serverUrl: "https://hub/", token: "tok", networkId: "net" };
    expect(await hubManagementRpc({ ...cfg, serverUrl: "https://u:p@hub" }, "daemon_provider_snapshot", {}, null, true, { providerFetch: send })).toEqual({ kind: "error" });
    expect(send).not.toHaveBeenCalled();
    expect(await hubManagementRpc(cfg, "daemon_provider_snapshot", { action: "hub_put" }, null, true, { providerFetch: send })).toEqual({ kind: "error", code: "invalid_hub_provider" });
    const [url, init, noRedirect] = send.mock.calls[0];
    expect([url, noRedirect, (init as { timeoutMs?: number }).timeoutMs]).toEqual(["https://hub/mcp", true, 20000]);
    expect(JSON.parse(String(init.body)).params).toEqual({ name: "daemon_provider_snapshot", arguments: { action: "hub_put", network_id: "net" } });
    expect(await hubManagementRpc(cfg, "daemon_provider_snapshot", { action: "hub_read" }, null, false, { providerFetch: send })).toEqual({ kind: "error" });
    expect(send.mock.calls[1][2]).toBe(false);
  });
});
