// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("./http", () => ({ appFetch: fetchMock }));

import { fetchCalls, reply } from "./fakeFetchCalls";
import { setLanguagePreference } from "#/i18n/translate";
import { runClearMemoryCacheHooks } from "./caches/hooks";
import {
  GroupRequestError,
  createDepartmentGroup,
  fetchConversationThreads,
  fetchDepartmentGroup,
  fetchGroup,
  fetchGroupMessages,
  groupErrorText,
  markGroupRead,
  probeGroupSupport,
  removeGroupMember,
  renameGroup,
} from "./groups";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "n1" };
const { urlOf, initOf } = fetchCalls(fetchMock);

beforeEach(() => {
  fetchMock.mockReset();
  runClearMemoryCacheHooks();
  setLanguagePreference("zh");
});

describe("group error texts", () => {
  it.each([
    ["department_group_exists", "这个部门已经有群了,刷新后再看"],
    ["message_too_long", "消息太长了(最多 1 万字)"],
    ["group_not_found", "这个群已经不存在了,或你已不在群里"],
    ["quota_exceeded", "quota_exceeded"],
    ["", "操作失败,请重试"],
    [undefined, "操作失败,请重试"],
    ["toString", "toString"],
  ])("%j", (code, text) => {
    expect(groupErrorText(code)).toBe(text);
  });

  it("follows the language and keeps unknown codes", () => {
    setLanguagePreference("en");
    expect(groupErrorText("humans_only")).toBe("Groups are open to members only.");
    expect(groupErrorText("quota_exceeded")).toBe("quota_exceeded");
  });
});

describe("group calls", () => {
  it.each([
    ["a mapped code", 409, { ok: false, error: "already_group_member" }, "already_group_member", "这个人已经在群里了"],
    ["no code", 500, "", "", "操作失败,请重试"],
    ["ok false", 200, { ok: false, error: "humans_only" }, "humans_only", "群只对成员开放"],
  ])("throw GroupRequestError on %s", async (_n, status, body, code, message) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    const error = await renameGroup(cfg, "n1", "g1", "x").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(GroupRequestError);
    expect(error).toMatchObject({ status, code, message });
  });

  it("builds the group paths from encoded segments", async () => {
    fetchMock.mockImplementation(() => reply({ ok: true, group: { group_id: "g/1" } }));
    await fetchGroupMessages(cfg, "n 1", "g/1");
    await fetchGroupMessages(cfg, "n1", "g1", 40, 20);
    await markGroupRead(cfg, "n1", "g1", 7);
    await markGroupRead(cfg, "n1", "g1");
    await removeGroupMember(cfg, "n1", "g1", "u/2");
    await createDepartmentGroup(cfg, "n1", "d 1", "");
    expect([0, 1, 2, 3, 4, 5].map(urlOf)).toEqual([
      "http://hub/api/networks/n%201/chat-groups/g%2F1/messages?limit=50",
      "http://hub/api/networks/n1/chat-groups/g1/messages?limit=20&before=40",
      "http://hub/api/networks/n1/chat-groups/g1/read",
      "http://hub/api/networks/n1/chat-groups/g1/read",
      "http://hub/api/networks/n1/chat-groups/g1/members/u%2F2",
      "http://hub/api/networks/n1/departments/d%201/group",
    ]);
    expect([2, 3, 5].map((c) => JSON.parse(String(initOf(c).body)))).toEqual([{ seq: 7 }, {}, {}]);
    expect(initOf(4)).toMatchObject({ method: "DELETE" });
  });

  it("reads the messages reply's cursor and unread count", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, messages: [{ seq: 1 }], next_before: 1, unread: 3 }));
    fetchMock.mockReturnValueOnce(reply({ ok: true }));
    expect(await fetchGroupMessages(cfg, "n1", "g1")).toEqual({ messages: [{ seq: 1 }], nextBefore: 1, unread: 3 });
    expect(await fetchGroupMessages(cfg, "n1", "g1")).toEqual({ messages: [], nextBefore: null, unread: 0 });
  });

  it("turns a missing department group into null and throws the rest", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: false, error: "group_not_found" }, 404));
    expect(await fetchDepartmentGroup(cfg, "n1", "d1")).toBeNull();
    fetchMock.mockReturnValueOnce(reply({ ok: true, group: null, members: [] }));
    expect(await fetchDepartmentGroup(cfg, "n1", "d1")).toBeNull();
    fetchMock.mockReturnValueOnce(reply({ ok: false, error: "department_scope_denied" }, 403));
    await expect(fetchDepartmentGroup(cfg, "n1", "d1")).rejects.toThrow("只能给你负责的部门建群");
  });
});

