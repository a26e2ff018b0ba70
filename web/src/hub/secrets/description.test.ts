// @vitest-environment node
import { describe, expect, it } from "vitest";
import { redactSecrets } from "#/platform/redact";
import { descriptionLooksLikeSecret, normalizeHubTokenDescription } from "./description";

describe("descriptions that hold a secret", () => {
  it.each([
    ["-----BEGIN OPENSSH PRIVATE KEY-----", true],
    ["deploy key utsv_abcdefgh12345678", true],
    ["ci ghp_0123456789abcdefghijklmnopqrstuvwxyz", true],
    ["model sk-ant-api03-abcdefghijklmnopqrstuv", true],
    ["stripe sk_live_0123456789abcdefgh", true],
    ["slack xoxb-1234567890-abcdef", true],
    ["aws AKIAIOSFODNN7EXAMPLE", true],
    ["password = hunter2hunter2", true],
    ["paste: aB3dE5fG7hJ9kL1mN3pQ5rS7tU9", true],
    ["the deploy bot's token for staging", false],
    ["see https://example.com/aB3dE5fG7hJ9kL1mN3pQ5rS7tU9/x", false],
    ["abcdefghijklmnopqrstuvwxyz0123456789", false],
    ["用于部署的密钥", false],
  ])("%s", (text, secret) => {
    expect(descriptionLooksLikeSecret(text)).toBe(secret);
  });

  it("every token shape it recognises is also redacted from logs", () => {
    for (const token of ["utsv_abcdefgh12345678", "sk-ant-api03-abcdefghijklmnopqrstuv", "xoxb-1234567890-abcdef", "AKIAIOSFODNN7EXAMPLE"]) {
      expect(descriptionLooksLikeSecret(token)).toBe(true);
      expect(redactSecrets(`saw ${token} here`)).toBe("saw *** here");
    }
  });

  it.each([
    ["  a\tb\r\nc\u00a0 d  ", "a b c d"],
    ["x\u200by\u0007z", "xyz"],
    [" \u200b ", null],
  ])("normalises %j", (text, out) => {
    expect(normalizeHubTokenDescription(text)).toBe(out);
  });
});
