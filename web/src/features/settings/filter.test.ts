import { describe, expect, it } from "vitest";
import { SETTINGS_CATEGORIES, type SettingsPlatform } from "./catalog";
import { activeCategoryKey, filterSettings, settingsPlatform, type SettingsFlags } from "./filter";

const NONE: SettingsFlags = { localHub: false, users: false, voice: false, voiceLocal: false };

// "category: row row …" per shown category, so a table row reads as the screen does.
const shown = (query: string, flags: Partial<SettingsFlags> = {}, platform: SettingsPlatform = "desktop") =>
  filterSettings(query, { ...NONE, ...flags }, SETTINGS_CATEGORIES, platform).map((s) => `${s.category.key}: ${s.rows.map((r) => r.key).join(" ")}`);

describe("filterSettings", () => {
  it.each<[string, string, Partial<SettingsFlags>, SettingsPlatform, string[]]>([
    ["an English keyword finds the one row", "dusk", {}, "desktop", ["appearance: theme"]],
    ["the query is trimmed and lower-cased", "  DUSK ", {}, "desktop", ["appearance: theme"]],
    [
      "a category label brings its whole category (desktop rows only)",
      "通知",
      {},
      "desktop",
      ["notifications: enabled sound quiet muted diagnostics"],
    ],
    ["the English category label does too", "notifications", {}, "desktop", ["notifications: enabled sound quiet muted diagnostics"]],
    ["an English row label", "change password", {}, "desktop", ["account: changePassword"]],
    ["a Chinese keyword over two categories", "安全", {}, "desktop", ["account: devices changePassword"]],
    ["the phone-only guide stays hidden on the desktop", "小米", {}, "desktop", []],
    ["and shows on android", "小米", {}, "android", ["notifications: xiaomiGuide"]],
    ["admin rows need the users flag", "成员", {}, "desktop", []],
    ["with it they show", "成员", { users: true }, "desktop", ["users: members"]],
    ["update keeps its own keywords", "upgrade", {}, "desktop", ["about: update"]],
    ["the local Hub category needs its flag", "备份", {}, "desktop", []],
    ["with it", "备份", { localHub: true }, "desktop", ["localHub: backup"]],
    ["web voice rows stay hidden without the Hub", "语音", {}, "web", []],
    ["the Hub's voice brings hub, mic and test on the web", "语音输入", { voice: true }, "web", ["voice: hub mic test"]],
    ["a local voice shell brings every voice row", "语音输入", { voiceLocal: true }, "web", ["voice: hub mode credentials mic speaker test"]],
    ["no match", "zzz-nothing", {}, "desktop", []],
  ])("%s", (_, query, flags, platform, expected) => {
    expect(shown(query, flags, platform)).toEqual(expected);
  });

  it("without a query lists every category the platform and rights allow, in order", () => {
    expect(shown("").map((line) => line.split(":")[0])).toEqual(["account", "users", "appearance", "notifications", "voice", "shortcuts", "about"]);
    expect(shown("", {}, "web").map((line) => line.split(":")[0])).toEqual(["account", "users", "appearance", "notifications", "about"]);
  });

  it("never shows the phone-only notification rows on the desktop, whatever the query", () => {
    const phoneOnly = ["mode", "keepAlive", "dndBypass", "xiaomiGuide", "test"];
    for (const query of ["", "通知", "notifications", "后台", "测试", "test", "do not disturb"]) {
      const rows = filterSettings(query, NONE, SETTINGS_CATEGORIES, "desktop").find((s) => s.category.key === "notifications")?.rows ?? [];
      expect(rows.map((r) => r.key).filter((k) => phoneOnly.includes(k)), query).toEqual([]);
    }
  });
});

describe("activeCategoryKey", () => {
  const all = filterSettings("", NONE, SETTINGS_CATEGORIES, "desktop");
  it.each([
    ["the remembered one while shown", "about", "about"],
    ["the first one when the remembered is hidden", "localHub", "account"],
  ])("%s", (_, remembered, expected) => {
    expect(activeCategoryKey(all, remembered)).toBe(expected);
  });
  it("none when nothing is shown", () => expect(activeCategoryKey([], "account")).toBeNull());
});

describe("settingsPlatform", () => {
  it.each([
    [{ os: "android", inShell: false }, "android"],
    [{ os: "ios", inShell: false }, "ios"],
    [{ inShell: true }, "desktop"],
    [{ inShell: false }, "web"],
  ] as const)("%o → %s", (scope, expected) => expect(settingsPlatform(scope)).toBe(expected));
});
