// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { EMPTY_HUB_PROVIDER, type HubProvider, type HubProviderForm } from "#/hub/providers/records";
import type { ProviderBinding, ProviderTestOutcome, ProviderTestResult, SyncResult } from "#/hub/providers/rest";
import { setLanguagePreference } from "#/i18n/translate";
import { deliverableToDaemons, onlineDaemons, searchDaemons, v2NodeTargets, v2Receipt, v2ReceiptCounts } from "./delivery";
import { canSaveShared } from "./adminRole";
import { decisionPluginEntry } from "./pluginState";
import { editForm, providerFormProblems, providerFormWarnings, vaultKeyChoices, vaultReuseAllowed, withAddress, wizardOffers } from "./providerForm";
import { receiptKind, syncCounts, syncPlan } from "./syncPlan";
import {
  closeSaveGate,
  onlyPrimaryStored,
  protocolPreview,
  protocolTestLine,
  reconcileLine,
  saveGated,
  saveGateKey,
  saveTestLine,
  settleSaveGate,
  storedProbeTimedOut,
} from "./saveFlow";

beforeEach(() => setLanguagePreference("zh"));

const form = (over: Partial<HubProviderForm> = {}): HubProviderForm => ({
  ...EMPTY_HUB_PROVIDER,
  id: "deepseek",
  label: "DeepSeek",
  baseUrl: "https://api.deepseek.com/v1",
  models: "deepseek-chat",
  key: "sk-live-123",
  ...over,
});

describe("provider record validation", () => {
  it.each([
    ["a complete new provider", {}, false, []],
    ["an id starting with a hyphen", { id: "-x" }, false, ["id"]],
    ["a taken id on a new record", { id: "taken" }, false, ["id"]],
    ["a taken id while editing that record", { id: "taken", key: "" }, true, []],
    ["a blank label", { label: "  " }, false, ["label"]],
    ["an address with a user name", { baseUrl: "https://u:p@api.x.com/v1" }, false, ["baseUrl"]],
    ["an address with a query", { baseUrl: "https://api.x.com/v1?k=1" }, false, ["baseUrl"]],
    ["an ftp address", { baseUrl: "ftp://api.x.com" }, false, ["baseUrl"]],
    ["no models", { models: " , " }, false, ["models"]],
    ["a model twice", { models: "a, a" }, false, ["models"]],
    ["a new record without a key", { key: "" }, false, ["key"]],
    ["a key with a blank inside", { key: "sk-12 34" }, false, ["key"]],
    ["a key pasted with blanks and a zero-width mark around it", { key: " \u200bsk-1234\n" }, false, []],
    ["a new record reusing a vault key", { key: "", secretKeyRef: "DEEPSEEK_API_KEY" }, false, []],
  ])("%s", (_, over, editing, fields) => {
    expect(providerFormProblems(form(over), ["taken"], editing).map((p) => p.field)).toEqual(fields);
  });

  it("warns about plain HTTP for the Hub and for the API address, and still allows both", () => {
    expect(providerFormWarnings(form({ baseUrl: "http://10.0.0.2:8000/v1" }), "http://hub.lan:8080")).toHaveLength(2);
    expect(providerFormWarnings(form(), "https://hub.example")).toEqual([]);
    expect(providerFormWarnings(form(), "ftp://hub.example")).toEqual(["Hub 地址无效，请使用 HTTP 或 HTTPS 地址。"]);
  });

  it("clears the typed key and the vault choice when the address changes, and only then", () => {
    expect(withAddress(form(), "https://api.deepseek.com/v1")).toMatchObject({ keyCleared: false, form: { key: "sk-live-123" } });
    const moved = withAddress(form({ secretKeyRef: "K" }), "https://elsewhere.example/v1");
    expect(moved.keyCleared).toBe(true);
    expect(moved.form.key).toBe("");
    expect(moved.form.secretKeyRef).toBeUndefined();
  });

  it.each([
    ["openai-responses", true, true, [true, false, true]],
    ["anthropic-messages", true, true, [false, true, true]],
    ["openai-chat-completions", false, true, [false, false, false]],
    ["openai-chat-completions", true, false, [false, false, false]],
  ] as const)("a %s provider (enabled %s, key %s) is offered to codex, claude, opencode: %j", (protocol, enabled, key, offered) => {
    const offers = wizardOffers({ protocol, enabled, credential_present: key, models: ["m-1"] });
    expect(offers.map((o) => o.ok)).toEqual(offered);
  });
});

