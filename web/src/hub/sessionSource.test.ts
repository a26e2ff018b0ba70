// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { setLanguagePreference } from "#/i18n/translate";
import { fetchCalls, reply } from "./fakeFetchCalls";
import {
  classifySourceFork,
  describeSourceForkRefusal,
  getSourceDirectory,
  getSourceProjectCreate,
  newIntentId,
  parseDirectorySnapshot,
  postSessionSourceFork,
  postSourceDirectory,
  postSourceProjectCreate,
  validateDirectoryRequest,
  validateForkSelection,
  validateProjectCreate,
  type ForkSelection,
  type ProjectCreateSelection,
} from "./sessionSource";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "net_a" };
const { urlOf, initOf } = fetchCalls(fetchMock);
const UUID = "0123abcd-0000-4000-8000-0123456789ab";

beforeEach(() => {
  fetchMock.mockReset();
  setLanguagePreference("zh");
});

const fork: ForkSelection = { networkId: "net_a", sourceNodeId: "node_src", sessionId: "ses_abc123", childName: "子节点-1", intentId: "fork_x1" };
const create: ProjectCreateSelection = { selectionScope: "srcdir_abc-1", snapshotId: "snap_s1", projectId: "oprj_p1", childName: "child", intentId: "i1" };

describe("session-source selections", () => {
  it.each<[string, Partial<ForkSelection>, string | null]>([
    ["a valid fork", {}, null],
    ["a network without its prefix", { networkId: "a_1" }, "缺少或非法的 network_id（必须用当前网络）"],
    ["a node id with a slash", { sourceNodeId: "node/x" }, "缺少或非法的 source_node_id（必须是受管 source 节点）"],
    ["a directory session", { sessionId: "oses_abc" }, "缺少或非法的 session_id（ses_ 前缀）"],
    ["a child name with an ideographic space", { childName: "a\u3000b" }, "child_name 非法（沿用既有节点名规则）"],
    ["a child name with a zero-width no-break space", { childName: "a\uFEFFb" }, "child_name 非法（沿用既有节点名规则）"],
    ["a child name of 65 code points", { childName: "名".repeat(65) }, "child_name 非法（沿用既有节点名规则）"],
    ["a child name of 64 astral code points", { childName: "😀".repeat(64) }, null],
    ["an intent with a dot", { intentId: "a.b" }, "intent_id 非法（[A-Za-z0-9_-]{1,200}）"],
  ])("fork: %s", (_name, over, error) => {
    expect(validateForkSelection({ ...fork, ...over })).toBe(error);
  });

  it.each<[string, string | undefined, string | undefined, string | null]>([
    ["no server chosen", undefined, undefined, null],
    ["a chosen server", `osrv_${UUID}`, `srcdir_${UUID}`, null],
    ["an upper-case server id", `osrv_${UUID.toUpperCase()}`, `srcdir_${UUID}`, "缺少或非法的 server_id"],
    ["a scope that is not a directory request", `osrv_${UUID}`, "srcdir_short", "selection_scope 必须是父 directory 请求 id（srcdir_）"],
  ])("directory: %s", (_name, server, scope, error) => {
    expect(validateDirectoryRequest({ networkId: "net_a", sourceNodeId: "node_src", daemonNodeId: "node_d" }, server, scope)).toBe(error);
  });

  it.each<[string, Partial<ProjectCreateSelection>, string | null]>([
    ["a project", {}, null],
    ["a session instead", { projectId: undefined, sessionId: "oses_a-1" }, null],
    ["both", { sessionId: "oses_a-1" }, "project_id 与 session_id 必须二选一（互斥）"],
    ["neither", { projectId: "" }, "project_id 与 session_id 必须二选一（互斥）"],
    ["a bad scope", { selectionScope: "srcdir_" }, "selection_scope 必须来自「选过 Server 并返回 projects」的目录请求（srcdir_…）"],
    ["a snapshot with a blank", { snapshotId: "snap_a b" }, "snapshot_id 非法（snap_…）"],
    ["a project of 81 characters", { projectId: "oprj_" + "a".repeat(81) }, "project_id 非法（oprj_…）"],
    ["a forkable session", { projectId: undefined, sessionId: "ses_abc" }, "session_id 非法（oses_… opaque 目录 ID）"],
    ["a child name with a tab", { childName: "a\tb" }, "child_name 非法（沿用节点名校验）"],
  ])("project create: %s", (_name, over, error) => {
    expect(validateProjectCreate({ ...create, ...over })).toBe(error);
  });

  it.each([
    ["my fork!", () => "k3j9x2m1pq77", "myfork_k3j9x2m1pq"],
    ["***", () => "", "fork_x"],
    ["a".repeat(300), () => "abc", `${"a".repeat(120)}_abc`],
  ])("an intent id from %s", (base, random, expected) => {
    expect(newIntentId(base, random)).toBe(expected);
  });
});

