// @vitest-environment node
import { afterEach, describe, expect, it } from "vitest";
import { commitSettings, currentDecisions, decisionEvent, decisionSession, disconnectDecisions, forgetDecisionSessionsForTests, MAX_DECISION_SESSIONS, subscribeDecisions } from "./session";

const account = { serverUrl: "https://hub.example/", networkId: "n1", token: "utsv_a" };
const features = { assignment: true, group: false, skill: false, review: true };
const connected = (extra: Record<string, unknown> = {}) => ({
  type: "connected",
  user: true,
  network_id: "n1",
  decision_access: "admin",
  decision_revision: "3",
  decisions: { revision: "3", engine: "local", features },
  ...extra,
});

afterEach(() => forgetDecisionSessionsForTests());

describe("decision sessions from the stream", () => {
  it.each([
    ["a plugin of the named revision is in force", connected(), { admin: true, revision: "3", active: { revision: "3", engine: "local", features } }],
    ["a member sees it too, without administering it", connected({ decision_access: "member" }), { admin: false, revision: "3", active: { revision: "3", engine: "local", features } }],
    ["another revision than the one named leaves none in force", connected({ decisions: { revision: "2", engine: "local", features } }), { admin: true, revision: "3", active: null }],
    ["an unknown engine leaves none", connected({ decisions: { revision: "3", engine: "oracle", features } }), { admin: true, revision: "3", active: null }],
    ["a scene flag that is not a boolean leaves none", connected({ decisions: { revision: "3", engine: "jev", features: { ...features, review: 1 } } }), { admin: true, revision: "3", active: null }],
    ["no revision, no plugin", connected({ decision_revision: null }), { admin: true, revision: null, active: null }],
    ["a viewer has no session", connected({ decision_access: "viewer" }), null],
    ["an event of another network is ignored", connected({ network_id: "n2" }), null],
    ["a connection that is not the user's is ignored", connected({ user: false }), null],
  ])("%s", (_, event, expected) => {
    decisionEvent(account, event);
    expect(decisionSession(account)).toEqual(expected);
  });

  it("a viewer's connection removes a session held before", () => {
    decisionEvent(account, connected());
    decisionEvent(account, connected({ decision_access: "viewer" }));
    expect(decisionSession(account)).toBeNull();
  });

  it("a change keeps the admin flag, and a change without a session is ignored", () => {
    const other = { ...account, token: "utsv_b" };
    decisionEvent(other, { type: "decision_plugin_changed", network_id: "n1", decision_revision: "4", decisions: { revision: "4", engine: "gemini", features } });
    expect(decisionSession(other)).toBeNull();
    decisionEvent(account, connected({ decision_access: "member" }));
    decisionEvent(account, { type: "decision_plugin_changed", network_id: "n1", decision_revision: "4", decisions: { revision: "4", engine: "gemini", features } });
    expect(decisionSession(account)).toEqual({ admin: false, revision: "4", active: { revision: "4", engine: "gemini", features } });
  });

  it("an update that changes nothing keeps the plugin object and tells no one", () => {
    decisionEvent(account, connected());
    const held = currentDecisions(account);
    let told = 0;
    const stop = subscribeDecisions(() => told++);
    decisionEvent(account, connected({ decisions: { revision: "3", engine: "local", features: { ...features } } }));
    expect(currentDecisions(account)).toBe(held);
    expect(told).toBe(0);
    disconnectDecisions(account);
    expect(told).toBe(1);
    stop();
  });

  it("keys by server without trailing slashes, network and token, and keeps the newest sixteen", () => {
    decisionEvent(account, connected());
    expect(decisionSession({ ...account, serverUrl: "https://hub.example" })).not.toBeNull();
    expect(decisionSession({ ...account, token: "utsv_other" })).toBeNull();
    for (let i = 0; i < MAX_DECISION_SESSIONS; i++) decisionEvent({ ...account, token: `t${i}` }, connected());
    expect(decisionSession(account)).toBeNull();
    expect(decisionSession({ ...account, token: "t0" })).not.toBeNull();
  });
});

describe("settings committed to the session", () => {
  const settings = { installed: true, enabled: true, revision: "5", engine: "jev" as const, features };

  it("takes the reply's revision and plugin", () => {
    decisionEvent(account, connected());
    expect(commitSettings(account, decisionSession(account), settings)).toEqual({ ok: true });
    expect(decisionSession(account)).toEqual({ admin: true, revision: "5", active: { revision: "5", engine: "jev", features } });
    commitSettings(account, decisionSession(account), { ...settings, enabled: false, revision: "6" });
    expect(decisionSession(account)).toEqual({ admin: true, revision: "6", active: null });
  });

  it("refuses a reply once the session changed under it, unless it already carries that revision", () => {
    decisionEvent(account, connected());
    const started = decisionSession(account);
    decisionEvent(account, { type: "decision_plugin_changed", network_id: "n1", decision_revision: "4", decisions: null });
    expect(commitSettings(account, started, settings)).toEqual({ ok: false, error: "plugin_changed" });
    decisionEvent(account, { type: "decision_plugin_changed", network_id: "n1", decision_revision: "5", decisions: null });
    expect(commitSettings(account, started, settings)).toEqual({ ok: true });
  });

  it("refuses a reply for a session that is not an administrator's", () => {
    decisionEvent(account, connected({ decision_access: "member" }));
    expect(commitSettings(account, decisionSession(account), settings)).toEqual({ ok: false, error: "plugin_changed" });
  });
});
