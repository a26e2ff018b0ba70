// @vitest-environment node
import { describe, expect, it } from "vitest";
import { formatCompactTokens, formatCostUsd, formatTokenCount } from "./numbers";

describe("compact token numbers", () => {
  it.each([
    [99_999_999, "zh", "1 亿"],
    [12_345, "zh", "1.23 万"],
    [1_234_567, "zh", "123.5 万"],
    [10_000, "zh", "1 万"],
    [9_999, "zh", "9,999"],
    [999_999, "en", "1M"],
    [1_234, "en", "1.23K"],
    [123_456, "en", "123.5K"],
    [999, "en", "999"],
    [0, "en", "0"],
    [-5, "zh", "0"],
    [1.5e16, "en", "15Q"],
    [99_999_999_999_999, "zh", "100 万亿"],
  ] as const)("%d in %s reads %s", (value, language, text) => {
    expect(formatCompactTokens(value, language)).toBe(text);
  });
});

describe("badge token count", () => {
  it.each([
    [999_960, "1M"],
    [1_500, "1.5K"],
    [150_000, "150K"],
    [99_960, "100K"],
    [1_000, "1K"],
    // Rounded up to a thousand it is a thousand of a unit, so one of the next.
    [999.6, "1K"],
    [12_340_000, "12.3M"],
    [1.5e12, "1500B"],
    [Number.NaN, "0"],
  ])("%d reads %s", (value, text) => {
    expect(formatTokenCount(value)).toBe(text);
  });
});

describe("cost", () => {
  it.each([
    [0.004, "<$0.01"],
    [12.5, "$12.50"],
    [250.4, "$250"],
    [99.994, "$99.99"],
    [0, ""],
    [-1, ""],
    [null, ""],
  ])("%s reads %j", (cost, text) => {
    expect(formatCostUsd(cost)).toBe(text);
  });
});
