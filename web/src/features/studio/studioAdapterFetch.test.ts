// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

type Route = (url: URL) => Response | Promise<Response>;
let route: Route;
const calls: string[] = [];
const answer = async (input: string) => {
  const url = new URL(input);
  calls.push(url.pathname + url.search);
  return route(url);
};

vi.mock("#/hub/http", () => ({ appFetch: (input: string) => answer(input) }));
vi.mock("#/hub/providers/transport", () => ({ providerFetch: (input: string) => answer(input) }));

const { fetchStudioAdapter } = await import("./studioAdapter");
type FeedEventReader = import("./studioAdapter").FeedEventReader;

const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });
const cfg = { serverUrl: "https://hub.example", token: "t", networkId: "net" } as Parameters<typeof fetchStudioAdapter>[0];
const scope = { networkId: "net", departmentId: "mes" };
const pages = { screens: [{ id: "a.html", revisions: [{ commit: "abcdef1", ts: "2026-01-01 09:00" }] }] };
const ok: Record<string, () => Response> = {
  snapshot: () => json({ title: "T" }),
  pages: () => json(pages),
  now: () => json({ now: "2026-01-01 10:00" }),
  events: () => json({ events: [{ id: "e2", type: "handoff" }] }),
};
const withRoutes = (over: Partial<Record<string, () => Response>>) => {
  route = (url) => {
    const name = url.pathname.split("/").pop()!;
    return (over[name] ?? ok[name])();
  };
};

beforeEach(() => {
  calls.length = 0;
});

describe("one round of the production feed", () => {
  it.each([
    [{ snapshot: () => json({}, 401) }, { kind: "unauthorized" }],
    [{ snapshot: () => json({}, 500) }, { kind: "offline", reason: "http_500" }],
    [{ snapshot: () => json({ hub_ok: false }) }, { kind: "offline", reason: "hub_ok" }],
    [{ pages: () => json({}, 403) }, { kind: "unauthorized" }],
    [{ events: () => json({}, 401) }, { kind: "unauthorized" }],
    [{ pages: () => json({}, 502) }, { kind: "offline", reason: "http_502" }],
  ])("%# ends as %j", async (over, expected) => {
    withRoutes(over);
    expect(await fetchStudioAdapter(cfg, scope, [])).toMatchObject(expected);
  });

  it("reads the rest only after the snapshot, and scopes every read", async () => {
    withRoutes({ snapshot: () => json({}, 401) });
    await fetchStudioAdapter(cfg, scope, []);
    expect(calls).toEqual(["/api/studio/mes/snapshot?network_id=net&department_id=mes"]);
    withRoutes({});
    await fetchStudioAdapter(cfg, { networkId: "net", departmentId: null }, []);
    expect(calls.slice(1).sort()).toEqual(["/api/studio/mes/events?network_id=net&mode=live&format=json", "/api/studio/mes/now?network_id=net", "/api/studio/mes/pages?network_id=net", "/api/studio/mes/snapshot?network_id=net"]);
  });

  it("keeps the earlier events when the event read fails, and is empty without current screens", async () => {
    const prev = [{ id: "e1", kind: "handoff", from: "", to: "", text: "", at: null }];
    withRoutes({ events: () => json({}, 500), now: () => json({ now: "2026-01-01 08:00" }) });
    expect(await fetchStudioAdapter(cfg, scope, prev)).toMatchObject({ kind: "empty", events: prev });
    withRoutes({});
    const ready = await fetchStudioAdapter(cfg, scope, prev);
    expect(ready).toMatchObject({ kind: "ready", pages: [{ id: "a.html" }] });
    expect(ready.kind === "ready" && ready.events.map((e) => e.id)).toEqual(["e1", "e2"]);
  });

  it("takes the events from a live channel when one is given", async () => {
    const prev = [{ id: "e1", kind: "handoff", from: "", to: "", text: "", at: null }];
    withRoutes({});
    const reader = (answer: Awaited<ReturnType<FeedEventReader["read"]>>) => ({ read: vi.fn(async () => answer) });
    const live = reader("live");
    const round = await fetchStudioAdapter(cfg, scope, prev, undefined, live);
    expect(round.kind === "ready" && round.events).toEqual(prev);
    expect(live.read).toHaveBeenCalledWith("https://hub.example/api/studio/mes/events?network_id=net&department_id=mes&mode=live&format=json", expect.anything(), expect.any(Function));
    expect(calls.some((c) => c.includes("/events"))).toBe(false);
    const batch = await fetchStudioAdapter(cfg, scope, prev, undefined, reader([{ id: "e3", kind: "merge", from: "", to: "", text: "", at: null }]));
    expect(batch.kind === "ready" && batch.events.map((e) => e.id)).toEqual(["e1", "e3"]);
    // The channel's refusal check ends the round as unauthorized.
    const refusing = { read: async (_u: string, _h: HeadersInit, check: (r: Response) => void) => (check(json({}, 403)), null) };
    expect(await fetchStudioAdapter(cfg, scope, prev, undefined, refusing)).toEqual({ kind: "unauthorized" });
  });
});
