// @vitest-environment node
import { webcrypto } from "node:crypto";
import { describe, expect, it } from "vitest";
import { computeSha256Hex, sha256HexSync } from "./sha256";

const utf8 = (s: string) => new TextEncoder().encode(s);

describe("sha256", () => {
  it.each([
    ["", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"],
    ["abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"],
    ["a".repeat(1_000_000), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"],
  ])("published vector of %# ", async (text, digest) => {
    expect(sha256HexSync(utf8(text))).toBe(digest);
    expect(await computeSha256Hex(utf8(text), webcrypto.subtle as SubtleCrypto)).toBe(digest);
  });

  it("agrees with the platform digest around every block edge and at random lengths", async () => {
    const lengths = [55, 56, 63, 64, 65, 119, 120, 128, ...Array.from({ length: 12 }, () => Math.floor(Math.random() * 5000))];
    for (const length of lengths) {
      const bytes = webcrypto.getRandomValues(new Uint8Array(length));
      expect(sha256HexSync(bytes), `length ${length}`).toBe(await computeSha256Hex(bytes, webcrypto.subtle as SubtleCrypto));
    }
  });

  it("uses its own when the page has no digest", async () => {
    expect(await computeSha256Hex(utf8("abc"), undefined)).toBe("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  });
});
