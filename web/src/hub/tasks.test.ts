// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("./http", () => ({ appFetch: fetchMock }));

import { fetchCalls } from "./fakeFetchCalls";
import { clearConditionalReads } from "./conditional";
import {
  TASK_EVENTS_MISSING,
  cancelQueuedDelivery,
  fetchExecutionCounts,
  fetchTaskEvents,
  fetchTaskDetail,
  fetchTaskInspection,
  fetchTasks,
  recallTask,
  replaceQueuedDelivery,
} from "./tasks";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "n 1" };
const personal = { serverUrl: "http://hub/", token: "tok" };
const JSON_TYPE = { "content-type": "application/json; charset=utf-8" };
const reply = (body: unknown, status = 200) => Promise.resolve(new Response(JSON.stringify(body), { status, headers: JSON_TYPE }));
const text = (body: string, status = 200, type = "text/html") =>
  Promise.resolve(new Response(body, { status, headers: { "content-type": type } }));
const { urlOf, initOf } = fetchCalls(fetchMock);
const sent = (call: number) => JSON.parse(String(initOf(call).body));

beforeEach(() => {
  fetchMock.mockReset();
  clearConditionalReads();
});

describe("task lists", () => {
  it.each([
    ["with one agent in a network", cfg, { to_name: "a" }, "1"],
    ["with a cursor", cfg, { to_name: "a", before: "2026-01-01 00:00:00" }, null],
    ["with a sender filter", cfg, { to_name: "a", from_name: "me" }, null],
    ["without an agent", cfg, {}, null],
    ["without a network", personal, { to_name: "a" }, null],
  ])("asks for execution data only %s", async (_n, c, options, expected) => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, tasks: [] }));
    await fetchTasks(c, { ...options, includeExecution: true });
    expect(new URL(urlOf(0)).searchParams.get("include_execution")).toBe(expected);
  });

  it("sends the cursor's task id only with the cursor and encodes every value", async () => {
    fetchMock.mockImplementation(() => reply({ ok: true, tasks: [] }));
    await fetchTasks(cfg, { to_name: "a&b", before_task_id: "t9", skipStats: true });
    await fetchTasks(cfg, { before: "x", before_task_id: "t9" });
    expect(urlOf(0)).toBe("http://hub/api/tasks?to_name=a%26b&limit=20&skip_stats=1&network_id=n%201");
    expect(urlOf(1)).toBe("http://hub/api/tasks?limit=20&before=x&before_task_id=t9&network_id=n%201");
  });

  it("reads execution counts only inside a network", async () => {
    expect(await fetchExecutionCounts(personal, "a")).toBeUndefined();
    expect(fetchMock).not.toHaveBeenCalled();
    fetchMock.mockReturnValueOnce(reply({ ok: true, execution: { a: 2 } }));
    expect(await fetchExecutionCounts(cfg, "a")).toEqual({ a: 2 });
    expect(urlOf(0)).toBe("http://hub/api/org/live-flow?network_id=n%201&include_execution=1&execution_only=1&to_name=a");
  });
});

describe("task inspection", () => {
  const diagnostic = {
    schema_version: 1,
    code: "target_no_live_sse",
    evidence: {
      task_status: "pending",
      runtime_submitted: false,
      runtime_consumed: false,
      target_ever_reported_runtime_evidence: null,
      target_session_status: "online",
      live_sse_connections: 0,
    },
  };

  it("encodes the id as one segment and keeps a valid diagnostic", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, task: { task_id: "a/b", status: "pending" }, diagnostic }));
    const got = await fetchTaskInspection(cfg, "a/b");
    expect(urlOf(0)).toBe("http://hub/api/tasks/a%2Fb?network_id=n%201");
    expect(got).toEqual({ task: { task_id: "a/b", status: "pending" }, diagnostic });
  });

  it.each([
    ["a reply for another task", () => reply({ ok: true, task: { task_id: "other" }, diagnostic })],
    ["a page instead of JSON", () => text("<html>", 200)],
    ["404", () => reply({ error: "not_found" }, 404)],
    ["501", () => text("", 501)],
  ])("falls back to the list read on %s", async (_n, first) => {
    fetchMock.mockReturnValueOnce(first()).mockReturnValueOnce(reply({ ok: true, tasks: [{ task_id: "t1", status: "done" }] }));
    expect(await fetchTaskInspection(cfg, "t1")).toEqual({ task: { task_id: "t1", status: "done" }, diagnostic: null });
    expect(urlOf(1)).toBe("http://hub/api/tasks?task_id=t1&limit=1&network_id=n%201");
  });

  it.each([
    ["the first task", [{ task_id: "t1" }, { task_id: "t2" }], { task_id: "t1" }],
    ["an empty list", [], null],
    ["a null entry", [null], null],
    ["a text entry", ["t1"], null],
    ["no list", undefined, null],
  ])("a single read answers %s", async (_n, tasks, expected) => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, tasks }));
    expect(await fetchTaskDetail(cfg, "t1")).toEqual(expected);
  });

  it("throws other failures", async () => {
    fetchMock.mockReturnValueOnce(text("", 500));
    await expect(fetchTaskInspection(cfg, "t1")).rejects.toThrow("HTTP 500");
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });
});

