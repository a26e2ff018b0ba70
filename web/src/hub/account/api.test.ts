// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fetchCalls, reply, type FetchMock } from "#/hub/fakeFetchCalls";

const fetchMock: FetchMock = vi.hoisted(() => vi.fn());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { fetchAgentGroups, fetchNetworkMembers, fetchTaskGrants, putUserAvatar, registerHubAccount, updateMemberRole } from "./api";
import { fetchAuthMe, forgetAuthMe } from "./authMe";
import { HubRequestError } from "./request";

const cfg = { serverUrl: "http://hub", token: "tok" };
const { urlOf, initOf } = fetchCalls(fetchMock);

beforeEach(() => {
  fetchMock.mockReset();
  forgetAuthMe();
});

describe("account requests", () => {
  it("encodes every id and sends the token only when there is one", async () => {
    fetchMock.mockImplementation(() => reply({ ok: true }));
    await updateMemberRole(cfg, "n/1", "u?2", "viewer");
    await registerHubAccount("http://hub", { username: "张三", password: "12345678", client_label: "Linux · 1" });
    expect(urlOf(0)).toBe("http://hub/api/networks/n%2F1/members/u%3F2");
    expect(initOf(0)).toMatchObject({ method: "PUT", body: JSON.stringify({ role: "viewer" }) });
    expect(new Headers(initOf(0).headers).get("Authorization")).toBe("Bearer tok");
    expect(new Headers(initOf(1).headers).get("Authorization")).toBeNull();
    expect(JSON.parse(String(initOf(1).body))).toEqual({ username: "张三", password: "12345678", client_label: "Linux · 1" });
  });

  it.each([
    ["the Hub's error", 403, { ok: false, error: "forbidden" }, "forbidden", 403],
    ["its message", 400, { message: "bad role" }, "bad role", 400],
    ["ok false on 200", 200, { ok: false }, "HTTP 200", 200],
    ["a page that is not JSON", 502, "<html>", "HTTP 502", 502],
  ])("fails with %s", async (_n, status, body, message, code) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    const error = await fetchNetworkMembers(cfg, "n1").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(HubRequestError);
    expect(error).toMatchObject({ message, status: code, name: "HubRequestError" });
  });

  it("reads a missing list as empty", async () => {
    fetchMock.mockReturnValueOnce(reply(""));
    expect(await fetchNetworkMembers(cfg, "n1")).toEqual([]);
  });
});

describe("features a Hub may lack", () => {
  it.each([
    [404, { error: "not found" }, null],
    [405, {}, null],
    [404, { error: "member_not_found" }, "member_not_found"],
    [500, {}, "HTTP 500"],
  ])("task grants answered %d %j", async (status, body, outcome) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    const result = await fetchTaskGrants(cfg, "n1", "u1").then(
      (v) => v,
      (e: Error) => e.message,
    );
    expect(result).toBe(outcome);
  });

  it("agent groups answered 405 are not supported, not an error", async () => {
    fetchMock.mockReturnValueOnce(reply({}, 405)).mockReturnValueOnce(reply({ ok: true, groups: [{ group_id: "g" }] }));
    expect(await fetchAgentGroups(cfg, "n1")).toBeNull();
    expect(await fetchAgentGroups(cfg, "n1")).toEqual([{ group_id: "g" }]);
  });
});

describe("putUserAvatar", () => {
  it("needs a user id before any request", async () => {
    await expect(putUserAvatar(cfg, "", "x")).rejects.toMatchObject({ message: "avatar_identity_missing", status: 0 });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each([
    ["another user", { ok: true, user_id: "u2", avatar_url: "preset:1" }],
    ["another address", { ok: true, user_id: "u1", avatar_url: "preset:2" }],
    ["no ok", { user_id: "u1", avatar_url: "preset:1" }],
  ])("refuses a receipt naming %s", async (_n, receipt) => {
    fetchMock.mockReturnValueOnce(reply(receipt));
    await expect(putUserAvatar(cfg, "u1", " preset:1 ")).rejects.toMatchObject({ message: "avatar_receipt_mismatch", status: 0 });
  });

  it("sends a blank address as the default and asks who-am-I afresh", async () => {
    fetchMock.mockImplementation((url) => (url.endsWith("/avatar") ? reply({ ok: true, user_id: "u1", avatar_url: null }) : reply({ username: "a" })));
    await fetchAuthMe(cfg);
    expect(await putUserAvatar(cfg, "u1", "  ")).toBeNull();
    expect(JSON.parse(String(initOf(1).body))).toEqual({ avatar_url: null });
    await fetchAuthMe(cfg);
    expect(fetchMock).toHaveBeenCalledTimes(3);
  });
});