const saved = { id: "deepseek", revision: 5, enabled: true, credential_present: true } as HubProvider;
const result = (over: Partial<ProviderTestResult> = {}): ProviderTestOutcome => ({
  kind: "ok",
  result: {
    network_id: "n",
    provider_id: "deepseek",
    revision: 5,
    verification: "verified",
    verified_at: 1,
    verification_message: null,
    verification_latency_ms: 182.4,
    probe: { protocol: "openai-responses", reachable: true, endpoint: null, http_status: 200, reason: null },
    ...over,
  },
});

describe("save and test", () => {
  it.each([
    ["saved only", { kind: "skipped", why: "save_only" }, "Hub 已确认保存，尚未下发或应用到节点。"],
    ["saved disabled", { kind: "skipped", why: "disabled" }, "已保存到 Hub（配置已停用，未执行测试）。"],
    ["verified at the saved revision", { kind: "ran", outcome: result() }, "已保存 · 验证通过 · 182ms"],
    ["a test for revision 4 after saving 5", { kind: "ran", outcome: result({ revision: 4 }) }, "测试返回的版本（v4）与本次保存（v5）不一致，未标记通过；请刷新核对后再测试。"],
    ["a test without a revision", { kind: "ran", outcome: result({ revision: undefined }) }, "测试结果缺少配置版本确认，未标记通过；请刷新核对后再试。"],
    ["a failed probe", { kind: "ran", outcome: result({ verification: "failed" }) }, "已保存，测试未通过"],
    ["a timed-out probe", { kind: "ran", outcome: result({ verification: "failed", probe: { protocol: "x", reachable: false, endpoint: null, http_status: null, reason: "timeout" } }) }, "已保存，测试结果待确认"],
    ["a Hub without tests", { kind: "ran", outcome: { kind: "unsupported" } }, "已保存到 Hub；当前 Hub 版本暂不支持在线连通性测试。"],
    ["a test refused for rights", { kind: "ran", outcome: { kind: "forbidden" } }, "已保存到 Hub；需要网络所有者或管理员权限才能执行连通性测试。"],
    ["a lost test reply", { kind: "ran", outcome: null }, "已保存，测试结果待确认"],
  ] as const)("%s", (_, step, text) => {
    expect(saveTestLine(saved, step as never).text).toBe(text);
  });

  it.each([
    ["committed", { revision: 5 }, false, "已核对：配置已保存到 Hub（v5），未重复写入。"],
    ["not_committed", { revision: 4 }, false, "已核对：本次保存未落库（远端版本 v4），可检查后重新提交。"],
    ["not_committed", null, true, "已核对：远端尚无此配置，本次保存未落库，可检查后重新提交。"],
    ["conflict", { revision: 7 }, false, "检测到远端版本冲突（远端已更新至 v7），为避免覆盖已暂停提交，请先加载已有版本。"],
    ["conflict", null, false, "远端配置已被变更或移除，为避免误覆盖已暂停提交，请刷新或新建配置。"],
    ["read_failed", null, false, "未确认成功。请刷新实际配置；权限不足、版本冲突或连接失败不会当作成功。"],
  ] as const)("reconcile %s reads its line", (result, found, isNew, text) => {
    expect(reconcileLine(result, found, isNew).text).toBe(text);
  });

  it("keeps a lost save's gate until a reconcile settles it, per account and provider", () => {
    const cfg = { serverUrl: "http://hub/", networkId: "n1", token: "tok" };
    const key = saveGateKey(cfg, "deepseek");
    expect(key).not.toContain("tok");
    closeSaveGate(key);
    expect(saveGated(key)).toBe(true);
    expect(saveGated(saveGateKey({ ...cfg, token: "other" }, "deepseek"))).toBe(false);
    settleSaveGate(key, "read_failed");
    expect(saveGated(key)).toBe(true);
    for (const settled of ["committed", "not_committed", "conflict"] as const) {
      closeSaveGate(key);
      settleSaveGate(key, settled);
      expect(saveGated(key)).toBe(false);
    }
  });
});

