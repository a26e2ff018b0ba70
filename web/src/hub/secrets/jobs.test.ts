// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { setLanguagePreference } from "#/i18n/translate";
import { reply } from "../fakeFetchCalls";
import {
  BatchGrantBusyError,
  batchGrantScope,
  clearAllBatchGrantSessions,
  getBatchGrantSession,
  isBatchGrantInFlight,
  reconcileBatchGrantSession,
  retryBatchGrantSession,
  startBatchGrantJob,
  stopBatchGrantScope,
  subscribeBatchGrantSession,
} from "./jobs";
import type { BatchPlan } from "./execute";

const cfg = { serverUrl: "http://hub/", token: "tok", networkId: "net1", profileId: "p1" };
const plan = (keys: string[], extra: Partial<BatchPlan> = {}): BatchPlan => ({ groups: [{ keys, targets: [{ target_type: "node", target_id: "n1" }, { target_type: "daemon", target_id: "d1" }] }], ...extra });
const targets = [
  { id: "node:n1", kind: "node" as const, nodeId: "n1", alias: "dev" },
  { id: "daemon:d1", kind: "daemon" as const, nodeId: "d1", alias: "工作站" },
];

// The batch route answers when the test lets it.
const held: Array<() => void> = [];
const release = () => held.splice(0).forEach((r) => r());
function holdBatch(extra: Record<string, unknown> = {}) {
  fetchMock.mockImplementation(async (_url, init) => {
    await new Promise<void>((resolve) => held.push(resolve));
    const body = JSON.parse(String(init?.body));
    return reply({ ok: true, results: (body.vault_keys as string[]).flatMap((k) => (body.targets as object[]).map((x) => ({ vault_key: k, ...x, ok: true, created: true, ...extra }))) });
  });
}

beforeEach(() => {
  fetchMock.mockReset();
  setLanguagePreference("zh");
});
afterEach(() => clearAllBatchGrantSessions());

describe("batch grant jobs", () => {
  it("a second start of the same batch joins it; another batch in the scope is refused", async () => {
    holdBatch();
    const first = startBatchGrantJob(cfg, { plan: plan(["A", "B"]), targets });
    expect(startBatchGrantJob(cfg, { plan: plan(["B", "A"]), targets })).toBe(first);
    expect(() => startBatchGrantJob(cfg, { plan: plan(["A", "B"], { ttlSeconds: 3600 }), targets })).toThrow(BatchGrantBusyError);
    expect(() => startBatchGrantJob(cfg, { plan: plan(["C"]), targets })).toThrow("当前网络正在执行另一笔批量授权，请等待完成后再试");
    // Another network of the same account is another scope.
    expect(() => startBatchGrantJob({ ...cfg, networkId: "net2" }, { plan: plan(["C"]), targets })).not.toThrow();
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(2));
    release();
    await vi.waitFor(() => expect(isBatchGrantInFlight(batchGrantScope(cfg))).toBe(false));
  });

  it("keeps the session for a screen that comes back, with machine labels marked", async () => {
    holdBatch();
    const seen: string[] = [];
    const scope = batchGrantScope(cfg);
    subscribeBatchGrantSession(scope, (s) => s && seen.push(s.phase));
    const job = startBatchGrantJob(cfg, { plan: plan(["A"]), targets });
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalled());
    release();
    await job;
    expect(getBatchGrantSession(scope)).toMatchObject({ phase: "done", keys: ["A"], targets: [{ id: "node:n1", label: "dev" }, { id: "daemon:d1", label: "工作站（整台机器）" }], outcome: { summary: { created: 2 } } });
    expect(seen[0]).toBe("running");
    expect(seen.at(-1)).toBe("done");
  });

  it("a stopped scope's job no longer writes its session", async () => {
    holdBatch();
    const scope = batchGrantScope(cfg);
    const job = startBatchGrantJob(cfg, { plan: plan(["A"]), targets });
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalled());
    stopBatchGrantScope(scope);
    release();
    await job;
    expect(getBatchGrantSession(scope)).toBeNull();
  });

  it("serves legacy cells by the push and moves the ones that failed to the failed list", async () => {
    holdBatch({ legacy: true });
    const push = vi.fn(async (cell: { target_id: string }) => cell.target_id === "n1");
    const job = startBatchGrantJob(cfg, { plan: plan(["A"]), targets, legacyPush: push });
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalled());
    release();
    const out = await job;
    expect(push).toHaveBeenCalledTimes(2);
    expect(out.results.map((r) => [r.target_id, r.ok, r.error])).toEqual([
      ["n1", true, undefined],
      ["d1", false, "legacy_push_failed"],
    ]);
    expect(getBatchGrantSession(batchGrantScope(cfg))?.legacyText).toBe("旧版目标兼容同步：1 项成功，1 项失败（已移入失败列表可一键重试）。");
  });

  it("pushes a machine's legacy cells one at a time, other machines alongside", async () => {
    holdBatch({ legacy: true });
    const events: string[] = [];
    const push = async (cell: { target_id: string }) => {
      events.push(`start ${cell.target_id}`);
      await new Promise((resolve) => setTimeout(resolve, 1));
      events.push(`end ${cell.target_id}`);
      return true;
    };
    const twoMachines = { groups: [{ keys: ["A"], targets: ["n1", "d1", "n2"].map((id) => ({ target_type: (id[0] === "d" ? "daemon" : "node") as "node" | "daemon", target_id: id })) }], daemonOf: { n1: "d1", n2: "d2" } };
    const job = startBatchGrantJob(cfg, { plan: twoMachines, targets, legacyPush: push });
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalled());
    release();
    await job;
    expect(events.slice(0, 2)).toEqual(["start n1", "start n2"]);
    expect(events.indexOf("start d1")).toBeGreaterThan(events.indexOf("end n1"));
  });
});

