// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { setLanguagePreference } from "#/i18n/translate";
import { fetchCalls, reply } from "../fakeFetchCalls";
import { createSecretGrantsApi, createSecretGrantsBatchApi, fetchSecretGrants, revokeSecretGrantApi } from "./grants";
import { fetchNodeSecretRequests, pollNodeSecretOp, requestNodeSecretOp } from "./nodeRequests";
import { deleteHubSecretApi, fetchHubSecrets, fetchSecretAuditLogs, updateSecretDeliveryModeApi, updateSecretGroupApi, updateSecretMetaApi } from "./vault";

const cfg = { serverUrl: "http://hub/", token: "tok", networkId: "net 1" };
const { urlOf, initOf } = fetchCalls(fetchMock);

beforeEach(() => {
  fetchMock.mockReset();
  setLanguagePreference("zh");
});

describe("paths and bodies", () => {
  it.each<[string, () => Promise<unknown>, string, string]>([
    ["vault list with grants", () => fetchHubSecrets(cfg, { includeGrants: true }), "GET", "http://hub/api/secrets?network_id=net%201&include_grants=1"],
    ["grants of a key", () => fetchSecretGrants(cfg, { key: "A/B", includeInactive: true }), "GET", "http://hub/api/secrets/grants?network_id=net%201&key=A%2FB&include_inactive=1"],
    ["revoke", () => revokeSecretGrantApi(cfg, "g/1?x"), "DELETE", "http://hub/api/secrets/grants/g%2F1%3Fx?network_id=net%201"],
    ["policy", () => updateSecretDeliveryModeApi(cfg, "K/..", "memory_only"), "PATCH", "http://hub/api/secrets/K%2F../policy?network_id=net%201"],
    ["delete", () => deleteHubSecretApi(cfg, "K#1"), "DELETE", "http://hub/api/secrets/K%231?network_id=net%201"],
    ["node requests", () => fetchNodeSecretRequests(cfg, "node/a"), "GET", "http://hub/api/nodes/node%2Fa/secrets?network_id=net%201"],
    ["node poll", () => pollNodeSecretOp(cfg, "n", "r/1"), "GET", "http://hub/api/nodes/n/secrets/r%2F1?network_id=net%201"],
    ["audit", () => fetchSecretAuditLogs(cfg, { key: "K", limit: 5 }), "GET", "http://hub/api/secrets/audit?network_id=net%201&key=K&limit=5"],
  ])("%s", async (_name, call, method, url) => {
    fetchMock.mockReturnValueOnce(reply({ ok: true }));
    await call();
    expect(urlOf(0)).toBe(url);
    expect(initOf(0).method).toBe(method);
  });

  it("sends one content type and only the given batch fields", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, summary: { total: 1, created: 1 }, results: [] }));
    await createSecretGrantsBatchApi(cfg, { vault_keys: ["A"], targets: [{ target_type: "node", target_id: "n1" }] });
    expect(JSON.parse(String(initOf(0).body))).toEqual({ vault_keys: ["A"], targets: [{ target_type: "node", target_id: "n1" }] });
    expect(new Headers(initOf(0).headers).get("content-type")).toBe("application/json");
  });
});

