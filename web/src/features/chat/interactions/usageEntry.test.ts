import { describe, expect, it } from "vitest";
import "../texts/chatLogic";
import "./texts";
import type { ContextUsage } from "./usage";
import { buildChatHeaderUsageEntry, resolveChatContextPopoverModel, usagePopoverPlacement, type HeaderUsageInput } from "./usageEntry";

const ctx = (tokens: number, limit: number): ContextUsage => ({ observedAt: null, contextTokens: tokens, contextLimit: limit, sessionInput: null, sessionOutput: null, sessionCacheRead: null, costUsd: null });
const base: HeaderUsageInput = { context: null, h24: null, d7: null, antigravityQuota: false, compact: false, lang: "zh" };

describe("the header's usage entry", () => {
  it.each([
    ["context and both windows", { context: ctx(152_000, 200_000), h24: 12_345, d7: 999_600 }, "上下文 76% · 24h 12.3K · 7d 1M", "warning"],
    ["only the positive windows", { h24: 0, d7: 1_450 }, "7d 1.5K", "healthy"],
    ["an Antigravity quota hides the usage part", { context: ctx(95, 100), h24: 5_000, antigravityQuota: true }, "上下文 95%", "critical"],
    ["a zero limit gives no context part", { context: ctx(10, 0), h24: 900 }, "24h 900", "healthy"],
    ["compact headers read one word", { context: ctx(1, 100), h24: 5_000, compact: true }, "用量", "healthy"],
  ] as const)("%s", (_, input, text, tone) => {
    const entry = buildChatHeaderUsageEntry({ ...base, ...input });
    expect(entry?.text).toBe(text);
    expect(entry?.tone).toBe(tone);
  });

  it("is none without context and without usage", () => {
    expect(buildChatHeaderUsageEntry({ ...base, h24: 0, d7: null })).toBeNull();
    expect(buildChatHeaderUsageEntry({ ...base, context: ctx(5, -1), antigravityQuota: true, h24: 100 })).toBeNull();
  });

  it("spells every number in full in the label, with the language's separators", () => {
    const input = { ...base, context: ctx(152_000, 200_000), h24: 1_234_567, d7: 2_000_000 };
    expect(buildChatHeaderUsageEntry(input)?.label).toBe("上下文与用量，本轮上下文已用 76%，152,000 / 200,000 tokens，近 24 小时 1,234,567 tokens，近 7 天 2,000,000 tokens");
    expect(buildChatHeaderUsageEntry({ ...input, lang: "en" })?.label).toBe("Context and usage, 76% of this turn's context used, 152,000 / 200,000 tokens, Last 24 hours: 1,234,567 tokens, Last 7 days: 2,000,000 tokens");
    expect(buildChatHeaderUsageEntry({ ...input, lang: "en" })?.text).toBe("Context 76% · 24h 1.2M · 7d 2M");
  });
});

describe("the usage popover", () => {
  it.each([
    ["h24", { h24: true, d7: true }, "h24", true],
    ["d7", { h24: true, d7: true }, "d7", true],
    ["h24", { h24: false, d7: true }, "d7", false],
    ["d7", { h24: true, d7: false }, "h24", false],
    ["d7", { h24: false, d7: false }, "d7", false],
  ] as const)("chosen %s with data %o shows %s", (chosen, has, period, switchable) => {
    expect(resolveChatContextPopoverModel(chosen, has)).toEqual({ period, switchable });
  });

  it.each([
    ["right-aligned under the button", { right: 900, bottom: 50 }, { width: 1280, height: 800 }, { left: 540, top: 58, width: 360, maxHeight: 730 }],
    ["kept 12 px from the left edge", { right: 100, bottom: 50 }, { width: 1280, height: 800 }, { left: 12, top: 58, width: 360, maxHeight: 730 }],
    ["kept 12 px from the right edge", { right: 1279, bottom: 50 }, { width: 1280, height: 800 }, { left: 908, top: 58, width: 360, maxHeight: 730 }],
    ["narrowed to the window, never below 240", { right: 200, bottom: 40 }, { width: 200, height: 150 }, { left: 12, top: 48, width: 240, maxHeight: 180 }],
  ] as const)("%s", (_, button, viewport, placement) => {
    expect(usagePopoverPlacement(button, viewport)).toEqual(placement);
  });
});
