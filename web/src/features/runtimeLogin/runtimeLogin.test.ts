import { describe, expect, it } from "vitest";
import { translate } from "#/i18n/translate";
import { parseGrokQuotaSnapshot } from "#/hub/nodes/grok";
import { maskAccount } from "./account";
import { waitForAgyResult, type WaitDeps } from "./agyFlow";
import { agyLoginProblem, agySubmitConfirmed, formatCodexCountdown, isAllowedCodexVerificationUrl, parseAgyLoginSession } from "./login";
import { agyQuotaTone, buildAgyQuotaCard, formatGrokQuotaBadge, buildCodexQuotaViewModel, pickFresherAgyQuota, claimCodexQuotaDue, inspectCodexQuotaDue, formatAgyQuotaBadge, formatAgyQuotaReset, formatCodexRemainingPct, nextCodexQuotaResetDelayMs, parseAgyQuotaSnapshot, parseCodexQuotaSnapshot } from "./quota";
import "./texts";
import "#/features/chat/texts/register";

const zh = (key: string, params?: Record<string, unknown>) => translate(key, params, "zh");
const observed = "2027-01-01T08:00:00Z";
const at = Date.parse(observed);
const w = (window_minutes: number, fields: Record<string, unknown>) => ({ window_minutes, ...fields });

describe("Codex quota", () => {
  it.each([
    [30, 70, 70],
    [null, 60, 60],
    [25, null, 75],
    [30.5, 70.9, 70.9],
  ])("used %s and remaining %s leave %s", (used, remaining, want) => {
    const q = parseCodexQuotaSnapshot({ observed_at: observed, windows: [w(300, { used_pct: used, remaining_pct: remaining })] });
    expect(q?.windows[0].remainingPct).toBe(want);
  });

  it("refuses a window that contradicts itself, and drops one that reset before the node looked", () => {
    expect(parseCodexQuotaSnapshot({ observed_at: observed, windows: [w(300, { used_pct: 30, remaining_pct: 60 })] })).toBeNull();
    const q = parseCodexQuotaSnapshot({ observed_at: observed, windows: [w(10080, { remaining_pct: 40, resets_at: "2027-01-01T07:00:00Z" }), w(300, { remaining_pct: 80, resets_at: "2027-01-01T10:00:00Z" })] });
    expect(q?.windows.map((x) => x.kind)).toEqual(["5h"]);
    expect(parseCodexQuotaSnapshot({ windows: [w(300, { remaining_pct: 1 })] })).toBeNull();
  });

  it.each([
    [0.4, "<1%"],
    [0, "0%"],
    [1, "1%"],
    [99.6, "100%"],
    [42.5, "43%"],
  ])("remaining %s reads %s", (pct, want) => expect(formatCodexRemainingPct(pct)).toBe(want));

  it("builds the badge texts, and shows nothing for a node that must sign in again", () => {
    const q = parseCodexQuotaSnapshot({ observed_at: observed, plan: "PRO", credits: { unlimited: true }, windows: [w(10080, { remaining_pct: 5 }), w(300, { used_pct: 100 })] });
    expect(buildCodexQuotaViewModel(q, "logged_in", zh)).toEqual({
      labels: [
        { kind: "5h", text: "5h 0%", exhausted: true, low: true },
        { kind: "weekly", text: "本周 5%", exhausted: false, low: true },
      ],
      credits: "不限",
      plan: "Pro",
    });
    expect(buildCodexQuotaViewModel(q, "expired", zh)).toBeNull();
    expect(buildCodexQuotaViewModel(q, "needs_login", zh)).toBeNull();
  });

  it("waits for the next reset, never past what a timer can hold", () => {
    const far = parseCodexQuotaSnapshot({ observed_at: observed, windows: [w(10080, { remaining_pct: 50, resets_at: at + 40 * 86400000 })] });
    expect(nextCodexQuotaResetDelayMs(far, at)).toBe(2 ** 31 - 1);
    const near = parseCodexQuotaSnapshot({ observed_at: observed, windows: [w(300, { remaining_pct: 50, resets_at: at + 1000 })] });
    expect(nextCodexQuotaResetDelayMs(near, at)).toBe(1050);
    expect(nextCodexQuotaResetDelayMs(near, at + 5000)).toBeNull();
  });

  it("names the windows past their reset once, and asks the node once per key", () => {
    const q = parseCodexQuotaSnapshot({ observed_at: observed, windows: [w(300, { remaining_pct: 50, resets_at: at + 1000 }), w(10080, { remaining_pct: 50, resets_at: at + 9000 })] });
    expect(inspectCodexQuotaDue(q, at)).toBeNull();
    expect(inspectCodexQuotaDue(q, at + 1000)).toBe(`5h:${at + 1000}`);
    expect(inspectCodexQuotaDue(q, at + 9000)).toBe(`5h:${at + 1000}|w:${at + 9000}`);
    expect(claimCodexQuotaDue("n1", `5h:${at + 1000}`)).toBe(true);
    expect(claimCodexQuotaDue("n1", `5h:${at + 1000}`)).toBe(false);
    expect(claimCodexQuotaDue("n2", `5h:${at + 1000}`)).toBe(true);
  });
});