describe("after a job", () => {
  const grant = (vault_key: string, target_id: string, target_type = "node") => ({ grant_id: `g-${target_id}`, vault_key, target_type, target_id, target_env_name: vault_key, status: "active", expires_at: null });

  it("checks again the cells a lost answer left uncertain, and retries only the failed ones", async () => {
    let clock = 1_000_000;
    const now = () => clock;
    // The batch answer is lost; the Hub shows the node's grant only later.
    const grantsSeen: unknown[][] = [[], [grant("A", "n1")], [grant("A", "n1")]];
    fetchMock.mockImplementation(async (url, init) => {
      const path = new URL(url).pathname;
      if (path === "/api/secrets/grants/batch") {
        const body = JSON.parse(String(init?.body));
        if (fetchMock.mock.calls.filter(([u]) => u.includes("/batch")).length === 1) throw new DOMException("The operation timed out.", "TimeoutError");
        return reply({ ok: true, results: (body.targets as object[]).map((x) => ({ vault_key: "A", ...x, ok: true, created: true })) });
      }
      return reply({ ok: true, grants: grantsSeen.shift() ?? [] });
    });
    const scope = batchGrantScope(cfg);
    const first = await startBatchGrantJob(cfg, { plan: plan(["A"]), targets, now, hooks: { now } });
    expect(first).toMatchObject({ code: "outcome_uncertain" });
    clock += 30_000;
    const checked = await reconcileBatchGrantSession(cfg, { now });
    expect(checked?.results.map((r) => [r.target_id, r.reconciled])).toEqual([
      ["n1", "applied"],
      ["d1", "not_applied"],
    ]);
    const retried = await retryBatchGrantSession(cfg, { targets, now });
    expect(retried).toMatchObject({ ok: true, summary: { total: 2, created: 1, applied: 1 } });
    const lastBatch = fetchMock.mock.calls.filter(([u]) => u.includes("/batch")).at(-1);
    expect(JSON.parse(String(lastBatch?.[1]?.body)).targets).toEqual([{ target_type: "daemon", target_id: "d1" }]);
    expect(getBatchGrantSession(scope)?.phase).toBe("done");
  });
});
