import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import type { HubConfig } from "#/platform/hubConfig";
import { loadDaemonSettingsAccount, readDaemonSettingsWindow } from "./daemonSettingsWindow";
import {
  changeConcernsMe,
  loadTaskWindowAccount,
  parseTaskWindowPayload,
  taskWindowTitle,
  type TaskChangeNotice,
  type TaskWindowPayload,
} from "./taskWindow";

beforeAll(() => setLanguagePreference("zh"));
afterAll(() => setLanguagePreference("system"));

const me = { label: "task-1", serverUrl: "https://h", profileId: "p", networkId: "n" };
const notice = (over: Partial<TaskChangeNotice>): TaskChangeNotice => ({ serverUrl: "https://h", from: "main", profileId: "p", networkId: "n", ...over });

describe("changeConcernsMe", () => {
  it.each([
    ["another window, same account", notice({}), me, true],
    ["my own change", notice({ from: "task-1" }), me, false],
    ["a trailing slash on one side", notice({ serverUrl: "https://h/" }), me, true],
    ["a server differing in case", notice({ serverUrl: "https://H" }), me, false],
    ["another profile", notice({ profileId: "q" }), me, false],
    ["another network", notice({ networkId: "m" }), me, false],
    ["absent against empty profile and network", notice({ profileId: undefined, networkId: undefined }), { ...me, profileId: "", networkId: null }, true],
  ])("%s → %s", (_name, n, who, expected) => {
    expect(changeConcernsMe(n, who)).toBe(expected);
  });
});

describe("task window payloads and title", () => {
  it.each([
    [{ taskId: "T", serverUrl: "https://h" }, { taskId: "T", serverUrl: "https://h", title: "", at: 0 }],
    [{ taskId: "T", serverUrl: "http://h", title: "x", at: 5, profileId: "", networkId: "n" }, { taskId: "T", serverUrl: "http://h", title: "x", at: 5, networkId: "n" }],
    [{ taskId: "", serverUrl: "https://h" }, null],
    [{ taskId: "T", serverUrl: "ravo://localhost" }, null],
    [{ taskId: "T", serverUrl: "https://h", at: "5" }, { taskId: "T", serverUrl: "https://h", title: "", at: 0 }],
  ])("reads %j as %j", (value, expected) => {
    expect(parseTaskWindowPayload(value)).toEqual(expected);
  });

  it.each([
    ["  Ship it ", "Ship it · Ravo"],
    ["   ", "任务 · Ravo"],
    [null, "任务 · Ravo"],
  ])("titles %j as %j", (title, expected) => {
    expect(taskWindowTitle(title)).toBe(expected);
  });
});

describe("task window account", () => {
  const account: HubConfig = { serverUrl: "https://hub.example.com", token: "secret", profileId: "p", networkId: "old" };
  const payload: TaskWindowPayload = { taskId: "T", serverUrl: "https://hub.example.com/", title: "", at: 0 };

  it.each([
    ["a named profile, network from the payload", { ...payload, profileId: "p", networkId: "new" }, { ok: true, config: { ...account, networkId: "new" } }],
    ["the active account without a profile", payload, { ok: true, config: account }],
    ["an account on another server", { ...payload, serverUrl: "https://other" }, { ok: false, error: "账号已切换或已退出,无法打开这个任务" }],
  ])("%s", async (_name, p: TaskWindowPayload, expected) => {
    const loaded: string[] = [];
    const result = await loadTaskWindowAccount(p, {
      loadHubProfile: async (id) => (loaded.push("profile:" + id), account),
      loadConfig: async () => (loaded.push("active"), account),
    });
    expect(result).toEqual(expected);
    expect(loaded).toEqual([p.profileId ? "profile:p" : "active"]);
  });

  it.each([
    ["no active account", async () => null, "账号已切换或已退出,无法打开这个任务"],
    ["a failing load", async () => Promise.reject("saved profile is invalid"), "无法读取账号(saved profile is invalid)"],
  ])("shows %s as an error", async (_name, loadConfig, error) => {
    expect(await loadTaskWindowAccount(payload, { loadHubProfile: loadConfig as never, loadConfig })).toEqual({ ok: false, error });
  });
});

describe("daemon-settings window start", () => {
  const missing = { ok: false, error: "此窗口的 Hub 账号不可用，请回主窗口重新登录后再打开。" };
  const profile = async (id: string): Promise<HubConfig> => ({ serverUrl: "https://h", token: "t", profileId: id, networkId: "stored" });

  it.each([
    ["a blank network", "?daemonSettings=d&profile=p&network=%20"],
    ["no profile", "?daemonSettings=d&network=n"],
    ["a blank alias", "?daemonSettings=&profile=p&network=n"],
  ])("shows the account-missing text for %s", async (_name, query) => {
    expect(readDaemonSettingsWindow(query)).toBeNull();
    expect(await loadDaemonSettingsAccount(profile, query)).toEqual(missing);
  });

  it("takes the network from the address and refuses a profile that loads as another", async () => {
    const query = "?daemonSettings=d&profile=p&network=n";
    expect(await loadDaemonSettingsAccount(profile, query)).toEqual({
      ok: true,
      target: { alias: "d", profileId: "p", networkId: "n" },
      config: { serverUrl: "https://h", token: "t", profileId: "p", networkId: "n" },
    });
    expect(await loadDaemonSettingsAccount(async () => ({ ...(await profile("q")) }), query)).toEqual(missing);
    expect(await loadDaemonSettingsAccount(() => Promise.reject("locked"), query)).toEqual(missing);
  });
});
