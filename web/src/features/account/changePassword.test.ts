// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { ChangePasswordReply } from "#/hub/account/password";
import { classifyChangePasswordFailure, runChangePassword, type ChangePasswordDeps } from "./changePassword";

describe("change failures", () => {
  it.each([
    [{ thrown: true as const }, "network"],
    [{ status: 401, message: "incorrect current password" }, "signed-out"],
    [{ status: 400, message: "Incorrect current password" }, "wrong-current"],
    [{ status: 400, message: "new password must be at least 8 characters" }, "too-short"],
    [{ status: 400, message: "New password is TOO COMMON" }, "too-common"],
    [{ status: 400, message: "at least one digit" }, "server"],
    [{ status: 500, message: "HTTP 500" }, "server"],
  ])("%j → %s", (failure, kind) => {
    expect(classifyChangePasswordFailure(failure)).toBe(kind);
  });
});

describe("a change under token rotation", () => {
  const cfg = { serverUrl: "http://hub", token: "old-token", username: "u", profileId: "p1" };
  const form = { current: "old-password", next: "a-better-password", confirm: "a-better-password" };
  const t = (key: string, params?: Record<string, unknown>) => (params ? `${key} ${JSON.stringify(params)}` : key);

  function setup(send: () => Promise<ChangePasswordReply>) {
    const finish = vi.fn();
    const deps: ChangePasswordDeps = { send: vi.fn(send), beginTokenRotation: vi.fn(() => finish), profileId: "p1", t };
    const saved = vi.fn(async () => {});
    return { deps, finish, saved };
  }

  it.each([
    ["ok with a token", { ok: true, token: "new-token", revoked: 2 }, true, ["new-token"], "password.done"],
    ["ok without a token keeps the old one", { ok: true }, false, [undefined], "password.done"],
    ["ok with an empty token", { ok: true, token: "" } as ChangePasswordReply, false, [undefined], "password.done"],
    ["a refusal", { ok: false, status: 400, message: "incorrect current password" }, false, null, "password.err.wrong-current"],
    ["a server failure", { ok: false, status: 500, message: "disk full" }, false, null, 'password.err.server {"msg":"disk full"}'],
  ] as const)("%s", async (_name, reply, committed, savedWith, text) => {
    const { deps, finish, saved } = setup(async () => reply as ChangePasswordReply);
    const outcome = await runChangePassword(cfg, form, deps, saved);
    expect(deps.beginTokenRotation).toHaveBeenCalledWith("p1", "old-token");
    expect(finish).toHaveBeenCalledExactlyOnceWith(committed);
    if (savedWith) expect(saved).toHaveBeenCalledExactlyOnceWith(...savedWith);
    else expect(saved).not.toHaveBeenCalled();
    expect(outcome.text).toBe(text);
    expect(outcome.ok).toBe(reply.ok);
  });

  it("a thrown request ends the rotation as failed and propagates", async () => {
    const { deps, finish, saved } = setup(async () => {
      throw new TypeError("Failed to fetch");
    });
    await expect(runChangePassword(cfg, form, deps, saved)).rejects.toThrow("Failed to fetch");
    expect(finish).toHaveBeenCalledExactlyOnceWith(false);
    expect(saved).not.toHaveBeenCalled();
  });

  it("a form problem sends nothing and rotates nothing", async () => {
    const { deps, saved } = setup(async () => ({ ok: true }));
    const outcome = await runChangePassword(cfg, { ...form, confirm: "different" }, deps, saved);
    expect(outcome).toEqual({ ok: false, kind: "form", text: "password.err.mismatch" });
    expect(deps.send).not.toHaveBeenCalled();
    expect(deps.beginTokenRotation).not.toHaveBeenCalled();
  });

  it("a failing save is its own text, after the rotation committed", async () => {
    const { deps, finish } = setup(async () => ({ ok: true, token: "new-token" }));
    const outcome = await runChangePassword(cfg, form, deps, async () => {
      throw new Error("disk full");
    });
    expect(finish).toHaveBeenCalledExactlyOnceWith(true);
    expect(outcome).toEqual({ ok: false, kind: "save", text: 'password.savedFailed {"msg":"disk full"}' });
  });
});
