import { readFileSync } from "node:fs";
import { describe, expect, it, vi } from "vitest";
import { MemoryStore } from "#/platform/storage";
import { buildFatalReport, FatalStore, fatalDiagnosticsText, fatalSummary, pageContext, parseFatalReport, truncate, FATAL_REPORT_KEY } from "./fatalReport";
import { detectClientOs, median, OnboardingLog } from "./onboarding";
import { pinScopeKey, preselectRecipient } from "./recipient";
import { installFatalRuntimeOn, type GlobalErrorHandler } from "./runtime";

const context = { appVersion: "0.2.764", platform: "web", osVersion: "", width: 800, height: 600 };
const at = new Date("2026-03-01T10:00:00.123Z");

describe("fatal report", () => {
  it("names the program's version as web/package.json carries it", () => {
    const { version } = JSON.parse(readFileSync(new URL("../../../package.json", import.meta.url), "utf8")) as { version: string };
    expect(pageContext().appVersion).toBe(version);
  });

  it("cuts a 600-character message to 500 and counts the rest", () => {
    expect(truncate("x".repeat(600), 500)).toBe(`${"x".repeat(500)}…[+100]`);
    expect(truncate(undefined, 5)).toBe("");
  });

  it.each([
    ["a thrown text", "boom", { name: "string", message: "boom", stack: "" }],
    ["an error", Object.assign(new TypeError("bad"), { stack: "TypeError: bad\n  at f" }), { name: "TypeError", message: "bad", stack: "TypeError: bad\n  at f" }],
    ["an object with a non-text message", { message: 5 }, { name: "Error", message: '{"message":5}' }],
    ["an unreadable error", new Proxy({}, { has: () => { throw new Error("no"); } }), { name: "Error", message: "<unreadable error>" }],
  ])("describes %s", (_n, error, expected) => {
    expect(buildFatalReport(error, context, "global", undefined, at)).toMatchObject(expected);
  });

  it("redacts before cutting and keeps the component stack of a boundary error", () => {
    const secret = new Error(`GET https://u:p@h/x?token=abc Authorization: Bearer abcdef123456 ${"y".repeat(600)}`);
    const report = buildFatalReport(secret, context, "boundary", "  at Screen", at);
    expect(report.message).not.toMatch(/u:p@|token=abc|abcdef123456/);
    expect(report.message).toMatch(/…\[\+\d+\]$/);
    expect(report.message.startsWith("GET https://***@h/x?token=*** Authorization: Bearer *** ")).toBe(true);
    expect(report).toMatchObject({ kind: "boundary", componentStack: "  at Screen", at: "2026-03-01T10:00:00.123Z" });
  });

  it.each([
    [{ v: 2, kind: "global", message: "m", at: "a" }, false],
    [{ v: 1, kind: "other", message: "m", at: "a" }, false],
    [{ v: 1, kind: "global", message: "m" }, false],
    [{ v: 1, kind: "global", message: "m", at: "a" }, true],
  ])("parses %j: %s", (value, ok) => {
    expect(parseFatalReport(JSON.stringify(value)) !== null).toBe(ok);
  });

  it("store marks shown once and ignores a failing listener; summary and diagnostics text", () => {
    const mem = new MemoryStore();
    const store = new FatalStore(() => mem);
    const after = vi.fn();
    store.subscribe(() => {
      throw new Error("listener");
    });
    store.subscribe(after);
    const report = buildFatalReport(new Error("a\n   b"), context, "global", undefined, at);
    store.save(report);
    store.markShown();
    expect(store.read()?.shown).toBe(true);
    expect(after).toHaveBeenCalledTimes(2);
    expect(fatalSummary(report)).toBe("Error: a b");
    const text = fatalDiagnosticsText({ ...report, shown: true });
    expect(text.split("\n")[0]).toBe("[diagnostics] last fatal JS error · v0.2.764 · web  · 2026-03-01T10:00:00.123Z");
    expect(text).not.toContain('"shown"');
    store.clear();
    expect(mem.getItem(FATAL_REPORT_KEY)).toBeNull();
  });
});

