import { describe, expect, it } from "vitest";
import { contextBadgeTone, contextPercent, contextReading, contextRingTone, extractContextUsage, formatTokenCount, formatUsageCost, resolveSessionTokenUsage } from "./usage";

describe("token counts", () => {
  it.each([
    [0, "0"],
    [-5, "0"],
    [Number.NaN, "0"],
    [999, "999"],
    [999.6, "1K"],
    [1000, "1K"],
    // 1.45 is stored below the half: rounding must not go through toFixed.
    [1450, "1.5K"],
    [12_345, "12.3K"],
    [99_960, "100K"],
    [150_400, "150K"],
    [999_499, "999K"],
    [999_500, "1M"],
    [999_600, "1M"],
    [1_250_000, "1.3M"],
    [999_500_000, "1B"],
    [2_500_000_000_000, "2500B"],
  ])("%d reads %s", (n, text) => {
    expect(formatTokenCount(n)).toBe(text);
  });
});

describe("costs", () => {
  it.each([
    [0, "<$0.01"],
    [0.004, "<$0.01"],
    [0.01, "$0.01"],
    [1.5, "$1.50"],
    [99.994, "$99.99"],
    [99.996, "$100"],
    [1234.4, "$1234"],
  ])("%d dollars read %s", (usd, text) => {
    expect(formatUsageCost(usd)).toBe(text);
  });
});

describe("context share", () => {
  it.each([
    [50, 200, 25],
    [0, 200, 0],
    [250, 200, 100],
    [-1, 200, null],
    [10, 0, null],
    [Number.NaN, 100, null],
  ])("%d of %d is %s", (tokens, limit, pct) => {
    expect(contextPercent(tokens, limit)).toBe(pct);
  });

  it.each([
    [64, "healthy", "healthy"],
    [65, "healthy", "warning"],
    [70, "healthy", "warning"],
    [75, "healthy", "warning"],
    [76, "warning", "warning"],
    [85, "warning", "critical"],
    [90, "warning", "critical"],
    [91, "critical", "critical"],
  ])("%d %% is %s in the ring and %s in the badge", (pct, ring, badge) => {
    expect(contextRingTone(pct)).toBe(ring);
    expect(contextBadgeTone(pct)).toBe(badge);
  });
});

describe("the agent's context reading", () => {
  const usage = { context_tokens: 1200, context_limit: 4000 };
  it.each([
    ["its own reading", { context_usage: usage }, 1200],
    ["the opencode reading when the first is absent", { opencode_usage: { context_tokens: 5, context_limit: 10 } }, 5],
    ["the snapshot's when the node has none", { config_snapshot: { context_usage: usage } }, 1200],
    ["past an unusable own reading", { context_usage: { context_tokens: 5, context_limit: 0 }, config_snapshot: { opencode_usage: usage } }, 1200],
    ["nothing without a limit anywhere", { context_usage: { context_tokens: 5 } }, null],
  ])("takes %s", (_name, node, tokens) => {
    expect(extractContextUsage(node)?.contextTokens ?? null).toBe(tokens);
  });

  it.each([
    [{ runtime: "codex-cli", antigravityQuota: false }, "empty"],
    [{ runtime: "Claude Code", antigravityQuota: false }, "empty"],
    [{ runtime: "gemini", antigravityQuota: false }, "unsupported"],
    [{ runtime: "", antigravityQuota: true }, "unsupported"],
    [{ runtime: "", antigravityQuota: false }, "empty"],
  ])("%o without data is %s", (s, reading) => {
    expect(contextReading({ usage: null, ...s })).toBe(reading);
  });
});

describe("the usage row of a conversation", () => {
  const row = (network_id: string | null, node_id: string | null, alias: string) => ({ network_id, node_id, alias });
  const rows = [row("net-a", "n1", "codex"), row("net-b", "n2", "codex"), row("net-a", "n3", "claude"), row("net-a", "n4", "claude"), row(null, "n5", "solo"), row("net-a", null, "loose")];
  it.each([
    ["network and node id", { networkId: "net-a", nodeId: "n1", alias: "anything" }, rows[0]],
    ["node id alone when its row names no other network", { networkId: "net-c", nodeId: "n5", alias: "x" }, rows[4]],
    ["never a node id of another network", { networkId: "net-c", nodeId: "n2", alias: "other" }, null],
    ["an alias unique in the network", { networkId: "net-b", alias: "codex" }, rows[1]],
    ["no alias shared by two nodes of the network", { networkId: "net-a", alias: "claude" }, null],
    ["no alias whose node id contradicts", { networkId: "net-a", nodeId: "n9", alias: "codex" }, null],
    ["an alias row without a node id", { networkId: "net-a", nodeId: "n7", alias: "loose" }, rows[5]],
    ["an alias without network when unique", { networkId: "net-z", alias: "solo" }, rows[4]],
    ["without a network, by node id", { nodeId: "n2", alias: "codex" }, rows[1]],
    ["without a network, no alias while the index spans networks", { alias: "solo" }, null],
  ])("%s", (_name, who, expected) => {
    expect(resolveSessionTokenUsage(rows, who)).toBe(expected);
  });

  it("without a network, an alias of a one-network index", () => {
    const one = [row("net-a", "n1", "codex"), row("net-a", "n2", "claude")];
    expect(resolveSessionTokenUsage(one, { alias: "claude" })).toBe(one[1]);
  });
});
