import { describe, expect, it } from "vitest";
import { hubPath } from "#/hub/path";
import { CODEX_DEVICE_VERIFICATION_URL as CODEX, GROK_DEVICE_VERIFICATION_BASE_URL as GROK } from "./constants";
import { classifyLoginReply, isGrokRuntime, phaseOf, runLoginCommand, sanitizeDeviceLoginView, sanitizeGrokVerificationUrl, type LoginTransport } from "./deviceLogin";

const challenge = (over: Record<string, unknown> = {}) => ({ loginId: "lg-0001", verificationUrl: CODEX, userCode: "ABCD-1234", expiresAt: 2000, ...over });
const view = (over: Record<string, unknown> = {}, ch: Record<string, unknown> = {}) => ({ loginId: "lg-0001", status: "awaiting_user", challenge: challenge(ch), ...over });
const done = (result: unknown, extra: Record<string, unknown> = {}) => JSON.stringify({ ok: true, status: "done", result, ...extra });

describe("challenges", () => {
  it.each([
    ["the page itself", {}, true],
    ["a page one character off", { verificationUrl: CODEX.replace("device", "devices") }, false],
    ["the page in other case", { verificationUrl: CODEX.toUpperCase() }, false],
    ["a code of two-letter groups", { userCode: "AB-12" }, true],
    ["a lower-case code", { userCode: "abcd-1234" }, false],
    ["a code of one group", { userCode: "ABCDEFG" }, false],
    ["no expiry", { expiresAt: 0 }, false],
    ["another login's challenge", { loginId: "lg-0002" }, false],
  ])("Codex: %s shows: %s", (_what, ch, want) => expect(sanitizeDeviceLoginView(view({}, ch), "codex") !== null).toBe(want));

  it.each([
    [GROK, "ABCD-1234", true],
    [`${GROK}?user_code=ABCD-1234`, "ABCD-1234", true],
    [`${GROK}?user_code=ABCD-1234&next=x`, "ABCD-1234", false],
    [`${GROK}?user_code=WXYZ-9876`, "ABCD-1234", false],
    [`${GROK}?`, "ABCD-1234", false],
    [`${GROK}#ABCD-1234`, "ABCD-1234", false],
    [GROK.replace("x.ai", "x.ai:8443"), "ABCD-1234", false],
    [GROK.replace("https://", "https://u:p@"), "ABCD-1234", false],
    [GROK.replace("https:", "http:"), "ABCD-1234", false],
    [`${GROK}/`, "ABCD-1234", false],
  ])("Grok page %s for %s: %s", (url, code, want) => expect(sanitizeGrokVerificationUrl(url, code) !== null).toBe(want));

  it("Grok bounds each group of the code, so a code Codex accepts may be refused", () => {
    expect(sanitizeDeviceLoginView(view({}, { verificationUrl: GROK, userCode: "AB-12" }), "grok")).toBeNull();
    expect(sanitizeDeviceLoginView(view({}, { verificationUrl: GROK }), "grok")?.challenge?.userCode).toBe("ABCD-1234");
  });

  it("a wait for the user without a challenge is no view; an error is redacted, then cut", () => {
    expect(sanitizeDeviceLoginView({ loginId: "lg-0001", status: "awaiting_user" }, "codex")).toBeNull();
    const failed = sanitizeDeviceLoginView({ loginId: "lg-0001", status: "failed", error: `token=sk-${"a".repeat(40)} ${"x".repeat(200)}` }, "codex");
    expect(failed?.error).not.toContain("aaaa");
    expect(Array.from(failed?.error ?? "").length).toBe(120);
  });
});

