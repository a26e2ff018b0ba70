import { describe, expect, it } from "vitest";
import type { ProfileMeta } from "#/platform/profiles";
import { accountLine, groupAccounts, readStorageDiagnostics } from "./accountList";

const p = (profileId: string, serverUrl: string, username?: string, displayName?: string): ProfileMeta => ({ profileId, serverUrl, username, displayName });

describe("groupAccounts", () => {
  it("puts the local workspace first in its own group and groups the rest by masked host in first-seen order", () => {
    const groups = groupAccounts([
      p("a", "https://hub.example.com", "ann"),
      p("local-workspace", "http://127.0.0.1:8765", "me"),
      p("b", "https://other.example.org", "bob"),
      p("c", "https://hub.example.com/", "cy"),
    ]);
    expect(groups.map((g) => [g.host, g.local, g.profiles.map((x) => x.profileId)])).toEqual([
      ["127.***.***.1:8765", true, ["local-workspace"]],
      ["h.e****.com", false, ["a", "c"]],
      ["o.e****.org", false, ["b"]],
    ]);
  });
});

describe("accountLine", () => {
  it.each([
    [{ displayName: "Ann Lee", username: "ann" }, { name: "Ann Lee", username: "ann" }],
    [{ displayName: "ann", username: "ann" }, { name: "ann", username: null }],
    [{ username: "ann" }, { name: "ann", username: null }],
    [{ displayName: "  ", username: "ann" }, { name: "ann", username: null }],
  ])("%o", (input, expected) => expect(accountLine(input)).toEqual(expected));
});

describe("readStorageDiagnostics", () => {
  it.each([
    [{ root: "/home/u/.ravo/app", profile_count: 2, corrupt_backups: ["x", "y"] }, { root: "/home/u/.ravo/app", profileCount: 2, corruptBackups: 2 }],
    [{ root: "/r" }, { root: "/r", profileCount: 0, corruptBackups: 0 }],
    [null, null],
    [{ profile_count: 1 }, null],
  ])("%o", (input, expected) => expect(readStorageDiagnostics(input)).toEqual(expected));
});