describe("fork requests", () => {
  it("sends one content type and the fork's fields", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, request_id: "sfr_1", status: "evidence_pending", expires_at: 9, child_node_id: 3 }));
    expect(await postSessionSourceFork(cfg, fork)).toEqual({ ok: true, receipt: { requestId: "sfr_1", status: "evidence_pending", expiresAt: 9 } });
    const headers = new Headers(initOf(0).headers);
    expect(headers.get("content-type")).toBe("application/json");
    expect(urlOf(0)).toBe("http://hub/api/node-session-control/source");
    expect(JSON.parse(String(initOf(0).body))).toEqual({
      network_id: "net_a",
      source_node_id: "node_src",
      session_id: "ses_abc123",
      mode: "fork_independent",
      child_name: "子节点-1",
      intent_id: "fork_x1",
    });
  });

  it.each<[string, number, unknown, Record<string, unknown>]>([
    ["404", 404, {}, { ok: false, unavailable: true, error: "source_fork_unavailable" }],
    ["401", 401, {}, { ok: false, denied: true, error: "登录已过期，请重新登录后再试。" }],
    ["403", 403, {}, { ok: false, denied: true, error: "你没有 fork 这个节点的权限（需要对源节点有管理权限）。" }],
    ["409 hub_busy", 409, { reason: "hub_busy" }, { ok: false, conflict: true, reason: "hub_busy", error: "Hub 当前正在处理的 fork 太多，请稍后重试。" }],
    ["409 naming an occupied session", 409, { error: "session_occupied" }, { ok: false, conflict: true, reason: "session_occupied", error: "这个会话正在被另一次 fork 使用，请等它完成后再试，或换一个会话。" }],
    ["409 without a reason", 409, {}, { ok: false, conflict: true, error: expect.stringContaining("源节点当前无法 fork") }],
    ["400", 400, { error: "intent_reused" }, { ok: false, invalid: "intent_reused", error: "invalid" }],
    ["502", 502, {}, { ok: false, error: "fork 失败（HTTP 502）" }],
    ["200 naming unavailability", 200, { ok: false, error: "source_fork_unavailable" }, { ok: false, unavailable: true, error: "source_fork_unavailable" }],
    ["200 naming a conflict", 200, { ok: false, error: "conflict" }, { ok: false, conflict: true, error: "conflict" }],
    ["200 empty", 200, "", { ok: false, error: "Hub 返回空响应" }],
  ])("a fork answered %s", async (_name, status, body, expected) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    expect(await postSessionSourceFork(cfg, fork)).toEqual(expected);
  });

  it("refuses an invalid selection without a request", async () => {
    expect(await postSessionSourceFork(cfg, { ...fork, sessionId: "x" })).toEqual({ ok: false, error: "缺少或非法的 session_id（ses_ 前缀）" });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each([
    ["daemon_offline", 409, "管理这个节点的 daemon 离线。fork 需要它在线：请先在那台机器上启动 daemon，再重试。"],
    ["intent_reused", 409, "这次 fork 已经用别的参数提交过。请关闭弹窗，重新发起一次。"],
    [undefined, 500, "fork 失败（HTTP 500）"],
  ] as const)("refusal text for %s", (reason, status, text) => {
    expect(describeSourceForkRefusal(status, reason)).toBe(text);
  });

  it.each([
    ["registration_confirmed", "registration"],
    ["refused", "refused"],
    ["unknown", "unknown"],
    ["unknown_rotation_required", "unknown"],
    ["deliver_claimed", "progress"],
    ["new_state", "progress"],
  ])("a receipt in %s is %s", (status, kind) => {
    expect(classifySourceFork(status)).toBe(kind);
  });
});

