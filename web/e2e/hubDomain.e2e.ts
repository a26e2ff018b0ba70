// The Hub domain layer in a real page against the real native core and the
// stand-in Hub: the network stream through the native stream commands, the
// send path across two networks and through the pooled client, and the task
// and schedule calls whose refusals a screen must tell apart.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { signInAndSave } from "./harness/e2ePage";
import { hubRequest } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

// What the stream test leaves on the page for the test to read.
interface StreamProbe {
  states: Array<[string, string | null]>;
  events: Array<Record<string, unknown>>;
  stateIds: string[];
  close(): void;
}
type E2eWindow = Window & { probe: StreamProbe };

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
let aliceToken: string;
let personal: string;
const password = "correct-horse-9";

// The stand-in Hub called as alice, with the status kept.
const hubCall = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubRequest<T>(hub, aliceToken, method, path, body);
const standin = async <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => (await hubCall<T>(method, path, body)).body;

type TaskRow = { task_id: string; to_name: string; status: string; receipt_id: string };
const tasksOf = async (network: string) => (await standin<{ tasks: TaskRow[] }>("GET", `/api/tasks?network_id=${network}`)).tasks;
const requestLog = async (path: string) =>
  (await standin<{ requests: Array<{ method: string; query: string; status: number }> }>("GET", `/api/standin/requests?path=${path}`)).requests;

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser));
  aliceToken = await hub.register("alice", password);
  main = await core.openWindow(context, "main");
  personal = (await signInAndSave(main, hub.origin, "alice", password)).networkId;
  expect(personal).toBeTruthy();
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("the network stream comes through the native commands, reconnects under its id after a close and a 503, and stops", async () => {
  test.setTimeout(60_000);
  await main.evaluate(async () => {
    const w = window as unknown as E2eWindow;
    const { profiles, event } = await w.__RAVO_E2E__.platform();
    const { openNetworkEventStream } = await w.__RAVO_E2E__.domain();
    const cfg = await profiles.loadConfig();
    const probe: StreamProbe = { states: [], events: [], stateIds: [], close: () => {} };
    w.probe = probe;
    // Every state the native side reports, whoever it is for.
    await event.listen("network-event-stream", (e: { payload: { kind?: string; stream_id?: string } }) => {
      if (e.payload?.kind === "state") probe.stateIds.push(String(e.payload.stream_id));
    });
    probe.close = openNetworkEventStream(cfg, cfg.networkId, {
      onEvent: (ev: Record<string, unknown>) => probe.events.push(ev),
      onState: (state: string, error?: string) => probe.states.push([state, error ?? null]),
    });
  });
  const probe = () => main.evaluate(() => {
    const { states, events, stateIds } = (window as unknown as E2eWindow).probe;
    return { states, events, stateIds };
  });
  // Both the page and the native task say "connecting" on a start; the
  // transitions that matter are the others.
  const publish = (body: object) => standin("POST", "/api/standin/events", { stream: "network", network_id: personal, ...body });
  const states = async () => (await probe()).states.filter(([state]) => state !== "connecting");
  await expect.poll(states).toEqual([["connected", null]]);
  expect((await probe()).states[0]).toEqual(["connecting", null]);

  const sentAt = Date.now();
  const sent = await hubCall<{ task_id: string }>("POST", "/api/task", { alias: "watcher", task: "ping", network_id: personal });
  expect(sent.status).toBe(200);
  await expect
    .poll(async () => (await probe()).events.find((e) => e.type === "new_task")?.task_id)
    .toBe(sent.body.task_id);
  const arrived = (await probe()).events.find((e) => e.type === "new_task")!;
  expect(arrived).toMatchObject({ to_name: "watcher", content: "ping", network_id: personal });
  expect(arrived._at).toBeGreaterThanOrEqual(sentAt);
  expect(arrived._at).toBeLessThanOrEqual(Date.now());

  // The Hub ends the stream: the page starts it again itself.
  expect(await publish({ close: true })).toMatchObject({ delivered: 1 });
  await expect.poll(states, { timeout: 10_000 }).toEqual([
    ["connected", null],
    ["disconnected", "server closed stream"],
    ["connected", null],
  ]);

  // The next start meets a gateway failure, and the one after it gets through.
  await standin("POST", "/api/standin/faults", { path_prefix: "/events/", status: 503, times: 1 });
  await publish({ close: true });
  await expect.poll(async () => (await states()).slice(3), { timeout: 20_000 }).toEqual([
    ["disconnected", "server closed stream"],
    ["disconnected", expect.stringContaining("HTTP 503")],
    ["connected", null],
  ]);
  const seen = await probe();
  expect(new Set(seen.stateIds).size).toBe(1);
  expect(seen.stateIds[0]).toMatch(/^logs-/);
  // One live stream after all that, not one per reconnect.
  expect(await publish({ event: { type: "ping" } })).toMatchObject({ delivered: 1 });

  await main.evaluate(() => (window as unknown as E2eWindow).probe.close());
  await expect.poll(async () => (await publish({ event: { type: "ping" } })).delivered).toBe(0);
  const after = await probe();
  // Nothing more after the close.
  expect(after.states.filter(([state]) => state !== "connecting")).toHaveLength(6);

  // The start arguments carry the token: nothing the test server records,
  // and no state text, holds it.
  const token = await main.evaluate(async () => {
    const { profiles } = await window.__RAVO_E2E__.platform();
    return (await profiles.loadConfig()).token as string;
  });
  const records = JSON.stringify(await core.test("GET", "/__test/calls"));
  expect(records.includes("event_stream")).toBe(false);
  expect(records.includes(token)).toBe(false);
  expect(JSON.stringify(after.states).includes(token)).toBe(false);
});