describe("vault answers", () => {
  it.each<[string, number, unknown, Record<string, unknown>]>([
    ["404", 404, {}, { ok: false, unsupported: true, error: "当前 Hub 版本还没有密钥目录接口，请先升级 Hub" }],
    ["an empty body", 200, "", { ok: false, unsupported: true, error: "当前 Hub 版本还没有密钥目录接口，请先升级 Hub" }],
    ["401", 401, {}, { ok: false, issue: "signIn", error: "HTTP 401" }],
    ["403", 403, {}, { ok: false, forbidden: true, error: "没有权限查看这个网络的密钥" }],
    ["502", 502, {}, { ok: false, error: "HTTP 502" }],
    ["no keys", 200, { ok: true }, { ok: false, error: "Hub 返回空响应" }],
    ["keys without groups", 200, { keys: [{ key: "A" }] }, { ok: true, keys: [{ key: "A" }], groupSupported: false }],
    ["a key with a group field", 200, { keys: [{ key: "A" }, { key: "B", group_name: null }] }, { ok: true, keys: [{ key: "A" }, { key: "B", group_name: null }], groupSupported: true }],
  ])("list: %s", async (_name, status, body, expected) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    expect(await fetchHubSecrets(cfg)).toEqual(expected);
  });

  it("tells a time-out from a network failure", async () => {
    fetchMock.mockRejectedValueOnce(new DOMException("The operation timed out.", "TimeoutError"));
    expect(await fetchHubSecrets(cfg)).toMatchObject({ ok: false, issue: "timeout" });
    fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch"));
    expect(await fetchHubSecrets(cfg)).toMatchObject({ ok: false, issue: "network", error: "暂时连不上服务端，请检查网络后重试" });
  });

  it.each<[string, number, unknown, Record<string, unknown>]>([
    ["a missing key", 404, { error: "vault_key_missing" }, { code: "not_found", error: "密钥已不存在，请刷新列表" }],
    ["an older Hub", 404, {}, { code: "unsupported", error: "当前 Hub 尚未升级至支持删除密钥的版本" }],
    ["405", 405, {}, { code: "unsupported" }],
    ["an administrator", 403, { error: "secret_owner_only" }, { code: "forbidden", error: "仅网络所有者（Owner）可执行此操作" }],
    ["a node token", 403, { error: "user_token_required" }, { code: "forbidden", error: "仅人类账号可执行此操作，节点令牌不可调用" }],
    [
      "named providers",
      409,
      { error: "vault_key_in_use_by_provider", providers: [{ id: "p1", label: "主线路" }, "p2"] },
      { code: "in_use_by_provider", providers: ["主线路", "p2"], error: "无法删除：共享 Provider（主线路、p2）正在引用此密钥" },
    ],
    ["unnamed providers", 409, { error: "vault_key_in_use_by_provider" }, { code: "in_use_by_provider", providers: [], error: "无法删除：仍有共享 Provider 正在引用此密钥" }],
    ["500", 500, {}, { code: "error", error: "HTTP 500" }],
  ])("delete: %s", async (_name, status, body, expected) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    expect(await deleteHubSecretApi(cfg, "K")).toMatchObject({ ok: false, ...expected });
  });

  it.each<[string, number, unknown, string]>([
    ["a missing key", 404, { error: "vault_key_missing" }, "Ravo Hub 保险库中不存在该密钥"],
    ["an older Hub", 501, {}, "当前 Hub 尚未支持存储策略切换"],
    ["an administrator switching to disk", 403, {}, "仅网络所有者（Owner）可执行此操作"],
  ])("policy: %s", async (_name, status, body, error) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    expect(await updateSecretDeliveryModeApi(cfg, "K", "disk_0600")).toMatchObject({ ok: false, error });
  });

  it("reads a policy answer with its defaults", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, delivery_mode: "weird" }));
    expect(await updateSecretDeliveryModeApi(cfg, "K", "memory_only")).toEqual({ ok: true, key: "K", version: 1, delivery_mode: "disk_0600", notified_count: 0 });
  });

  const meta = () => updateSecretMetaApi(cfg, "K", "d");
  const group = () => updateSecretGroupApi(cfg, "K", "g");
  it.each<[string, () => Promise<unknown>, number, unknown, Record<string, unknown>]>([
    ["description refused for a value", meta, 400, { error: "description_contains_secret" }, { code: "invalid", error: "描述中不能包含当前网络中任何密钥的值，请只写用途说明" }],
    ["description with an unknown code", meta, 400, { error: "odd" }, { code: "invalid", error: "odd" }],
    ["description leak check down", meta, 503, {}, { code: "unavailable", error: "服务端当前无法完成防泄漏校验，已拒绝保存描述" }],
    ["description on an older Hub", meta, 404, {}, { code: "unsupported", error: "当前 Hub 暂不支持保存用途描述" }],
    ["group too long, the Hub's text", group, 400, { error: "group_name_too_long", message: "最多 40 个字" }, { code: "invalid", error: "最多 40 个字" }],
    ["group too long, ours", group, 400, { error: "group_name_too_long" }, { code: "invalid", error: "分组名称最多 40 个字" }],
    ["group with an unknown code", group, 400, { error: "odd" }, { code: "invalid", error: "分组名称格式不合法，请修改后再试" }],
    ["group on a deleted key", group, 404, { error: "vault_key_missing" }, { code: "not_found", error: "密钥已不存在，请刷新列表" }],
    ["group on an older Hub", group, 405, {}, { code: "unsupported", error: "当前 Hub 暂不支持密钥分组" }],
  ])("%s", async (_name, call, status, body, expected) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    expect(await call()).toMatchObject({ ok: false, ...expected });
  });

  it("a saved blank group reads as none", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, key: "K", group_name: "  " }));
    expect(await updateSecretGroupApi(cfg, "K", "  ")).toMatchObject({ ok: true, group_name: null });
  });
});

