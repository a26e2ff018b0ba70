// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
const networkMock = vi.hoisted(() => vi.fn<() => Promise<string | undefined>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));
vi.mock("#/hub/identity", () => ({ fetchNetworkId: networkMock }));

import { runClearMemoryCacheHooks } from "#/hub/caches/hooks";
import { setLanguagePreference } from "#/i18n/translate";
import {
  createNode,
  hubSupportsInterrupt,
  interruptTurn,
  listNodeSkills,
  pollOpenCodeCatalog,
  readNodeRulesFile,
  runNodeLifecycleAction,
  steerInFlight,
  tailNodeLogs,
  updateNodeConfig,
  writeNodeRulesFile,
} from "./nodeOps";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "net" };
const raw = (body: string, status = 200) => Promise.resolve(new Response(body, { status }));
const toolText = (payload: unknown, isError = false) =>
  JSON.stringify({ jsonrpc: "2.0", id: 1, result: { content: [{ type: "text", text: typeof payload === "string" ? payload : JSON.stringify(payload) }], isError } });
const tool = (payload: unknown, isError = false) => raw(toolText(payload, isError));
const sse = (payload: unknown) => raw(`event: message\ndata: ${toolText(payload)}\n\n`);
const sent = (call = 0) => JSON.parse(String(fetchMock.mock.calls[call][1]?.body)) as { method: string; params: { name: string; arguments: Record<string, unknown> } };

const toolsList = (properties: Record<string, unknown> | undefined) =>
  raw(JSON.stringify({ jsonrpc: "2.0", id: 1, result: { tools: [{ name: "send_message", inputSchema: properties ? { properties } : {} }] } }));

beforeEach(() => {
  fetchMock.mockReset();
  networkMock.mockReset();
  runClearMemoryCacheHooks();
  setLanguagePreference("zh");
});

describe("node request tools", () => {
  it.each([
    ["an accepted request", tool({ ok: true, request_id: "r1", op: "read" }), { ok: true, request_id: "r1", op: "read" }],
    [
      "a busy node keeps the earlier id",
      tool({ ok: false, error: "request_in_flight", existing_request_id: "r0" }),
      { ok: false, error: "节点还有一个规则文件请求没做完，请稍后再试", existing_request_id: "r0" },
    ],
    ["a refusal without a text", tool({ ok: false }), { ok: false, error: "Hub 返回空响应" }],
    ["a refusal", tool({ ok: false, error: "node_offline" }), { ok: false, error: "node_offline" }],
    ["accepted without an id", tool({ ok: true }), { ok: false, error: "Hub 返回空响应" }],
    ["the same over an event stream", sse({ ok: true, request_id: "r2" }), { ok: true, request_id: "r2", op: "read" }],
    ["a Hub without the endpoint", raw("", 404), { ok: false, unsupported: true, error: "当前 Hub 不支持节点规则文件，请先升级 Hub" }],
    ["a server failure", raw("", 502), { ok: false, error: "HTTP 502" }],
  ])("rules read: %s", async (_name, answer, out) => {
    fetchMock.mockReturnValueOnce(answer);
    expect(await readNodeRulesFile(cfg, { node_id: "n1", alias: "a" })).toEqual(out);
    expect(sent().params).toEqual({ name: "read_node_rules_file", arguments: { node_id: "n1", network_id: "net" } });
  });

  it.each([
    ["skills, missing tool", () => listNodeSkills(cfg, { alias: "a" }), tool("unknown tool: list_node_skills", true), { ok: false, unsupported: true, error: "当前 Hub 版本还没有技能查看工具,请先升级 Hub" }],
    ["skills, busy", () => listNodeSkills(cfg, { alias: "a" }), tool({ ok: false, error: "request_in_flight" }), { ok: false, error: "节点还有一个技能请求没做完,请稍后再试" }],
    ["logs, missing tool", () => tailNodeLogs(cfg, { alias: "a" }, { lines: 50 }), raw("", 501), { ok: false, unsupported: true, error: "Hub 版本过旧，升级后可查看日志" }],
    [
      "logs, busy keeps the Hub's text and code",
      () => tailNodeLogs(cfg, { alias: "a" }, { lines: 50 }),
      tool({ ok: false, error: "request_in_flight", existing_request_id: "r0" }),
      { ok: false, error: "request_in_flight", code: "request_in_flight", existing_request_id: "r0" },
    ],
    ["write reads back its op", () => writeNodeRulesFile(cfg, { alias: "a" }, undefined), tool({ ok: true, request_id: "w", op: "write" }), { ok: true, request_id: "w", op: "write" }],
  ])("%s", async (_name, run, answer, out) => {
    fetchMock.mockReturnValueOnce(answer);
    expect(await run()).toEqual(out);
  });

  it("sends the empty text for a missing rules content and the alias without a node id", async () => {
    fetchMock.mockReturnValueOnce(tool({ ok: true, request_id: "w", op: "write" }));
    await writeNodeRulesFile(cfg, { alias: "a" }, undefined);
    expect(sent().params.arguments).toEqual({ alias: "a", network_id: "net", content: "" });
  });

  it("falls back to the account's network and leaves the key out without one", async () => {
    networkMock.mockResolvedValueOnce("default-net").mockResolvedValueOnce(undefined);
    fetchMock.mockReturnValueOnce(tool({ ok: true, request_id: "r" })).mockReturnValueOnce(tool({ ok: true, request_id: "r" }));
    await readNodeRulesFile({ ...cfg, networkId: undefined }, { node_id: "n" });
    await readNodeRulesFile({ ...cfg, networkId: undefined }, { node_id: "n" });
    expect(sent(0).params.arguments).toEqual({ node_id: "n", network_id: "default-net" });
    expect(Object.keys(sent(1).params.arguments)).toEqual(["node_id"]);
  });

  it.each([
    ["pending", { ok: true, status: "pending", request_id: "c" }, { ok: true, status: "pending", request_id: "c" }],
    ["ready", { ok: true, status: "ready", request_id: "c", snapshot: { models: [] } }, { ok: true, status: "ready", request_id: "c", snapshot: { models: [] } }],
    ["refused without a text", { ok: false }, { ok: false, error: "unavailable" }],
    ["no payload", "null", { ok: false, error: "Hub 返回空响应" }],
  ])("model catalogue poll: %s", async (_name, payload, out) => {
    fetchMock.mockReturnValueOnce(tool(payload));
    expect(await pollOpenCodeCatalog(cfg, "c")).toEqual(out);
  });
});

