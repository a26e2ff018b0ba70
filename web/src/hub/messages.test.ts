// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("./http", () => ({ appFetch: fetchMock }));

import { clearConditionalReads } from "./conditional";
import {
  ackAgentMessages,
  ackUserMessages,
  fetchChatUserMessages,
  fetchReplyInbox,
  forgetMessageWindows,
  hubTs,
  stripHumanDms,
  stripSystemNotices,
  userMessagesPath,
  type MessageRow,
} from "./messages";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "n1" };
const reply = (body: unknown, status = 200) => Promise.resolve(new Response(JSON.stringify(body), { status }));
const queryOf = (call: number) => new URL(fetchMock.mock.calls[call][0]).searchParams;
const NOW = Date.parse("2026-03-10T12:00:00Z");

beforeEach(() => {
  fetchMock.mockReset();
  clearConditionalReads();
  forgetMessageWindows();
});

describe("hub times", () => {
  it.each([
    ["2026-03-10T11:22:33.456Z", "2026-03-10 11:22:33"],
    ["2026-03-10 11:22:33", "2026-03-10 11:22:33"],
    ["", null],
    [42, null],
  ])("hubTs(%j)", (value, expected) => {
    expect(hubTs(value)).toBe(expected);
  });
  it("builds the person-messages path with a floored limit and a trimmed network", () => {
    expect(userMessagesPath(0.4, "  n 1 ")).toBe("/api/messages?scope=user&limit=1&network_id=n%201");
    expect(userMessagesPath(50, " ")).toBe("/api/messages?scope=user&limit=50");
  });
});

describe("reply inbox", () => {
  it("reads incrementally within ten minutes, replacing edited rows and keeping 300", async () => {
    const first = Array.from({ length: 300 }, (_, i) => ({
      id: `m${String(i).padStart(3, "0")}`,
      created_at: `2026-03-10 1${Math.floor(i / 60)}:${String(i % 60).padStart(2, "0")}:00`,
      content: "v1",
    }));
    fetchMock.mockReturnValueOnce(reply({ ok: true, messages: first }));
    await fetchReplyInbox(cfg, NOW);
    expect(queryOf(0).get("since")).toBe("2026-03-03 12:00:00");
    expect(queryOf(0).get("limit")).toBe("300");

    const newest = first[299];
    fetchMock.mockReturnValueOnce(reply({ ok: true, messages: [{ ...newest, content: "edited" }, { id: "new", created_at: "2026-03-10 15:00:00" }] }));
    const body = await fetchReplyInbox(cfg, NOW + 5 * 60000);
    expect(queryOf(1).get("since")).toBe("2026-03-10 14:58:00");
    const rows = body.messages as MessageRow[];
    expect(rows).toHaveLength(300);
    expect(rows[0].id).toBe("new");
    expect(rows[1]).toMatchObject({ id: newest.id, content: "edited" });
    expect(rows.some((r) => r.id === "m000")).toBe(false);
  });

  it.each([
    ["after ten minutes", { ...cfg }, 10 * 60000],
    ["for another network", { ...cfg, networkId: "n2" }, 1000],
  ])("reads fully again %s", async (_n, next, later) => {
    fetchMock.mockReturnValueOnce(reply({ messages: [{ id: "a", created_at: "2026-03-10 11:00:00" }] }));
    await fetchReplyInbox(cfg, NOW);
    fetchMock.mockReturnValueOnce(reply({ messages: [] }));
    expect((await fetchReplyInbox(next, NOW + later)).messages).toEqual([]);
    expect(queryOf(1).get("since")).toBe(new Date(NOW + later - 604800000).toISOString().replace("T", " ").slice(0, 19));
  });

  it("keeps the cache when a read fails", async () => {
    fetchMock.mockReturnValueOnce(reply({ messages: [{ id: "a", created_at: "2026-03-10 11:00:00" }] }));
    await fetchReplyInbox(cfg, NOW);
    fetchMock.mockReturnValueOnce(reply({}, 503));
    await expect(fetchReplyInbox(cfg, NOW + 1000)).rejects.toThrow("HTTP 503");
    fetchMock.mockReturnValueOnce(reply({ messages: [] }));
    expect((await fetchReplyInbox(cfg, NOW + 2000)).messages).toHaveLength(1);
  });
});

