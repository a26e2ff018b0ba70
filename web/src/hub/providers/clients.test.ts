// @vitest-environment node
import { describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { bindHubProviderConfig, boundProviderLabel } from "./bind";
import { generateSetup, GuidedSetupError, setupHubRequest, type SetupRequest } from "./guidedSetup";
import type { HubProvider } from "./records";
import { classifyHubProviderSaveTestOutcome, pruneHubProviderTestCache, hubProviderVersionCacheKey, readHubProviderBindings, shouldTriggerPostSaveTest, syncHubProviderBindings, testHubProviderConfig, type ProviderTestOutcome } from "./rest";

const cfg = { serverUrl: "https://hub.example/", token: "tok", networkId: "net" };

type Answer = { status?: number; body?: unknown; raw?: string; headers?: Record<string, string> } | "throw";
// A scripted transport: what was sent (URL, body, whether redirects were
// refused) and the answers in order.
function transport(answers: Answer[]) {
  const sent: Array<{ url: string; body: unknown; noRedirect: boolean }> = [];
  const providerFetch = async (url: string, init: RequestInit, noRedirect: boolean) => {
    sent.push({ url, body: init.body ? JSON.parse(String(init.body)) : undefined, noRedirect });
    const a = answers.shift();
    if (a === undefined || a === "throw") throw new TypeError("network down");
    return new Response(a.raw ?? JSON.stringify(a.body ?? {}), { status: a.status ?? 200, headers: a.headers });
  };
  return { sent, deps: { providerFetch } };
}

const provider: HubProvider = {
  id: "main",
  label: "主线路",
  enabled: true,
  protocol: "openai-responses",
  baseUrl: "https://api.example/v1",
  models: ["gpt-a", "gpt-b"],
  revision: 3,
  source: "hub",
  credential_present: true,
  verification: "not_checked",
  verified_at: null,
  verification_message: null,
  verification_latency_ms: null,
  compatible_runtimes: ["codex-tui"],
};

const testReply = (over: Record<string, unknown> = {}) => ({
  network_id: "net",
  provider_id: "main",
  revision: 3,
  verification: "verified",
  verified_at: 1,
  verification_message: null,
  verification_latency_ms: 80,
  probe: { protocol: "openai-chat-completions", reachable: true, endpoint: "https://api.example/v1", http_status: 200, reason: null },
  ...over,
});

describe("provider test, bindings and sync", () => {
  it("asks with the network in the query and never follows a redirect", async () => {
    const t = transport([{ body: testReply() }]);
    await testHubProviderConfig({ ...cfg, networkId: "n 1" }, "a/b", null, "openai-chat-completions", t.deps);
    expect(t.sent).toEqual([{ url: "https://hub.example/api/providers/a%2Fb/test?network_id=n%201", body: { protocol: "openai-chat-completions" }, noRedirect: true }]);
  });

  it.each<[string, Answer, ProviderTestOutcome["kind"] | string]>([
    ["405", { status: 405 }, "unsupported"],
    ["an HTML page", { raw: "<html>login</html>" }, "unsupported"],
    ["404 from an older Hub", { status: 404, body: { error: "not_found" } }, "unsupported"],
    ["404 for the provider", { status: 404, body: { error: "hub_provider_not_found" } }, "not_found"],
    ["403", { status: 403 }, "forbidden"],
    ["no probe", { body: testReply({ probe: undefined }) }, "unsupported"],
    ["a probe of another protocol", { body: testReply({ probe: { protocol: "anthropic-messages", reachable: true } }) }, "protocol_unconfirmed"],
    ["another provider's result", { body: testReply({ provider_id: "other" }) }, "invalid_result"],
    ["a broken connection", "throw", "request_failed"],
    ["a result", { body: testReply() }, "ok"],
  ])("test: %s", async (_name, answer, expected) => {
    const outcome = await testHubProviderConfig(cfg, "main", null, "openai-chat-completions", transport([answer]).deps);
    expect(outcome.kind === "error" ? outcome.error : outcome.kind).toBe(expected);
  });

  it("reads bindings with their defaults, and a reply without them is an older Hub", async () => {
    const t = transport([{ body: { bindings: [{ target_id: "d1", target_kind: "daemon", online: true, drift: "outdated" }, { bogus: 1 }], summary: { total: 1 } } }, { body: { ok: true } }]);
    expect(await readHubProviderBindings(cfg, "main", null, t.deps)).toEqual({
      kind: "ok",
      data: {
        bindings: [
          { target_id: "d1", target_kind: "daemon", runtime: null, alias: "d1", online: true, provider_revision: null, applied_revision: null, applied_at: null, status: "unknown", last_error: null, last_request_id: null, last_attempted_at: null, drift: "outdated" },
        ],
        summary: { total: 1 },
      },
    });
    expect(await readHubProviderBindings(cfg, "main", null, t.deps)).toEqual({ kind: "unsupported" });
  });

  it.each<[string, Answer, string]>([
    ["a disabled provider", { status: 409, body: { error: "hub_provider_disabled" } }, "disabled"],
    ["another conflict", { status: 409, body: { error: "busy" } }, "error"],
    ["403", { status: 403 }, "forbidden"],
    ["no results", { body: { ok: true } }, "unsupported"],
  ])("sync: %s", async (_name, answer, kind) => {
    expect((await syncHubProviderBindings(cfg, "main", {}, null, transport([answer]).deps)).kind).toBe(kind);
  });

  it("sends only the sync options given, the wait rounded", async () => {
    const t = transport([{ body: { results: [{ ok: true, targetId: "n1", status: "applied" }] } }]);
    expect(await syncHubProviderBindings(cfg, "main", { force: true, waitMs: 1500.6 }, null, t.deps)).toEqual({
      kind: "ok",
      data: { results: [{ ok: true, targetId: "n1", targetKind: "node", runtime: null, status: "applied" }] },
    });
    expect(t.sent[0].body).toEqual({ force: true, waitMs: 1501 });
  });
});

describe("save and test", () => {
  const ok = (over: Record<string, unknown> = {}): ProviderTestOutcome => ({ kind: "ok", result: testReply(over) as never });
  it.each<[string, ProviderTestOutcome | null, { id: string; revision?: number }, string]>([
    ["verified", ok(), { id: "main", revision: 3 }, "verified"],
    ["verified, but the provider says it failed", ok({ provider: { verification: "failed" } }), { id: "main", revision: 3 }, "test_failed"],
    ["another revision", ok({ revision: 4 }), { id: "main", revision: 3 }, "test_revision_mismatch"],
    ["no revision in the result", ok({ revision: undefined }), { id: "main", revision: 3 }, "test_uncertain"],
    ["another provider", ok({ provider_id: "x" }), { id: "main" }, "test_revision_mismatch"],
    ["a probe that timed out", ok({ verification: "failed", probe: { protocol: "x", reachable: false, reason: "timeout" } }), { id: "main" }, "test_uncertain"],
    ["failed", ok({ verification: "failed" }), { id: "main" }, "test_failed"],
    ["unsupported", { kind: "unsupported" }, { id: "main" }, "test_unsupported"],
    ["not found", { kind: "not_found" }, { id: "main" }, "test_uncertain"],
    ["no answer", null, { id: "main" }, "test_uncertain"],
  ])("%s", (_name, outcome, expected, label) => {
    expect(classifyHubProviderSaveTestOutcome(outcome, expected)).toBe(label);
  });

  it("tests after a save only when the saved provider is the one intended and can be tested", () => {
    const intent = { id: "main", expectedRevision: 4, mode: "save_and_test" as const };
    const saved = { id: "main", revision: 4, enabled: true, credential_present: true };
    expect(shouldTriggerPostSaveTest(intent, saved, "supported")).toBe(true);
    expect(shouldTriggerPostSaveTest({ ...intent, mode: "save" }, saved, "supported")).toBe(false);
    expect(shouldTriggerPostSaveTest(intent, { ...saved, revision: 5 }, "supported")).toBe(false);
    expect(shouldTriggerPostSaveTest(intent, saved, "forbidden")).toBe(false);
  });

  it("keeps cached results only for revisions the catalogue still holds", () => {
    const cache = new Map([
      [hubProviderVersionCacheKey("net", "main", 2), "old"],
      [hubProviderVersionCacheKey("net", "main", 3), "current"],
      [hubProviderVersionCacheKey("net", "gone", 1), "deleted"],
      [hubProviderVersionCacheKey("other", "main", 1), "another network"],
    ]);
    expect([...pruneHubProviderTestCache(cache, "net", [{ id: "main", revision: 3 }]).values()]).toEqual(["current", "another network"]);
  });
});

describe("binding a provider into a daemon", () => {
  const snapshot = (revision: number, providers: unknown[] = []) => ({ body: rpc({ ok: true, snapshot: { status: "ready", revision, providers } }) });
  const rpc = (payload: unknown) => ({ jsonrpc: "2.0", id: 1, result: { content: [{ type: "text", text: JSON.stringify(payload) }] } });
  const entry = (over: Record<string, unknown> = {}) => ({
    id: "hub_0123456789abcdef01234567",
    enabled: true,
    label: "Hub · 主线路",
    baseUrl: "https://api.example/v1",
    models: ["gpt-a", "gpt-b"],
    runtimes: [{ runtime: "codex-tui", credential: { id: "hub_key", kind: "api_key", present: true } }],
    ...over,
  });
  const reference = (over: Record<string, unknown> = {}) => ({
    body: rpc({ ok: true, provider_reference: { daemon_node_id: "d1", network_id: "net", provider_id: "main", provider_revision: 3, daemon_provider_id: "hub_0123456789abcdef01234567", ...over } }),
  });
  it.each<[string, Answer[], boolean]>([
    ["a verified bind", [snapshot(7), reference(), snapshot(8, [entry()])], true],
    ["a daemon provider id of another form", [snapshot(7), reference({ daemon_provider_id: "hub_XYZ" }), snapshot(8, [entry()])], false],
    ["a reference to another revision", [snapshot(7), reference({ provider_revision: 2 }), snapshot(8, [entry()])], false],
    ["a snapshot two revisions on", [snapshot(7), reference(), snapshot(9, [entry()])], false],
    ["an entry without the key credential", [snapshot(7), reference(), snapshot(8, [entry({ runtimes: [{ runtime: "codex-tui", credential: { id: "hub_key", kind: "api_key", present: false } }] })])], false],
    ["an entry with the models reordered", [snapshot(7), reference(), snapshot(8, [entry({ models: ["gpt-b", "gpt-a"] })])], false],
    ["a daemon not ready", [{ body: rpc({ ok: true, snapshot: { status: "starting", revision: 1, providers: [] } }) }], false],
  ])("%s", async (_name, answers, bound) => {
    const t = transport(answers);
    expect(await bindHubProviderConfig(cfg, provider, "d1", null, t.deps)).toBe(bound);
    const bindCall = t.sent.find((s) => (s.body as { params: { arguments: { action: string } } }).params.arguments.action === "hub_bind");
    if (bindCall) {
      expect(bindCall.noRedirect).toBe(true);
      expect((bindCall.body as { params: { arguments: unknown } }).params.arguments).toEqual({ action: "hub_bind", id: "main", revision: 3, provider: { daemon_node_id: "d1", daemon_revision: 7, confirm: true }, network_id: "net" });
    }
  });

  it("refuses without a request a provider that cannot be bound", async () => {
    for (const p of [{ ...provider, enabled: false }, { ...provider, credential_present: false }, { ...provider, protocol: "anthropic-messages" as const, compatible_runtimes: [] }]) {
      const t = transport([]);
      expect(await bindHubProviderConfig(cfg, p, "d1", null, t.deps)).toBe(false);
      expect(t.sent).toEqual([]);
    }
  });

  it("cuts the bound label to 100 code points without splitting a pair", () => {
    expect(Array.from(boundProviderLabel("😀".repeat(120)))).toHaveLength(100);
    expect(boundProviderLabel("😀".repeat(120))).toBe("Hub · " + "😀".repeat(94));
  });
});

describe("guided setup", () => {
  const plan: SetupRequest = { kind: "plan", model: "gpt-a", goal: "给团队配一个代码审查助手" };
  const setupReply = (over: Record<string, unknown> = {}) => ({ body: { network_id: "net", provider_id: "main", revision: 3, model: "gpt-a", text: "第一步……", ...over } });

  it.each<[string, Parameters<typeof setupHubRequest>[1], SetupRequest, string, string | null]>([
    ["a provider the Hub holds", provider, plan, "", null],
    ["a key typed in the form", provider, plan, "sk-typed", "provider_changed"],
    ["a provider not saved yet", { ...provider, revision: 0 }, plan, "", "provider_changed"],
    ["a provider of another source", { ...provider, source: undefined }, plan, "", "provider_changed"],
    ["a model it does not list", provider, { ...plan, model: "gpt-z" }, "", "provider_changed"],
    ["a goal holding a key", provider, { ...plan, goal: "用 sk-proj-abcdefghijklmnopqrstuvwxyzABCDEF0123456789 调用" }, "", "invalid_input"],
  ])("request: %s", (_name, p, request, typedKey, error) => {
    const planned = setupHubRequest(cfg, p, request, typedKey);
    expect("error" in planned ? planned.error : null).toBe(error);
  });

  it("sends the interface language and returns the text", async () => {
    setLanguagePreference("zh");
    const t = transport([setupReply()]);
    expect(await generateSetup(cfg, provider, plan, null, t.deps)).toBe("第一步……");
    expect(t.sent[0]).toEqual({
      url: "https://hub.example/api/providers/main/guided-setup?network_id=net",
      body: { revision: 3, model: "gpt-a", language: "zh", kind: "plan", goal: plan.goal },
      noRedirect: true,
    });
  });

  it.each<[string, Answer, string]>([
    ["409", { status: 409 }, "provider_changed"],
    ["500", { status: 500 }, "unavailable"],
    ["a declared length over the limit", { ...setupReply(), headers: { "content-length": "120001" } }, "unavailable"],
    ["a body over the limit without a length", setupReply({ text: "x".repeat(120001) }), "unavailable"],
    ["an answer for another model", setupReply({ model: "gpt-b" }), "unavailable"],
    ["an empty text", setupReply({ text: " " }), "unavailable"],
    ["a refused redirect", "throw", "unavailable"],
  ])("fails as %s", async (_name, answer, code) => {
    await expect(generateSetup(cfg, provider, plan, null, transport([answer]).deps)).rejects.toEqual(new GuidedSetupError(code as never));
  });
});
