// @vitest-environment node
import { beforeAll, describe, expect, it, vi } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { departmentErrorText, moveResultOf, readOrgReply } from "./departments";
import { DIRECTORY_MAX_PAGES, readDirectoryPages } from "./directory";
import { orgLoadReason } from "./loadReason";
import { loadAgentOrg, snapshotOf, type LoadDeps } from "./snapshot";

beforeAll(() => setLanguagePreference("zh"));

describe("readOrgReply", () => {
  const row = { id: "eng", name: "研发", parent_id: null, sort: 2, member_count: 3, viewer_can: { manage: true, create_child: false } };
  it("reads departments and members", () => {
    expect(readOrgReply({ network_id: "n1", departments: [row], members: [{ user_id: "u", department_id: "eng" }, { user_id: "" }] }, "n1")).toEqual({
      departments: [{ id: "eng", name: "研发", parentId: null, leaderUserId: null, sort: 2, memberCount: 3, viewerCan: { manage: true, createChild: false } }],
      members: [{ userId: "u", departmentId: "eng" }],
    });
  });

  it.each([
    ["another network", { network_id: "n2", departments: [] }, "wrong_org_network"],
    ["a department without an id", { departments: [{ name: "x" }] }, "invalid_department"],
    ["a department without a name", { departments: [{ id: "x", name: 3 }] }, "invalid_department"],
    ["no object", [], "invalid_org_reply"],
  ])("refuses %s", (_, body, message) => {
    expect(() => readOrgReply(body, "n1")).toThrow(message);
  });

  it("takes a reply without a network id as this network's", () => {
    expect(readOrgReply({ departments: [row] }, "n1").departments).toHaveLength(1);
  });
});

describe("departmentErrorText", () => {
  it.each([
    ["department_name_taken", null, "同一上级下已经有同名部门"],
    ["invalid_department_id", null, "部门 ID 只能用字母、数字、- 和 _(最多 64 个)"],
    ["parent_not_found", null, "上级部门不存在了,刷新后再试"],
    ["department_cycle", null, "不能移到自己或自己的下级部门下面"],
    ["owner/admin required", null, "只有网络所有者和管理员能修改组织架构"],
    ["department_scope_denied", null, "只能在你负责的部门里操作;调进 / 调出本部门请找管理员"],
    ["department_not_empty", { children: 2 }, "部门里还有 2 个子部门,先移走再删除"],
    ["department_not_empty", { members: 1 }, "部门里还有 1 个成员,先移走再删除"],
    ["department_not_empty", { children: 1, members: 4 }, "部门里还有 1 个子部门、 4 个成员,先移走再删除"],
    ["department_not_empty", { children: 0, members: -1 }, "部门里还有,先移走再删除"],
    ["something_new", null, "没有保存成功,请重试"],
    ["", null, "没有保存成功,请重试"],
  ])("%s %j", (code, reply, text) => {
    expect(departmentErrorText(code, reply)).toBe(text);
  });
});

describe("moveResultOf", () => {
  it.each([
    [200, { ok: true }, { ok: true }],
    [200, { ok: false }, { ok: false, reason: "error" }],
    [403, { error: "department_scope_denied", detail: "ask" }, { ok: false, reason: "forbidden", detail: "ask" }],
    [403, null, { ok: false, reason: "forbidden" }],
    [405, null, { ok: false, reason: "unsupported" }],
    [501, { error: "x" }, { ok: false, reason: "unsupported" }],
    [404, { error: "node_not_found" }, { ok: false, reason: "node" }],
    [404, { error: "not_found" }, { ok: false, reason: "unsupported" }],
    [404, null, { ok: false, reason: "unsupported" }],
    [400, { error: "department_not_found" }, { ok: false, reason: "department" }],
    [400, { error: "missing field" }, { ok: false, reason: "error" }],
    [500, null, { ok: false, reason: "error" }],
  ])("%i %j", (status, body, expected) => {
    expect(moveResultOf(status, body)).toEqual(expected);
  });
});

