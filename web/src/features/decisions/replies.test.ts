// @vitest-environment node
import { describe, expect, it } from "vitest";
import { classifyDecisionReply, failureKey, readAdvice, readSettings } from "./replies";

const json = (v: unknown) => JSON.stringify(v);

describe("classifyDecisionReply", () => {
  it.each([
    ["the deadline", { timedOut: true, status: 200, text: json({ ok: true }) }, { ok: false, error: "timed_out" }],
    ["a Hub without the plugin", { status: 404, text: json({ ok: false, error: "x" }) }, { ok: false, error: "unsupported" }],
    ["a method it does not know", { status: 405 }, { ok: false, error: "unsupported" }],
    ["not built", { status: 501 }, { ok: false, error: "unsupported" }],
    ["a success that is not JSON", { status: 200, text: "<html>" }, { ok: false, error: "unsupported" }],
    ["an empty success", { status: 200, text: "" }, { ok: false, error: "unsupported" }],
    ["a signed-out account", { status: 401, text: json({ error: "unauthorized" }) }, { ok: false, error: "permission_denied" }],
    ["a refused one", { status: 403 }, { ok: false, error: "permission_denied" }],
    ["a failure with its code", { status: 409, text: json({ ok: false, error: "plugin_changed" }) }, { ok: false, error: "plugin_changed" }],
    ["a failure without one", { status: 500, text: json({ ok: false }) }, { ok: false, error: "failed" }],
    ["a success that is not ok", { status: 200, text: json({ ok: "yes" }) }, { ok: false, error: "failed" }],
    ["a reply for another network", { status: 200, text: json({ ok: true, network_id: "n2" }) }, { ok: false, error: "plugin_changed" }],
    ["a reply for this one", { status: 200, text: json({ ok: true, network_id: "n1" }) }, { ok: true, value: { ok: true, network_id: "n1" } }],
  ])("%s", (_, outcome, expected) => {
    expect(classifyDecisionReply(outcome, "n1")).toEqual(expected);
  });
});

describe("readSettings", () => {
  const features = { assignment: false, group: false, skill: false, review: true };
  const settings = { enabled: true, installed: true, revision: "7", engine: "gemini", features, project: "p-1", configured: { jev: false, gemini: true } };
  it.each([
    ["an installed plugin", { admin: true, settings }, { ok: true, value: settings }],
    ["not installed", { admin: true, settings: { ...settings, installed: false, enabled: false, revision: null } }, { ok: true, value: { ...settings, installed: false, enabled: false, revision: null } }],
    ["no administrator", { admin: false, settings }, { ok: false, error: "permission_denied" }],
    ["not installed but enabled", { admin: true, settings: { ...settings, installed: false, revision: null } }, { ok: false, error: "unsupported" }],
    ["installed without a revision", { admin: true, settings: { ...settings, revision: null } }, { ok: false, error: "unsupported" }],
    ["an unknown engine", { admin: true, settings: { ...settings, engine: "oracle" } }, { ok: false, error: "unsupported" }],
    ["three scenes", { admin: true, settings: { ...settings, features: { assignment: true, group: true, skill: true } } }, { ok: false, error: "unsupported" }],
    ["no credential flags", { admin: true, settings: { ...settings, configured: null } }, { ok: false, error: "unsupported" }],
  ])("%s", (_, body, expected) => {
    expect(readSettings(body)).toEqual(expected);
  });
});

describe("readAdvice", () => {
  const active = { revision: "3", engine: "local" as const, features: { assignment: true, group: true, skill: false, review: true } };
  const candidate = { id: "n-web", label: "web-builder", detail: "前端" };
  const ask = (body: Record<string, unknown>, scene: "assignment" | "skill" | "review" = "assignment") => readAdvice({ revision: "3", scene, ...body }, { active, scene });
  it.each([
    ["a candidate", ask({ count: 3, candidate }), { ok: true, value: { scene: "assignment", count: 3, candidate } }],
    ["none among none", ask({ count: 0, candidate: null }), { ok: true, value: { scene: "assignment", count: 0, candidate: null } }],
    ["a review with its verdict", ask({ count: 1, candidate, verdict: "missing" }, "review"), { ok: true, value: { scene: "review", count: 1, candidate, verdict: "missing" } }],
    ["thirteen considered", ask({ count: 13, candidate }), { ok: false, error: "invalid_result" }],
    ["a fractional count", ask({ count: 1.5, candidate }), { ok: false, error: "invalid_result" }],
    ["a candidate out of none", ask({ count: 0, candidate }), { ok: false, error: "invalid_result" }],
    ["a candidate without a label", ask({ count: 2, candidate: { ...candidate, label: "" } }), { ok: false, error: "invalid_result" }],
    ["a review without a verdict", ask({ count: 1, candidate }, "review"), { ok: false, error: "invalid_result" }],
    ["another scene's answer", readAdvice({ revision: "3", scene: "group", count: 0, candidate: null }, { active, scene: "assignment" }), { ok: false, error: "plugin_changed" }],
    ["another revision's answer", ask({ revision: "2", count: 0, candidate: null }), { ok: false, error: "plugin_changed" }],
    ["a scene switched off", ask({ count: 0, candidate: null }, "skill"), { ok: false, error: "plugin_changed" }],
  ])("%s", (_, result, expected) => {
    expect(result).toEqual(expected);
  });
});

it("names the text of each known code and the generic one for the rest", () => {
  expect([failureKey("rate_limit"), failureKey("invalid_result"), failureKey("")]).toEqual(["dec.error.rate_limit", "dec.error.failed", "dec.error.failed"]);
});
