// @vitest-environment node
import { describe, expect, it } from "vitest";
import { classifyLoginFailure } from "./loginFailure";
import { normalizeServerUrl } from "./serverUrl";

describe("normalizeServerUrl", () => {
  it.each([
    ["hub.example.com:9200/", "https://hub.example.com:9200"],
    ["  HTTPS://Hub.Example.COM//  ", "HTTPS://Hub.Example.COM"],
    ["http://[::1]:9200", "http://[::1]:9200"],
    ["http://127.0.0.1:9200/hub/", "http://127.0.0.1:9200/hub"],
    ["localhost", "https://localhost"],
  ])("keeps the typed form of %j", (typed, url) => {
    expect(normalizeServerUrl(typed)).toEqual({ ok: true, url });
  });

  // The last five would pass a check of the parsed host: the parser rewrites
  // them, or the native client reads a different host out of them.
  it.each([
    "",
    "   ",
    "hub .com",
    "ftp://h",
    "https://[::ffff:1.2.3.4]",
    "https://h:99999x",
    "https://h:99999",
    "https://u:p@h.com",
    "https://evil.com\\@good.com",
    "https://hüb.com",
    "https://a%2eb.com",
  ])("refuses %j", (typed) => {
    expect(normalizeServerUrl(typed)).toEqual({ ok: false, kind: "bad-url" });
  });
});

describe("classifyLoginFailure", () => {
  it.each([
    [true, 0, "unreachable"],
    [true, 401, "unreachable"],
    [false, 401, "bad-credentials"],
    [false, 403, "bad-credentials"],
    [false, 400, "server-error"],
    [false, 500, "server-error"],
  ] as const)("network failed %s, status %d → %s", (failed, status, kind) => {
    expect(classifyLoginFailure(failed, status)).toBe(kind);
  });
});