describe("grant answers", () => {
  it.each<[string, number, unknown, Record<string, unknown>]>([
    ["404", 404, {}, { unsupported: true, error: "当前 Hub 版本较旧，暂不支持密钥授权接口" }],
    ["403", 403, {}, { forbidden: true, error: "需要网络管理员权限" }],
    ["500", 500, {}, { error: "服务端返回异常（500）" }],
    ["no list", 200, { ok: true }, { error: "服务端返回数据不完整" }],
  ])("read: %s", async (_name, status, body, expected) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    expect(await fetchSecretGrants(cfg)).toMatchObject({ ok: false, ...expected });
  });

  it("reads grants, naming the variable after the key when the Hub leaves it out", async () => {
    fetchMock.mockReturnValueOnce(reply({ grants: [{ grant_id: "g1", vault_key: "A", target_type: "node", target_id: "n1", status: "active" }, { bogus: 1 }] }));
    expect(await fetchSecretGrants(cfg)).toEqual({ ok: true, ttlSupported: true, grants: [{ grant_id: "g1", vault_key: "A", target_type: "node", target_id: "n1", status: "active", target_env_name: "A" }] });
  });

  it("takes a Hub's word that it cannot expire grants", async () => {
    fetchMock.mockReturnValueOnce(reply({ grants: [], ttl_supported: false }));
    expect(await fetchSecretGrants(cfg)).toEqual({ ok: true, ttlSupported: false, grants: [] });
  });

  const create = () => createSecretGrantsApi(cfg, { vault_key: "A", target_env_name: "A", targets: [{ target_type: "node", target_id: "n1" }] });
  it.each<[string, number, unknown, Record<string, unknown>]>([
    ["a deleted key", 404, { error: "vault_key_missing" }, { code: "vault_key_missing", error: "该密钥已不存在" }],
    ["a deleted node", 404, { error: "target_node_not_found" }, { code: "target_node_not_found", error: "目标节点已不存在" }],
    ["an older Hub", 404, {}, { code: "not_found", unsupported: true }],
    ["an external service", 400, { error: "grant_target_unsupported", reason: "external_secret_server_unsupported", target_alias: "dev" }, { error: "节点「dev」连接的是外部或共享服务，暂不支持自动下发密钥（请直接到对应服务端配置）" }],
    ["a broker reason", 400, { error: "grant_target_unsupported", reason: "session_not_bound" }, { error: "该节点暂不支持仅部署命令授权（节点尚未绑定共享会话）" }],
    ["an unknown reason", 400, { error: "grant_target_unsupported", reason: "odd" }, { error: "该节点暂不支持自动下发密钥（可能需要先升级节点程序，或在该节点本地手动配置）" }],
    ["a machine-wide broker grant", 400, { error: "broker_scope_node_only" }, { error: "仅部署命令授权只能按单个节点授予，不支持整台机器继承" }],
    ["an undeliverable key", 400, { error: "grant_key_not_deliverable" }, { error: "该节点暂不支持接收此密钥" }],
    ["the Hub's message, redacted", 400, { error: "x", message: "bad ghp_abcdefghijklmnopqrstuvwxyz0123456789" }, { code: "x" }],
    ["nothing to go by", 500, {}, { code: "error", error: "授权失败（500）" }],
  ])("create: %s", async (_name, status, body, expected) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    const result = await create();
    expect(result).toMatchObject({ ok: false, ...expected });
    expect(JSON.stringify(result)).not.toContain("ghp_abcdefghijklmnopqrstuvwxyz0123456789");
  });

  // The request may have been written: the caller checks instead of failing it.
  it.each<[string, () => Promise<Response>]>([
    ["a time-out", () => Promise.reject(new DOMException("The operation timed out.", "TimeoutError"))],
    ["a success cut off in its body", () => reply('{"ok":true,"gra')],
    ["a success with an empty body", () => reply("")],
  ])("%s is an unknown outcome for a single and a batch grant", async (_name, answer) => {
    fetchMock.mockImplementationOnce(answer).mockImplementationOnce(answer);
    expect(await create()).toMatchObject({ ok: false, code: "outcome_unknown", outcomeUnknown: true });
    expect(await createSecretGrantsBatchApi(cfg, { vault_keys: ["A"], targets: [] })).toMatchObject({ ok: false, code: "outcome_unknown", outcomeUnknown: true });
  });

  const batch = () => createSecretGrantsBatchApi(cfg, { vault_keys: ["A"], targets: [{ target_type: "node", target_id: "n1" }] });
  it.each<[string, number, unknown, Record<string, unknown>]>([
    ["no batch route", 404, { error: "not_found" }, { code: "route_not_found", fallbackAllowed: true }],
    ["another 404", 404, { error: "vault_key_missing" }, { code: "invalid", fallbackAllowed: false, error: "所选密钥中存在已被删除的条目，请刷新后重试" }],
    ["one in progress", 409, { error: "batch_in_progress" }, { code: "batch_in_progress", fallbackAllowed: false }],
    ["degraded", 503, { error: "secret_grants_schema_degraded" }, { code: "schema_degraded" }],
    ["failed midway", 500, { error: "secret_batch_failed", summary: { total: 2, created: 1 }, results: [{ vault_key: "A", target_type: "node", target_id: "n1", ok: true, created: true }] }, { code: "batch_failed", partial: { summary: { total: 2, created: 1, unchanged: 0, conflicts: 0, failed: 0, not_attempted: 0 }, results: [{ vault_key: "A", target_type: "node", target_id: "n1", ok: true, created: true }], notified_count: 0 } }],
    ["over the limit", 400, { error: "batch_limit_exceeded" }, { code: "invalid", error: "单段批量授权最多 50 个密钥、100 个目标，总数不超过 200 项" }],
    ["an administrator", 403, {}, { code: "forbidden", error: "需要网络管理员或所有者权限" }],
    ["502", 502, {}, { code: "error", error: "批量授权未能完成，请稍后重试" }],
  ])("batch: %s", async (_name, status, body, expected) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    expect(await batch()).toMatchObject({ ok: false, ...expected });
  });

  it("a batch reply without a summary counts as all zero", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true }));
    expect(await batch()).toEqual({ ok: true, network_id: undefined, summary: { total: 0, created: 0, unchanged: 0, conflicts: 0, failed: 0, not_attempted: 0 }, results: [], notified_count: 0 });
  });
});

describe("node secret requests", () => {
  it("keeps only entries with a text key, and nothing on a failure", async () => {
    fetchMock.mockReturnValueOnce(reply({ pending: [{ key: "A", label: "" }, { key: 3 }, { key: "B", label: "GitHub" }] }));
    expect(await fetchNodeSecretRequests(cfg, "n")).toEqual([{ key: "A" }, { key: "B", label: "GitHub" }]);
    fetchMock.mockReturnValueOnce(reply({}, 500));
    expect(await fetchNodeSecretRequests(cfg, "n")).toEqual([]);
  });

  it("an older Hub has no node request route", async () => {
    fetchMock.mockReturnValueOnce(reply({}, 501));
    expect(await requestNodeSecretOp(cfg, "n", { key: "A" })).toEqual({ ok: false, unsupported: true, error: "当前 Hub 版本还没有节点密钥接口，请先升级 Hub" });
  });
});
