import { describe, expect, it } from "vitest";
import { parseGrokModelContexts, parseGrokModelEfforts, parseGrokModels, parseGrokQuotaSnapshot } from "./grok";

const efforts = (n: number) => Array.from({ length: n }, (_, i) => `e${i}`).join(",");
const quota = (extra: Record<string, unknown> = {}) => ({
  status: "ok",
  observed_at: "2026-01-02 03:04:05.123456+0800",
  source: "cli_usage",
  balance_exhausted: false,
  ...extra,
});

describe("Grok catalogue", () => {
  it("keeps distinct valid model ids, never a web address", () => {
    expect(parseGrokModels([" grok-4 ", "grok-4", "https://evil/x", "-x", "a".repeat(201), "x/y@z+1:2", 7])).toEqual(["grok-4", "x/y@z+1:2"]);
    expect(parseGrokModels(Array.from({ length: 250 }, (_, i) => `m${i}`))).toHaveLength(200);
  });

  it.each([
    ["16 efforts", `m=${efforts(16)}`, [`m=${efforts(16)}`]],
    ["17 efforts", `m=${efforts(17)}`, []],
    ["duplicates removed", "m=low,high,low", ["m=low,high"]],
    ["an upper-case effort", "m=Low", []],
    ["a URL as id", "http://x=low", []],
    ["no efforts", "m=", []],
    ["above 400 characters", `${"m".repeat(100)}=${Array.from({ length: 16 }, (_, i) => `e${i}`.padEnd(19, "x")).join(",")}`, []],
  ])("efforts: %s", (_name, entry, out) => expect(parseGrokModelEfforts([entry])).toEqual(out));

  it("keeps the first effort entry per model and contexts within bounds", () => {
    expect(parseGrokModelEfforts(["m=low", "m=high"])).toEqual(["m=low"]);
    expect(parseGrokModelContexts({ a: 131072.4, b: 0, c: 100000001, d: true, "https://x": 5 })).toEqual({ a: 131072 });
    expect(parseGrokModelContexts(["a=2000", "a=3000", "b=x"])).toEqual({ a: 2000 });
  });
});

describe("Grok quota snapshot", () => {
  it.each([
    ["remaining 60 + used 41.6 refused", { remaining_pct: 60, used_pct: 41.6 }, null],
    ["remaining 60 + used 41.4 accepted", { remaining_pct: 60, used_pct: 41.4 }, { remaining_pct: 60, used_pct: 41.4 }],
    ["one percentage gives the other", { used_pct: 12.34 }, { remaining_pct: 87.7, used_pct: 12.3 }],
    ["a 1999 observation", { observed_at: "1999-12-31T00:00:00Z" }, null],
    ["an unknown source", { source: "guess" }, null],
    ["exhausted without the flag", { status: "exhausted" }, null],
    ["remaining above the limit", { remaining_usd: 10.02, limit_usd: 10 }, null],
    ["remaining within the margin", { remaining_usd: 10.005, limit_usd: 10 }, { remaining_usd: 10.005, limit_usd: 10 }],
    ["an unreadable reset", { resets_at: "next week" }, null],
    ["a foreign detail code and cycle alias", { detail_code: "x", billing_cycle: "usage_period_type_weekly" }, { billing_cycle: "weekly" }],
    ["unknown with nothing known", { status: "unknown" }, null],
    ["unknown with a reset", { status: "unknown", resets_at: "2026-02-01T00:00:00Z" }, { resets_at: "2026-02-01T00:00:00.000Z" }],
  ])("%s", (_name, extra, expected) => {
    const out = parseGrokQuotaSnapshot(quota(extra));
    if (expected === null) expect(out).toBeNull();
    else expect(out).toMatchObject({ observed_at: "2026-01-01T19:04:05.123Z", ...expected });
  });

  it("leaves out what was not given", () => {
    expect(parseGrokQuotaSnapshot(quota())).toEqual({
      status: "ok",
      observed_at: "2026-01-01T19:04:05.123Z",
      source: "cli_usage",
      balance_exhausted: false,
    });
    expect(parseGrokQuotaSnapshot(quota({ billing_cycle: "constructor" }))).not.toHaveProperty("billing_cycle");
  });
});
