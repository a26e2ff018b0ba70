import { describe, expect, it } from "vitest";
import nativeHeader from "../../../native/src/common/token_formats.h?raw";
import { redactSecrets } from "./redact";
import { REDACTED_TOKEN_PREFIXES } from "./tokenPrefixes";

describe("redactSecrets", () => {
  it.each([
    ["Authorization: Bearer abcdef123456", "Authorization: Bearer ***"],
    ["GET https://u:p@h/x?token=abc&limit=3 failed", "GET https://***@h/x?token=***&limit=3 failed"],
    ["Basic dXNlcjpwYXNz", "Basic ***"],
    ["password=hunter22 next", "password=*** next"],
    ["api-key: sk123456", "api-key: ***"],
    ["jwt eyJhbGciOi.eyJzdWIiOjF9.c2ln end", "jwt *** end"],
    ["token utsv_AbCdEf012345 leaked", "token *** leaked"],
    ["ghp_1234567890abcdef and xai-abcdefghij", "*** and ***"],
    ["at f (app.js:1:2)\n    at g (x.js:3:4)", "at f (app.js:1:2)\n    at g (x.js:3:4)"],
    ["Bearer abc", "Bearer abc"],
  ])("%j", (input, expected) => {
    expect(redactSecrets(input)).toBe(expected);
  });
});

it("mirrors the native token prefixes in their order", () => {
  const body = nativeHeader.slice(nativeHeader.lastIndexOf("kRedactedTokenPrefixes"));
  const names = [...body.slice(0, body.indexOf(";")).matchAll(/k\w+Prefix\b/g)].map((m) => m[0]);
  const value = (name: string) => new RegExp(`${name}\\s*=\\s*"([^"]*)"`).exec(nativeHeader)?.[1];
  expect(names.map(value)).toEqual([...REDACTED_TOKEN_PREFIXES]);
});