describe("secondary protocols and per-protocol tests", () => {
  const timeout = { protocol: "anthropic-messages", reachable: false, endpoint: null, http_status: null, reason: "timeout" };
  it.each([
    ["a primary pass with other addresses", { endpoints: { "anthropic-messages": "https://a.example/v1" } }, result(), ["主协议验证通过，其他协议可分别测试"]],
    ["a primary pass with an emptied other address", { endpoints: { "anthropic-messages": " " } }, result(), undefined],
    ["a probe time-out", {}, result({ verification: "failed", probe: { ...timeout, protocol: "openai-responses" } }), ["OpenAI Responses 连接超时", "无需重新保存。若持续超时，请检查 Hub 到服务商的网络连接。"]],
    ["a test request that never completed", {}, { kind: "error", error: "request_failed" }, ["连通性测试请求未能完成，请检查与 Hub 的网络连接后重试。"]],
    ["a test reply that was not believed", {}, { kind: "error", error: "invalid_result" }, undefined],
  ] as const)("after a save, %s adds its details", (_, over, outcome, details) => {
    expect(saveTestLine({ ...saved, protocol: "openai-responses", ...over } as HubProvider, { kind: "ran", outcome: outcome as ProviderTestOutcome }).details).toEqual(details);
  });

  it.each([
    ["the primary protocol only, none sent", {}, {}, false],
    ["everything sent kept", { "anthropic-messages": "https://a.example" }, { "anthropic-messages": "https://a.example" }, false],
    ["an older Hub dropping the other address", { "anthropic-messages": "https://a.example" }, undefined, true],
    ["a blank other address, nothing to keep", { "anthropic-messages": "" }, undefined, false],
  ] as const)("only the primary stored: %s", (_, sent, kept, expected) => {
    expect(onlyPrimaryStored({ protocol: "openai-responses", endpoints: sent }, { protocol: "openai-responses", endpoints: kept })).toBe(expected);
  });

  it.each([
    ["verified for the shown revision", result({ probe: { ...timeout, reason: null } }), "ok", "已验证 · 182ms"],
    ["a reply for another revision", result({ revision: 4 }), "warn", "测试返回的版本（v4）与本次保存（v5）不一致，未标记通过；请刷新核对后再测试。"],
    ["a time-out", result({ verification: "failed", probe: timeout }), "warn", "Anthropic Messages 连接超时"],
    ["a failed probe", result({ verification: "failed", probe: { ...timeout, reason: "http_error" } }), "error", "验证失败"],
    ["a lost request", null, "warn", "连通性测试请求未能完成，请检查与 Hub 的网络连接后重试。"],
    ["a Hub without tests", { kind: "unsupported" }, "warn", "当前 Hub 版本暂不支持在线连通性测试。"],
  ] as const)("a card test: %s", (_, outcome, tone, text) => {
    const line = protocolTestLine(saved, "anthropic-messages", outcome as ProviderTestOutcome | null);
    expect([line.tone, line.text]).toEqual([tone, text]);
  });

  it.each([
    ["failed", "upstream timeout after 20s", true],
    ["failed", "connect timed out", true],
    ["failed", "HTTP 401", false],
    ["verified", "timeout", false],
  ] as const)("a stored %s with %j reads as a stored time-out: %s", (verification, message, expected) => {
    expect(storedProbeTimedOut({ verification, verification_message: message })).toBe(expected);
  });

  it.each([
    ["openai-responses", {}, ["openai-responses", "openai-responses", null, "openai-responses"]],
    ["openai-chat-completions", {}, [null, null, null, "openai-chat-completions"]],
    ["openai-chat-completions", { "anthropic-messages": "https://a.example" }, [null, null, "anthropic-messages", "openai-chat-completions"]],
    ["anthropic-messages", { "openai-responses": "https://o.example/v1" }, ["openai-responses", "openai-responses", "anthropic-messages", "anthropic-messages"]],
  ] as const)("a %s provider with %j previews codex-tui, codex, claude, opencode as %j", (protocol, endpoints, expected) => {
    expect(protocolPreview({ protocol, endpoints }).map((r) => r.protocol)).toEqual(expected);
  });

  it("edits a stored configuration without its key, and asks for one when the address moves", () => {
    const stored = { ...saved, label: "DeepSeek", protocol: "openai-chat-completions", baseUrl: "https://api.deepseek.com/v1", models: ["a", "b"], secret_key_ref: undefined } as HubProvider;
    const f = editForm(stored);
    expect(f).toMatchObject({ id: "deepseek", key: "", revision: 5, models: "a, b" });
    expect(providerFormProblems(f, ["deepseek"], true)).toEqual([]);
    expect(providerFormProblems({ ...f, baseUrl: "https://other.example/v1" }, ["deepseek"], true, true)).toEqual([{ field: "key", text: "地址已更改，请重新填写或选择密钥" }]);
    expect(providerFormProblems({ ...f, baseUrl: "https://other.example/v1", key: "sk-new" }, ["deepseek"], true, true)).toEqual([]);
  });

  it.each([
    ["https://a.example/v1", []],
    ["http://a.example/v1", ["endpoints"]],
    ["https://a.example:8443/v1", ["endpoints"]],
    ["", []],
  ])("another protocol's address %j gives problems %j", (url, fields) => {
    expect(providerFormProblems(form({ endpoints: { "anthropic-messages": url } }), [], false).map((p) => p.field)).toEqual(fields);
  });
});

