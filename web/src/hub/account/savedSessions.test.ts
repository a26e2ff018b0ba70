// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { reply } from "#/hub/fakeFetchCalls";
import { probeSavedSessions } from "./savedSessions";

describe("probeSavedSessions", () => {
  const statusOf: Record<string, number | "throw"> = { a: 401, b: 403, c: 500, d: "throw", cur: 401, "local-workspace": 401, flagged: 401 };
  const deps = () => ({
    loadSavedProfileConfig: vi.fn(async (id: string) => (id === "notoken" ? { serverUrl: `http://${id}`, token: "" } : { serverUrl: `http://${id}`, token: `tok-${id}` })),
    markHubProfileRequiresReauth: vi.fn(async () => true),
    fetch: vi.fn((url: string | URL | Request) => {
      const status = statusOf[new URL(String(url)).hostname];
      return status === "throw" ? Promise.reject(new Error("down")) : reply({}, status ?? 200);
    }),
  });
  const list = ["a", "b", "c", "d", "cur", "local-workspace", "notoken"].map((profileId) => ({ profileId }));

  it("flags only the accounts whose token got 401", async () => {
    const d = deps();
    expect(await probeSavedSessions([...list, { profileId: "flagged", requiresReauth: true }], "cur", d)).toBe(true);
    expect(d.markHubProfileRequiresReauth.mock.calls).toEqual([["a", true, "tok-a"]]);
    expect(d.fetch).toHaveBeenCalledTimes(4);
  });

  it("counts a flag the profile client refused (token changed) as nothing new", async () => {
    const d = deps();
    d.markHubProfileRequiresReauth.mockResolvedValue(false);
    expect(await probeSavedSessions(list, "cur", d)).toBe(false);
  });
});