describe("readDirectoryPages", () => {
  const page = (people: string[], more: boolean, next?: unknown, extra = {}) => ({
    people: people.map((user_id) => ({ user_id, username: user_id, agents: [{ node_id: `${user_id}-bot`, alias: "bot" }] })),
    agents_without_owner: [],
    has_more: more,
    ...(next === undefined ? {} : { next_offset: next }),
    ...extra,
  });

  it("follows next_offset and keeps a person once", async () => {
    const pages: Record<number, unknown> = { 0: page(["a", "b"], true, 2), 2: page(["b", "c"], false) };
    const read = vi.fn(async (offset: number) => pages[offset]);
    const directory = await readDirectoryPages(read);
    expect(read.mock.calls.map(([o]) => o)).toEqual([0, 2]);
    expect(directory?.people.map((p) => p.userId)).toEqual(["a", "b", "c"]);
  });

  it.each([
    ["missing", undefined],
    ["not a number", "2"],
    ["not forward", 0],
    ["backward", -5],
  ])("stops at a next_offset that is %s", async (_, next) => {
    const read = vi.fn(async () => page(["a"], true, next));
    await readDirectoryPages(read);
    expect(read).toHaveBeenCalledTimes(1);
  });

  it("stops after twenty pages", async () => {
    const read = vi.fn(async (offset: number) => page([`u${offset}`], true, offset + 1));
    const directory = await readDirectoryPages(read);
    expect(read).toHaveBeenCalledTimes(DIRECTORY_MAX_PAGES);
    expect(directory?.people).toHaveLength(DIRECTORY_MAX_PAGES);
  });

  it("is none when the Hub has no directory, and says when agents follow their owners", async () => {
    expect(await readDirectoryPages(async () => null)).toBeNull();
    expect((await readDirectoryPages(async () => page([], false, undefined, { agent_department_supported: false })))?.agentDepartmentSupported).toBe(false);
  });
});

describe("loadAgentOrg", () => {
  const cfg = { serverUrl: "http://hub", token: "t" };
  const tree = { departments: [], members: [] };
  const directory = { people: [], unowned: [], agentDepartmentSupported: true };

  function deps(org: Array<() => Promise<unknown>>, dir: Array<() => Promise<unknown>>) {
    const d = {
      fetchOrg: vi.fn(() => org.shift()!()),
      fetchDirectory: vi.fn(() => dir.shift()!()),
      wait: vi.fn(async () => {}),
    };
    return d as unknown as LoadDeps & typeof d;
  }

  it("repeats both reads once after a failure of one", async () => {
    const d = deps([async () => tree, async () => tree], [async () => Promise.reject(new Error("HTTP 502")), async () => directory]);
    const snapshot = await loadAgentOrg(cfg, "n1", undefined, d);
    expect(d.fetchOrg).toHaveBeenCalledTimes(2);
    expect(d.fetchDirectory).toHaveBeenCalledTimes(2);
    expect(d.wait).toHaveBeenCalledWith(800, undefined);
    expect(snapshot).toMatchObject({ departmentsApi: true, directory: true });
  });

  it("fails with the second failure", async () => {
    const d = deps([async () => Promise.reject(new Error("HTTP 500")), async () => Promise.reject(new Error("HTTP 503"))], [async () => directory, async () => directory]);
    await expect(loadAgentOrg(cfg, "n1", undefined, d)).rejects.toThrow("HTTP 503");
  });

  it("builds a one-level tree from the directory without a departments API", () => {
    const s = snapshotOf(null, {
      people: [
        { userId: "a", username: "a", displayName: "", department: { id: "ops", name: "运维" }, agents: [] },
        { userId: "b", username: "b", displayName: "", department: { id: "sec", name: "安全" }, agents: [] },
        { userId: "c", username: "c", displayName: "", department: { id: "ops", name: "运维" }, agents: [] },
      ],
      unowned: [],
      agentDepartmentSupported: true,
    });
    expect(s.departmentsApi).toBe(false);
    expect(s.departments.map((d) => [d.id, d.memberCount, d.parentId])).toEqual([
      ["sec", 1, null],
      ["ops", 2, null],
    ]);
  });
});

describe("orgLoadReason", () => {
  it.each([
    [new DOMException("The operation timed out.", "TimeoutError"), "Hub 20 秒没有回应（网络慢）"],
    [new Error("HTTP 502"), "HTTP 502"],
    [new Error("upstream said 404 here"), "HTTP 404"],
    [new Error("Failed to fetch"), "连不上 Hub"],
    [new Error("x".repeat(100)), "x".repeat(80)],
    // The cut never splits a surrogate pair.
    [new Error("😀".repeat(81)), "😀".repeat(80)],
  ])("%s", (error, reason) => {
    expect(orgLoadReason(error)).toBe(reason);
  });
});