describe("person-messages window", () => {
  const rows = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => ({ message_id: `${prefix}${i}`, created_at: `2026-03-10 10:00:${String(i).padStart(2, "0")}` }));

  it("a poll of 50 rows that overlaps nothing triggers a full read of 200", async () => {
    fetchMock.mockReturnValueOnce(reply({ messages: rows("a", 3) }));
    await fetchChatUserMessages(cfg, NOW);
    fetchMock.mockReturnValueOnce(reply({ messages: rows("b", 50) }));
    fetchMock.mockReturnValueOnce(reply({ messages: rows("c", 2) }));
    expect((await fetchChatUserMessages(cfg, NOW + 1000)).messages).toHaveLength(2);
    expect([0, 1, 2].map((i) => queryOf(i).get("limit"))).toEqual(["200", "50", "200"]);
  });

  it("merges a short poll", async () => {
    fetchMock.mockReturnValueOnce(reply({ messages: rows("a", 3) }));
    await fetchChatUserMessages(cfg, NOW);
    fetchMock.mockReturnValueOnce(reply({ messages: [{ message_id: "z", created_at: "2026-03-10 11:00:00" }] }));
    const merged = (await fetchChatUserMessages(cfg, NOW + 1000)).messages as MessageRow[];
    expect(merged.map((r) => r.message_id)).toEqual(["z", "a2", "a1", "a0"]);
  });
});

describe("notice filters", () => {
  it("removes due reminders and corrects the counters", () => {
    const body = {
      messages: [
        { message_id: "1", kind: "task_due", from_session: "任务提醒", acked: 0 },
        { message_id: "2", kind: "task_due", from_session: "任务提醒", acked: 0 },
        { message_id: "3", from_session: "alice" },
      ],
      unread: 3,
      pending_count: 1,
      unread_total: 4,
      unread_by_agent: { 任务提醒: 1, alice: 1 },
    };
    expect(stripSystemNotices(body)).toEqual({
      messages: [{ message_id: "3", from_session: "alice" }],
      unread: 1,
      pending_count: 0,
      unread_total: 3,
      unread_by_agent: { alice: 1 },
    });
  });

  it("removes person-to-person rows of known and row senders", () => {
    const body = {
      messages: [{ message_id: "1", kind: "human_dm", from_session: "carol", acked: 1 }, { message_id: "2" }],
      unread: 5,
      unread_by_agent: { carol: 2, dave: 1, bot: 2 },
    };
    expect(stripHumanDms(body, ["dave"])).toEqual({ messages: [{ message_id: "2" }], unread: 2, unread_by_agent: { bot: 2 } });
    const plain = { messages: [{ message_id: "x" }], unread: 1 };
    expect(stripHumanDms(plain, [])).toBe(plain);
  });
});

describe("acknowledgements", () => {
  it("sends at most 500 ids and nothing for none", async () => {
    expect(await ackUserMessages(cfg, [])).toBe(0);
    expect(fetchMock).not.toHaveBeenCalled();
    fetchMock.mockReturnValueOnce(reply({ ok: true, acked: 500 }));
    expect(await ackUserMessages(cfg, Array.from({ length: 600 }, (_, i) => `m${i}`))).toBe(500);
    expect(JSON.parse(fetchMock.mock.calls[0][1]?.body as string).message_ids).toHaveLength(500);
    fetchMock.mockReturnValueOnce(reply({}, 500));
    await expect(ackUserMessages(cfg, ["a"])).rejects.toThrow("ack failed: HTTP 500");
  });

  it.each([
    [{ ok: true, scope: "agent", acked: 2 }, 200, { supported: true, acked: 2 }],
    [{ ok: true, acked: 2 }, 200, { supported: false, acked: 2 }],
    [{ ok: false, error: "bad" }, 400, { supported: false, acked: 0 }],
  ])("agent ack %j (%i)", async (body, status, expected) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    expect(await ackAgentMessages(cfg, "bot")).toEqual(expected);
  });
});
