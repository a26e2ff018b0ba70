import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { InstallStore, runtimeInstallScopeKey, type InstallDeps } from "./installStore";
import { readInstallReply, type InstallAnswer } from "./runtimeInstall";

beforeAll(() => setLanguagePreference("zh"));

describe("install replies", () => {
  it.each([
    ["200 without a request id", 200, '{"ok":true,"state":"installing"}', "application/json", { kind: "unconfirmed" }],
    ["200 with one", 200, '{"ok":true,"request_id":"ri_1","state":"weird","version":"bad version!"}', "application/json", { kind: "ok", requestId: "ri_1", state: "installing", version: "" }],
    ["401", 401, "", "", { kind: "forbidden" }],
    ["501", 501, "", "", { kind: "unsupported" }],
    ["non-JSON 200", 200, "<html>", "text/html", { kind: "unsupported" }],
    ["503 without a body", 503, "", "", { kind: "unconfirmed" }],
    // The pattern is tested before lowering: an upper-case code is the Hub's, and it is shown lowered.
    ["500 with ENOSPC", 500, '{"ok":false,"error_code":"ENOSPC"}', "application/json", { kind: "error", errorCode: "enospc" }],
    ["refusal with a code that breaks the pattern", 200, '{"ok":false,"error_code":"rm -rf /"}', "application/json", { kind: "error", errorCode: "" }],
  ])("%s", (_, status, body, type, expected) => {
    expect(readInstallReply(status, body, type)).toMatchObject(expected);
  });

  it("keys a scope without the server URL's trailing slash", () => {
    expect(runtimeInstallScopeKey({ serverUrl: "http://h/", token: "t", daemonId: "d" })).toBe(runtimeInstallScopeKey({ serverUrl: "http://h", token: "t", networkId: null, daemonId: "d" }));
  });
});

describe("install store", () => {
  function deps(reads: InstallAnswer[], over: Partial<InstallDeps> = {}) {
    let now = 0;
    const calls = { start: 0, read: 0 };
    const d: InstallDeps = {
      start: async () => (calls.start++, { kind: "ok", requestId: "ri_1", state: "installing", stage: "", version: "", errorCode: "" }),
      read: async () => reads[Math.min(calls.read++, reads.length - 1)],
      recheck: async () => "ready",
      sleep: async (ms) => void (now += ms),
      now: () => now,
      ...over,
    };
    return { d, calls };
  }
  const ok = (state: "installing" | "verifying" | "succeeded" | "failed", errorCode = ""): InstallAnswer => ({ kind: "ok", requestId: "ri_1", state, stage: "", version: "0.41.0", errorCode });
  const settle = () => new Promise((r) => setTimeout(r, 0));
  const until = async (store: InstallStore, key: string, phase: string) => {
    for (let i = 0; i < 2000 && store.get(key).phase !== phase; i++) await settle();
    return store.get(key);
  };

  it("goes installing, verifying, rechecking to ready, and refuses a second start meanwhile", async () => {
    const store = new InstallStore();
    const { d, calls } = deps([ok("installing"), ok("verifying"), ok("succeeded")]);
    expect(store.start("k", d)).toBe(true);
    expect(store.start("k", d)).toBe(false);
    const done = await until(store, "k", "ready");
    expect(done.announcement).toBe("Codex 已可用");
    expect(calls.start).toBe(1);
  });

  it("leaves the entry unconfirmed after 180 reads without an end", async () => {
    const store = new InstallStore();
    const { d, calls } = deps([ok("installing")]);
    store.start("k", d);
    const entry = await until(store, "k", "unconfirmed");
    expect(entry.announcement).toBe("安装结果待确认，可刷新状态");
    expect(calls.read).toBe(180);
  });

  it.each([
    ["a lost start", { kind: "unconfirmed" } as InstallAnswer, "unconfirmed", "安装结果待确认，可刷新状态"],
    ["an old host", { kind: "unsupported" } as InstallAnswer, "failed", "请升级主机服务后再安装"],
    ["a refusal", { kind: "forbidden" } as InstallAnswer, "failed", "无权在此主机安装，请联系管理员"],
  ])("%s is never sent again", async (_, answer, phase, text) => {
    const store = new InstallStore();
    let starts = 0;
    const { d } = deps([], { start: async () => (starts++, answer) });
    store.start("k", d);
    const entry = await until(store, "k", phase);
    expect(entry.announcement).toBe(text);
    expect(starts).toBe(1);
  });

  it("shows a failed install's error and a sign-in still needed after it", async () => {
    const failing = new InstallStore();
    failing.start("k", deps([ok("failed", "enospc")]).d);
    expect((await until(failing, "k", "failed")).errorMessage).toBe("主机磁盘空间不足，请清理后重试");

    const login = new InstallStore();
    login.start("k", deps([ok("succeeded")], { recheck: async () => "not_logged_in" }).d);
    await until(login, "k", "rechecking");
    const entry = await until(login, "k", "idle");
    expect(entry.announcement).toBe("Codex 已安装，还需在该主机登录");
  });

  it("drops the results of an older generation", async () => {
    const store = new InstallStore();
    let release: (a: InstallAnswer) => void = () => {};
    const { d } = deps([], { start: () => new Promise<InstallAnswer>((r) => (release = r)) });
    store.start("k", d);
    // Sign-out clears the scope while the start is in flight; a new start follows.
    store.clear();
    store.start("k", deps([ok("installing")], { start: async () => ({ kind: "unsupported" }) }).d);
    await until(store, "k", "failed");
    release({ kind: "unconfirmed" });
    await settle();
    expect(store.get("k").phase).toBe("failed");
  });
});
