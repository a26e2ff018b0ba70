// @vitest-environment node
import { describe, expect, it } from "vitest";
import { tokenUsagePath } from "./tokenUsage";

describe("usage path", () => {
  it("encodes ids and asks for a breakdown only with a node", () => {
    expect(tokenUsagePath({ networkId: "a/b c", sinceHours: 24, breakdown: true })).toBe("/api/token-usage?network_id=a%2Fb%20c&since_hours=24");
    expect(tokenUsagePath({ networkId: "n", sinceHours: 168, nodeId: "x&y", breakdown: true, windows: true, series: true })).toBe(
      "/api/token-usage?network_id=n&since_hours=168&node_id=x%26y&include_breakdown=1&include_windows=1&include_series=1",
    );
  });
});
