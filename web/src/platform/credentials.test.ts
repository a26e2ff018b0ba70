import { describe, expect, it, vi } from "vitest";
import { CredentialBook } from "./credentials";

describe("credential bookkeeping", () => {
  it("flags a profile once per unauthorised spell, counting every report", () => {
    const book = new CredentialBook();
    const heard = vi.fn();
    book.onProfileUnauthorized(heard);
    book.reportProfileAuthResponse(401, "p", "token_expired", "t");
    book.reportProfileAuthResponse(401, "p", "other", "t");
    book.reportProfileAuthResponse(403, "p", undefined, "t");
    expect(heard.mock.calls).toEqual([["p", "token_expired"]]);
    expect(book.profileAuthRevision("p")).toBe(2);
    expect(book.profileUnauthorizedReason("p")).toBe("token_expired");
    book.acceptProfileCredential("p", "t2");
    expect(book.isProfileUnauthorized("p")).toBe(false);
  });

  it.each([
    ["a retiring token", (b: CredentialBook) => b.beginTokenRotation("p", "old"), "old", false],
    ["a token other than the accepted one", (b: CredentialBook) => b.acceptProfileCredential("p", "new"), "old", false],
    ["the accepted token", (b: CredentialBook) => b.acceptProfileCredential("p", "old"), "old", true],
    ["a rotation that was undone", (b: CredentialBook) => b.beginTokenRotation("p", "old")(false), "old", true],
  ])("a 401 carrying %s flags: %s", (_name, setup, token, flagged) => {
    const book = new CredentialBook();
    setup(book);
    book.reportProfileAuthResponse(401, "p", undefined, token);
    expect(book.isProfileUnauthorized("p")).toBe(flagged);
  });

  it("a committed rotation keeps late answers to the old token ignored", () => {
    const book = new CredentialBook();
    book.beginTokenRotation("p", "old")(true);
    expect(book.isRetiringToken("p", "old")).toBe(true);
  });

  it("runs queued writes in call order, once each, past a failure", async () => {
    const book = new CredentialBook();
    const order: string[] = [];
    const failing = vi.fn(async () => {
      order.push("fail");
      throw new Error("boom");
    });
    const a = book.serializeCredentialWrite(async () => {
      await new Promise((r) => setTimeout(r, 5));
      order.push("a");
    });
    const b = book.serializeCredentialWrite(failing);
    const c = book.serializeCredentialWrite(() => order.push("c"));
    await a;
    await expect(b).rejects.toThrow("boom");
    await c;
    expect(order).toEqual(["a", "fail", "c"]);
    expect(failing).toHaveBeenCalledTimes(1);
  });

  it("verifies a credential only while token and revision stay", async () => {
    const book = new CredentialBook();
    book.acceptProfileCredential("p", "t");
    const commit = vi.fn((r: number) => `ok@${r}`);
    expect(await book.verifyProfileCredentialWith("p", "t", () => true, commit)).toBe("ok@0");
    expect(await book.verifyProfileCredentialWith("p", "t", () => false, commit)).toBe(false);
    expect(
      await book.verifyProfileCredentialWith("p", "t", () => book.reportProfileUnauthorized("p") ?? true, commit),
    ).toBe(false);
    expect(await book.verifyProfileCredentialWith("p", "x", () => true, commit)).toBe(false);
    expect(
      await book.verifyProfileCredentialWith("p", "t", () => {
        throw new Error("probe");
      }, commit),
    ).toBe(false);
  });
});
