import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { describeDaemonCapability, formatAge } from "./capability";

beforeAll(() => setLanguagePreference("zh"));

const NOW = Date.parse("2027-01-01T12:00:00Z");

describe("a daemon's creation capability", () => {
  it.each([
    [999, "999ms 前"],
    [59_999, "59s 前"],
    [60_000, "1m 前"],
    [3 * 3600_000 - 1, "2h 前"],
    [49 * 3600_000, "2d 前"],
    [null, "?"],
    [-5, "?"],
  ])("age %s reads %s", (ms, text) => {
    expect(formatAge(ms)).toBe(text);
  });

  it.each([
    ["never reported", {}, "unknown", "创建能力未知", /agent-node 早于 2\.5\.0-preview\.55/],
    ["ready, seen 2 min ago, measured 1 min before", { can_create_nodes: true, last_seen_at: "2027-01-01T11:58:00Z", create_capability_observed_ms_ago: 60_000 }, "ready", "可建节点(3m 前测)", /^$/],
    ["ready, no age", { can_create_nodes: true, last_seen_at: NOW - 1000 }, "ready", "可建节点", /开机只算一次/],
    ["blocked with its reason", { can_create_nodes: false, create_nodes_blocked_reason: "tmux_missing", last_seen_at: NOW - 5000, create_capability_observed_ms_ago: 0 }, "blocked", "建不了节点 (5s 前测)", /^原因代码:tmux_missing。/],
    ["blocked without a reason or age", { can_create_nodes: false }, "blocked", "建不了节点 (不知道是什么时候测的)", /原因代码:ravo_bin_unknown/],
  ])("%s", (_, daemon, kind, label, detail) => {
    const view = describeDaemonCapability(daemon, NOW);
    expect(view).toMatchObject({ kind, label });
    expect(view.detail).toMatch(detail);
  });
});
