import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { executeSessionControl, runSessionControl, sessionControlLine, sessionControlTarget, sessionRecord, sessionScopeKey } from "./client";
import type { SessionState } from "./model";

beforeAll(() => setLanguagePreference("zh"));

const cfg = { serverUrl: "http://hub/", token: "tok", networkId: "net" } as never;
const target = { node_id: "n1", network_id: "net" };
const state = (over: Partial<SessionState> = {}): SessionState => ({ session_id: "ses_1", binding_id: "bind_0001", supported: true, active: true, can_request_background: true, observed_at: 1, ...over });
const RID = "bg_1700000000000_abcdefgh";

// A scripted Hub: the post's answer, then each read's in order.
function hub(post: { status: number; body: unknown } | "lost", reads: Array<{ status: number; body: unknown }> = []) {
  const calls: Array<{ method: string; url: string }> = [];
  const fetch = async (url: string, init?: RequestInit) => {
    const method = init?.method ?? "GET";
    calls.push({ method, url });
    const answer = method === "POST" ? post : reads.shift() ?? { status: 200, body: { ok: true, request_id: RID, status: "pending" } };
    if (answer === "lost") throw new TypeError("pooled_fetch/maybe_sent");
    return new Response(typeof answer.body === "string" ? answer.body : JSON.stringify(answer.body), { status: answer.status });
  };
  let now = 0;
  return { calls, deps: { fetch: fetch as never, now: () => now, sleep: async (ms: number) => void (now += ms) } };
}

describe("running a session control request", () => {
  const done = (result: unknown) => ({ status: 200, body: { ok: true, request_id: RID, status: "done", result } });
  it.each([
    ["processed", { status: 200, body: { ok: true, request_id: RID } }, [done({ state: state({ active: false, can_request_background: false }), outcome: "request_processed" })], { ok: true, outcome: "request_processed" }],
    ["a lost post is unknown and not resent", "lost" as const, [], { ok: false, kind: "unknown" }],
    ["a 404 post is unsupported", { status: 404, body: "" }, [], { ok: false, kind: "unsupported" }],
    ["a 2xx that is not JSON is unsupported", { status: 200, body: "<html>" }, [], { ok: false, kind: "unsupported" }],
    ["a malformed request id", { status: 200, body: { ok: true, request_id: "bg_1_x" } }, [], { ok: false, kind: "unknown" }],
    ["another session's state", { status: 200, body: { ok: true, request_id: RID } }, [done({ state: state({ session_id: "ses_2" }), outcome: "request_processed" })], { ok: false, kind: "changed" }],
    ["an outcome it does not know", { status: 200, body: { ok: true, request_id: RID } }, [done({ state: state(), outcome: "maybe" })], { ok: false, kind: "unknown" }],
    ["expired reads as unknown for a background", { status: 200, body: { ok: true, request_id: RID } }, [{ status: 200, body: { ok: true, request_id: RID, status: "expired" } }], { ok: false, kind: "unknown" }],
    ["a read for another request", { status: 200, body: { ok: true, request_id: RID } }, [{ status: 200, body: { ok: true, request_id: "bg_1700000000000_zzzzzzzz", status: "done" } }], { ok: false, kind: "unknown" }],
  ])("%s", async (_, post, reads, expected) => {
    const h = hub(post, reads);
    const result = await runSessionControl(cfg, target, state(), h.deps);
    expect(result).toMatchObject(expected);
    expect(h.calls.filter((c) => c.method === "POST")).toHaveLength(1);
  });

  it("gives up within its overall wait while reads stay pending", async () => {
    const h = hub({ status: 200, body: { ok: true, request_id: RID } });
    expect(await runSessionControl(cfg, target, state(), { ...h.deps, waitMs: 2000 })).toMatchObject({ ok: false, kind: "unknown", detail: { kind: "timeout" } });
    expect(h.calls.length).toBeLessThanOrEqual(5);
  });

  it("refuses a background request for a state that cannot go there", async () => {
    const h = hub({ status: 200, body: {} });
    expect(await runSessionControl(cfg, target, state({ active: false, can_request_background: false }), h.deps)).toMatchObject({ ok: false, kind: "changed" });
    expect(h.calls).toHaveLength(0);
  });
});

describe("records and the line under the control", () => {
  it("keeps an unknown outcome until a read succeeds, and refuses another background meanwhile", async () => {
    const t2 = { node_id: "n2", network_id: "net" };
    const key = sessionScopeKey(cfg, t2);
    const SC = "sc_1700000000000_abcdefgh";
    const ok = () => hub({ status: 200, body: { ok: true, request_id: SC } }, [{ status: 200, body: { ok: true, request_id: SC, status: "done", result: { state: state() } } }]).deps;
    await executeSessionControl(cfg, t2, "state", ok());
    expect(sessionRecord(key).state?.active).toBe(true);
    const lost = hub("lost");
    await executeSessionControl(cfg, t2, "background", lost.deps);
    expect(sessionRecord(key)).toMatchObject({ unknown: true, notice: expect.stringContaining("无法确认请求结果") });
    expect(await executeSessionControl(cfg, t2, "background", lost.deps)).toBe("refused");
    const failedRead = hub({ status: 503, body: {} });
    await executeSessionControl(cfg, t2, "state", failedRead.deps);
    expect(sessionRecord(key).unknown).toBe(true);
    await executeSessionControl(cfg, t2, "state", ok());
    expect(sessionRecord(key).unknown).toBe(false);
  });

  it.each([
    ["nothing read", { state: null, readAt: 0 }, 0, "尚未读取状态；请先读取，确认前台运行中后再转后台。"],
    ["idle", { state: state({ active: false, can_request_background: false }), readAt: 0 }, 1000, "当前前台空闲，无需转到后台。"],
    ["stale", { state: state(), readAt: 0 }, 30001, "状态已过期，请先刷新。"],
    ["fresh and running", { state: state(), readAt: 0 }, 30000, ""],
  ])("%s", (_, partial, now, line) => {
    expect(sessionControlLine({ busy: "", notice: "", unknown: false, locked: false, ...partial }, now, true)).toBe(line);
  });

  it.each([
    ["an OpenCode session of this alias", { alias: "a", node_id: "n", runtime: "opencode-cli" }, "net", true],
    ["another alias", { alias: "b", node_id: "n", runtime: "opencode-cli" }, "net", false],
    ["another network", { alias: "a", node_id: "n", runtime: "opencode-cli", network_id: "x" }, "net", false],
    ["no network in the session's scope", { alias: "a", node_id: "n", runtime: "opencode-cli" }, undefined, false],
    ["a codex node", { alias: "a", node_id: "n", runtime: "codex-app-server" }, "net", false],
    ["the agent names opencode", { alias: "a", node_id: "n", agent: "OpenCode" }, "net", true],
  ])("target: %s", (_, session, network, expected) => {
    expect(sessionControlTarget(session, "a", network) !== null).toBe(expected);
  });
});
