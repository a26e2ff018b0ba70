import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import {
  ProviderRequestRunner,
  applicableHubProviders,
  buildConnectKeyPayload,
  callOpenCodeV2Provider,
  classifyProviderReply,
  filterOpenCodeV2Nodes,
  type ProviderExchange,
} from "./opencodeV2Provider";

beforeAll(() => setLanguagePreference("zh"));

const json = (status: number, body: unknown): ProviderExchange => ({ status, text: JSON.stringify(body) });
const step = (status: string, extra: Record<string, unknown> = {}) => json(200, { ok: true, request_id: "r1", status, ...extra });

describe("classifyProviderReply", () => {
  it.each([
    ["404 without error", 404, "{}", { kind: "unsupported" }],
    ["404 generic not_found", 404, JSON.stringify({ error: " NOT_FOUND " }), { kind: "unsupported" }],
    ["404 named error", 404, JSON.stringify({ error: "node_not_found" }), { kind: "error", error: "node_not_found" }],
    ["405 html", 405, "<html>", { kind: "unsupported" }],
    ["401", 401, "", { kind: "error", error: "HTTP 401" }],
    ["403 with error", 403, JSON.stringify({ error: "forbidden" }), { kind: "error", error: "forbidden" }],
    ["429", 429, "", { kind: "transient", error: "HTTP 429" }],
    ["503", 503, JSON.stringify({ error: "relay_down" }), { kind: "transient", error: "relay_down" }],
    ["ok false", 200, JSON.stringify({ ok: false, error: "bad_op" }), { kind: "error", error: "bad_op" }],
    ["html 2xx", 200, "<!doctype html>", { kind: "unsupported" }],
    ["ok without request id", 200, JSON.stringify({ ok: true, status: "pending" }), { kind: "unsupported" }],
  ])("%s", (_name, status, body, expected) => {
    expect(classifyProviderReply(status, body)).toEqual(expected);
  });

  it("reads an ok reply as a result", () => {
    expect(classifyProviderReply(200, JSON.stringify({ ok: true, request_id: "r1", status: "pending" }))).toMatchObject({ kind: "result", requestId: "r1", status: "pending" });
  });
});

// A fake clock the runner's sleeps move forward, with scripted Hub answers;
// each poll may also take time, as a long poll does.
function rig(post: ProviderExchange | Error, polls: Array<ProviderExchange | Error>, pollTakesMs = 0) {
  let clock = 0;
  const waits: number[] = [];
  const sleeps: number[] = [];
  let pollIndex = 0;
  const runner = new ProviderRequestRunner({
    post: async () => {
      if (post instanceof Error) throw post;
      return post;
    },
    poll: async (_id, waitMs) => {
      waits.push(waitMs);
      const answer = polls[Math.min(pollIndex++, polls.length - 1)];
      clock += pollTakesMs;
      if (answer instanceof Error) throw answer;
      return answer;
    },
    sleep: async (ms) => {
      sleeps.push(ms);
      clock += ms;
    },
    now: () => clock,
  });
  return { runner, waits, sleeps, polls: () => pollIndex, clock: () => clock };
}

describe("ProviderRequestRunner", () => {
  it("keeps polling through pulled until the node succeeds", async () => {
    const r = rig(step("pending"), [step("in_progress"), step("pulled"), step("succeeded", { result: { id: "c1" }, executor_node_id: "n9" })], 200);
    expect(await r.runner.run()).toEqual({ ok: true, requestId: "r1", result: { id: "c1" }, executorNodeId: "n9" });
    expect(r.polls()).toBe(3);
  });

  it("waits 250 ms after a fast answer, and retries 400 ms after a network failure and 500 ms after 503", async () => {
    const r = rig(step("pending"), [new Error("reset"), json(503, {}), step("succeeded")], 0);
    expect((await r.runner.run()).ok).toBe(true);
    expect(r.sleeps).toEqual([250, 400, 500]);
  });

  it.each([
    ["another request id", [json(200, { ok: true, request_id: "r2", status: "pending" })], "收到的回执编号与当前请求不匹配，请刷新状态核验。"],
    ["expired without message", [step("expired")], "请求已过期，请重试。"],
    ["failed with the node's message", [step("failed", { error: "bad_key", message: "key rejected" })], "key rejected"],
    ["an unknown status", [step("weird")], "收到未知状态：weird"],
    ["a named 404 while polling", [json(404, { error: "request_not_found" })], "request_not_found"],
  ])("ends on %s", async (_name, polls, error) => {
    const r = rig(step("pending"), polls, 500);
    expect(await r.runner.run()).toMatchObject({ ok: false, error });
  });

  it.each([
    ["a network failure", new Error("offline"), "网络请求失败"],
    ["503", json(503, { error: "busy" }), "服务器暂时不可用（busy）"],
    ["an old Hub", json(404, {}), "当前 Hub 或节点版本暂不支持 OpenCode V2 Provider 远程配置，请升级 Hub 与 agent-node 后重试。"],
  ])("does not re-send the operation after %s of the post", async (_name, post, error) => {
    const r = rig(post, [step("succeeded")]);
    expect(await r.runner.run()).toMatchObject({ ok: false, error });
    expect(r.polls()).toBe(0);
  });

  it("stops at 65 s, shortening the last long poll to no less than 1 s", async () => {
    // The first long poll is held until only 400 ms are left.
    const r = rig(step("pending"), [step("pending")], 64600);
    const out = await r.runner.run();
    expect(out).toMatchObject({ ok: false, error: "等待节点响应超时，请稍后重试。" });
    expect(r.waits).toEqual([10000, 1000]);
  });

  it("an aborted wait ends the call without another poll", async () => {
    const controller = new AbortController();
    const r = rig(step("pending"), [step("pending")]);
    controller.abort();
    expect(await r.runner.run(controller.signal)).toMatchObject({ ok: false, aborted: true });
    expect(r.polls()).toBe(0);
  });
});

