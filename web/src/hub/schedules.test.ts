// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("./http", () => ({ appFetch: fetchMock }));

import { fetchCalls, reply } from "./fakeFetchCalls";
import { clearConditionalReads } from "./conditional";
import {
  ScheduledTaskError,
  cancelScheduledTask,
  createExternalScheduleEdit,
  createScheduledTask,
  fetchExternalSchedules,
  fetchScheduledRuns,
  purgeScheduledTask,
  selectOpenIntents,
  setScheduledTaskStatus,
  updateScheduledTask,
} from "./schedules";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "n1" };
const { urlOf, initOf } = fetchCalls(fetchMock);

beforeEach(() => {
  fetchMock.mockReset();
  clearConditionalReads();
});

describe("schedule writes", () => {
  it.each([
    ["a stale revision", 409, { ok: false, error: "revision_conflict", message: "已被修改" }, 409, "revision_conflict", "已被修改"],
    ["an error without message", 400, { error: "bad_cron" }, 400, "bad_cron", "bad_cron"],
    ["ok false on 200", 200, { ok: false, error: "refused" }, 200, "refused", "refused"],
    ["a proxy page", 502, "<html>bad gateway</html>", 502, undefined, "HTTP 502"],
    ["an empty 500", 500, undefined, 500, undefined, "HTTP 500"],
  ])("throw ScheduledTaskError on %s", async (_n, status, body, eStatus, eCode, eMessage) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    const error = await setScheduledTaskStatus(cfg, { schedule_id: "s1", revision: 3 }, "paused").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ScheduledTaskError);
    expect(error).toMatchObject({ name: "ScheduledTaskError", status: eStatus, code: eCode, message: eMessage });
  });

  it.each([
    ["a 204", undefined, 204],
    ["a text reply", "queued", 200],
  ])("return {} for %s", async (_n, body, status) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    expect(await cancelScheduledTask(cfg, "s/1")).toEqual({});
    expect(urlOf(0)).toBe("http://hub/api/scheduled-tasks/s%2F1?network_id=n1");
    expect(initOf(0)).toMatchObject({ method: "DELETE" });
    expect(initOf(0).body).toBeUndefined();
  });

  it("sends the schedule's revision over a patch that names another", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true }));
    await updateScheduledTask(cfg, { schedule_id: "s1", revision: 3 }, { revision: 9, cron: "0 9 * * *" });
    expect(initOf(0)).toMatchObject({ method: "PATCH" });
    expect(JSON.parse(String(initOf(0).body))).toEqual({ revision: 3, cron: "0 9 * * *" });
  });

  it("puts the network in the body of creations and in the query of the rest", async () => {
    fetchMock.mockImplementation(() => reply({ ok: true }));
    await createScheduledTask(cfg, { alias: "a", task: "x" });
    await createExternalScheduleEdit(cfg, "node 1", { schedule_id: "e1", base_revision: "r2", patch: { enabled: false } });
    await purgeScheduledTask(cfg, "s1");
    await fetchScheduledRuns({ ...cfg, networkId: undefined }, "s1");
    expect(urlOf(0)).toBe("http://hub/api/scheduled-tasks");
    expect(JSON.parse(String(initOf(0).body))).toEqual({ alias: "a", task: "x", network_id: "n1" });
    expect(urlOf(1)).toBe("http://hub/api/nodes/node%201/external-schedule-edits");
    expect(JSON.parse(String(initOf(1).body))).toEqual({ network_id: "n1", schedule_id: "e1", base_revision: "r2", patch: { enabled: false } });
    expect(urlOf(2)).toBe("http://hub/api/scheduled-tasks/s1/purge?network_id=n1");
    expect(urlOf(3)).toBe("http://hub/api/scheduled-tasks/s1/runs?limit=50");
  });
});

