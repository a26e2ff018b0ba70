import { describe, expect, it } from "vitest";
import { nextDetailView, nextEventsView, readDispatchDetail, senderOpensChat, type DetailView, type EventsView } from "./dispatchDetail";

describe("a dispatched task's fields", () => {
  it.each([
    ["high", "HIGH"],
    ["HIGH", "HIGH"],
    ["low", "low"],
    ["", "normal"],
    [undefined, "normal"],
  ])("priority %s reads %s", (priority, shown) => {
    expect(readDispatchDetail({ task_id: "t", priority }).priority).toBe(shown);
  });

  it("orders the timeline by time and leaves out steps without one", () => {
    const d = readDispatchDetail({ task_id: "t", status: "replied", created_at: "2026-03-18 01:00:00", started_at: "2026-03-18T01:05:00Z", delivered_at: "2026-03-18T01:01:00Z", completed_at: "" });
    expect(d.timeline.map((s) => s.step)).toEqual(["created", "delivered", "started"]);
    expect(d.bucket).toBe("replied");
  });

  it("takes the reply's text from either field", () => {
    expect(readDispatchDetail({ task_id: "t", reply: " done " }).result).toBe("done");
    expect(readDispatchDetail({ task_id: "t", result: "a", reply: "b" }).result).toBe("a");
    expect(readDispatchDetail({ task_id: "t" }).result).toBe("");
  });

  it.each([
    ["ops", true],
    ["?", false],
    ["api", false],
    ["API", false],
    ["", false],
  ])("sender %j opens a chat: %s", (from, opens) => expect(senderOpensChat(from)).toBe(opens));
});

describe("refreshing the detail", () => {
  const task = { task_id: "t", status: "running" };
  it("keeps the last result after a failed status read, marked stale", () => {
    const first = nextDetailView({ ok: true, inspection: { task, diagnostic: null } }, { state: "loading" });
    const failed = nextDetailView({ ok: false, error: "HTTP 500" }, first);
    expect(failed).toMatchObject({ state: "ok", stale: true, detail: { id: "t" } });
    expect(nextDetailView({ ok: true, inspection: { task, diagnostic: null } }, failed)).toMatchObject({ stale: false });
  });
  it.each<[string, Parameters<typeof nextDetailView>[0], DetailView["state"]]>([
    ["no task in the answer", { ok: true, inspection: { task: null, diagnostic: null } }, "missing"],
    ["a first read that failed", { ok: false, error: "HTTP 500" }, "error"],
  ])("%s", (_, read, state) => expect(nextDetailView(read, { state: "loading" }).state).toBe(state));

  it("tells a Hub without the endpoint from a failed refresh, which keeps the last events", () => {
    const ok = nextEventsView({ ok: true, events: [{ type: "created", status: "pending", at: "2026-03-18T01:00:00Z" }, { nope: 1 }], count: 7 }, null);
    expect(ok).toMatchObject({ state: "ok", count: 7, events: [{ type: "created", status: "pending" }] });
    const failed = nextEventsView({ ok: false, unconfirmed: false, error: "HTTP 502" }, ok);
    expect(failed).toMatchObject({ state: "error", error: "HTTP 502", previous: { count: 7 } });
    // A second failure still shows the last good read.
    expect((nextEventsView({ ok: false, unconfirmed: false, error: "x" }, failed) as Extract<EventsView, { state: "error" }>).previous?.count).toBe(7);
    expect(nextEventsView({ ok: false, unconfirmed: true, error: "missing" }, ok)).toEqual({ state: "not-wired" });
    expect(nextEventsView({ ok: false, unconfirmed: false, error: "x" }, null)).toEqual({ state: "error", error: "x", previous: null });
  });
});