describe("Antigravity quota", () => {
  it("builds the card: the summary toned by the lower window, the active group first, each toned by its lowest bucket", () => {
    const q = parseAgyQuotaSnapshot({
      status: "ok",
      observed_at: new Date(at - 5 * 60000).toISOString(),
      weekly_remaining_pct: 40,
      five_hour_remaining_pct: 4.6,
      active_group: "gemini models",
      groups: [
        { name: "claude and gpt models", buckets: [{ id: "c5", window: "5h", remaining_pct: 18 }, { id: "cw", window: "weekly", remaining_fraction: 0.5 }] },
        { name: "gemini models", buckets: [{ id: "gw", window: "weekly", remaining_pct: 100 }] },
        { name: "empty", buckets: [{ id: "x", window: "day", remaining_pct: 1 }] },
      ],
    })!;
    const card = buildAgyQuotaCard(q, at, zh);
    expect(card.summary).toEqual({ text: "周余 40% · 5h 5%", tone: "critical" });
    expect(card.age).toBe("5 分钟前更新");
    expect(card.groups.map((g) => [g.text, g.tone, g.consumed])).toEqual([
      ["Gemini · 周 100%", "healthy", false],
      ["Claude & GPT · 周 50% · 5h 18%", "warning", true],
    ]);
  });

  it("keeps the later snapshot, and on a tie the one that names its account", () => {
    const base = { status: "ok", weekly_remaining_pct: 50 };
    const early = parseAgyQuotaSnapshot({ ...base, observed_at: "2027-01-01T08:00:00Z", account: "someone@example.com" });
    const late = parseAgyQuotaSnapshot({ ...base, observed_at: "2027-01-01T09:00:00Z" });
    const lateNamed = parseAgyQuotaSnapshot({ ...base, observed_at: "2027-01-01T09:00:00Z", account: "someone@example.com" });
    expect(pickFresherAgyQuota(early, late)).toBe(late);
    expect(pickFresherAgyQuota(late, lateNamed)).toBe(lateNamed);
    expect(pickFresherAgyQuota(null, early)).toBe(early);
  });

  it.each([
    [{ status: "ok", observed_at: "1970-01-01T10:00:00Z" }, false],
    [{ status: "ok", observed_at: "2027-01-01" }, false],
    [{ status: "odd", observed_at: observed }, false],
    [{ status: "needs_login", observed_at: observed }, true],
  ])("%j parses: %s", (raw, want) => expect(parseAgyQuotaSnapshot(raw) !== null).toBe(want));

  it("reads a fraction when no percentage is given, and drops a group without valid buckets", () => {
    const q = parseAgyQuotaSnapshot({
      status: "ok",
      observed_at: observed,
      account: "someone@example.com",
      groups: [
        { name: "gemini models", buckets: [{ id: "w", window: "weekly", remaining_fraction: 0.25 }] },
        { name: "empty", buckets: [{ id: "x", window: "daily", remaining_pct: 10 }] },
      ],
      weekly_remaining_pct: 140,
    });
    expect(q?.groups).toEqual([{ name: "gemini models", buckets: [{ id: "w", window: "weekly", remainingPct: 25, resetAt: null }] }]);
    expect(q?.weeklyPct).toBe(100);
    expect(q?.account).toBe("som***ne@example.com");
  });

  it.each([
    [5, "critical"],
    [5.1, "warning"],
    [20, "warning"],
    [21, "healthy"],
  ] as const)("tone at %s%%", (pct, want) => expect(agyQuotaTone(pct)).toBe(want));

  it("the badge reads the weekly share, is toned by the lower window, and says when each resets", () => {
    const q = parseAgyQuotaSnapshot({ status: "ok", observed_at: observed, weekly_remaining_pct: 62.4, five_hour_remaining_pct: 4, five_hour_reset_at: at + 90 * 60000, active_group: "Gemini" });
    const badge = formatAgyQuotaBadge(q, at, zh)!;
    expect(badge.text).toBe("周余 62%");
    expect(badge.tone).toBe("critical");
    expect(badge.tooltip).toMatch(/^Antigravity 额度 · 周余 62%（未开始计时） · 5 小时余 4%（1 小时 30 分后 · \d\d:\d\d 重置） · 当前组：Gemini$/);
  });

  it.each([
    [null, "未开始计时"],
    [30000, "即将重置"],
    [3 * 86400000 + 2 * 3600000, /^3 天 2 小时后 · /],
    [2 * 86400000, /^2 天后 · /],
    [90 * 60000, /^1 小时 30 分后 · /],
    [2 * 3600000, /^2 小时后 · /],
    [10 * 60000 + 1, /^11 分钟后 · /],
  ])("reset in %s ms", (delta, want) => {
    const text = formatAgyQuotaReset(delta === null ? null : at + delta, at, zh);
    if (typeof want === "string") expect(text).toBe(want);
    else expect(text).toMatch(want);
  });
});

