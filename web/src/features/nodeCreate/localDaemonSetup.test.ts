import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { LOCAL_DAEMON_CONFIRMED_KEY, friendlyLocalDaemonError, needsLocalDaemonInstallConfirm } from "./localDaemonSetup";

beforeAll(() => setLanguagePreference("zh"));

describe("starting this computer's daemon", () => {
  it.each([
    ["", "本机后台服务暂时没有响应"],
    ["Hub >= 0.9 required", "当前服务器 Hub 版本较旧，暂不支持桌面端一键拉起本机服务"],
    // "network" comes before "401": the first rule that matches wins.
    ["network error after HTTP 401", "下载组件或连接服务器超时"],
    ["connect ETIMEDOUT", "下载组件或连接服务器超时"],
    ["本机服务正在安装", "本机后台服务正在安装中"],
    ["HTTP 403 Forbidden", "当前账号登录态已过期或无权限注册本机服务"],
    ["服务 90 秒内未确认在线", "本机服务已安装，但 90 秒内尚未成功连上服务器"],
    ["x".repeat(100), "x".repeat(90) + "…"],
  ])("%s", (raw, title) => {
    expect(friendlyLocalDaemonError(raw).title).toBe(title);
  });

  it.each([
    ["no profile, never confirmed", { profileExists: false }, null, true],
    ["a profile exists", { profileExists: true }, null, false],
    ["confirmed before", { profileExists: false }, "1", false],
    ["a stored value other than 1", null, "yes", true],
  ])("confirmation: %s", (_, identity, stored, needed) => {
    const storage = { getItem: (k: string) => (k === LOCAL_DAEMON_CONFIRMED_KEY ? stored : null) };
    expect(needsLocalDaemonInstallConfirm(identity, storage)).toBe(needed);
  });
});
