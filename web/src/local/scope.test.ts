import { describe, expect, it } from "vitest";
import { localNodeLogsScope, tokenDigest } from "./scope";

describe("tokenDigest", () => {
  // Checked against a BigInt reference; a plain `*` product gives
  // 1a47e90c_8c4ee4c0 for "abc".
  it.each([
    ["", "811c9dc5_1000193"],
    ["abc", "1a47e90b_5d4dbc66"],
    ["  abc  ", "1a47e90b_5d4dbc66"],
    ["tok_😀x", "f1a6b271_afc23dd0"],
  ])("%j -> %s", (token, digest) => {
    expect(tokenDigest(token)).toBe(digest);
  });
});

describe("localNodeLogsScope", () => {
  const base = { profileId: " p1 ", username: "ann", serverUrl: " http://127.0.0.1:3000// ", networkId: " net ", token: "utsv_secretvalue1" };

  it("joins the trimmed fields, the server URL without its trailing slashes", () => {
    expect(localNodeLogsScope(base)).toBe(`p1|ann|http://127.0.0.1:3000|net|${tokenDigest("utsv_secretvalue1")}`);
    expect(localNodeLogsScope({ serverUrl: "http://h", token: "t" })).toBe(`||http://h||${tokenDigest("t")}`);
  });

  it("tells sessions apart by token without holding the token", () => {
    const a = localNodeLogsScope(base);
    const b = localNodeLogsScope({ ...base, token: "utsv_secretvalue2" });
    expect(a).not.toBe(b);
    expect(a + b).not.toContain("secretvalue");
  });
});
