// @vitest-environment node
import { describe, expect, it } from "vitest";
import { computeContextRingState, contextSupport, extractContextUsage, formatOpencodeContext } from "./contextUsage";

const at = (tokens: number) => ({ contextTokens: tokens, contextLimit: 100 });

describe("context fill", () => {
  it.each([
    [64, "healthy", "healthy"],
    [65, "warning", "healthy"],
    [75, "warning", "healthy"],
    [76, "warning", "warning"],
    [85, "critical", "warning"],
    [90, "critical", "warning"],
    [91, "critical", "critical"],
    [140, "critical", "critical"],
  ])("%d%% labels %s and rings %s", (tokens, label, ring) => {
    expect(formatOpencodeContext(at(tokens))?.tone).toBe(label);
    expect(computeContextRingState(at(tokens))?.tone).toBe(ring);
  });

  it("writes the label from the raw counts with the clamped percent, and needs a positive limit", () => {
    expect(formatOpencodeContext({ contextTokens: 130_000, contextLimit: 200_000 })?.text).toBe("上下文 130000 / 200000 · 65%");
    expect(computeContextRingState({ contextTokens: 500, contextLimit: 100 })?.percent).toBe(100);
    expect(formatOpencodeContext({ contextTokens: 5, contextLimit: 0 })).toBeNull();
    expect(formatOpencodeContext({ contextLimit: 10 })).toBeNull();
  });

  it("reads the session's record before the snapshot's, skipping empty ones", () => {
    expect(extractContextUsage({ context_usage: { context_tokens: "9" }, opencode_usage: { context_tokens: 3, context_limit: 10 } })).toEqual({ contextTokens: 3, contextLimit: 10 });
    expect(extractContextUsage({ config_snapshot: { opencode_usage: { cost_usd: 0.5 } } })).toEqual({ costUsd: 0.5 });
    expect(extractContextUsage({ context_usage: { context_tokens: -1 } })).toBeNull();
  });

  it.each([
    ["OpenCode-v2", false, null, "empty"],
    ["claude", false, at(1), "data"],
    ["gemini", false, at(1), "unsupported"],
    [undefined, true, null, "unsupported"],
    [undefined, false, null, "empty"],
  ] as const)("runtime %s (quota %s) is %s", (runtime, quota, usage, expected) => {
    expect(contextSupport(runtime, quota, usage)).toBe(expected);
  });
});
