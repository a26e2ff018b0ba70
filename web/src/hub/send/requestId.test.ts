import { describe, expect, it } from "vitest";
import { createDashboardRequestId, createRequestIdSource, dashboardRequestIdForLocalId, dreqCreatedAt } from "./requestId";

const SHAPE = /^dreq_[0-9a-f]{32}$/;

describe("request ids", () => {
  it.each([
    ["first send", 0, 0.5, "0000001"],
    ["counter wraps at 2^32", 0xffffffff, 0, "0000000"],
    ["counter past 2^28 keeps 7 digits", 0x0fffffff, 0.999999, "0000000"],
  ])("%s", (_name, start, random, counter) => {
    const now = 1767225600123;
    const id = createRequestIdSource(() => now, () => random, start)();
    expect(id).toMatch(SHAPE);
    expect(id.slice(-7)).toBe(counter);
    expect(dreqCreatedAt(id)).toBe(now);
  });

  it("pads a short time and counts up on the page-wide source", () => {
    const id = createRequestIdSource(() => 255, () => 0)();
    expect(id).toBe("dreq_0000000000ff" + "0".repeat(13) + "0000001");
    const [a, b] = [createDashboardRequestId(), createDashboardRequestId()];
    expect(parseInt(b.slice(-7), 16) - parseInt(a.slice(-7), 16)).toBe(1);
  });

  it.each(["", "dreq_abc", "DREQ_" + "0".repeat(32), "dreq_" + "g".repeat(32), "dreq_" + "0".repeat(33)])(
    "dreqCreatedAt(%j) is null",
    (id) => expect(dreqCreatedAt(id)).toBeNull(),
  );

  it.each([
    ["a", "dreq_e40c292c"],
    ["", "dreq_811c9dc5"],
    ["中", "dreq_28619638"],
  ])("a local id %j maps to %s…", (local, prefix) => {
    const id = dashboardRequestIdForLocalId(local);
    expect(id.startsWith(prefix)).toBe(true);
    expect(id).toMatch(SHAPE);
    expect(dashboardRequestIdForLocalId(local)).toBe(id);
  });

  it("keeps a request id unchanged and tells other local ids apart", () => {
    const id = createDashboardRequestId();
    expect(dashboardRequestIdForLocalId(id)).toBe(id);
    expect(dashboardRequestIdForLocalId("local-1")).not.toBe(dashboardRequestIdForLocalId("local-2"));
  });
});