describe("task events", () => {
  it.each([
    ["404", () => reply({}, 404), { ok: false, unconfirmed: true, error: TASK_EVENTS_MISSING }],
    ["501", () => text("", 501), { ok: false, unconfirmed: true, error: TASK_EVENTS_MISSING }],
    ["another status", () => reply({ error: "boom" }, 500), { ok: false, unconfirmed: false, error: "HTTP 500" }],
    ["a page", () => text("<html></html>"), { ok: false, unconfirmed: true, error: TASK_EVENTS_MISSING }],
    ["broken JSON", () => text("{", 200, "application/json"), { ok: false, unconfirmed: true, error: TASK_EVENTS_MISSING }],
    ["neither ok nor events", () => reply({ rows: [] }), { ok: false, unconfirmed: true, error: TASK_EVENTS_MISSING }],
    ["ok false with an error", () => reply({ ok: false, error: "denied" }), { ok: false, unconfirmed: false, error: "denied" }],
    ["ok false alone", () => reply({ ok: false }), { ok: false, unconfirmed: false, error: "hub returned ok:false" }],
    ["an exception", () => Promise.reject(new TypeError("Failed to fetch")), { ok: false, unconfirmed: false, error: "Failed to fetch" }],
    ["events without count", () => reply({ events: [{ type: "created" }] }), { ok: true, events: [{ type: "created" }], count: 1 }],
    ["ok without events", () => reply({ ok: true, count: 3 }), { ok: true, events: [], count: 3 }],
  ])("on %s", async (_n, answer, expected) => {
    fetchMock.mockReturnValueOnce(answer());
    expect(await fetchTaskEvents(cfg, "t1")).toEqual(expected);
    expect(urlOf(0)).toBe("http://hub/api/task_events?task_id=t1&limit=50&network_id=n%201");
  });
});

describe("queued deliveries", () => {
  it.each([
    ["a new task id", 200, { ok: true, task_id: "t2" }, "transferred"],
    ["the same task id", 200, { ok: true, task_id: "t1" }, "unverified"],
    ["no task id", 200, { ok: true }, "unverified"],
    ["ok missing", 200, { task_id: "t2" }, "unverified"],
    ["409", 409, { ok: false }, "changed"],
    ["404", 404, {}, "unsupported"],
    ["405", 405, {}, "unsupported"],
    ["401", 401, {}, "forbidden"],
    ["403", 403, {}, "forbidden"],
    ["500", 500, {}, "unverified"],
  ])("transfer answered with %s", async (_n, status, body, expected) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    expect(await replaceQueuedDelivery(personal, "t1", "r1", "node/2")).toBe(expected);
    expect(urlOf(0)).toBe("http://hub/api/tasks/t1/queue/transfer");
    expect(sent(0)).toEqual({ receipt_id: "r1", confirm: true, target_node_id: "node/2" });
  });

  it("retries without a target and counts an exception as unverified", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, task_id: "t2" })).mockReturnValueOnce(Promise.reject(new Error("reset")));
    expect(await replaceQueuedDelivery(cfg, "t1", "r1")).toBe("requeued");
    expect(urlOf(0)).toBe("http://hub/api/tasks/t1/queue/retry");
    expect(sent(0)).toEqual({ receipt_id: "r1", confirm: true });
    expect(await cancelQueuedDelivery(cfg, "t1", "r1")).toBe("unverified");
  });

  it.each([
    ["no receipt", "t1", "", undefined, true],
    ["no task", "", "r1", undefined, true],
    ["an empty target", "t1", "r1", "", false],
  ])("sends nothing with %s", async (_n, task, receipt, target, cancelToo) => {
    expect(await replaceQueuedDelivery(cfg, task, receipt, target)).toBe("changed");
    if (cancelToo) expect(await cancelQueuedDelivery(cfg, task, receipt)).toBe("changed");
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it.each([
    [{ ok: true, recalled: true, task_id: "t1" }, "cancelled"],
    [{ ok: true, recalled: true, task_id: "t2" }, "unverified"],
    [{ ok: true, recalled: false, task_id: "t1" }, "unverified"],
  ])("cancel answered %j", async (body, expected) => {
    fetchMock.mockReturnValueOnce(reply(body));
    expect(await cancelQueuedDelivery(cfg, "t1", "r1")).toBe(expected);
    expect(sent(0)).toEqual({ receipt_id: "r1" });
  });
});

describe("recall", () => {
  it.each([
    ["success", 200, { ok: true, recalled: true, already_recalled: true, recalled_at: "2026-01-01T00:00:00Z" },
      { ok: true, recalled: true, alreadyRecalled: true, recalledAt: "2026-01-01T00:00:00Z" }],
    ["success without a time", 200, { ok: true, recalled: true }, { ok: true, recalled: true, alreadyRecalled: false, recalledAt: null }],
    ["an unknown task", 404, { ok: false, error: "not_found" }, { ok: false, reason: "unsupported", error: "not_found" }],
    ["a missing route", 404, {}, { ok: false, reason: "failed", error: "HTTP 404" }],
    ["a finished task", 409, { ok: false, error: "task_already_terminal" }, { ok: false, reason: "already_terminal", error: "task_already_terminal" }],
    ["a terminal code on 400", 400, { error: "task_already_terminal" }, { ok: false, reason: "already_terminal", error: "task_already_terminal" }],
    ["403", 403, { error: "forbidden" }, { ok: false, reason: "forbidden", error: "forbidden" }],
    ["500 without a body", 500, null, { ok: false, reason: "failed", error: "HTTP 500" }],
  ])("%s", async (_n, status, body, expected) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    expect(await recallTask(personal, "t/1")).toEqual(expected);
    expect(urlOf(0)).toBe("http://hub/api/tasks/t%2F1/recall");
    expect(initOf(0)).toEqual({ method: "POST", headers: { Authorization: "Bearer tok" } });
  });

  it("never throws", async () => {
    fetchMock.mockReturnValueOnce(Promise.reject(new Error("offline")));
    expect(await recallTask(cfg, "t1")).toEqual({ ok: false, reason: "failed", error: "offline" });
  });
});