describe("live turn controls", () => {
  it.each([
    ["an unreadable tool list", raw("", 500), { ok: false, unsupported: false, error: "无法确认当前 Hub 是否支持停止（tools/list 没读到）" }],
    ["send_message without control", toolsList({ alias: {}, message: {} }), { ok: false, unsupported: true, error: "当前 Hub 版本还不支持停止当前回合" }],
  ])("interrupt against %s sends nothing", async (_name, list, out) => {
    fetchMock.mockReturnValueOnce(list);
    expect(await interruptTurn(cfg, "a")).toEqual(out);
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it("interrupts with the control text and caches only a known answer, per account", async () => {
    fetchMock.mockReturnValueOnce(raw("", 500));
    expect(await hubSupportsInterrupt(cfg)).toBe("unknown");
    fetchMock.mockReturnValueOnce(toolsList({ control: { type: "string" } })).mockReturnValueOnce(tool({ ok: true }));
    expect(await interruptTurn(cfg, "a")).toEqual({ ok: true, payload: { ok: true } });
    expect(sent(2).params).toEqual({
      name: "send_message",
      arguments: { alias: "a", message: "停止当前回合（客户端控制消息）", control: "interrupt", network_id: "net" },
    });
    expect(await hubSupportsInterrupt(cfg)).toBe(true);
    expect(fetchMock).toHaveBeenCalledTimes(3);
    fetchMock.mockReturnValueOnce(toolsList({}));
    expect(await hubSupportsInterrupt({ ...cfg, token: "other" })).toBe(false);
    runClearMemoryCacheHooks();
    fetchMock.mockReturnValueOnce(toolsList({}));
    expect(await hubSupportsInterrupt(cfg)).toBe(false);
  });

  it("a control key inherited from the prototype does not count", async () => {
    fetchMock.mockReturnValueOnce(toolsList(Object.create({ control: {} }) as Record<string, unknown>));
    expect(await hubSupportsInterrupt(cfg)).toBe(false);
  });

  it.each([
    ["accepted", tool({ ok: true, id: 1 }), { ok: true, payload: { ok: true, id: 1 } }],
    ["refused", tool({ ok: false, error: "busy" }), { ok: false, unsupported: false, error: "busy" }],
    ["no payload text", tool({ ok: false }), { ok: false, unsupported: false, error: "Hub 返回空响应" }],
  ])("steer: %s", async (_name, answer, out) => {
    fetchMock.mockReturnValueOnce(answer);
    expect(await steerInFlight(cfg, "a", "go on")).toEqual(out);
    expect(sent().params.arguments).toEqual({ alias: "a", message: "go on", steer: true, network_id: "net" });
  });
});

describe("lifecycle actions", () => {
  it.each([
    ["managed adopted", { node_id: "n", managed: "adopted" }],
    ["active adoption", { node_id: "n", managed: "daemon", adoption: { status: "active" } }],
  ])("a restart of a node %s makes no request", async (_name, node) => {
    expect(await runNodeLifecycleAction(cfg, "restart_node", node)).toEqual({ ok: false, error: "adopted_restart_requires_daemon" });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each([
    ["listed as adopted", { nodes: [{ node_id: "n", managed: "adopted" }] }, { ok: false, error: "adopted_restart_requires_daemon" }],
    ["not listed", { nodes: [] }, { ok: false, error: "lifecycle_identity_unavailable" }],
  ])("a restart of a node of unknown management, %s, stops after the light list", async (_name, list, out) => {
    fetchMock.mockReturnValueOnce(raw(JSON.stringify(list)));
    expect(await runNodeLifecycleAction(cfg, "restart_node", { node_id: "n" })).toEqual(out);
    expect(fetchMock.mock.calls[0][0]).toBe("http://hub/api/nodes?light=1&network_id=net");
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["start_node", { node_id: "n", lifecycle_daemon_node_id: "node_d-1" }, {}, { node_id: "n", daemon_node_id: "node_d-1", network_id: "net" }],
    ["start_node", { node_id: "n", lifecycle_daemon_node_id: "Node_X" }, {}, { node_id: "n", network_id: "net" }],
    ["stop_node", { node_id: "n" }, { force: true }, { child_node_id: "n", network_id: "net", force: true }],
    [
      "delete_node",
      { node_id: "n", alias: "a" },
      { force: false, deleteConfig: true, removeWorktree: "yes" as unknown as boolean },
      { child_node_id: "n", confirm_alias: "a", network_id: "net", force: false, delete_config: true },
    ],
  ])("%s arguments", async (action, node, options, args) => {
    fetchMock.mockReturnValueOnce(tool({ ok: true, request_id: "l" }));
    expect(await runNodeLifecycleAction(cfg, action, node, options)).toEqual({ ok: true, request_id: "l" });
    expect(sent().params).toEqual({ name: action, arguments: args });
  });

  it.each([
    ["404", raw("", 404), { ok: false, unsupported: true, error: "当前 Hub 不支持节点生命周期操作，请先升级 Hub" }],
    ["501", raw("", 501), { ok: false, unsupported: true, error: "当前 Hub 不支持节点生命周期操作，请先升级 Hub" }],
    ["408", raw("", 408), { ok: false, error: "HTTP 408" }],
    ["500", raw("", 500), { ok: false, error: "HTTP 500", uncertain: true }],
    ["409", raw("", 409), { ok: false, error: "HTTP 409" }],
    ["unparsable", raw("<html>"), { ok: false, unsupported: true, error: "当前 Hub 未返回兼容的节点生命周期响应" }],
    ["a tool error", tool("node offline", true), { ok: false, error: "node offline" }],
    ["a refusal payload", tool({ ok: false, error: "x" }), { ok: false, error: "x" }],
    ["no payload", tool("null"), { ok: false, error: "Hub 返回空响应" }],
    ["a lost connection", () => Promise.reject(new TypeError("connection reset")), { ok: false, error: "connection reset", uncertain: true }],
  ])("stop reply %s", async (_name, answer, out) => {
    if (typeof answer === "function") fetchMock.mockImplementationOnce(answer);
    else fetchMock.mockReturnValueOnce(answer);
    expect(await runNodeLifecycleAction(cfg, "stop_node", { node_id: "n" })).toEqual(out);
  });
});

describe("node config update", () => {
  it("refuses an agent change mixed with other keys without a request", async () => {
    expect(await updateNodeConfig(cfg, { nodeId: "n", baseRevision: 3, patch: { agent: "codex", model: "m" } })).toEqual({ ok: false, error: "invalid_patch" });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("sends only the listed keys, a trimmed runtime and a null model variant", async () => {
    fetchMock.mockReturnValueOnce(tool({ ok: true, update_id: "u", apply_mode: "next_start" }));
    const patch = { model: "m", runtime: "  node ", channels: ["c"], flags: { a: 1 }, modelVariant: null, secret: "x" } as Record<string, unknown>;
    expect(await updateNodeConfig(cfg, { nodeId: "n", baseRevision: 3, patch })).toEqual({ ok: true, update_id: "u", apply_mode: "next_start" });
    expect(sent().params).toEqual({
      name: "update_node_config",
      arguments: { node_id: "n", base_revision: 3, patch: { model: "m", runtime: "node", channels: ["c"], flags: { a: 1 }, modelVariant: null }, network_id: "net" },
    });
  });

  it.each([
    ["404", raw("", 404), { ok: false, unsupported: true, status: 404, error: "当前 Hub 不支持远程修改节点配置，请先升级 Hub" }],
    ["501", raw("", 501), { ok: false, unsupported: true, status: 501, error: "当前 Hub 不支持远程修改节点配置，请先升级 Hub" }],
    ["408", raw("", 408), { ok: false, uncertain: true, status: 408, error: "HTTP 408" }],
    ["500", raw("", 500), { ok: false, uncertain: true, status: 500, error: "HTTP 500" }],
    ["409", raw("", 409), { ok: false, conflict: true, status: 409, error: "revision conflict" }],
    ["403", raw("", 403), { ok: false, status: 403, error: "HTTP 403" }],
    ["unparsable", raw("oops"), { ok: false, uncertain: true, error: "empty MCP response" }],
    ["a stale revision", tool("revision conflict", true), { ok: false, conflict: true, error: "revision conflict" }],
    ["another tool error", tool("node offline", true), { ok: false, error: "node offline" }],
    ["a refusal without a text", tool({ ok: false }), { ok: false, error: "update_node_config failed" }],
    ["no payload", tool("null"), { ok: false, uncertain: true, error: "Hub 返回空响应" }],
  ])("reply %s", async (_name, answer, out) => {
    fetchMock.mockReturnValueOnce(answer);
    expect(await updateNodeConfig(cfg, { nodeId: "n", baseRevision: 3, patch: { model: "m" } })).toEqual(out);
  });
});

describe("node creation", () => {
  const upgrade = "当前 hub 不响应 create_node MCP 工具，需升级到 tessiva-server@0.9.0-preview.8 以上";
  it.each([
    ["404", raw("", 404), { ok: false, unconfirmed: true, error: upgrade }],
    ["501", raw("", 501), { ok: false, unconfirmed: true, error: upgrade }],
    ["408", raw("", 408), { ok: false, unconfirmed: true, error: "HTTP 408" }],
    ["500", raw("", 500), { ok: false, unconfirmed: true, error: "HTTP 500" }],
    ["409 with a text", raw(JSON.stringify({ error: "node_name_conflict" }), 409), { ok: false, error: "node_name_conflict" }],
    ["403 with a message", raw(JSON.stringify({ error: { message: "forbidden" } }), 403), { ok: false, error: "forbidden" }],
    ["400 not JSON", raw("bad", 400), { ok: false, error: "HTTP 400" }],
    ["unparsable", raw("<html>"), { ok: false, unconfirmed: true, error: upgrade }],
    ["a taken name", tool({ ok: false, error: "node_name_conflict", field: "name" }), { ok: false, error: "node_name_conflict", field: "name" }],
    ["no payload", tool("null"), { ok: false, unconfirmed: true, error: "empty hub response" }],
    ["accepted", tool({ ok: true, request_id: "c", result: { alias: "x" } }), { ok: true, request_id: "c", result: { alias: "x" } }],
  ])("reply %s", async (_name, answer, out) => {
    fetchMock.mockReturnValueOnce(answer);
    expect(await createNode(cfg, { daemon_node_id: "node_d", node_spec: { name: "x" } })).toEqual(out);
  });

  it("names the request's network before the settings'", async () => {
    fetchMock.mockReturnValueOnce(tool({ ok: true, request_id: "c" }));
    await createNode(cfg, { daemon_node_id: "node_d", network_id: "other", node_spec: {}, department_id: "dep" });
    expect(sent().params.arguments).toEqual({ daemon_node_id: "node_d", network_id: "other", node_spec: {}, department_id: "dep" });
  });
});
