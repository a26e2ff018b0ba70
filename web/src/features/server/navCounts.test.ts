// @vitest-environment node
import { describe, expect, it } from "vitest";
import { runClearMemoryCacheHooks } from "#/hub/caches/hooks";
import { navBadge } from "./nav";
import { hubNavCount, setHubNavCount } from "./navCounts";

const ann = { serverUrl: "https://hub.example.com/", networkId: "net-1", token: "tok-ann" };

describe("Hub navigation badges", () => {
  it.each([
    [0, null],
    [-3, null],
    [null, null],
    [Number.NaN, null],
    [1, "1"],
    [99, "99"],
    [100, "99+"],
  ])("a count of %s reads %j", (n, text) => expect(navBadge(n)).toBe(text));

  it("keeps each account's and network's counts apart and forgets them with the memory caches", () => {
    setHubNavCount(ann, "hubSkills", 3);
    expect(hubNavCount({ ...ann, serverUrl: "https://hub.example.com" }, "hubSkills")).toBe(3);
    expect(hubNavCount({ ...ann, networkId: "net-2" }, "hubSkills")).toBeNull();
    expect(hubNavCount({ ...ann, token: "tok-bea" }, "hubSkills")).toBeNull();
    expect(hubNavCount(ann, "serverNodes")).toBeNull();
    setHubNavCount(ann, "hubSkills", null);
    expect(hubNavCount(ann, "hubSkills")).toBeNull();
    setHubNavCount(ann, "serverNodes", 2);
    runClearMemoryCacheHooks();
    expect(hubNavCount(ann, "serverNodes")).toBeNull();
  });
});
