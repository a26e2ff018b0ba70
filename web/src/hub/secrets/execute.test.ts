// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { setLanguagePreference } from "#/i18n/translate";
import { reply } from "../fakeFetchCalls";
import type { BatchCellGroup, SecretGrant } from "./batch";
import { executeBatchSecretGrantsWithFallback, type BatchPlan } from "./execute";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "net1" };
const nodes = (n: number) => Array.from({ length: n }, (_, i) => ({ target_type: "node" as const, target_id: `n${i}` }));
const grant = (vault_key: string, target_id: string, extra: Partial<SecretGrant> = {}): SecretGrant => ({
  grant_id: `g-${vault_key}-${target_id}`,
  vault_key,
  target_type: "node",
  target_id,
  target_env_name: vault_key,
  status: "active",
  expires_at: null,
  ...extra,
});

type Route = (body: Record<string, unknown>, url: string) => Promise<Response>;
// Answers by method and path; the batch route echoes every cell as created
// unless a test scripts it otherwise.
function hub(routes: { batch?: Route[]; grants?: SecretGrant[][] | (() => SecretGrant[]); create?: Route[] }) {
  const batch = [...(routes.batch ?? [])];
  const create = [...(routes.create ?? [])];
  const reads = Array.isArray(routes.grants) ? [...routes.grants] : null;
  fetchMock.mockImplementation(async (url, init) => {
    const path = new URL(url).pathname;
    const body = init?.body ? (JSON.parse(String(init.body)) as Record<string, unknown>) : {};
    if (path === "/api/secrets/grants/batch") {
      const next = batch.shift();
      if (next) return next(body, url);
      const keys = body.vault_keys as string[];
      const targets = body.targets as Array<{ target_type: string; target_id: string }>;
      return reply({ ok: true, results: keys.flatMap((k) => targets.map((x) => ({ vault_key: k, ...x, ok: true, created: true }))) });
    }
    if (path === "/api/secrets/grants" && init?.method === "GET") {
      const grants = typeof routes.grants === "function" ? routes.grants() : (reads?.shift() ?? []);
      return reply({ ok: true, grants });
    }
    if (path === "/api/secrets/grants" && init?.method === "POST") {
      const next = create.shift();
      if (next) return next(body, url);
      const targets = body.targets as Array<{ target_type: string; target_id: string }>;
      return reply({ ok: true, grants: targets.map((x) => ({ grant_id: `new-${x.target_id}`, vault_key: body.vault_key, ...x, target_env_name: body.target_env_name, status: "active" })) });
    }
    return reply({ error: "unexpected" }, 599);
  });
}
const batchCalls = () => fetchMock.mock.calls.filter(([url]) => url.includes("/grants/batch"));
const lost = () => Promise.reject(new DOMException("The operation timed out.", "TimeoutError"));
const plan = (groups: BatchCellGroup[], extra: Partial<BatchPlan> = {}): BatchPlan => ({ groups, ...extra });
const noSleep = vi.fn(async () => {});

beforeEach(() => {
  fetchMock.mockReset();
  noSleep.mockClear();
  setLanguagePreference("zh");
});

