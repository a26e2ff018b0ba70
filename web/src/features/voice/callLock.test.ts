import { describe, expect, it } from "vitest";
import { acquireCallLock } from "./callLock";

describe("acquireCallLock without Web Locks", () => {
  it("gives one call at a time and frees it on release, once", async () => {
    const first = await acquireCallLock();
    expect(first).not.toBeNull();
    expect(await acquireCallLock()).toBeNull();
    first?.release();
    const second = await acquireCallLock();
    expect(second).not.toBeNull();
    // A late second release of the first lock must not free the second call.
    first?.release();
    expect(await acquireCallLock()).toBeNull();
    second?.release();
  });
});
