import { describe, expect, it } from "vitest";
import { SESSION_RECORDS_MAX, SessionRecords, canBackgroundSession, classifySessionHttp, errorKindOfWord, readSessionControlState, validRequestId, type SessionRecord } from "./model";

const good = { session_id: "ses_ab12", binding_id: "bind_0001", supported: true, active: true, can_request_background: true, observed_at: 1 };

describe("session control", () => {
  it.each([
    ["a valid state", good, true],
    ["a session id without its prefix", { ...good, session_id: "ab12" }, false],
    ["a short binding", { ...good, binding_id: "b1" }, false],
    ["background allowed while idle", { ...good, active: false }, false],
    ["idle and not allowed", { ...good, active: false, can_request_background: false }, true],
    ["an infinite time", { ...good, observed_at: Infinity }, false],
    ["a list", [good], false],
  ])("%s", (_, v, valid) => {
    expect(readSessionControlState(v) !== null).toBe(valid);
  });

  it("allows a background request on a state at most 30 s old", () => {
    const state = readSessionControlState(good);
    expect(canBackgroundSession(state, 0, 30000)).toBe(true);
    expect(canBackgroundSession(state, 0, 30001)).toBe(false);
    expect(canBackgroundSession(readSessionControlState({ ...good, active: false, can_request_background: false }), 0, 1)).toBe(false);
  });

  it.each([
    [{ status: 404, json: null, post: true, op: "background" }, "unsupported"],
    [{ status: 404, json: null, post: false, op: "background" }, "unknown"],
    [{ status: 405, json: null, post: false, op: "state" }, "unavailable"],
    [{ status: 403, json: null, post: true, op: "state" }, "access"],
    [{ status: 403, json: null, post: false, op: "background" }, "unknown"],
    [{ status: 200, json: null, post: true, op: "state" }, "unsupported"],
    [{ status: 500, json: null, post: false, op: "state" }, "unavailable"],
    [{ status: 409, json: { error: "binding_changed" }, post: true, op: "background" }, "changed"],
    [{ status: 400, json: {}, post: true, op: "background" }, "unavailable"],
  ] as const)("HTTP %j reads as %s", (input, kind) => {
    expect(classifySessionHttp({ ...input, json: input.json as Record<string, unknown> | null })).toBe(kind);
  });

  it.each([
    ["outcome_unknown", "state", "unknown"],
    ["role_required", "state", "access"],
    ["generation_mismatch", "background", "changed"],
    ["bridge_unavailable", "state", "unsupported"],
    ["request_expired", "state", "expired"],
    ["request_expired", "background", "unknown"],
    ["boom", "state", "unavailable"],
    ["boom", "background", "unknown"],
  ] as const)("%s during %s is %s", (word, op, kind) => {
    expect(errorKindOfWord(word, op)).toBe(kind);
  });

  it.each([
    ["bg_1767225600000_abcdefgh", true],
    ["sc_1767225600000_abc", false],
    ["xx_1767225600000_abcdefgh", false],
    ["bg_176722560000_abcdefgh", false],
  ])("request id %s", (id, valid) => {
    expect(validRequestId(id)).toBe(valid);
  });

  it("evicts the least recently touched record that is neither running nor unknown", () => {
    const records = new SessionRecords();
    const plain: SessionRecord = { state: null, readAt: 0, busy: "", notice: "", unknown: false, locked: false };
    records.set("running", { ...plain, locked: true });
    records.set("unknown", { ...plain, unknown: true });
    records.set("old", plain);
    for (let i = 0; records.keys().length < SESSION_RECORDS_MAX; i++) records.set(`k${i}`, plain);
    // Touching "old" makes k0 the least recent plain record.
    records.get("old");
    records.set("new", plain);
    const keys = records.keys();
    expect(keys).toContain("running");
    expect(keys).toContain("unknown");
    expect(keys).toContain("old");
    expect(keys).not.toContain("k0");
    expect(keys.length).toBe(SESSION_RECORDS_MAX);
  });
});
