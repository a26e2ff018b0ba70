import { describe, expect, it } from "vitest";
import { dashboardRequestIdForLocalId } from "#/hub/send/requestId";
import type { ChatRow } from "./chatRow";
import { echoSupersededByFetched, matchFetchedEchoes, type LocalSend } from "./echo";

const T0 = Date.UTC(2025, 0, 5, 3, 0, 0);
const hubAt = (ms: number) => new Date(ms).toISOString().replace("T", " ").slice(0, 19);
const ID_A = "dreq_0123456789abcdef0123456789abcdef";
const ID_B = "dreq_fedcba9876543210fedcba9876543210";

const fetchedRow = (taskId: string, content: string, at: number, extra: Partial<ChatRow> = {}): ChatRow => ({
  task_id: taskId,
  from_name: "alice",
  to_name: "bot",
  content,
  created_at: hubAt(at),
  ...extra,
});
const send = (id: string, content: string, createdAt: number, extra: Partial<LocalSend> = {}): LocalSend => ({ id, content, createdAt, ...extra });
const ctx = { alias: "bot" };

describe("echo matching", () => {
  it.each<[string, LocalSend[], ChatRow[], string[], Partial<typeof ctx & { clockOffsetMs: number }>?]>([
    [
      "request id matches although the Hub edited the text",
      [send(ID_A, "hello", T0, { pending: true })],
      [fetchedRow("t1", "hello (edited)", T0 + 3_600_000, { meta_json: JSON.stringify({ client_request_id: ID_A }) })],
      [ID_A],
    ],
    [
      "request id in a parsed meta object",
      [send(ID_A, "x", T0, { pending: true, inFlight: true })],
      [fetchedRow("t1", "y", T0, { meta: { client_request_id: ID_A } })],
      [ID_A],
    ],
    [
      "a derived id of an older local id",
      [send("local-1", "x", T0, { pending: true })],
      [fetchedRow("t1", "y", T0, { meta_json: JSON.stringify({ client_request_id: dashboardRequestIdForLocalId("local-1") }) })],
      ["local-1"],
    ],
    ["the task id returned by the send", [send(ID_A, "x", T0, { confirmedTaskId: "t7" })], [fetchedRow("t7", "other", T0)], [ID_A]],
    ["same text within six minutes", [send(ID_A, " ok ", T0)], [fetchedRow("t1", "ok", T0 + 359_000)], [ID_A]],
    ["same text after six minutes", [send(ID_A, "ok", T0)], [fetchedRow("t1", "ok", T0 + 361_000)], []],
    ["a Hub row two minutes older than the send", [send(ID_A, "ok", T0)], [fetchedRow("t1", "ok", T0 - 120_000)], []],
    ["a Hub row shortly before the send (clock skew)", [send(ID_A, "ok", T0)], [fetchedRow("t1", "ok", T0 - 30_000)], [ID_A]],
    [
      "Hub clock ahead by ten minutes is corrected",
      [send(ID_A, "ok", T0)],
      [fetchedRow("t1", "ok", T0 + 600_000 + 10_000)],
      [ID_A],
      { clockOffsetMs: 600_000 },
    ],
    ["a pending row is kept by text", [send(ID_A, "ok", T0, { pending: true })], [fetchedRow("t1", "ok", T0)], []],
    ["a send still running is never removed by text", [send(ID_A, "ok", T0, { inFlight: true })], [fetchedRow("t1", "ok", T0)], []],
    ["a row carrying another request id is no text match", [send(ID_A, "ok", T0)], [fetchedRow("t1", "ok", T0, { meta_json: JSON.stringify({ client_request_id: ID_B }) })], []],
    ["the agent's own outgoing row", [send(ID_A, "ok", T0)], [fetchedRow("t1", "ok", T0, { from_name: "bot", to_name: "carol" })], []],
    ["a row sent by a node", [send(ID_A, "ok", T0)], [fetchedRow("t1", "ok", T0, { from_node_id: "n1" })], []],
    [
      "'ok' twice with one Hub row confirms only the older entry",
      [send(ID_B, "ok", T0 + 20_000), send(ID_A, "ok", T0)],
      [fetchedRow("t1", "ok", T0 + 1_000)],
      [ID_A],
    ],
    [
      "a row taken by a successful send is not matched by text again",
      [send(ID_A, "ok", T0, { confirmedTaskId: "t1" }), send(ID_B, "ok", T0 + 1_000)],
      [fetchedRow("t1", "ok", T0 + 500)],
      [ID_A],
    ],
    [
      "a row matched by request id is not matched by text again",
      [send(ID_A, "ok", T0, { pending: true }), send(ID_B, "ok", T0 + 1_000)],
      [fetchedRow("t1", "ok", T0 + 500, { meta_json: JSON.stringify({ client_request_id: ID_A }) })],
      [ID_A],
    ],
    ["broken meta reads as no request id", [send(ID_A, "ok", T0)], [fetchedRow("t1", "ok", T0, { meta_json: "{" })], [ID_A]],
  ])("%s", (_n, locals, fetched, expected, extra = {}) => {
    expect([...matchFetchedEchoes(locals, fetched, { ...ctx, ...extra })].sort()).toEqual([...expected].sort());
  });

  it("a page-wide claimed task id is no candidate", () => {
    expect(matchFetchedEchoes([send(ID_A, "ok", T0)], [fetchedRow("t1", "ok", T0)], { ...ctx, claimedTaskIds: new Set(["t1"]) }).size).toBe(0);
  });

  it("reads a local row's marks", () => {
    const local: ChatRow = { _localId: ID_A, content: "ok", created_at: new Date(T0).toISOString(), _pending: true };
    const fetched = [fetchedRow("t1", "ok", T0)];
    expect(echoSupersededByFetched(local, fetched, ctx)).toBe(false);
    expect(echoSupersededByFetched({ ...local, _pending: false }, fetched, ctx)).toBe(true);
    expect(echoSupersededByFetched({ ...local, _pending: false }, fetched, ctx, () => true)).toBe(false);
    expect(echoSupersededByFetched(fetched[0], fetched, ctx)).toBe(false);
  });
});