describe("who saves shared configurations", () => {
  it.each([
    ["no who-am-I reply yet", null, null],
    ["the network owner", { user: { role: "user" }, networks: [{ network_id: "n1", member_role: "owner" }] }, true],
    ["a network admin", { user: { role: "user" }, networks: [{ network_id: "n1", member_role: "admin" }] }, false],
    ["the owner of another network", { user: { role: "user" }, networks: [{ network_id: "n2", member_role: "owner" }] }, false],
    ["a Hub administrator", { user: { role: "admin" }, networks: [] }, true],
  ] as const)("%s", (_, me, expected) => {
    expect(canSaveShared(me as never, "n1")).toBe(expected);
  });
});

describe("plugin state", () => {
  it.each([
    [{ role: "owner", capabilities: null, enabled: null }, "hidden"],
    [{ role: "owner", capabilities: [], enabled: null }, "unsupported"],
    [{ role: "member", capabilities: [], enabled: null }, "hidden"],
    [{ role: "owner", capabilities: ["decision_assistant"], enabled: true }, "configurable"],
    [{ role: "admin", capabilities: ["decision_assistant"], enabled: false }, "configurable"],
    [{ role: "member", capabilities: ["decision_assistant"], enabled: true }, "readOnly"],
    [{ role: "viewer", capabilities: ["decision_assistant"], enabled: true }, "hidden"],
  ])("%j shows the plugin as %s", (input, kind) => {
    expect(decisionPluginEntry(input).kind).toBe(kind);
  });
});

describe("batch sync", () => {
  const binding = (id: string, drift: ProviderBinding["drift"]): ProviderBinding => ({
    target_id: id,
    target_kind: "daemon",
    runtime: "codex-tui",
    alias: id,
    online: true,
    provider_revision: 3,
    applied_revision: drift === "in_sync" ? 3 : 2,
    applied_at: null,
    status: "applied",
    last_error: null,
    last_request_id: null,
    last_attempted_at: null,
    drift,
  });
  const list = [binding("d1", "outdated"), binding("d2", "in_sync"), binding("d3", "outdated"), binding("d4", "disabled_upstream")];
  it.each([
    ["nothing ticked sends the outdated ones", [], { mode: "outdated", targetIds: ["d1", "d3"] }],
    ["ticked targets are sent even when in sync", ["d2"], { mode: "selected", targetIds: ["d2"] }],
    ["a ticked id no longer bound is dropped", ["gone"], { mode: "outdated", targetIds: ["d1", "d3"] }],
  ])("%s", (_, ticked, plan) => expect(syncPlan(list, new Set(ticked))).toEqual(plan));

  const receipt = (ok: boolean, status: string): SyncResult => ({ ok, targetId: "t", targetKind: "daemon", runtime: null, status });
  it("counts each receipt once by its own outcome", () => {
    const results = [receipt(true, "applied"), receipt(true, "queued"), receipt(false, "failed"), receipt(false, "queued"), receipt(true, "pending")];
    expect(results.map(receiptKind)).toEqual(["succeeded", "queued", "failed", "failed", "queued"]);
    expect(syncCounts(results)).toEqual({ succeeded: 1, queued: 2, failed: 2 });
  });
});

