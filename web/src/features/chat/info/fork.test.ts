// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { LastOutcome } from "#/features/nodeHosting/store";
import { forkNeedsHosting, hostingConfirmedSince } from "./fork";

describe("the fork's hosting step", () => {
  it.each<[string, Record<string, unknown> | null, boolean]>([
    ["a node started by hand that a daemon could take", { managed: "none", adoption: { status: "none" } }, true],
    ["an adopted node", { managed: "adopted", adoption: {} }, false],
    ["an adoption already active", { managed: "none", adoption: { status: "active" } }, false],
    ["a node a daemon created", { managed: "created", adoption: {} }, false],
    ["a Hub that says nothing about hosting", { managed: "none" }, false],
    ["no node record", null, false],
  ])("%s", (_n, node, want) => expect(forkNeedsHosting(node)).toBe(want));

  const done = (kind: LastOutcome["kind"], status: LastOutcome["status"]): LastOutcome => ({ kind, status, message: "", at: 1 });
  it("goes on only for an adoption confirmed after the step opened", () => {
    const earlier = done("adopt", "success");
    expect(hostingConfirmedSince(earlier, earlier)).toBe(false);
    expect(hostingConfirmedSince(done("adopt", "success"), earlier)).toBe(true);
    expect(hostingConfirmedSince(done("adopt", "failed"), undefined)).toBe(false);
    expect(hostingConfirmedSince(done("start", "success"), undefined)).toBe(false);
    expect(hostingConfirmedSince(undefined, undefined)).toBe(false);
  });
});
