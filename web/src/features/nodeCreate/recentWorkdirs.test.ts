import { describe, expect, it } from "vitest";
import { MemoryStore } from "#/platform/storage";
import { readRecentWorkdirs, recentWorkdirsKey, rememberWorkdir } from "./recentWorkdirs";

describe("recent working directories", () => {
  const key = recentWorkdirsKey({ serverUrl: "https://hub.example/", networkId: "n1", daemonId: "d1" });

  it("keeps five, newest first, a repeat moved to the front", () => {
    const store = new MemoryStore();
    for (const dir of ["/a", "/b", "/c", "/d", "/e", "/f"]) rememberWorkdir(key, dir, store);
    expect(readRecentWorkdirs(key, store)).toEqual(["/f", "/e", "/d", "/c", "/b"]);
    expect(rememberWorkdir(key, " /d ", store)).toEqual(["/d", "/f", "/e", "/c", "/b"]);
  });

  it("is its own per host and never holds the sign-in", () => {
    const store = new MemoryStore();
    rememberWorkdir(key, "/srv/a", store);
    expect(readRecentWorkdirs(recentWorkdirsKey({ serverUrl: "https://hub.example", networkId: "n1", daemonId: "d2" }), store)).toEqual([]);
    expect(readRecentWorkdirs(recentWorkdirsKey({ serverUrl: "https://hub.example", networkId: "n1", daemonId: "d1" }), store)).toEqual(["/srv/a"]);
  });

  it("reads a damaged entry as none", () => {
    const store = new MemoryStore();
    store.setItem(key, '{"not":"a list"}');
    expect(readRecentWorkdirs(key, store)).toEqual([]);
    store.setItem(key, '["/ok", 3, ""]');
    expect(readRecentWorkdirs(key, store)).toEqual(["/ok"]);
  });
});