describe("external schedules", () => {
  const session = (alias: string, node: string, updated: unknown, report: unknown) => ({
    alias,
    node_id: node,
    updated_at: updated,
    external_schedules: report,
  });

  it("keeps the latest report per node, the first on a tie, in locale order", async () => {
    const sessions = [
      session("old", "n-a", "2026-01-01 10:00:00", { schedules: [1], observed_at: "o1" }),
      session("张三", "n-a", "2026-01-01T11:00:00Z", { schedules: [2], observed_at: "o2", error: "partial" }),
      session("bob", "n-b", "2026-01-01 10:00:00", { schedules: [3] }),
      session("bob-later-same-time", "n-b", "2026-01-01T10:00:00Z", { schedules: [4] }),
      session("Alice", "n-c", "garbage", { schedules: [] }),
      session("阿五", "n-d", "", { schedules: [5] }),
      session("李四", "n-e", "2026-01-01", { schedules: "none" }),
      { alias: "no node", external_schedules: { schedules: [] } },
      session("", "n-f", "", { schedules: [6] }),
    ];
    fetchMock.mockReturnValueOnce(reply({ ok: true, sessions }));
    const rows = await fetchExternalSchedules(cfg);
    expect(urlOf(0)).toBe("http://hub/api/status?network_id=n1");
    expect(rows.map((r) => [r.alias, r.schedules])).toEqual([
      ["阿五", [5]],
      ["张三", [2]],
      ["Alice", []],
      ["bob", [3]],
      ["n-f", [6]],
    ]);
    expect(rows[1]).toEqual({ node_id: "n-a", alias: "张三", observed_at: "o2", error: "partial", schedules: [2] });
    expect(rows[3]).toEqual({ node_id: "n-b", alias: "bob", observed_at: "", schedules: [3] });
  });

  it("orders names as the page does", () => {
    expect(["alice", "张三", "Bob", "李四", "阿五"].sort(new Intl.Collator("zh-CN").compare)).toEqual(["阿五", "李四", "张三", "alice", "Bob"]);
  });
});

describe("open intents", () => {
  const NOW = Date.parse("2026-01-02T00:00:00Z");
  const edit = (id: string, schedule: string, status: string, created: string, expires = "2026-01-03 00:00:00", node = "n1") => ({
    id,
    node_id: node,
    schedule_id: schedule,
    status,
    created_at: created,
    expires_at: expires,
  });

  it.each([
    ["a pending edit before expiry", [edit("e1", "s", "pending", "2026-01-01")], ["e1"]],
    ["an expired pending edit", [edit("e1", "s", "pending", "2026-01-01", "2026-01-01 23:59:59")], []],
    ["a pending edit expiring now", [edit("e1", "s", "pending", "2026-01-01", "2026-01-02T00:00:00Z")], []],
    ["an unreadable expiry", [edit("e1", "s", "pending", "2026-01-01", "soon")], []],
    ["a delivered edit past its expiry", [edit("e1", "s", "delivered", "2026-01-01", "2025-01-01")], ["e1"]],
    ["an applied edit", [edit("e1", "s", "applied", "2026-01-01")], []],
    ["the newer of two", [edit("e1", "s", "pending", "2026-01-01 12:00:00"), edit("e2", "s", "delivered", "2026-01-01 08:00:00")], ["e1"]],
    ["the first of two created together", [edit("e1", "s", "pending", "2026-01-01"), edit("e2", "s", "pending", "2026-01-01")], ["e1"]],
    ["one per schedule and node", [edit("e1", "s", "pending", "2026-01-01"), edit("e2", "t", "pending", "2026-01-01"), edit("e3", "s", "pending", "2026-01-01", undefined, "n2")], ["e1", "e2", "e3"]],
  ])("%s", (_n, edits, expected) => {
    expect([...selectOpenIntents(edits, NOW).values()].map((e) => e.id)).toEqual(expected);
  });

  it("passes over entries of the Hub's list that are no edit", () => {
    const edits = [null, 5, "e0", [], edit("e1", "s", "pending", "2026-01-01")] as unknown as ReturnType<typeof edit>[];
    expect([...selectOpenIntents(edits, NOW).values()].map((e) => e.id)).toEqual(["e1"]);
  });

  it("keys by node and schedule", () => {
    expect([...selectOpenIntents([edit("e1", "s", "delivered", "x")], NOW).keys()]).toEqual(["n1:s"]);
  });
});