test("a send to an agent of another network lands there once, a repeat is a duplicate, and an offline agent queues", async () => {
  const other = (await standin<{ network_id: string }>("POST", "/api/standin/networks", { name: "team" })).network_id;
  await standin("POST", "/api/standin/sessions", { network_id: other, alias: "far" });
  await standin("POST", "/api/standin/sessions", { network_id: other, alias: "sleepy", status: "offline" });
  await standin("DELETE", "/api/standin/requests");

  const outcome = await main.evaluate(async () => {
    const w = window as unknown as E2eWindow;
    const { profiles } = await w.__RAVO_E2E__.platform();
    const { sendTask, createDashboardRequestId } = await w.__RAVO_E2E__.domain();
    const cfg = await profiles.loadConfig();
    const startedOn = cfg.networkId;
    const requestId = createDashboardRequestId();
    const first = await sendTask(cfg, "far", "hello across", undefined, "normal", requestId);
    const movedTo = cfg.networkId;
    const again = await sendTask(cfg, "far", "hello across", undefined, "normal", requestId);
    const queued = await sendTask(cfg, "sleepy", "for later");
    return { startedOn, requestId, first, movedTo, again, queued };
  });
  expect(outcome.startedOn).toBe(personal);
  expect(outcome.requestId).toMatch(/^dreq_[0-9a-f]{32}$/);
  expect(outcome.first).toMatchObject({ ok: true, task_id: expect.any(String) });
  expect(outcome.movedTo).toBe(other);
  expect(outcome.again).toMatchObject({ ok: true, deduplicated: true, task_id: outcome.first.task_id });
  expect(outcome.queued).toMatchObject({ ok: true, queued: true, error: "alias_offline", task_id: expect.any(String) });

  const inOther = await tasksOf(other);
  expect(inOther.filter((t) => t.to_name === "far").map((t) => t.task_id)).toEqual([outcome.first.task_id]);
  expect(inOther.filter((t) => t.to_name === "sleepy").map((t) => t.task_id)).toEqual([outcome.queued.task_id]);
  expect((await tasksOf(personal)).filter((t) => t.to_name === "far" || t.to_name === "sleepy")).toEqual([]);
  // Refused where it does not live, sent where it does, then answered as a
  // duplicate: no attempt is repeated behind the caller's back.
  expect((await requestLog("/api/task")).map((r) => `${r.method} ${r.status}`)).toEqual(["POST 404", "POST 200", "POST 429", "POST 202"]);
});

test("a send through the pooled path reaches the Hub once, under the request id the send path made", async () => {
  await standin("DELETE", "/api/standin/requests");
  const callsBefore = (await core.test<Array<{ name: string }>>("GET", "/__test/calls")).length;
  const sent = await main.evaluate(async () => {
    const w = window as unknown as E2eWindow;
    const { profiles } = await w.__RAVO_E2E__.platform();
    const { sendTask, recentSendTimings, clearSendTimings } = await w.__RAVO_E2E__.domain();
    const cfg = await profiles.loadConfig();
    clearSendTimings();
    const reply = await sendTask(cfg, "courier", "exactly once");
    const timings: Array<{ requestId: string; outcome: string; status: number }> = recentSendTimings();
    return { reply, attempts: timings.map(({ requestId, outcome, status }) => ({ requestId, outcome, status })) };
  });
  expect(sent.reply).toMatchObject({ ok: true, task_id: expect.any(String) });
  expect(sent.attempts).toEqual([{ requestId: expect.stringMatching(/^dreq_[0-9a-f]{32}$/), outcome: "ok", status: 200 }]);
  const [{ requestId }] = sent.attempts;
  expect((await tasksOf(personal)).filter((t) => t.to_name === "courier").map((t) => t.task_id)).toEqual([sent.reply.task_id]);
  expect((await requestLog("/api/task")).map((r) => `${r.method} ${r.status}`)).toEqual(["POST 200"]);
  // The framework's HTTP service, the fallback transport, carried nothing.
  const calls = await core.test<Array<{ name: string }>>("GET", "/__test/calls");
  expect(calls.slice(callsBefore).map((c) => c.name)).not.toContain("plugin:http|fetch");

  // The Hub holds the task under that id: the same id once more is
  // recognised as the send that already arrived.
  const again = await hubCall("POST", "/api/task", {
    alias: "courier",
    task: "exactly once",
    network_id: personal,
    meta: { client_request_id: requestId },
  });
  expect(again).toEqual({
    status: 429,
    body: { ok: false, error: "duplicate_send", task_id: sent.reply.task_id, receipt_id: expect.any(String) },
  });
  expect((await tasksOf(personal)).filter((t) => t.to_name === "courier")).toHaveLength(1);
});

