// @vitest-environment node
import { describe, expect, it } from "vitest";
import { accountTone, deleteOutcome, formatMoney, parseSubscriptionReply, resetCountdown } from "./subscriptions";

const NET = "net-1";
const account = (over: Record<string, unknown> = {}) => ({ id: "a1", provider: "openai", account: "jo***@x.com", status: "ok", ...over });
const reply = (over: Record<string, unknown> = {}) => ({ ok: true, network_id: NET, accounts: [account()], ...over });

describe("subscription reply", () => {
  const long = "n".repeat(161);
  it.each([
    ["another network", reply({ network_id: "net-2" }), NET],
    ["a 161-character network id, even when it is the session's", reply({ network_id: long }), long],
    ["an empty network id", reply({ network_id: "" }), ""],
    ["ok missing", { network_id: NET, accounts: [] }, NET],
    ["ok as a string", reply({ ok: "true" }), NET],
    ["accounts not a list", reply({ accounts: {} }), NET],
    ["not an object", "<html>", NET],
  ])("refuses %s", (_name, body, session) => {
    expect(parseSubscriptionReply(body, session)).toBeNull();
  });

  it("drops later duplicates and computes a missing summary", () => {
    const list = parseSubscriptionReply(
      reply({
        accounts: [account({ account: "first" }), account({ account: "second" }), account({ id: "g", provider: "grok", quota: { remaining_pct: 12, billing_cycle: "weekly" } }), account({ id: "x", provider: "claude" })],
      }),
      NET,
    );
    expect(list?.accounts.map((a) => [a.id, a.account])).toEqual([
      ["a1", "first"],
      ["g", "jo***@x.com"],
    ]);
    expect(list?.summary).toEqual({ totalAccounts: 2, byProvider: { openai: 1, grok: 1, antigravity: 0 }, lowQuotaCount: 1 });
    expect(list?.accounts[1].billingCycle).toBe("weekly");
  });

  it("keeps a given summary", () => {
    const list = parseSubscriptionReply(reply({ summary: { total_accounts: 7, by_provider: { openai: 7 }, low_quota_count: 3 } }), NET);
    expect(list?.summary.totalAccounts).toBe(7);
    expect(list?.summary.lowQuotaCount).toBe(3);
  });
});

describe("account tone", () => {
  it.each([
    ["exhausted status", { status: "exhausted" }, "exhausted"],
    ["balance used up", { provider: "grok", balance: { remaining: 0, exhausted: true } }, "exhausted"],
    ["error", { status: "error" }, "error"],
    ["19.9 % left", { quota: { weekly: { remaining_pct: 19.9 } } }, "low"],
    ["20 % left", { quota: { weekly: { remaining_pct: 20 } } }, "ok"],
    ["a low antigravity bucket", { provider: "antigravity", quota_groups: [{ name: "Gemini", buckets: [{ window: "5h", remaining_pct: 5 }] }] }, "low"],
    ["unknown status", { status: "weird" }, "unknown"],
  ])("%s", (_name, over, tone) => {
    const list = parseSubscriptionReply(reply({ accounts: [account(over)] }), NET);
    expect(accountTone(list!.accounts[0])).toBe(tone);
  });
});

describe("delete answers", () => {
  it.each([
    [200, "application/json", '{"ok":true}', "removed"],
    [404, "application/json", '{"error":"subscription_account_not_found"}', "gone"],
    [404, "application/json", '{"error":"account_not_found"}', "gone"],
    [404, "application/json", '{"error":"route_missing"}', "unsupported"],
    [404, "text/plain", "Not Found", "unsupported"],
    [405, "application/json", "{}", "unsupported"],
    [501, "application/json", "{}", "unsupported"],
    [200, "text/html", "<html></html>", "unsupported"],
    [200, "application/octet-stream", "<!doctype html>", "unsupported"],
    [401, "application/json", "{}", "forbidden"],
    [403, "application/json", '{"error":"forbidden"}', "forbidden"],
    [500, "application/json", "{}", "failed"],
  ])("%i %s %s", (status, type, body, outcome) => {
    expect(deleteOutcome(status, type, body)).toBe(outcome);
  });
});

describe("reset countdown", () => {
  const now = Date.parse("2026-03-01T00:00:00Z");
  const at = (ms: number) => new Date(now + ms).toISOString();
  it.each([
    [30 * 1000, { key: "soon" }],
    [60 * 1000, { key: "soon" }],
    [61 * 1000, { key: "m", m: 2 }],
    [59 * 60 * 1000, { key: "m", m: 59 }],
    [60 * 60 * 1000, { key: "h", h: 1 }],
    [(2 * 60 + 5) * 60 * 1000, { key: "hm", h: 2, m: 5 }],
    [24 * 3600 * 1000, { key: "d", d: 1 }],
    [(3 * 24 + 4) * 3600 * 1000, { key: "dh", d: 3, h: 4 }],
    [-5000, { key: "soon" }],
  ])("%i ms ahead", (ms, expected) => {
    expect(resetCountdown(at(ms), now)).toEqual(expected);
  });
  it("has none without a valid time", () => {
    expect(resetCountdown(null, now)).toBeNull();
    expect(resetCountdown("soon", now)).toBeNull();
  });
  it("writes money with two decimals", () => {
    expect(formatMoney(3)).toBe("$3.00");
    expect(formatMoney(12.345)).toBe("$12.35");
  });
});