describe("callOpenCodeV2Provider transport", () => {
  it("posts without redirects and polls the encoded request path with a bounded request time", async () => {
    const calls: Array<{ url: string; method?: string; noRedirect?: boolean; timeoutMs?: number; body?: unknown }> = [];
    const cfg = { serverUrl: "http://hub.test/", token: "utsv_x", networkId: "net 1", profileId: "p", username: "u" };
    const out = await callOpenCodeV2Provider(cfg, "node/1", { op: "connect_key", integrationID: "deepseek", key: "sk-secret" }, {
      deps: {
        providerFetch: async (url, init, noRedirect) => {
          calls.push({ url, method: init.method, noRedirect, timeoutMs: init.timeoutMs, body: JSON.parse(String(init.body)) });
          return new Response(JSON.stringify({ ok: true, request_id: "a/b", status: "pending" }));
        },
        appFetch: async (url, init) => {
          calls.push({ url, method: init.method, timeoutMs: init.timeoutMs });
          return new Response(JSON.stringify({ ok: true, request_id: "a/b", status: "succeeded", result: {} }));
        },
        sleep: async () => {},
      },
    });
    expect(out.ok).toBe(true);
    expect(calls).toEqual([
      {
        url: "http://hub.test/api/nodes/node%2F1/opencode-v2/provider?wait_ms=10000&network_id=net%201",
        method: "POST",
        noRedirect: true,
        timeoutMs: 15000,
        body: { op: "connect_key", integrationID: "deepseek", key: "sk-secret" },
      },
      { url: "http://hub.test/api/nodes/node%2F1/opencode-v2/provider/a%2Fb?wait_ms=10000&network_id=net%201", method: "GET", timeoutMs: 15000 },
    ]);
  });

  it("a refused redirect fails the call", async () => {
    const cfg = { serverUrl: "http://hub.test", token: "t", networkId: "", profileId: "p", username: "u" };
    const out = await callOpenCodeV2Provider(cfg, "n1", { op: "list_integrations" }, {
      deps: {
        providerFetch: async () => {
          throw new Error("redirect refused (HTTP 307)");
        },
      },
    });
    expect(out).toMatchObject({ ok: false, error: "网络请求失败" });
  });
});

describe("buildConnectKeyPayload", () => {
  it.each([
    [{ integrationID: " ", source: "manual", key: "k", secretKeyRef: "" }, { ok: false, error: "请选择 Provider" }],
    [{ integrationID: "openai", source: "vault", key: "k", secretKeyRef: "" }, { ok: false, error: "请选择一个 Hub 密钥库密钥" }],
    [{ integrationID: "openai", source: "manual", key: "  ", secretKeyRef: "OPENAI" }, { ok: false, error: "请输入 API Key" }],
    [{ integrationID: "openai", source: "vault", key: "typed", secretKeyRef: "OPENAI_KEY" }, { ok: true, payload: { integrationID: "openai", secretKeyRef: "OPENAI_KEY" } }],
    [
      { integrationID: "openai", source: "manual", key: " sk-1 ", secretKeyRef: "", answer: {}, label: " work " },
      { ok: true, payload: { integrationID: "openai", key: "sk-1", label: "work" } },
    ],
  ] as const)("%j", (draft, expected) => {
    expect(buildConnectKeyPayload(draft as Parameters<typeof buildConnectKeyPayload>[0])).toEqual(expected);
  });
});

describe("filterOpenCodeV2Nodes", () => {
  const nodes = [
    { node_id: "a", alias: "zeta", runtime: "opencode-cli", opencode_generation: "v2", status: "offline", lifecycle_daemon_node_id: "d1" },
    { node_id: "b", alias: "beta", runtime: "opencode-cli", opencode_generation: "v1", status: "online", lifecycle_daemon_node_id: "d1" },
    { node_id: "c", alias: "alpha", config_snapshot: { runtime: "opencode-cli", opencode_generation: "V2" }, status: "offline", lifecycle_daemon_node_id: "d2" },
    { node_id: "d", alias: "yak", runtime: "opencode-cli", opencode_generation: "v2", status: "running", lifecycle_daemon_node_id: "d1" },
    { node_id: "e", alias: "codex", runtime: "codex-app-server", status: "online" },
  ];
  it.each([
    [null, ["d", "c", "a"]],
    ["d1", ["d", "a"]],
    ["d9", []],
  ])("daemon %s", (daemon, ids) => {
    expect(filterOpenCodeV2Nodes(nodes, daemon).map((n) => n.node_id)).toEqual(ids);
  });
});

it("offers only enabled Hub providers with a credential and a V2 protocol", () => {
  const base = { enabled: true, credential_present: true, protocol: "openai-responses" };
  const list = [
    { id: "ok", ...base },
    { id: "off", ...base, enabled: false },
    { id: "nokey", ...base, credential_present: false },
    { id: "other", ...base, protocol: "gemini" },
    { id: "anth", ...base, protocol: "anthropic-messages" },
  ];
  expect(applicableHubProviders(list as never[]).map((p: { id: string }) => p.id)).toEqual(["ok", "anth"]);
});