describe("fatal runtime", () => {
  it("records only fatal errors, passes every error on, and installs once", () => {
    let current: GlobalErrorHandler | null = null;
    const previous = vi.fn();
    current = previous as GlobalErrorHandler;
    const registry = { get: () => current, set: (h: GlobalErrorHandler) => (current = h) };
    const record = vi.fn();
    expect(installFatalRuntimeOn(registry, record)).toBe(true);
    const installed = current;
    expect(installFatalRuntimeOn(registry, record)).toBe(true);
    expect(current).toBe(installed);
    current!("warn", false);
    current!("crash", true);
    expect(record.mock.calls).toEqual([["crash", "global"]]);
    expect(previous.mock.calls).toEqual([["warn", false], ["crash", true]]);
    expect(installFatalRuntimeOn(null, record)).toBe(false);
  });
});

describe("diagnostics recipient", () => {
  it.each([
    [{ profileId: "__a b__" }, "a_b"],
    [{ profileId: "" }, "default"],
    [{ serverUrl: "http://h:9", username: "bo b" }, "http_h_9_bo_b"],
    [{ profileId: "p".repeat(200) }, "p".repeat(120)],
    [{ profileId: "!!!" }, "default"],
  ])("pinScopeKey(%j)", (account, key) => {
    expect(pinScopeKey(account)).toBe(key);
  });
  it("preselects only an assignable node", () => {
    expect(preselectRecipient([{ alias: "a" }, { alias: "b", assignable: false }], "a")).toEqual({ selected: "a", recent: ["a"] });
    expect(preselectRecipient([{ alias: "b", assignable: false }], "b")).toEqual({ selected: null, recent: [] });
  });
});

describe("onboarding log", () => {
  it.each([
    ["darwin", "macos"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "linux"],
    ["Windows NT 10.0", "windows"],
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", "macos"],
    ["HarmonyOS", "harmony"],
  ])("detects %j as %s", (agent, os) => {
    expect(detectClientOs("web", { userAgent: agent })).toBe(os);
  });

  it("keeps 100 events, drops unknown stages and records app start once", () => {
    const mem = new MemoryStore();
    const log = new OnboardingLog(() => mem, () => 5);
    for (let i = 0; i < 101; i++) log.record({ stage: "runtime_ready", atMs: i });
    expect(log.record({ stage: "bogus" as never })).toBeUndefined();
    expect(log.events()).toHaveLength(100);
    expect(log.events()[0].atMs).toBe(1);
    log.recordOnce("start", { stage: "app_started" });
    log.recordOnce("start", { stage: "app_started" });
    expect(log.events().filter((e) => e.stage === "app_started")).toHaveLength(1);
  });

  it("records a first reply once, clamped to a day, with the send's source", () => {
    const mem = new MemoryStore();
    const log = new OnboardingLog(() => mem, () => 0);
    expect(log.markFirstMessageSent("c", { os: "linux", runtime: "codex-sdk", nowMs: 0, source: "starter_cta" })).toBe(true);
    expect(log.markFirstMessageSent("c", { nowMs: 1 })).toBe(false);
    const event = log.recordFirstReplyReceived("c", { nowMs: 30 * 3600 * 1000 });
    expect(event).toMatchObject({ first_reply_ms: 86400000, os: "linux", runtime: "codex-sdk", source: "starter_cta" });
    expect(log.recordFirstReplyReceived("c", { nowMs: 1 })).toBeUndefined();
    expect(log.markFirstMessageSent("c", { nowMs: 2 })).toBe(false);
    expect(log.events().map((e) => e.stage)).toEqual(["starter_task_sent", "first_reply_received"]);
  });

  it.each([
    [[], null],
    [[5], 5],
    [[1, 4], 3],
    [[10, 1, 3, 2], 3],
  ])("median of %j is %s", (values, m) => {
    expect(median(values)).toBe(m);
  });
});