describe("directory and project-create requests", () => {
  const snapshot = {
    snapshot_id: "snap_1",
    expires_at: 5,
    servers: [{ server_id: "osrv_1", title: "S" }, { title: "no id" }],
    projects: [{ project_id: "oprj_1", server_id: "osrv_1", title: "P" }],
    sessions: [{ session_id: "oses_1", project_id: "oprj_1", title: "T", activity: "idle" }],
  };

  it("reads a snapshot, dropping entries without their id", () => {
    expect(parseDirectorySnapshot(snapshot)).toEqual({
      snapshotId: "snap_1",
      expiresAt: 5,
      selectionExpiresAt: null,
      leaseKind: null,
      completeness: null,
      servers: [{ serverId: "osrv_1", title: "S" }],
      projects: [{ projectId: "oprj_1", serverId: "osrv_1", title: "P" }],
      sessions: [{ sessionId: "oses_1", projectId: "oprj_1", title: "T", activity: "unknown" }],
    });
    expect(parseDirectorySnapshot({ servers: [] })).toBeNull();
  });

  it.each<[string, number, unknown, Record<string, unknown>]>([
    ["ready", 200, { ok: true, status: "ready", snapshot }, { kind: "ready" }],
    ["ready without a snapshot", 200, { ok: true, status: "ready" }, { kind: "failed", error: "directory_read_failed" }],
    ["claimed", 200, { ok: true, status: "claimed" }, { kind: "claimed" }],
    ["queued", 200, { ok: true, status: "queued" }, { kind: "pending" }],
    ["failed", 200, { ok: true, status: "failed", error: "node_gone" }, { kind: "failed", error: "node_gone" }],
    ["not ok, unavailable", 200, { ok: false, error: "directory_unavailable" }, { kind: "unavailable" }],
    ["not ok", 200, { ok: false }, { kind: "failed", error: "directory_read_failed" }],
    ["404", 404, {}, { kind: "unavailable" }],
    ["403", 403, {}, { kind: "denied" }],
    ["400", 400, {}, { kind: "invalid" }],
    ["500", 500, {}, { kind: "failed", error: "HTTP 500" }],
  ])("a directory read answered %s", async (_name, status, body, expected) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    expect(await getSourceDirectory(cfg, `srcdir_${UUID}`, "net_a")).toMatchObject(expected);
    expect(urlOf(0)).toBe(`http://hub/api/node-session-control/source/directory/srcdir_${UUID}?network_id=net_a`);
  });

  it("asks for a server's projects under the parent request", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, request_id: "srcdir_2" }));
    const answer = await postSourceDirectory(cfg, { networkId: "net_a", sourceNodeId: "node_src", daemonNodeId: "node_d" }, `osrv_${UUID}`, `srcdir_${UUID}`);
    expect(answer).toEqual({ ok: true, requestId: "srcdir_2" });
    expect(JSON.parse(String(initOf(0).body))).toEqual({ network_id: "net_a", source_node_id: "node_src", daemon_node_id: "node_d", server_id: `osrv_${UUID}`, selection_scope: `srcdir_${UUID}` });
    expect(new Headers(initOf(0).headers).get("content-type")).toBe("application/json");
  });

  it("creates from a project and reads the creation back, a refusal's reason first", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, request_id: "spc_1", status: "queued", session_creation: { mode: "new" } }));
    expect(await postSourceProjectCreate(cfg, create)).toEqual({ ok: true, requestId: "spc_1", status: "queued", sessionCreation: { mode: "new" }, label: "queued" });
    expect(JSON.parse(String(initOf(0).body))).toEqual({ selection_scope: "srcdir_abc-1", snapshot_id: "snap_s1", child_name: "child", intent_id: "i1", project_id: "oprj_p1" });
    fetchMock.mockReturnValueOnce(reply({ reason: "snapshot_expired" }, 410));
    expect(await getSourceProjectCreate(cfg, "spc_1", "net_a")).toEqual({ ok: false, error: "snapshot_expired" });
    fetchMock.mockReturnValueOnce(reply({ status: "done", child_node_id: "node_c" }));
    expect(await getSourceProjectCreate(cfg, "spc_1", "net_a")).toEqual({ ok: true, status: "done", sessionCreation: null, childNodeId: "node_c" });
    fetchMock.mockReturnValueOnce(reply({}, 404));
    expect(await getSourceProjectCreate(cfg, "spc_1", "net_a")).toEqual({ ok: false, unavailable: true, error: "project_create_unavailable" });
  });
});
