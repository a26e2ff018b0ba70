// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const calls: Array<{ url: string; headers: Record<string, string> }> = [];
let replies: Array<() => Response> = [];
vi.mock("#/hub/http", () => ({
  appFetch: vi.fn(async (url: string, init: { headers: Record<string, string> }) => {
    calls.push({ url, headers: init.headers });
    return replies.shift()!();
  }),
}));
const fetchTasks = vi.fn(async () => ({ tasks: [{ task_id: "t1", from_name: "ann", to_name: "bot", created_at: "2026-03-12T09:10:00Z", content: "hi" }] }));
vi.mock("#/hub/tasks", () => ({ fetchTasks: (...args: unknown[]) => fetchTasks(...(args as [])) }));

const { EMPTY_FLOW, pollLiveFlow } = await import("./liveFlowClient");
const { forgetLiveFlowMissingForTests } = await import("./liveFlow");

const cfg = { serverUrl: "http://hub/", token: "t" };
const NOW = Date.parse("2026-03-12T09:12:00Z");
const json = (body: unknown, etag = '"e1"') => () => new Response(JSON.stringify(body), { status: 200, headers: { etag } });

beforeEach(() => {
  calls.length = 0;
  replies = [];
  fetchTasks.mockClear();
});
afterEach(forgetLiveFlowMissingForTests);

describe("pollLiveFlow", () => {
  it("reads again with the cursor and the tag, and keeps what it has on a 304", async () => {
    replies = [json({ ok: true, events: [{ task_id: "a", from_name: "ann", to_name: "bot", status: "replied", created_at: "2026-03-12T09:11:00Z", result: "PR #5" }], cursor: "c1" }), () => new Response(null, { status: 304 })];
    const first = await pollLiveFlow(cfg, "n1", EMPTY_FLOW, NOW);
    expect(first).toMatchObject({ cursor: "c1", etag: '"e1"', fallback: false });
    expect(first.events[0].deliverables).toEqual([{ kind: "pr", label: "PR #5" }]);
    expect(calls[0].url).toBe("http://hub/api/org/live-flow?window_minutes=15&limit=80&include_scheduled=0&network_id=n1");
    expect(calls[0].headers["If-None-Match"]).toBeUndefined();
    const second = await pollLiveFlow(cfg, "n1", first, NOW);
    expect(second).toBe(first);
    expect(calls[1].url).toContain("&since=c1");
    expect(calls[1].headers["If-None-Match"]).toBe('"e1"');
  });

  it.each([
    ["a 404", () => new Response("{}", { status: 404 })],
    ["a 501", () => new Response("", { status: 501 })],
    ["a reply that is not JSON", () => new Response("<html>", { status: 200 })],
  ])("after %s reads the task list, and keeps doing so on that server", async (_, reply) => {
    replies = [reply];
    const flow = await pollLiveFlow(cfg, "n1", EMPTY_FLOW, NOW);
    expect(flow.fallback).toBe(true);
    expect(flow.events.map((e) => e.task_id)).toEqual(["t1"]);
    await pollLiveFlow(cfg, "n1", flow, NOW);
    expect(calls).toHaveLength(1);
    expect(fetchTasks).toHaveBeenCalledTimes(2);
    // Another server still has its endpoint.
    replies = [json({ ok: true, events: [], cursor: null })];
    expect((await pollLiveFlow({ serverUrl: "http://other", token: "t" }, "n1", EMPTY_FLOW, NOW)).fallback).toBe(false);
  });

  it("fails on another error status, leaving the endpoint in use", async () => {
    replies = [() => new Response("{}", { status: 502 }), json({ ok: true, events: [] })];
    await expect(pollLiveFlow(cfg, "n1", EMPTY_FLOW, NOW)).rejects.toThrow("HTTP 502");
    expect((await pollLiveFlow(cfg, "n1", EMPTY_FLOW, NOW)).fallback).toBe(false);
  });
});
