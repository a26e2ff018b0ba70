// @vitest-environment node
import { afterEach, describe, expect, it } from "vitest";
import { manageDecisions, requestAdvice, type DecisionDeps } from "./client";
import { currentDecisions, decisionEvent, decisionSession, forgetDecisionSessionsForTests } from "./session";

const cfg = { serverUrl: "https://hub.example/", token: "utsv_a", networkId: "n 1" };
const features = { assignment: true, group: false, skill: false, review: true };
const connect = (access = "admin", revision = "3") =>
  decisionEvent(cfg, { type: "connected", user: true, network_id: "n 1", decision_access: access, decision_revision: revision, decisions: { revision, engine: "local", features } });
const settingsBody = (revision: string, enabled = true) => ({
  ok: true,
  network_id: "n 1",
  admin: true,
  settings: { enabled, installed: true, revision, engine: "jev", features, project: "", configured: { jev: true, gemini: false } },
});

interface Sent {
  via: "plain" | "noRedirect";
  url: string;
  init: RequestInit;
}

function fake(reply: (sent: Sent) => Response | Promise<Response>): DecisionDeps & { sent: Sent[] } {
  const sent: Sent[] = [];
  const answer = (s: Sent) => {
    sent.push(s);
    return Promise.resolve(reply(s));
  };
  return {
    sent,
    fetchPlain: (url, init) => answer({ via: "plain", url, init }),
    fetchNoRedirect: (url, init) => answer({ via: "noRedirect", url, init }),
  };
}

const reply = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

afterEach(() => forgetDecisionSessionsForTests());

describe("manageDecisions", () => {
  it("reads the settings on the encoded address and makes them the session's", async () => {
    connect();
    const deps = fake(() => reply(settingsBody("4")));
    const result = await manageDecisions(cfg, null, null, undefined, deps);
    expect(result?.ok).toBe(true);
    expect(deps.sent.map((s) => [s.via, s.url, s.init.method])).toEqual([["plain", "https://hub.example/api/plugins/decisions?network_id=n%201", "GET"]]);
    expect(currentDecisions(cfg)).toEqual({ revision: "4", engine: "jev", features });
  });

  it("sends a typed credential only on the no-redirect path, and other writes the ordinary way", async () => {
    connect();
    const deps = fake(() => reply(settingsBody("5")));
    await manageDecisions(cfg, { action: "configure", engine: "jev", credential: "ts-secret" }, "3", undefined, deps);
    await manageDecisions(cfg, { action: "toggle", enabled: false, scene: "review" }, "5", undefined, deps);
    expect(deps.sent.map((s) => [s.via, s.init.method, JSON.parse(String(s.init.body))])).toEqual([
      ["noRedirect", "PUT", { action: "configure", engine: "jev", credential: "ts-secret", revision: "3" }],
      ["plain", "PUT", { action: "toggle", enabled: false, scene: "review", revision: "5" }],
    ]);
  });

  it("does not read a redirect's body", async () => {
    connect();
    let read = false;
    const deps = fake(() => {
      const r = new Response(null, { status: 302, headers: { Location: "https://elsewhere.example/" } });
      Object.defineProperty(r, "text", { value: () => ((read = true), Promise.resolve("")) });
      return r;
    });
    expect(await manageDecisions(cfg, { action: "configure", engine: "jev", credential: "k" }, "3", undefined, deps)).toEqual({ ok: false, error: "failed" });
    expect(read).toBe(false);
  });

  it.each([
    ["a member", () => connect("member"), cfg],
    ["no session", () => {}, cfg],
    ["no token", () => decisionEvent({ ...cfg, token: "" }, { type: "connected", user: true, decision_access: "admin" }), { ...cfg, token: "" }],
    ["an address naming a user", () => decisionEvent({ ...cfg, serverUrl: "https://u:p@hub.example" }, { type: "connected", user: true, decision_access: "admin" }), { ...cfg, serverUrl: "https://u:p@hub.example" }],
  ])("refuses %s before sending", async (_, setUp, account) => {
    setUp();
    const deps = fake(() => reply(settingsBody("4")));
    expect(await manageDecisions(account, null, null, undefined, deps)).toEqual({ ok: false, error: "permission_denied" });
    expect(deps.sent).toEqual([]);
  });

  it("refuses settings when the session changed while the read ran", async () => {
    connect();
    const deps = fake(() => {
      decisionEvent(cfg, { type: "decision_plugin_changed", network_id: "n 1", decision_revision: "9", decisions: null });
      return reply(settingsBody("4"));
    });
    expect(await manageDecisions(cfg, null, null, undefined, deps)).toEqual({ ok: false, error: "plugin_changed" });
    expect(decisionSession(cfg)?.revision).toBe("9");
  });

  it("tells its own deadline from a cancel", async () => {
    connect();
    const hang: DecisionDeps = {
      timeoutMs: 5,
      fetchPlain: (_, init) => new Promise((_, reject) => init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")))),
    };
    expect(await manageDecisions(cfg, null, null, undefined, hang)).toEqual({ ok: false, error: "timed_out" });
    const cancel = new AbortController();
    const pending = manageDecisions(cfg, null, null, cancel.signal, { ...hang, timeoutMs: 5000 });
    cancel.abort();
    expect(await pending).toBeNull();
  });
});

describe("requestAdvice", () => {
  it("asks with the plugin's revision and engine, and reads the answer", async () => {
    connect();
    const active = currentDecisions(cfg)!;
    const deps = fake(() => reply({ ok: true, network_id: "n 1", revision: "3", scene: "review", count: 2, candidate: { id: "n-qa", label: "qa", detail: "" }, verdict: "supported" }));
    const result = await requestAdvice(cfg, active, "review", { text: "验收：登录可用", evidence: "已完成登录", exclude: "writer" }, undefined, deps);
    expect(result).toEqual({ ok: true, value: { scene: "review", count: 2, candidate: { id: "n-qa", label: "qa", detail: "" }, verdict: "supported" } });
    expect(JSON.parse(String(deps.sent[0].init.body))).toEqual({ text: "验收：登录可用", evidence: "已完成登录", exclude: "writer", scene: "review", revision: "3", confirm_engine: "local" });
  });

  it("gives up when the plugin changed before or while asking", async () => {
    connect();
    const active = currentDecisions(cfg)!;
    const deps = fake(() => {
      connect("admin", "4");
      return reply({ ok: true, revision: "3", scene: "assignment", count: 0, candidate: null });
    });
    expect(await requestAdvice(cfg, active, "assignment", { text: "登录页" }, undefined, deps)).toEqual({ ok: false, error: "plugin_changed" });
    expect(await requestAdvice(cfg, active, "assignment", { text: "登录页" }, undefined, deps)).toEqual({ ok: false, error: "plugin_changed" });
    expect(deps.sent).toHaveLength(1);
    expect(await requestAdvice(cfg, currentDecisions(cfg)!, "skill", { text: "x" }, undefined, deps)).toEqual({ ok: false, error: "plugin_changed" });
  });
});