describe("chunked batches", () => {
  it("sends 3 keys × 150 targets as three requests and keeps every result", async () => {
    hub({});
    const out = await executeBatchSecretGrantsWithFallback(cfg, plan([{ keys: ["A", "B", "C"], targets: nodes(150) }]));
    expect(batchCalls().map(([, init]) => (JSON.parse(String(init?.body)).targets as unknown[]).length)).toEqual([66, 66, 18]);
    expect(out).toMatchObject({ ok: true, summary: { total: 450, created: 450 } });
  });

  it.each<[string, number, Record<string, unknown>]>([
    ["waits for another batch and resends", 2, { ok: true, summary: { created: 450 } }],
    ["gives up after three retries, the rest not attempted", 4, { ok: false, code: "batch_in_progress", summary: { created: 198, not_attempted: 252 } }],
  ])("a chunk answered batch_in_progress: %s", async (_name, busyAnswers, expected) => {
    const busy: Route = () => reply({ error: "batch_in_progress" }, 409);
    const first: Route = (body) => reply({ ok: true, results: (body.vault_keys as string[]).flatMap((k) => (body.targets as object[]).map((x) => ({ vault_key: k, ...x, ok: true, created: true }))) });
    hub({ batch: [first, ...Array.from({ length: busyAnswers }, () => busy)] });
    const out = await executeBatchSecretGrantsWithFallback(cfg, plan([{ keys: ["A", "B", "C"], targets: nodes(150) }]), null, { sleep: noSleep });
    expect(out).toMatchObject(expected);
    expect(noSleep).toHaveBeenCalledTimes(Math.min(busyAnswers, 3));
  });

  it.each<[string, number, Record<string, unknown>]>([
    ["on the first chunk falls back to single grants", 0, { ok: true, usedFallback: true, summary: { created: 3 } }],
    ["on a later chunk fails", 1, { ok: false, code: "route_not_found" }],
  ])("a missing batch route %s", async (_name, at, expected) => {
    const missing: Route = () => reply({ error: "not_found" }, 404);
    const ok: Route = (body) => reply({ ok: true, results: (body.targets as object[]).map((x) => ({ vault_key: "A", ...x, ok: true, created: true })) });
    hub({ batch: at === 0 ? [missing] : [ok, missing] });
    const groups = at === 0 ? [{ keys: ["A"], targets: nodes(3) }] : [{ keys: ["A"], targets: nodes(150) }];
    expect(await executeBatchSecretGrantsWithFallback(cfg, plan(groups))).toMatchObject(expected);
  });

  it("a lost answer is checked against the Hub's grants; a cell not yet visible waits for the settle window", async () => {
    let clock = 1_000_000;
    hub({ batch: [() => ((clock += 10_000), lost())], grants: [[grant("A", "n0"), grant("A", "n1")]] });
    const out = await executeBatchSecretGrantsWithFallback(cfg, plan([{ keys: ["A"], targets: nodes(3) }]), null, { now: () => clock });
    expect(out).toMatchObject({ ok: false, code: "outcome_uncertain", reconcileReadyAt: 1_025_000 });
    expect(out.results.map((r) => r.reconciled)).toEqual(["applied", "applied", "uncertain"]);
    expect(out.error).toContain("最长约 20 秒");
  });

  it("a lost chunk that the grants show in full counts as done; later chunks are not attempted when it does not", async () => {
    hub({ batch: [lost], grants: [nodes(3).map((x) => grant("A", x.target_id))] });
    expect(await executeBatchSecretGrantsWithFallback(cfg, plan([{ keys: ["A"], targets: nodes(3) }]))).toMatchObject({ ok: true, summary: { total: 3, applied: 3 } });

    let clock = 0;
    hub({ batch: [() => ((clock += 30_000), lost())], grants: [[grant("A", "n0")]] });
    const out = await executeBatchSecretGrantsWithFallback(cfg, plan([{ keys: ["A"], targets: nodes(150) }]), null, { now: () => clock });
    expect(out).toMatchObject({ ok: false, code: "reconciled_partial", summary: { applied: 1, failed: 99, not_attempted: 50 } });
  });

  it.each<[string, ExecuteHooksCase]>([
    ["a stop before the second chunk", { stopAfter: 1, code: "stopped" }],
    ["an abort before the first chunk", { abort: true, code: "aborted" }],
  ])("%s keeps finished cells and leaves the rest not attempted", async (_name, c) => {
    hub({});
    let requests = 0;
    const controller = new AbortController();
    if (c.abort) controller.abort();
    fetchMock.mockImplementationOnce(async (_url, init) => {
      requests += 1;
      const body = JSON.parse(String(init?.body));
      return reply({ ok: true, results: (body.targets as object[]).map((x) => ({ vault_key: "A", ...x, ok: true, created: true })) });
    });
    const out = await executeBatchSecretGrantsWithFallback(cfg, plan([{ keys: ["A"], targets: nodes(150) }]), controller.signal, {
      shouldStop: () => c.stopAfter !== undefined && requests >= c.stopAfter,
    });
    expect(out).toMatchObject({ ok: false, code: c.code });
    expect(out.summary.created + out.summary.not_attempted).toBe(150);
  });

  it("refuses more than 2000 cells without a request", async () => {
    hub({});
    expect(await executeBatchSecretGrantsWithFallback(cfg, plan([{ keys: ["A", "B", "C"], targets: nodes(700) }]))).toMatchObject({ ok: false, code: "invalid" });
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

type ExecuteHooksCase = { stopAfter?: number; abort?: boolean; code: string };

describe("one key under its own variable name", () => {
  it("reads first, sends only what is new, and tells unchanged, inherited and conflicting targets apart", async () => {
    const existing = [
      grant("A", "n0", { target_env_name: "MY_A" }),
      grant("A", "d1", { target_type: "daemon", target_env_name: "MY_A" }),
      grant("B", "n2", { target_env_name: "MY_A" }),
    ];
    hub({ grants: [existing] });
    const out = await executeBatchSecretGrantsWithFallback(cfg, plan([{ keys: ["A"], targets: nodes(4) }], { targetEnvName: "MY_A", daemonOf: { n1: "d1" } }));
    const sent = fetchMock.mock.calls.filter(([, init]) => init?.method === "POST").map(([, init]) => JSON.parse(String(init?.body)));
    expect(sent).toEqual([{ vault_key: "A", target_env_name: "MY_A", targets: [{ target_type: "node", target_id: "n3" }] }]);
    expect(out.results.map((r) => [r.target_id, r.ok, r.unchanged ?? r.created, r.inherited ?? false, r.error ?? ""])).toEqual([
      ["n0", true, true, false, ""],
      ["n1", true, true, true, ""],
      ["n2", false, undefined, false, "target_env_conflict"],
      ["n3", true, true, false, ""],
    ]);
    expect(out.results[2].message).toBe("这个名字已经给了 B，换个名字或先取消它");
  });

  it.each<[string, number | undefined, Record<string, unknown>]>([
    ["forever: served by the legacy push", undefined, { ok: true, summary: { created: 2 } }],
    ["a limited expiry is refused", 3600, { ok: false, code: "ttl_unsupported_on_legacy_hub" }],
  ])("a Hub without grants, %s", async (_name, ttlSeconds, expected) => {
    fetchMock.mockImplementation(() => reply({}, 404));
    const out = await executeBatchSecretGrantsWithFallback(cfg, plan([{ keys: ["A"], targets: nodes(2) }], { targetEnvName: "MY_A", ttlSeconds }));
    expect(out).toMatchObject(expected);
    if (out.ok) expect(out.results.every((r) => r.legacy)).toBe(true);
  });

  it("a refusal of several targets is retried target by target", async () => {
    const refuse: Route = () => reply({ error: "grant_target_unsupported" }, 400);
    hub({ grants: () => [], create: [refuse, refuse] });
    const out = await executeBatchSecretGrantsWithFallback(cfg, plan([{ keys: ["A"], targets: nodes(2) }], { targetEnvName: "MY_A" }));
    expect(out.results.map((r) => [r.target_id, r.ok, r.error])).toEqual([
      ["n0", false, "grant_target_unsupported"],
      ["n1", true, undefined],
    ]);
  });
});
