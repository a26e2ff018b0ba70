import { describe, expect, it } from "vitest";
import { translate } from "#/i18n/translate";
import type { HubNode, HubSession } from "#/hub/nodes/cache";
import { codexRecheckDelayMs, nodeForRow, nodeIndexOf, rowQuotaBadges } from "./rowQuota";
import { parseCodexQuotaSnapshot } from "#/features/runtimeLogin/quota";
import "#/features/chat/texts/register";

const zh = (key: string, params?: Record<string, unknown>) => translate(key, params, "zh");
const now = Date.parse("2027-01-01T08:30:00Z");
const codex = (observed: string, fiveLeft: number, weekLeft: number, resets: Record<string, string> = {}) => ({
  observed_at: observed,
  windows: [
    { window_minutes: 300, remaining_pct: fiveLeft, resets_at: resets.five },
    { window_minutes: 10080, remaining_pct: weekLeft, resets_at: resets.week },
  ],
});
const agy = { status: "ok", observed_at: "2027-01-01T08:00:00Z", weekly_remaining_pct: 40, groups: [] };
const grok = { status: "ok", source: "cli_usage", observed_at: "2027-01-01T08:00:00Z", balance_exhausted: false, remaining_pct: 15, billing_cycle: "weekly" };
const badges = (session: HubSession, node: HubNode | null = null, compact = false) => rowQuotaBadges(session, node, now, compact, zh).map((b) => [b.kind, b.text, b.tone]);

describe("an agent row's quota badges", () => {
  it.each<[string, HubSession, HubNode | null, boolean, unknown[]]>([
    ["every Codex window in the full list", { runtime: "codex-app-server", codex_quota: codex("2027-01-01T08:00:00Z", 40, 70) }, null, false, [["codex", "5h 40% · 本周 70%", "healthy"]]],
    ["the tightest window in the sidebar", { runtime: "codex-app-server", codex_quota: codex("2027-01-01T08:00:00Z", 40, 70) }, null, true, [["codex", "剩余 40%", "healthy"]]],
    ["a used-up window marked and critical", { runtime: "codex", codex_quota: codex("2027-01-01T08:00:00Z", 0, 60) }, null, true, [["codex", "剩余 0% 已用完", "critical"]]],
    ["a low window as a warning", { runtime: "codex", codex_quota: codex("2027-01-01T08:00:00Z", 5, 60) }, null, false, [["codex", "5h 5% · 本周 60%", "warning"]]],
    ["the node list's fresher copy over the session's", { runtime: "codex", codex_quota: codex("2027-01-01T07:00:00Z", 90, 90) }, { codex_quota: codex("2027-01-01T08:00:00Z", 30, 50) }, true, [["codex", "剩余 30%", "healthy"]]],
    ["no Codex numbers for a node that must sign in again", { runtime: "codex", codex_quota: codex("2027-01-01T08:00:00Z", 40, 70), codex_login_state: "needs_login" }, null, false, []],
    ["no Codex numbers for a Hub provider's model", { runtime: "codex", codex_quota: codex("2027-01-01T08:00:00Z", 40, 70) }, { codex_model_source: { kind: "hub_provider", provider_id: "p1" } }, false, []],
    ["Antigravity alone beside a Codex quota", { runtime: "codex", agy_quota: agy, codex_quota: codex("2027-01-01T08:00:00Z", 40, 70) }, null, false, [["agy", "周余 40%", "healthy"]]],
    ["Antigravity from the node's config snapshot", { runtime: "antigravity" }, { config_snapshot: { agy_quota: { ...agy, weekly_remaining_pct: 4 } } }, false, [["agy", "周余 4%", "critical"]]],
    ["a Grok balance only on a Grok node", { runtime: "grok", grok_quota: grok }, null, false, [["grok", expect.stringContaining("15%"), "warning"]]],
    ["a Grok snapshot on another runtime ignored", { runtime: "claude", grok_quota: grok }, null, false, []],
    ["nothing for a row without quotas", { runtime: "codex" }, null, false, []],
  ])("%s", (_, session, node, compact, want) => {
    expect(badges(session, node, compact)).toEqual(want);
  });

  it("takes a node by id, and by alias only when one node carries it", () => {
    const index = nodeIndexOf([
      { node_id: "n1", alias: "same" },
      { node_id: "n2", alias: "same" },
      { node_id: "n3", alias: "only" },
    ]);
    expect(nodeForRow(index, "n2", "same")?.node_id).toBe("n2");
    expect(nodeForRow(index, "", "same")).toBeNull();
    expect(nodeForRow(index, "", "only")?.node_id).toBe("n3");
    expect(nodeForRow(index, "gone", "only")?.node_id).toBe("n3");
  });
});

describe("when the list looks at its Codex badges again", () => {
  const q = (resets: Record<string, string>) => parseCodexQuotaSnapshot(codex("2027-01-01T08:00:00Z", 40, 70, resets));
  it.each([
    ["no window will reset", [q({}), null], null],
    ["each minute while a reset is far", [q({ week: "2027-01-05T00:00:00Z" })], 60000],
    ["at the earliest reset of all rows, plus 50 ms", [q({ week: "2027-01-05T00:00:00Z" }), q({ five: "2027-01-01T08:30:20Z" })], 20050],
  ] as const)("%s", (_, quotas, want) => {
    expect(codexRecheckDelayMs(quotas, now)).toBe(want);
  });
});