describe("odd group replies", () => {
  it("keeps members with a user id and the object rows of lists", async () => {
    fetchMock.mockReturnValueOnce(
      reply({ ok: true, group: { group_id: "g1" }, members: [null, { username: "x" }, { user_id: "u1" }], is_member: 1 }),
    );
    expect(await fetchGroup(cfg, "n1", "g1")).toEqual({ group: { group_id: "g1" }, members: [{ user_id: "u1" }], is_member: false });
    fetchMock.mockReturnValueOnce(reply({ ok: true, messages: [null, 3, { seq: 2 }] }));
    expect((await fetchGroupMessages(cfg, "n1", "g1")).messages).toEqual([{ seq: 2 }]);
    fetchMock.mockReturnValueOnce(reply({ ok: true, threads: [null, { other_user_id: "u2" }] }));
    expect((await fetchConversationThreads(cfg, "n1")).threads).toEqual([{ other_user_id: "u2" }]);
  });

  it.each([
    ["no group", { ok: true, members: [] }],
    ["a group that is not an object", { ok: true, group: "g1" }],
  ])("fails a group read with %s instead of answering an empty group", async (_n, body) => {
    fetchMock.mockReturnValueOnce(reply(body));
    const error = await fetchGroup(cfg, "n1", "g1").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(GroupRequestError);
    expect(error).toMatchObject({ status: 200, message: "操作失败,请重试" });
  });
});

describe("group support", () => {
  const health = (capabilities: string[]) => reply({ ok: true, capabilities });
  const paths = () => fetchMock.mock.calls.map((c) => new URL(c[0]).pathname);

  it.each([
    ["405 from the list", () => reply({}, 405), false, true],
    ["404 from the list", () => reply({}, 404), false, true],
    ["a group list", () => reply({ ok: true, groups: [] }), true, true],
    ["a network error", () => Promise.reject(new TypeError("Failed to fetch")), false, false],
    ["a 500", () => reply({}, 500), false, false],
    ["a reply without groups", () => reply({ ok: true }), false, false],
  ])("after a health reply without groups, %s", async (_n, list, supported, cached) => {
    fetchMock.mockReturnValueOnce(health(["scheduled_task_purge"])).mockImplementationOnce(list);
    expect(await probeGroupSupport(cfg, "n1")).toBe(supported);
    expect(paths()).toEqual(["/health", "/api/networks/n1/chat-groups"]);
    expect(initOf(0).headers).toBeUndefined();
    fetchMock.mockReset();
    fetchMock.mockImplementation(() => health([]));
    await probeGroupSupport(cfg, "n1");
    expect(fetchMock.mock.calls.length > 0).toBe(!cached);
  });

  it("shares one probe per server and network, with or without a trailing slash", async () => {
    fetchMock.mockImplementation(() => health(["chat_groups"]));
    const a = probeGroupSupport(cfg, "n1");
    const b = probeGroupSupport({ ...cfg, serverUrl: "http://hub/" }, "n1");
    expect(b).toBe(a);
    expect(await a).toBe(true);
    await probeGroupSupport(cfg, "n2");
    expect(paths()).toEqual(["/health", "/health"]);
  });

  it("learns support from a threads reply with group threads", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, threads: [], group_threads: [{ group_id: "g1" }, { group_id: "" }, "x"] }));
    expect(await fetchConversationThreads(cfg, "n1")).toEqual({ threads: [], groupThreads: [{ group_id: "g1" }] });
    expect(await probeGroupSupport(cfg, "n1")).toBe(true);
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });

  it("learns nothing from a threads reply without group threads", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, threads: [{ other_user_id: "u2" }] }));
    expect(await fetchConversationThreads(cfg, "n1")).toEqual({ threads: [{ other_user_id: "u2" }], groupThreads: null });
    fetchMock.mockImplementation(() => health(["chat_groups"]));
    expect(await probeGroupSupport(cfg, "n1")).toBe(true);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });
});