describe("accounts", () => {
  it.each([
    ["abcdefghi@example.com", "codex", "abc***hi@example.com"],
    ["ab@example.com", "codex", "a***@example.com"],
    ["abcde@example.com", "grok", "ab***@example.com"],
    ["ab***@example.com", "codex", "ab***@example.com"],
    ["a***", "codex", "a***"],
    ["plainname", "codex", null],
    ["x@localhost", "codex", null],
    ["eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2lnbmF0dXJl", "codex", null],
    ["Bearer x", "codex", null],
    ["sk-ant-abcdefghijklmnopqrstuvwx", "agy", null],
    ["ab***cd", "agy", "ab***cd"],
    ["abcd***", "agy", null],
    ["a\u0007b@example.com", "agy", null],
  ] as const)("%j (%s) shows %j", (raw, runtime, want) => expect(maskAccount(raw, runtime)).toBe(want));
});

describe("logins", () => {
  const page = "https://auth.example.invalid/codex/device";
  it.each([
    [page, true],
    [page + "/", false],
    ["https://auth.example.invalid/Codex/device", false],
    ["https://auth.example.invalid//codex/device", false],
  ])("codex page %s allowed: %s", (url, want) => expect(isAllowedCodexVerificationUrl(url, page)).toBe(want));

  it.each([
    [61000, 0, "01:01"],
    [3600000 + 5000, 0, "60:05"],
    [1000, 5000, "00:00"],
  ])("countdown %d at %d", (expires, now, want) => expect(formatCodexCountdown(expires, now)).toBe(want));

  it.each([
    [{ url: "https://accounts.google.com/o/oauth2/auth?x=1", login_id: "L1", expires_at: 5 }, { url: "https://accounts.google.com/o/oauth2/auth?x=1", loginId: "L1", expiresAt: 5 }],
    [JSON.stringify({ url: "https://accounts.google.com/", login_id: " L2 " }), { url: "https://accounts.google.com/", loginId: "L2", expiresAt: null }],
    [{ url: "http://accounts.google.com/", login_id: "L" }, null],
    [{ url: "https://accounts.google.com.evil.test/", login_id: "L" }, null],
    [{ url: "https://accounts.google.com/", login_id: "  " }, null],
    ["not json", null],
  ])("login session %j", (content, want) => expect(parseAgyLoginSession(content)).toEqual(want));

  it.each([
    ["ReferenceError: alias is not defined", "submit", "hub"],
    ["ReferenceError: alias is not defined", "start", "generic"],
    ["HTTP 403", "start", "permission"],
    ["login_request_not_found", "submit", "expired"],
    ["invalid_code", "submit", "invalidCode"],
    ["request_in_flight", "start", "busy"],
    ["unknown tool", "start", "unavailable"],
    ["something odd", "submit", "unconfirmed"],
    ["node offline", "start", "offline"],
    ["timed out", "start", "timeout"],
    ["boom", "start", "generic"],
  ] as const)("%j on %s is %s", (error, phase, want) => expect(agyLoginProblem(error, phase)).toBe(want));

  it.each([
    [{ status: "done", request_id: "r1", op: "agy_login_submit" }, true],
    [{ status: "done" }, true],
    [{ status: "done", request_id: "r2" }, false],
    [{ status: "done", op: "read_rules" }, false],
    [{ status: "done", ok: false }, false],
    [{ status: "failed" }, false],
    [{ status: "done", error: "invalid_code" }, false],
  ])("submit result %j confirmed: %s", (result, want) => expect(agySubmitConfirmed(result, "r1")).toBe(want));
});

