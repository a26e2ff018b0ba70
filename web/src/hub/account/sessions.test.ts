// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import { reply, type FetchMock } from "#/hub/fakeFetchCalls";

const fetchMock: FetchMock = vi.hoisted(() => vi.fn());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { credentials } from "#/platform/credentials";
import { fetchLoginSessions, interpretRevokeResponse, interpretSessionsResponse, revokeLoginSession, revokeOtherLoginSessions } from "./sessions";

const row = { token_id: "a", name: "user-login", created_at: "2026-01-01T00:00:00Z", last_used_at: null, client_label: "  ", user_agent: "curl/8", is_current: "yes" };

describe("the sessions answer", () => {
  it.each([
    [404, "", { kind: "unsupported" }],
    [405, "{}", { kind: "unsupported" }],
    [200, JSON.stringify({ ok: true }), { kind: "unsupported" }],
    [200, "<html>", { kind: "unsupported" }],
    [200, JSON.stringify({ ok: true, sessions: {} }), { kind: "unsupported" }],
    [
      200,
      JSON.stringify({ ok: true, sessions: [row, { token_id: "" }, { name: "x" }, 7], idle_timeout_days: 30 }),
      {
        kind: "ok",
        idleTimeoutDays: 30,
        sessions: [{ tokenId: "a", name: "user-login", createdAt: "2026-01-01T00:00:00Z", lastUsedAt: null, clientLabel: null, userAgent: "curl/8", isCurrent: false }],
      },
    ],
    [200, JSON.stringify({ ok: true, sessions: [], idle_timeout_days: null }), { kind: "ok", sessions: [], idleTimeoutDays: null }],
    [200, JSON.stringify({ ok: true, sessions: [], idle_timeout_days: "30" }), { kind: "ok", sessions: [], idleTimeoutDays: null }],
    [500, JSON.stringify({ ok: false, error: "internal error", message: "database locked" }), { kind: "error", message: "database locked" }],
    [500, JSON.stringify({ ok: false, error: "internal error" }), { kind: "error", message: "internal error" }],
    [502, "Bad Gateway", { kind: "error", message: "HTTP 502" }],
  ])("%i %s", (status, text, result) => {
    expect(interpretSessionsResponse(status, text)).toEqual(result);
  });

  it.each([
    [200, JSON.stringify({ ok: true, revoked: 3 }), { ok: true, revoked: 3 }],
    [200, JSON.stringify({ ok: true }), { ok: true }],
    [200, JSON.stringify({ ok: false, error: "nope" }), { ok: false, message: "nope" }],
    [404, JSON.stringify({ ok: false, error: "session not found" }), { ok: false, message: "session not found" }],
    [200, "", { ok: false, message: "HTTP 200" }],
  ])("revoke %i %s", (status, text, result) => {
    expect(interpretRevokeResponse(status, text)).toEqual(result);
  });
});

describe("the session calls", () => {
  const cfg = { serverUrl: "http://hub", token: "tok", profileId: "p-sessions" };
  beforeEach(() => {
    fetchMock.mockReset();
    credentials.clearProfileUnauthorized("p-sessions");
  });

  it("encode the token id as one segment and send revoke-others a JSON object", async () => {
    fetchMock.mockImplementation(() => reply({ ok: true, revoked: 1 }));
    await revokeLoginSession(cfg, "a/b c");
    await revokeOtherLoginSessions(cfg);
    const [[url1, init1], [url2, init2]] = fetchMock.mock.calls as unknown as [string, RequestInit][];
    expect([url1, init1.method]).toEqual(["http://hub/api/auth/sessions/a%2Fb%20c", "DELETE"]);
    expect([url2, init2.method, init2.body]).toEqual(["http://hub/api/auth/sessions/revoke-others", "POST", "{}"]);
    expect(init2.headers).toMatchObject({ Authorization: "Bearer tok", "Content-Type": "application/json" });
  });

  it("flag the account on 401 with the Hub's reason", async () => {
    fetchMock.mockImplementation(() => reply({ ok: false, error: "token_expired" }, 401));
    await fetchLoginSessions(cfg);
    expect(credentials.profileUnauthorizedReason("p-sessions")).toBe("token_expired");
    expect(credentials.isProfileUnauthorized("p-sessions")).toBe(true);
  });

  it("turn a failed request into an error with its message", async () => {
    fetchMock.mockImplementation(() => Promise.reject(new TypeError("Failed to fetch")));
    expect(await fetchLoginSessions(cfg)).toEqual({ kind: "error", message: "Failed to fetch" });
    expect(await revokeOtherLoginSessions(cfg)).toEqual({ ok: false, message: "Failed to fetch" });
  });
});
