// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import { reply, type FetchMock } from "#/hub/fakeFetchCalls";

const fetchMock: FetchMock = vi.hoisted(() => vi.fn());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { credentials } from "#/platform/credentials";
import { changeHubPassword } from "./password";

const cfg = { serverUrl: "http://hub", token: "old", profileId: "p-password" };

beforeEach(() => {
  fetchMock.mockReset();
  credentials.clearProfileUnauthorized("p-password");
});

describe("the password change call", () => {
  it.each([
    [200, { ok: true, token: "new", revoked: 2 }, { ok: true, token: "new", revoked: 2 }],
    [200, { ok: true, token: "" }, { ok: true }],
    [200, { ok: true, revoked: "2" }, { ok: true }],
    [200, { ok: false, error: "nope" }, { ok: false, status: 200, message: "nope" }],
    [400, { ok: false, error: "incorrect current password" }, { ok: false, status: 400, message: "incorrect current password" }],
    [400, { ok: false, message: "too weak" }, { ok: false, status: 400, message: "too weak" }],
    [502, null, { ok: false, status: 502, message: "HTTP 502" }],
  ])("%i %j", async (status, body, result) => {
    fetchMock.mockImplementation(() => reply(body, status));
    expect(await changeHubPassword(cfg, "current", "next-password")).toEqual(result);
  });

  it("posts both passwords in the body, never in the address", async () => {
    fetchMock.mockImplementation(() => reply({ ok: true, token: "new" }));
    await changeHubPassword(cfg, "current pw", "next-password");
    const [url, init] = fetchMock.mock.calls[0] as [string, RequestInit];
    expect(url).toBe("http://hub/api/auth/password");
    expect(init.method).toBe("POST");
    expect(JSON.parse(init.body as string)).toEqual({ old_password: "current pw", new_password: "next-password" });
  });

  it("reports a 401 for the current token, but not for a retiring one", async () => {
    fetchMock.mockImplementation(() => reply({ ok: false, error: "token_expired" }, 401));
    const finish = credentials.beginTokenRotation("p-password", "old");
    await changeHubPassword(cfg, "a", "b");
    expect(credentials.isProfileUnauthorized("p-password")).toBe(false);
    finish(false);
    await changeHubPassword(cfg, "a", "b");
    expect(credentials.profileUnauthorizedReason("p-password")).toBe("token_expired");
  });
});