describe("waiting for a login request", () => {
  const run = (answers: Array<Parameters<WaitDeps["read"]> extends never ? never : Awaited<ReturnType<WaitDeps["read"]>>>) => {
    let clock = 0;
    const reads: string[] = [];
    const deps: WaitDeps = {
      read: async (rid) => {
        reads.push(rid);
        return answers.shift() ?? { kind: "payload", payload: { ok: true, status: "pending" } };
      },
      sleep: async (ms) => void (clock += ms),
      now: () => clock,
    };
    return { reads, done: waitForAgyResult("r1", deps) };
  };

  it("reads again after a transient failure and ends on the first final answer", async () => {
    const { reads, done } = run([{ kind: "error", error: "502", transient: true }, { kind: "payload", payload: { ok: true, status: "pending" } }, { kind: "payload", payload: { ok: true, status: "done", content: "{}" } }]);
    expect(await done).toEqual({ ok: true, result: { ok: true, status: "done", content: "{}" } });
    expect(reads).toHaveLength(3);
  });

  it.each([
    [{ kind: "error", error: "forbidden" }, { ok: false, error: "forbidden" }],
    [{ kind: "unsupported", error: "" }, { ok: false, error: "unknown tool" }],
    [{ kind: "payload", payload: { ok: true, status: "failed", error: "invalid_code" } }, { ok: false, error: "invalid_code" }],
  ] as const)("%j ends the wait", async (answer, want) => expect(await run([answer]).done).toEqual(want));

  it("gives up as a timeout after a minute of pending answers", async () => {
    const { reads, done } = run([]);
    expect(await done).toEqual({ ok: false, error: "timeout" });
    // Every 1.5 s from 0 up to the minute itself.
    expect(reads.length).toBe(41);
  });
});

describe("Grok quota", () => {
  const snap = (extra: Record<string, unknown>) => ({ status: "ok", source: "acp_billing", observed_at: observed, balance_exhausted: false, ...extra });
  it.each([
    [{ status: "exhausted", balance_exhausted: true }, { text: "额度已用完", tone: "critical" }],
    [{ remaining_pct: 0.4, billing_cycle: "weekly" }, { text: "本周剩余 <1%", tone: "critical" }],
    [{ used_pct: 85, billing_cycle: "monthly" }, { text: "本月剩余 15%", tone: "warning" }],
    [{ remaining_pct: 60 }, { text: "剩余 60%", tone: "healthy" }],
    [{ remaining_usd: 4, limit_usd: 50 }, { text: "余额 $4.00 / $50.00", tone: "warning" }],
    [{ remaining_usd: 12.5 }, { text: "余额 $12.50", tone: "healthy" }],
    [{}, null],
  ])("%j reads %j", (extra, badge) => {
    expect(formatGrokQuotaBadge(parseGrokQuotaSnapshot(snap(extra)), zh)).toEqual(badge);
  });
});

