// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { reply } from "#/hub/fakeFetchCalls";
import { offersRelogin, validateHubEdit, type HubEditInput } from "./hubEdit";

const input: HubEditInput = { serverUrl: "https://new.example.com", currentServerUrl: "https://old.example.com/", token: "tok", username: "ann" };

// Answers by path; a function value may throw.
const hub = (routes: Record<string, () => Promise<Response>>) =>
  vi.fn((url: string | URL | Request, init?: RequestInit) => {
    void init;
    const path = new URL(String(url)).pathname;
    const route = routes[path];
    return route ? route() : reply({ error: "not found" }, 404);
  });
const healthy = () => reply({ ok: true });

describe("validateHubEdit", () => {
  it.each<[string, Partial<HubEditInput>, Record<string, () => Promise<Response>>, object]>([
    ["a bad address", { serverUrl: "hub .com" }, {}, { ok: false, kind: "bad-url" }],
    ["the same address in other case", { serverUrl: "HTTPS://OLD.example.com" }, {}, { ok: true, serverUrl: "https://old.example.com", changed: false }],
    ["no answer", {}, { "/health": () => Promise.reject(new TypeError("Failed to fetch")) }, { ok: false, kind: "unreachable", detail: "Failed to fetch" }],
    ["/health 500", {}, { "/health": () => reply("", 500) }, { ok: false, kind: "not-hub", detail: "HTTP 500" }],
    ["me 401", {}, { "/health": healthy, "/api/auth/me": () => reply({ error: "x" }, 401) }, { ok: false, kind: "token-rejected", detail: "HTTP 401" }],
    ["me 403", {}, { "/health": healthy, "/api/auth/me": () => reply({}, 403) }, { ok: false, kind: "token-rejected", detail: "HTTP 403" }],
    ["me 502", {}, { "/health": healthy, "/api/auth/me": () => reply({}, 502) }, { ok: false, kind: "server-error", detail: "HTTP 502" }],
    ["me not JSON", {}, { "/health": healthy, "/api/auth/me": () => reply("<html>") }, { ok: false, kind: "not-hub", detail: "auth/me is not JSON" }],
    ["me without user", {}, { "/health": healthy, "/api/auth/me": () => reply({ ok: true }) }, { ok: false, kind: "not-hub", detail: "auth/me has no user" }],
    ["another user", {}, { "/health": healthy, "/api/auth/me": () => reply({ user: { username: "bob" } }) }, { ok: false, kind: "other-user", detail: "bob" }],
    ["the same user (top-level name)", {}, { "/health": healthy, "/api/auth/me": () => reply({ username: "ann" }) }, { ok: true, serverUrl: "https://new.example.com", changed: true }],
    ["an account without a known name", { username: "" }, { "/health": healthy, "/api/auth/me": () => reply({ user: { username: "bob" } }) }, { ok: true, serverUrl: "https://new.example.com", changed: true }],
  ])("%s", async (_name, change, routes, expected) => {
    const fetchImpl = hub(routes);
    const result = await validateHubEdit({ ...input, ...change }, fetchImpl);
    expect(result).toMatchObject(expected);
  });

  it("sends the token only to who-am-I, after /health answered", async () => {
    const fetchImpl = hub({ "/health": healthy, "/api/auth/me": () => reply({ user: { username: "ann" } }) });
    await validateHubEdit(input, fetchImpl);
    const calls = fetchImpl.mock.calls.map(([url, init]) => [String(url), new Headers(init?.headers).get("Authorization")]);
    expect(calls).toEqual([
      ["https://new.example.com/health", null],
      ["https://new.example.com/api/auth/me", "Bearer tok"],
    ]);
  });

  it("a probe that outlives the time limit is unreachable", async () => {
    const hanging = vi.fn(
      (_url: string | URL | Request, init?: RequestInit) =>
        new Promise<Response>((_resolve, reject) => init?.signal?.addEventListener("abort", () => reject(new Error("The operation was aborted."))))
    );
    expect(await validateHubEdit(input, hanging, 5)).toEqual({ ok: false, kind: "unreachable", detail: "The operation was aborted." });
  });

  it("offers a new sign-in only for a rejected token", () => {
    expect((["bad-url", "unreachable", "not-hub", "token-rejected", "other-user", "server-error"] as const).filter(offersRelogin)).toEqual(["token-rejected"]);
  });
});
