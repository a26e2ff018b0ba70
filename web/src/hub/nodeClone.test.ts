// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));
vi.mock("#/hub/identity", () => ({ fetchNetworkId: async () => undefined }));

import { setLanguagePreference } from "#/i18n/translate";
import { cloneAvailability, cloneDraft, cloneNode, interpretCloneReply, suggestCloneName, type CloneRequest } from "./nodeClone";
import { isValidNodeName } from "./nodeName";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "net" };
const raw = (body: string, status = 200) => Promise.resolve(new Response(body, { status }));
const tool = (payload: unknown, isError = false) =>
  raw(JSON.stringify({ jsonrpc: "2.0", id: 1, result: { content: [{ type: "text", text: typeof payload === "string" ? payload : JSON.stringify(payload) }], isError } }));
const request: CloneRequest = { daemon_node_id: "node_d", source_node_id: "n1", name: "coder-copy", copy_session: true, workdir_policy: "new_empty" };
const source = { node_id: "n1", alias: "coder", name: "Coder", daemon_node_id: "node_d" };

beforeEach(() => {
  fetchMock.mockReset();
  setLanguagePreference("zh");
});

describe("clone availability and draft", () => {
  it.each([
    ["loading", true, source, "正在读取节点…"],
    ["no node id", false, { ...source, node_id: " " }, "还没有这个节点的 node id，不能复制。"],
    ["a supervisor", false, { ...source, is_daemon: true }, "守护进程本身不在这里复制。打开它托管的节点再复制。"],
    ["no supervisor", false, { ...source, daemon_node_id: undefined }, "这个节点没有 Daemon 管。先交给 Daemon 管理，才能在同一台机器上复制。"],
  ])("%s", (_name, loading, node, reason) => {
    expect(cloneAvailability(loading, node)).toEqual({ enabled: false, reason });
  });

  it.each([
    ["", "请填写新名称。"],
    ["-x", "名称只能用文字、字母、数字、_ 和 -，不能以 - 开头，最多 64 个字符。"],
    ["a b", "名称只能用文字、字母、数字、_ 和 -，不能以 - 开头，最多 64 个字符。"],
    ["x".repeat(65), "名称只能用文字、字母、数字、_ 和 -，不能以 - 开头，最多 64 个字符。"],
    ["CODER", "新名称要和源节点不同。"],
    ["ｃｏｄｅｒ", "新名称要和源节点不同。"],
    ["Taken", "这个名称已经有节点在用。"],
  ])("draft name %j is refused", (name, error) => {
    expect(cloneDraft(source, { name, copySession: false, copySecrets: false }, ["taken"])).toEqual({ ok: false, error });
  });

  it("builds the request, with secrets only when chosen", () => {
    expect(cloneDraft(source, { name: " 编码员 ", copySession: true, copySecrets: false }, [])).toEqual({
      ok: true,
      request: { daemon_node_id: "node_d", source_node_id: "n1", name: "编码员", copy_session: true, workdir_policy: "new_empty" },
    });
    const draft = cloneDraft(source, { name: "c2", copySession: false, copySecrets: true, workdirPolicy: "share_source" }, []);
    expect(draft.ok && draft.request).toMatchObject({ copy_secrets: true, workdir_policy: "share_source" });
  });
});

describe("clone name suggestion", () => {
  const long = "a".repeat(64);
  const hanLong = "𠀀".repeat(64);
  it.each([
    ["a Han name", "编码员", [], "编码员副本"],
    ["a Han name with the first taken", "编码员", ["编码员副本"], "编码员副本2"],
    ["a Latin name", "coder", ["coder-copy", "CODER-COPY-2"], "coder-copy-3"],
    ["a 64-character name", long, [], "a".repeat(59) + "-copy"],
    ["a name of surrogate pairs", hanLong, [], "𠀀".repeat(62) + "副本"],
    ["all 20 taken", "coder", ["coder-copy", ...Array.from({ length: 19 }, (_, i) => `coder-copy-${i + 2}`)], "node-copy"],
  ])("%s", (_name, name, taken, out) => {
    const suggestion = suggestCloneName(name, taken);
    expect(suggestion).toBe(out);
    expect(isValidNodeName(suggestion)).toBe(true);
    // In unicode mode only a lone half of a pair matches the surrogate range.
    expect(/[\uD800-\uDFFF]/u.test(suggestion)).toBe(false);
  });
});