test("recall, queue transfer and schedule edits report the refusals a screen must tell apart", async () => {
  const node = await hubCall("POST", "/api/auth/node-token", { network_id: personal, node_name: "relief" });
  expect(node.status).toBe(200);
  const [relief] = (await standin<{ nodes: Array<{ node_id: string }> }>("GET", "/api/nodes?alias=relief")).nodes;
  const send = async (task: string) => {
    const r = await hubCall<{ task_id: string; receipt_id: string }>("POST", "/api/task", { alias: "near", task, network_id: personal });
    expect(r.status).toBe(200);
    return r.body;
  };
  const replied = await send("answered already");
  expect((await hubCall("POST", `/api/standin/tasks/${replied.task_id}`, { status: "replied", reply: "done" })).status).toBe(200);
  const waiting = await send("still queued");

  const outcome = await main.evaluate(
    async ({ replied, waiting, relief }) => {
      const w = window as unknown as E2eWindow;
      const { profiles } = await w.__RAVO_E2E__.platform();
      const { recallTask, replaceQueuedDelivery, fetchTasks } = await w.__RAVO_E2E__.domain();
      const cfg = await profiles.loadConfig();
      const recall = await recallTask(cfg, replied.task_id);
      const moved = await replaceQueuedDelivery(cfg, waiting.task_id, waiting.receipt_id, relief);
      const { tasks } = await fetchTasks(cfg, { to_name: "relief" });
      const successor = tasks[0];
      // A second screen still holding the first delivery's receipt.
      const stale = {
        successor: await replaceQueuedDelivery(cfg, successor.task_id, waiting.receipt_id, relief),
        original: await replaceQueuedDelivery(cfg, waiting.task_id, waiting.receipt_id, relief),
      };
      return { recall, moved, successor, stale, relieved: tasks.length };
    },
    { replied, waiting, relief: relief.node_id },
  );
  expect(outcome.recall).toEqual({ ok: false, reason: "already_terminal", error: "task_already_terminal" });
  expect(outcome.moved).toBe("transferred");
  expect(outcome.successor).toMatchObject({ status: "queued" });
  expect(outcome.successor.task_id).not.toBe(waiting.task_id);
  expect(outcome.stale).toEqual({ successor: "changed", original: "changed" });
  // The stale attempts moved nothing.
  expect(outcome.relieved).toBe(1);
  const rows = await tasksOf(personal);
  expect(rows.filter((t) => t.to_name === "relief").map((t) => [t.task_id, t.status])).toEqual([[outcome.successor.task_id, "queued"]]);
  expect(rows.find((t) => t.task_id === waiting.task_id)?.status).toBe("transferred");

  const edit = await main.evaluate(async () => {
    const w = window as unknown as E2eWindow;
    const { profiles } = await w.__RAVO_E2E__.platform();
    const { createScheduledTask, updateScheduledTask, ScheduledTaskError } = await w.__RAVO_E2E__.domain();
    const cfg = await profiles.loadConfig();
    const { scheduled_task: created } = await createScheduledTask(cfg, { to_name: "near", task: "daily digest", cron: "0 9 * * *" });
    const { scheduled_task: updated } = await updateScheduledTask(cfg, created, { task: "daily digest, shorter" });
    try {
      await updateScheduledTask(cfg, created, { task: "from a stale copy" });
      return { created: created.revision, updated: updated.revision, stale: "accepted" };
    } catch (error) {
      const e = error as { name: string; status: number; code: string };
      return {
        created: created.revision,
        updated: updated.revision,
        stale: { typed: error instanceof ScheduledTaskError, name: e.name, status: e.status, code: e.code },
      };
    }
  });
  expect(edit).toEqual({
    created: 1,
    updated: 2,
    stale: { typed: true, name: "ScheduledTaskError", status: 409, code: "revision_conflict" },
  });
  const { body: kept } = await hubCall<{ scheduled_tasks: Array<{ task: string; revision: number }> }>(
    "GET",
    `/api/scheduled-tasks?network_id=${personal}`,
  );
  expect(kept.scheduled_tasks.map((s) => [s.task, s.revision])).toEqual([["daily digest, shorter", 2]]);
});
