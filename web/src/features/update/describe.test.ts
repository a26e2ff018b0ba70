import { describe, expect, it } from "vitest";
import { bytesText, checkTimeText, describeUpdateRow, downloadEta, etaText, localDateLabel, updateErrorReason } from "./describe";
import type { UpdateState } from "./updateState";

describe("updateErrorReason", () => {
  const sixty = "x".repeat(60);
  const sixtyOne = "y".repeat(61);
  it.each([
    ["update endpoint https://h/latest.json answered 404 Not Found", "更新地址不可用（404）", "Update not found (404)"],
    ["update endpoint https://h/latest.json answered 503 Service Unavailable", "更新服务器暂时不可用", "Update server unavailable"],
    ["update check timed out after 20000 ms", "连接超时", "Connection timed out"],
    ["request to https://h/latest.json failed: Couldn't connect to server", "网络不通", "Check your connection"],
    ["invalid update manifest from https://h/latest.json: missing version", "更新清单格式错误", "Invalid update manifest"],
    ["update signature is invalid: wrong key id", "更新包签名校验失败", "Invalid update signature"],
    ["Command updater|check not allowed by ACL", "没有检查更新的权限", "Permission denied"],
    // A status inside a longer number is no status.
    ["disk full after 15000 bytes", "disk full after 15000 bytes", "disk full after 15000 bytes"],
    [sixty, sixty, sixty],
    [sixtyOne, `${"y".repeat(57)}…`, `${"y".repeat(57)}…`],
    // Cut on code points: an astral character is not split in half.
    ["😀".repeat(61), `${"😀".repeat(57)}…`, `${"😀".repeat(57)}…`],
    ["", "未知错误", "Unknown error"],
  ])("%s", (message, zh, en) => {
    expect(updateErrorReason(message, false)).toBe(zh);
    expect(updateErrorReason(message, true)).toBe(en);
  });
});

describe("describeUpdateRow", () => {
  const now = new Date(2026, 0, 2, 9, 30).getTime();
  const base = { currentVersion: "0.2.764", lastCheckedAt: now - 5_000, now };
  const available: UpdateState = {
    kind: "available",
    version: "desktop-v0.2.765",
    notes: "",
    currentVersion: "0.2.764",
    source: "mirror",
    publishedAt: null,
  };
  const downloading = (percent: number | null): UpdateState => ({
    kind: "downloading",
    version: "0.2.765",
    currentVersion: "0.2.764",
    source: "github",
    percent,
    downloaded: 10,
    total: percent === null ? null : 100,
    etaSeconds: null,
    speedBps: null,
  });
  it.each<[string, UpdateState, boolean, string, string | null, string, boolean, boolean]>([
    ["idle", { kind: "idle" }, false, "检查更新", "刚刚检查", "muted", false, true],
    ["idle en", { kind: "idle" }, true, "Check for updates", "Checked just now", "muted", false, true],
    ["checking", { kind: "checking" }, false, "检查中…", null, "muted", true, false],
    ["checking en", { kind: "checking" }, true, "Checking…", null, "muted", true, false],
    ["up to date", { kind: "up-to-date" }, false, "已是最新版本 v0.2.764", "刚刚检查", "muted", false, true],
    ["up to date en", { kind: "up-to-date" }, true, "Up to date v0.2.764", "Checked just now", "muted", false, true],
    ["available", available, false, "发现新版本 v0.2.765", "国内镜像 · 点击查看并安装", "accent", false, true],
    ["available en", available, true, "v0.2.765 available", "Mirror · View and install", "accent", false, true],
    ["available without source", { ...available, source: null }, false, "发现新版本 v0.2.765", "点击查看并安装", "accent", false, true],
    ["downloading", downloading(42), false, "正在下载 v0.2.765 42%", "GitHub", "accent", true, false],
    ["downloading en, size unknown", downloading(null), true, "Downloading v0.2.765", "GitHub", "accent", true, false],
    ["error", { kind: "error", message: "answered 404" }, false, "检查更新失败：更新地址不可用（404）", "点击重试", "danger", false, true],
    ["error en", { kind: "error", message: "" }, true, "Update check failed · Unknown error", "Try again", "danger", false, true],
    ["unsupported", { kind: "unsupported" }, false, "当前环境不支持自动更新", null, "muted", false, false],
    ["unsupported en", { kind: "unsupported" }, true, "Automatic updates unavailable", null, "muted", false, false],
  ])("%s", (_name, state, en, label, detail, tone, busy, actionable) => {
    expect(describeUpdateRow(state, { ...base, en })).toEqual({ label, detail, tone, busy, actionable });
  });

  it("leaves out the version where it is shown already, and the check time before any check", () => {
    expect(describeUpdateRow({ kind: "up-to-date" }, { ...base, en: false, versionShown: true }).label).toBe("已是最新版本");
    expect(describeUpdateRow({ kind: "idle" }, { ...base, lastCheckedAt: null, en: false }).detail).toBeNull();
  });
});

describe("checkTimeText", () => {
  const at = new Date(2026, 0, 2, 7, 5).getTime();
  it.each([
    [59_999, "刚刚检查", "Checked just now"],
    [60_000, "1 分钟前检查", "Checked 1 min ago"],
    [3_599_999, "59 分钟前检查", "Checked 59 min ago"],
    [3_600_000, "07:05 检查", "Checked at 07:05"],
  ])("%i ms later", (elapsed, zh, en) => {
    expect(checkTimeText(at, at + elapsed, false)).toBe(zh);
    expect(checkTimeText(at, at + elapsed, true)).toBe(en);
  });
});

describe("downloadEta", () => {
  it.each([
    ["not before 250 ms", 1000, 4000, 250, { etaSeconds: null, speedBps: null }],
    ["no bytes yet", 0, 4000, 1000, { etaSeconds: null, speedBps: null }],
    ["rounded up", 1000, 4001, 1000, { etaSeconds: 4, speedBps: 1000 }],
    ["total unknown", 1000, null, 500, { etaSeconds: null, speedBps: 2000 }],
    ["all there", 4000, 4000, 2000, { etaSeconds: 0, speedBps: 2000 }],
  ])("%s", (_name, downloaded, total, elapsed, expected) => {
    expect(downloadEta(downloaded, total, 10_000, 10_000 + elapsed)).toEqual(expected);
  });
});

describe("progress texts", () => {
  it.each([
    [0, "不到 1 秒", "under 1 s"],
    [59, "59 秒", "59 s"],
    [120, "2 分", "2 min"],
    [125, "2 分 5 秒", "2 min 5 s"],
  ])("eta %i s", (seconds, zh, en) => {
    expect(etaText(seconds, false)).toBe(zh);
    expect(etaText(seconds, true)).toBe(en);
  });

  it.each([
    [1572864, 10485760, "1.5 / 10.0 MB"],
    [1572864, null, "1.5 MB"],
  ])("bytes %i of %s", (downloaded, total, expected) => {
    expect(bytesText(downloaded, total)).toBe(expected);
  });

  it.each([
    ["2026-01-01T20:00:00Z", "2026-01-02"],
    ["2026-03-04", "2026-03-04"],
    ["  ", ""],
    ["soon", ""],
    [null, ""],
  ])("release date %s", (date, label) => {
    expect(localDateLabel(date)).toBe(label);
  });
});
