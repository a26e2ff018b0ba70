// @vitest-environment node
import { describe, expect, it } from "vitest";
import { formatTokenCount } from "./numbers";
import { formatTokenUsageBadge, normalizeTokenWindow, windowTotal } from "./usageWindow";

describe("usage window", () => {
  it("accepts numeric strings, rounds counts and keeps six decimals of cost", () => {
    expect(normalizeTokenWindow({ input_tokens: "1200", output_tokens: 300.6, cache_read_tokens: -5, cost_usd: 0.1234567, models: 2, first_hour: "h" })).toEqual({
      input: 1200,
      output: 301,
      cache: 0,
      turns: 0,
      models: 2,
      costUsd: 0.123457,
      firstHour: "h",
    });
  });

  it.each([[{}], [{ input_tokens: 0, output_tokens: "0", cost_usd: 0 }], [null], [[1]], ["x"]])("%j is no window", (raw) => {
    expect(normalizeTokenWindow(raw)).toBeNull();
  });

  it("totals input and output without cache reads", () => {
    expect(windowTotal(normalizeTokenWindow({ input_tokens: 10, output_tokens: 5, cache_read_tokens: 1000 })!)).toBe(15);
  });
});

describe("usage badge", () => {
  const labels = { title: "Token 用量", cache: "缓存命中" };
  const w = (input: number, cache = 0) => normalizeTokenWindow({ input_tokens: input, output_tokens: 0, cache_read_tokens: cache });
  it.each([
    ["both windows", w(1_500), w(999_960, 2_000), { text: "24h 1.5K · 7d 1M", compact: "7d 1M", tooltip: "Token 用量 · 24h 1.5K · 7d 1M · 缓存命中 2K" }],
    ["only a day", w(150_000, 10), null, { text: "24h 150K", compact: "24h 150K", tooltip: "Token 用量 · 24h 150K · 缓存命中 10" }],
    ["only a week", null, w(99_960), { text: "7d 100K", compact: "7d 100K", tooltip: "Token 用量 · 7d 100K" }],
    ["neither", null, null, null],
  ])("%s", (_, h24, d7, badge) => {
    expect(formatTokenUsageBadge(h24, d7, formatTokenCount, labels)).toEqual(badge);
  });

  it("gives way to a session's own quota snapshot", () => {
    expect(formatTokenUsageBadge(w(10), w(10), formatTokenCount, labels, true)).toBeNull();
  });
});
