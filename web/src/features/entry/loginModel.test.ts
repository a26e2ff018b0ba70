import { beforeEach, describe, expect, it, vi } from "vitest";
import type { LoginResult } from "#/hub/identity";
import { setLanguagePreference } from "#/i18n/translate";
import { CredentialBook } from "#/platform/credentials";
import type { HubConfig } from "#/platform/hubConfig";
import "./entryTexts";
import { canSubmit, isExpiredSignIn, isPlainHttp, loginVariant, submitLogin, type LoginForm, type SubmitDeps } from "./loginModel";

const cfg: HubConfig = { serverUrl: "https://hub.example.com", token: "utsv_t", username: "ann" };
const form = (over: Partial<LoginForm> = {}): LoginForm => ({
  address: "hub.example.com",
  username: "ann",
  password: "secret-pass",
  displayName: "",
  mode: "login",
  ...over,
});

function deps(over: Partial<SubmitDeps> = {}) {
  const d = {
    login: vi.fn(async (): Promise<LoginResult> => ({ ok: true, cfg, mustChangePassword: false })),
    register: vi.fn(async () => cfg),
    onSignIn: vi.fn(async () => {}),
    recordLogin: vi.fn(),
    clientLabel: "Linux · 0.2.764",
    ...over,
  };
  return d;
}

beforeEach(() => setLanguagePreference("zh"));

describe("canSubmit", () => {
  it.each([
    ["everything given", {}, false, true],
    ["a user name of blanks", { username: "   " }, false, false],
    ["an address of blanks", { address: " \t" }, false, false],
    ["no password", { password: "" }, false, false],
    ["a password of blanks is still a password", { password: "  " }, false, true],
    ["a request in progress", {}, true, false],
  ])("%s", (_name, over, busy, expected) => {
    expect(canSubmit(form(over), busy)).toBe(expected);
  });
});

describe("loginVariant", () => {
  it.each([
    [{ reauthenticating: true, expired: true, adding: false, mode: "login" }, "expired"],
    [{ reauthenticating: true, expired: false, adding: false, mode: "login" }, "reauth"],
    // Registering while adding an account is registering.
    [{ reauthenticating: false, expired: false, adding: true, mode: "register" }, "register"],
    [{ reauthenticating: false, expired: false, adding: true, mode: "login" }, "add"],
    [{ reauthenticating: false, expired: true, adding: false, mode: "login" }, "connect"],
  ] as const)("%o → %s", (state, expected) => {
    expect(loginVariant(state)).toBe(expected);
  });
});

describe("isExpiredSignIn", () => {
  it("only a profile the Hub ended as expired", () => {
    const book = new CredentialBook();
    book.reportProfileUnauthorized("idle", "token_expired");
    book.reportProfileUnauthorized("revoked");
    const reasonOf = (id: string) => book.profileUnauthorizedReason(id);
    expect([isExpiredSignIn("idle", reasonOf), isExpiredSignIn("revoked", reasonOf), isExpiredSignIn(undefined, reasonOf)]).toEqual([true, false, false]);
  });
});

it.each([
  ["http://192.168.1.20:9200", true],
  ["  HTTP://hub", true],
  ["https://hub", false],
  ["httpx://hub", false],
])("plain-HTTP hint for %j: %s", (address, expected) => {
  expect(isPlainHttp(address)).toBe(expected);
});

describe("submitLogin", () => {
  it("an address that does not normalise fails as bad-url before any request", async () => {
    const d = deps();
    for (const mode of ["login", "register"] as const) {
      expect(await submitLogin(form({ address: "hub .com", mode }), d)).toEqual({ ok: false, failure: { kind: "bad-url", detail: "" }, error: "" });
    }
    expect(d.login).not.toHaveBeenCalled();
    expect(d.register).not.toHaveBeenCalled();
  });

  it("signs in with the normalised address, the trimmed name and the client label, then hands the account over", async () => {
    const d = deps({ login: vi.fn(async (): Promise<LoginResult> => ({ ok: true, cfg, mustChangePassword: true })) });
    expect(await submitLogin(form({ address: " hub.example.com:9200/ ", username: " ann " }), d)).toEqual({ ok: true });
    expect(d.login).toHaveBeenCalledWith("https://hub.example.com:9200", "ann", "secret-pass", "Linux · 0.2.764");
    expect(d.recordLogin).toHaveBeenCalledWith(cfg, true);
    expect(d.onSignIn).toHaveBeenCalledWith(cfg);
  });

  it("a failed sign-in gives its kind and detail and hands nothing over", async () => {
    const d = deps({ login: vi.fn(async (): Promise<LoginResult> => ({ ok: false, kind: "unreachable", error: "Could not resolve host: hub.example.com" })) });
    expect(await submitLogin(form(), d)).toEqual({ ok: false, failure: { kind: "unreachable", detail: "Could not resolve host: hub.example.com" }, error: "" });
    expect(d.onSignIn).not.toHaveBeenCalled();
    expect(d.recordLogin).not.toHaveBeenCalled();
  });

  it.each([
    ["login", "无法保存登录状态：keychain locked"],
    // The account was created: the failure is the save, not the registration.
    ["register", "无法保存登录状态：keychain locked"],
  ] as const)("a failing hand-over in %s mode", async (mode, text) => {
    const d = deps({ onSignIn: vi.fn(async () => Promise.reject(new Error("keychain locked"))) });
    expect(await submitLogin(form({ mode, username: "ann", password: "12345678" }), d)).toEqual({ ok: false, failure: null, error: text });
  });

  it.each([
    [{ username: "a" }, "用户名需要 2–50 个字符"],
    [{ username: "a b" }, "用户名只能包含字母、数字、下划线、短横线或汉字"],
    [{ username: "😀😀" }, "用户名只能包含字母、数字、下划线、短横线或汉字"],
    [{ password: "1234567" }, "密码至少 8 位"],
  ])("registering %o is refused before any request", async (over, text) => {
    const d = deps();
    expect(await submitLogin(form({ mode: "register", ...over }), d)).toEqual({ ok: false, failure: null, error: text });
    expect(d.register).not.toHaveBeenCalled();
  });

  it("registers with the trimmed name, the display name and the client label, then hands the account over", async () => {
    const d = deps();
    expect(await submitLogin(form({ mode: "register", username: " 张三 ", displayName: " San " }), d)).toEqual({ ok: true });
    expect(d.register).toHaveBeenCalledWith("https://hub.example.com", {
      username: "张三",
      password: "secret-pass",
      displayName: " San ",
      clientLabel: "Linux · 0.2.764",
    });
    expect(d.login).not.toHaveBeenCalled();
    expect(d.onSignIn).toHaveBeenCalledWith(cfg);
  });

  it("a failed registration shows the Hub's message after its label, in the interface language", async () => {
    const d = deps({ register: vi.fn(async () => Promise.reject(new Error("username already exists"))) });
    expect(await submitLogin(form({ mode: "register" }), d)).toMatchObject({ error: "注册失败: username already exists" });
    setLanguagePreference("en");
    expect(await submitLogin(form({ mode: "register" }), d)).toMatchObject({ error: "Registration failed: username already exists" });
    expect(d.onSignIn).not.toHaveBeenCalled();
  });
});
