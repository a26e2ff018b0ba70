import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("../http", () => ({ appFetch: fetchMock }));

import { listAllRequirementsForDashboard } from "./client";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "n1" };
const row = (id: string, name = id) => ({ id, name, priority: "normal", due: "", column: "pool", createdAt: "2026-03-01T00:00:00Z", owner: null, participants: [] });
const json = (body: unknown) => new Response(JSON.stringify(body), { status: 200, headers: { "content-type": "application/json" } });

// Pages keyed by "<archived>:<cursor>".
function serve(pages: Record<string, unknown>) {
  fetchMock.mockImplementation(async (url: string) => {
    // The request layer's own side calls are not pages.
    if (typeof url !== "string") return json({});
    const u = new URL(url);
    const key = `${u.searchParams.get("archived") ?? ""}:${u.searchParams.get("cursor") ?? ""}`;
    expect(u.searchParams.get("limit")).toBe("1000");
    return json(pages[key] ?? { requirements: [], has_more: false });
  });
}

describe("listAllRequirementsForDashboard", () => {
  beforeEach(() => fetchMock.mockReset());

  it("reads the active pages, then the archived ones, later rows winning", async () => {
    serve({
      ":": { requirements: [row("a"), row("b")], has_more: true, next_cursor: "2" },
      ":2": { requirements: [row("c")], has_more: false },
      "true:": { requirements: [row("b", "b archived")], has_more: false },
    });
    const got = await listAllRequirementsForDashboard(cfg);
    expect(got.partial).toBe(false);
    expect(got.rows.map((t) => [t.id, t.name, t.archived === true])).toEqual([
      ["a", "a", false],
      ["b", "b archived", true],
      ["c", "c", false],
    ]);
  });

  it.each([
    ["a full page from a Hub that says nothing of more", { requirements: Array.from({ length: 500 }, (_, i) => row(`r${i}`)) }, true],
    ["a short page without has_more", { requirements: [row("a")] }, false],
    ["more promised without a cursor", { requirements: [row("a")], has_more: true }, true],
  ])("%s", async (_, first, partial) => {
    serve({ ":": first });
    expect((await listAllRequirementsForDashboard(cfg)).partial).toBe(partial);
  });

  it("stops at 20 pages a set and says the figures are partial", async () => {
    let n = 0;
    fetchMock.mockImplementation(async (url) => (typeof url === "string" ? json({ requirements: [row(`r${n}`)], has_more: true, next_cursor: String(++n) }) : json({})));
    const got = await listAllRequirementsForDashboard(cfg);
    expect(fetchMock.mock.calls.filter(([url]) => typeof url === "string")).toHaveLength(40);
    expect(got.partial).toBe(true);
  });
});