describe("replies", () => {
  it.each([
    [404, "{}", { kind: "unsupported" }],
    [501, "", { kind: "unsupported" }],
    [403, JSON.stringify({ error: "permission_denied" }), { kind: "forbidden", error: "permission_denied" }],
    [409, JSON.stringify({ ok: false, error: "login_in_progress", request_id: "r1" }), { kind: "pending", requestId: "r1" }],
    [202, JSON.stringify({ ok: true, pending: true, request_id: "r2" }), { kind: "pending", requestId: "r2" }],
    [200, "<html>proxy</html>", { kind: "unsupported" }],
    [502, "<html>bad gateway</html>", { kind: "error", error: "HTTP 502" }],
    [409, JSON.stringify({ ok: false, error: "busy" }), { kind: "error", error: "busy" }],
    [200, JSON.stringify({ ok: false }), { kind: "error", error: "codex_login_failed" }],
    [200, JSON.stringify({ ok: true }), { kind: "unsupported" }],
    [200, done(view({}, { verificationUrl: "https://evil.test/codex/device" })), { kind: "error", error: "invalid_challenge" }],
  ])("%d %s", (status, text, want) => expect(classifyLoginReply(status, text, "codex", "start")).toEqual(want));

  it("a cancel says whether the login was cancelled", () => {
    expect(classifyLoginReply(200, done({ loginId: "lg-0001", status: "cancelled" }), "codex", "cancel")).toMatchObject({ kind: "view", cancelled: true });
    expect(classifyLoginReply(200, done({ loginId: "lg-0001", status: "authenticated" }, { cancelled: false }), "codex", "cancel")).toMatchObject({ kind: "view", cancelled: false });
  });
});

describe("the command loop", () => {
  const run = (answers: Array<{ status: number; text: string }>, action: "start" | "cancel" = "start") => {
    const sent: Array<{ method: string; path: string; body: unknown; waitMs: number }> = [];
    const slept: number[] = [];
    const io: LoginTransport = {
      send: async (method, path, body, waitMs) => {
        sent.push({ method, path, body, waitMs });
        return answers.shift() ?? { status: 202, text: JSON.stringify({ ok: true, pending: true, request_id: "r/1" }) };
      },
      sleep: async (ms) => void slept.push(ms),
    };
    return { sent, slept, outcome: runLoginCommand({ runtime: "codex", nodeId: "n 1", networkId: "net" }, action, { loginId: action === "cancel" ? "lg-0001" : undefined }, io, hubPath) };
  };

  it("follows a pending start with encoded long-poll reads 600 ms apart until the node answers", async () => {
    const { sent, slept, outcome } = run([{ status: 202, text: JSON.stringify({ ok: true, pending: true, request_id: "r/1" }) }, { status: 200, text: JSON.stringify({ ok: true, pending: true, request_id: "r/1" }) }, { status: 200, text: done(view()) }]);
    expect(await outcome).toMatchObject({ kind: "view", view: { status: "awaiting_user", challenge: { userCode: "ABCD-1234" } } });
    expect(sent.map((s) => `${s.method} ${s.path} ${s.waitMs}`)).toEqual([
      "POST /api/nodes/n%201/codex-login?network_id=net&wait_ms=15000 15000",
      "GET /api/nodes/n%201/codex-login/r%2F1?network_id=net&wait_ms=8000 8000",
      "GET /api/nodes/n%201/codex-login/r%2F1?network_id=net&wait_ms=8000 8000",
    ]);
    expect(sent[0].body).toEqual({ action: "start" });
    expect(slept).toEqual([600, 600]);
  });

  it("gives up after twenty pending reads, and a cancel carries its login and the shorter wait", async () => {
    const { sent, outcome } = run([]);
    expect(await outcome).toEqual({ kind: "error", error: "timeout" });
    expect(sent.filter((s) => s.method === "GET")).toHaveLength(20);
    const cancel = run([{ status: 200, text: done({ loginId: "lg-0001", status: "cancelled" }) }], "cancel");
    expect(await cancel.outcome).toMatchObject({ kind: "view", cancelled: true });
    expect(cancel.sent[0]).toMatchObject({ body: { action: "cancel", login_id: "lg-0001" }, waitMs: 8000 });
  });
});

describe("following a login", () => {
  it.each([
    [view(), 1000, "awaiting"],
    [view(), 2000, "ended"],
    [{ loginId: "lg-0001", status: "authenticated", account: "abcdefghi@example.com" }, 0, "authenticated"],
    [{ loginId: "lg-0001", status: "failed", error: "denied" }, 0, "ended"],
    [{ loginId: "lg-0001", status: "starting" }, 0, "starting"],
  ])("%j at %d is %s", (raw, now, want) => expect(phaseOf(sanitizeDeviceLoginView(raw, "codex")!, now).kind).toBe(want));

  it.each([
    ["grok", true],
    ["grok-build-acp", true],
    ["grok_sdk", true],
    ["grokker", false],
    ["my-grok", false],
  ])("%s is Grok: %s", (runtime, want) => expect(isGrokRuntime(runtime)).toBe(want));
});