describe("clone request and reply", () => {
  it.each([
    ["404", raw("", 404), { kind: "unsupported" }],
    ["501", raw("", 501), { kind: "unsupported" }],
    ["500 naming a missing tool", raw(JSON.stringify({ error: "unknown tool: clone_node" }), 500), { kind: "unsupported" }],
    ["409 with a message", raw(JSON.stringify({ error: { message: "busy" } }), 409), { kind: "error", error: "busy" }],
    ["400 not JSON", raw("nope", 400), { kind: "error", error: "HTTP 400" }],
    ["unparsable", raw("<html>"), { kind: "error", error: "clone_node response was not a tool result" }],
    ["tool not found", tool("tool clone_node not found", true), { kind: "unsupported" }],
    ["tool error", tool("daemon offline", true), { kind: "error", error: "daemon offline" }],
    ["a payload", tool({ ok: true, request_id: "r" }), { kind: "payload", payload: { ok: true, request_id: "r" } }],
  ])("%s", async (_name, answer, out) => {
    fetchMock.mockReturnValueOnce(answer);
    expect(await cloneNode(cfg, request)).toEqual(out);
  });

  it("sends only the given copy flags and the settings' network", async () => {
    fetchMock.mockReturnValueOnce(tool({ ok: true, request_id: "r" }));
    await cloneNode(cfg, request);
    const body = JSON.parse(String(fetchMock.mock.calls[0][1]?.body));
    expect(fetchMock.mock.calls[0][0]).toBe("http://hub/mcp");
    expect(body.params).toEqual({
      name: "clone_node",
      arguments: { daemon_node_id: "node_d", source_node_id: "n1", name: "coder-copy", copy_session: true, workdir_policy: "new_empty", network_id: "net" },
    });
  });

  it.each([
    ["node_name_conflict", "same_as_source", "新名称要和源节点不同。"],
    ["node_name_conflict", "inflight_create", "已经有一条同名的创建请求在进行。"],
    ["node_name_conflict", undefined, "这个名称已经有节点在用。"],
    ["cross_daemon_refused", undefined, "不能跨 Daemon 复制。源节点不在你指定的这台 Daemon 上。"],
    ["secret_admin_required", undefined, "仅网络管理员可以复制节点密钥，请关闭「复制节点密钥」后再试。"],
    ["permission_denied", undefined, "没有复制节点的权限。"],
  ])("refusal %s (%s) has its text", (code, reason, text) => {
    expect(interpretCloneReply({ kind: "payload", payload: { ok: false, error: code, reason } }, request)).toEqual({ ok: false, error: code, code, text });
  });

  it.each([
    ["an unknown code", { kind: "payload", payload: { ok: false, error: "weird" } }, { ok: false, error: "weird" }],
    ["a refusal without a code", { kind: "payload", payload: { ok: false } }, { ok: false, error: "clone_node failed" }],
    ["no payload", { kind: "payload", payload: null }, { ok: false, error: "empty hub response" }],
    ["accepted without an id", { kind: "payload", payload: { ok: true, request_id: " " } }, { ok: false, error: "Hub 没有确认这条复制请求已经记下。节点没有创建。" }],
    ["an error", { kind: "error", error: "HTTP 400" }, { ok: false, error: "HTTP 400" }],
  ] as const)("%s", (_name, outcome, out) => {
    expect(interpretCloneReply(outcome, request)).toEqual(out);
  });

  it("a Hub without the tool gives the demonstration with the request as preview", () => {
    expect(interpretCloneReply({ kind: "unsupported" }, request)).toEqual({
      ok: false,
      demo: true,
      unsupported: true,
      preview: request,
      error: "当前 Hub 还没有 clone_node。名称、会话和工作目录已按约定组好请求，这次没有创建节点。",
      acknowledgement: "演示：Hub 还没有 clone_node，没有创建节点。",
    });
  });

  it("an accepted clone joins its notice lines, keeping the Hub's valid policy only", () => {
    const payload = {
      ok: true,
      request_id: "r",
      child_name: "coder-2",
      workdir_policy: "share_source",
      session_contract: { detail: "会话会复制。" },
      department_notice: "部门已设置。",
    };
    expect(interpretCloneReply({ kind: "payload", payload }, request)).toEqual({
      ok: true,
      pending: true,
      request_id: "r",
      child_name: "coder-2",
      copy_session: true,
      workdir_policy: "share_source",
      sessionDetail: "会话会复制。",
      departmentNotice: "部门已设置。",
      notice:
        "已提交，等待 Daemon 创建。Hub 记下了「coder-2」的请求，节点还没有注册。\n工作目录会共用源节点的目录。Daemon 创建之前，这个节点还不存在。\n会话会复制。\n部门已设置。",
    });
    const plain = interpretCloneReply({ kind: "payload", payload: { ok: true, request_id: "r", workdir_policy: "elsewhere" } }, request);
    expect(plain).toMatchObject({ child_name: "coder-copy", workdir_policy: "new_empty" });
    expect(plain.ok && plain.notice).toBe("已提交，等待 Daemon 创建。Hub 记下了「coder-copy」的请求，节点还没有注册。\n工作目录会是新的空目录。Daemon 创建之前，这个节点还不存在。");
  });
});