describe("reusing a vault key", () => {
  it.each([
    ["0.9.0-preview.124", false],
    ["0.9.0-preview.125", true],
    ["0.9.0-preview.128", true],
    ["0.9.0-preview.8", false],
    ["0.9.0", true],
    ["0.9.1", true],
    ["garbage", false],
    [null, false],
  ])("a Hub at %j allows it: %s", (version, allowed) => expect(vaultReuseAllowed(version)).toBe(allowed));

  it("searches names and flags those differing only by case or underscores", () => {
    const names = ["GITHUB_TOKEN", "GitHubToken", "OPENAI_API_KEY"];
    expect(vaultKeyChoices(names, "")).toEqual([
      { name: "GITHUB_TOKEN", similar: true },
      { name: "GitHubToken", similar: true },
      { name: "OPENAI_API_KEY", similar: false },
    ]);
    expect(vaultKeyChoices(names, "openai").map((c) => c.name)).toEqual(["OPENAI_API_KEY"]);
  });
});

describe("delivery to daemons", () => {
  const base = { enabled: true, credential_present: true, protocol: "openai-responses" as const, baseUrl: "https://api.example/v1", endpoints: undefined };
  it.each([
    ["an enabled Responses provider with a key", base, true],
    ["a disabled one", { ...base, enabled: false }, false],
    ["one without a key", { ...base, credential_present: false }, false],
    ["Chat Completions only", { ...base, protocol: "openai-chat-completions" as const }, false],
    ["Chat Completions with a Responses address", { ...base, protocol: "openai-chat-completions" as const, endpoints: { "openai-responses": "https://api.example/v1" } }, true],
  ])("%s: %s", (_, p, ok) => expect(deliverableToDaemons(p)).toBe(ok));

  const targets = onlineDaemons([
    { daemon_node_id: "d10", name: "box-10", hostname: "gpu.lan", online: true },
    { daemon_node_id: "d2", name: "box-2", alias: "Box-2", online: true },
    { daemon_node_id: "d3", name: "box-3", online: false },
    { daemon_node_id: "", name: "nameless", online: true },
  ]);
  it("offers online daemons in natural order and searches name, host and id", () => {
    expect(targets.map((d) => d.id)).toEqual(["d2", "d10"]);
    expect(searchDaemons(targets, "GPU").map((d) => d.id)).toEqual(["d10"]);
    expect(searchDaemons(targets, "d2").map((d) => d.id)).toEqual(["d2"]);
  });
});

describe("delivery to OpenCode V2 nodes", () => {
  const v2 = { runtime: "opencode-cli", opencode_generation: "v2" };
  const nodes = [
    { node_id: "n1", alias: "zeta", ...v2, online: true },
    { node_id: "n2", alias: "alpha", ...v2, online: false },
    { node_id: "n3", alias: "beta", runtime: "codex-app-server", online: true },
    { node_id: "n4", alias: "gamma", runtime: "opencode-v2", status: "idle" },
    { node_id: "", alias: "nameless", ...v2, online: true },
  ];
  const sessions = [
    { node_id: "n1", alias: "zeta", version: "2.5.0-preview.160", hostname: "gpu-01" },
    // An older status row without the node id is matched by alias.
    { alias: "gamma", version: "2.4.1", hostname: "gpu-02", status: "idle" },
  ];
  it("lists only V2 nodes with an id, live first, with the version and host their session reports", () => {
    expect(v2NodeTargets(nodes, sessions)).toEqual([
      { id: "n4", name: "gamma", hostname: "gpu-02", version: "2.4.1", live: true },
      { id: "n1", name: "zeta", hostname: "gpu-01", version: "2.5.0-preview.160", live: true },
      { id: "n2", name: "alpha", hostname: "", version: "", live: false },
    ]);
  });
  it.each([
    ["the model the node reports", { ok: true as const, result: { model: "hub-main/m2" } }, { state: "done", model: "hub-main/m2" }],
    ["the chosen model when the node names none", { ok: true as const, result: null }, { state: "done", model: "m1" }],
    ["a refusal with its text", { ok: false as const, error: "操作失败", code: "hub_provider_unusable" }, { state: "failed", error: "操作失败" }],
    // The write may have reached the node: never counted as failed or done.
    ["a wait that ran out", { ok: false as const, error: "等待节点响应超时，请稍后重试。", code: "timeout" }, { state: "unconfirmed" }],
  ])("receipt: %s", (_name, reply, expected) => {
    expect(v2Receipt(reply, "m1")).toEqual(expected);
  });
  it("counts receipts still running as none of the three", () => {
    expect(v2ReceiptCounts([{ state: "done", model: "m" }, { state: "failed", error: "x" }, { state: "running" }, { state: "unconfirmed" }, { state: "done", model: "m" }])).toEqual({ succeeded: 2, failed: 1, unconfirmed: 1 });
  });
});
