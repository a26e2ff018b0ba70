// The desktop update over the real native updater: a signed release served
// from loopback, the test server installed as a per-user copy of 0.2.764.
// The first endpoint is gone, the second offers 0.2.765: the main window's
// prompt comes by itself, the settings window's only after its row was
// pressed, the download shows its progress, and the install ends in the
// relaunch of the new version. A tampered package is refused by the
// signature check; a copy that is not a per-user installation says so.
import { readlinkSync } from "node:fs";
import { join } from "node:path";
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { mount, signInThroughSession } from "./harness/e2ePage";
import { haveNativeStack, startCore, startHub, type Core } from "./harness/nativeStack";
import { json, makeInstallRoot, makeSignedRelease, manifestFor, startReleaseServer, type ReleaseServer, type SignedRelease } from "./harness/releaseServer";

test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

const NOTES = [
  "What's new in 0.2.765:",
  "## 新功能",
  "- 设置页可以搜索，中文和英文的名称都能搜到",
  "- 更新日志页：按版本查看、搜索和复制",
  "## 修复",
  "- 修复托盘菜单在切换账号后仍显示旧账号的问题",
  "",
  "What's new in 0.2.764:",
  "- 已经装上的版本，不再列出",
].join("\n");
const ARTIFACT = "/artifact/quillora-desktop-0.2.765.tar.gz";

interface Stack {
  core: Core;
  server: ReleaseServer;
  release: SignedRelease;
  root: string;
  context: BrowserContext;
  dispose(): Promise<void>;
}

// The release server with endpoint A gone and B offering the release at
// `artifactPath`, and a core that updates as a per-user copy (or, with
// `perUser` false, as the build-tree binary it is).
async function startStack(browser: import("@playwright/test").Browser, options: { perUser?: boolean; scheme?: "light" | "dark" } = {}): Promise<Stack> {
  const server = await startReleaseServer();
  const release = makeSignedRelease("0.2.765");
  const install = makeInstallRoot("0.2.764");
  server.set("/updates/a/latest.json", { mode: "status", status: 404 });
  server.set("/updates/b/latest.json", json(manifestFor(release, server.url(ARTIFACT), NOTES)));
  server.set(ARTIFACT, { mode: "stall", body: release.artifact, sendFirst: Math.floor(release.artifact.length / 2) });
  const args = ["--updater-endpoints", `${server.url("/updates/a/latest.json")},${server.url("/updates/b/latest.json")}`, "--updater-pubkey", release.publicKey, "--updater-allow-loopback-http"];
  if (options.perUser !== false) args.push("--updater-root", install.root);
  const core = await startCore({}, args);
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", colorScheme: options.scheme ?? "light" });
  return {
    core,
    server,
    release,
    root: install.root,
    context,
    async dispose() {
      await context.close();
      await core.stop();
      await server.close();
      release.dispose();
      install.dispose();
    },
  };
}

interface Call {
  label: string;
  name: string;
  program?: boolean;
}
const allCalls = (core: Core) => core.test<Call[]>("GET", "/__test/calls?program=1");
const prompt = (page: Page) => page.getByTestId("update-prompt");

test("an offer from the second endpoint, its prompts, the download and the relaunch", async ({ browser }) => {
  test.setTimeout(90_000);
  const stack = await startStack(browser);
  const hub = await startHub();
  try {
    const { core, server, context } = stack;
    const main = await core.openWindow(context, "main");
    await expect(prompt(main)).toBeVisible({ timeout: 15_000 });
    // The automatic check waits 2.5 s after the prompt's host is mounted.
    expect(await main.evaluate(() => performance.now())).toBeGreaterThanOrEqual(2500);
    expect(server.hits("/updates/a/latest.json")).toBeGreaterThanOrEqual(1);
    await expect(main.getByTestId("update-prompt-version")).toHaveText("v0.2.765");
    await expect(prompt(main)).toContainText("当前 v0.2.764");
    await expect(prompt(main)).toContainText("2026-01-02 发布");
    // Only what the update brings: the installed version's notes are not listed.
    await expect(main.getByTestId("update-notes")).toContainText("设置页可以搜索");
    await expect(main.getByTestId("update-notes")).not.toContainText("不再列出");
    await main.keyboard.press("Escape");
    await expect(prompt(main)).toBeHidden();

    // The settings window of a signed-in account shows no prompt of its own
    // accord, only after its update row was pressed.
    await hub.register("mei", "secret-pass-1");
    expect(await signInThroughSession(main, hub.origin, "mei", "secret-pass-1")).toEqual({ ok: true });
    const settings = await core.openWindow(context, "settings", "/?settings=1&category=about");
    const row = settings.getByTestId("settings-row-about-update");
    await expect(row.getByTestId("update-row-label")).toHaveText("检查更新");
    await expect(prompt(settings)).toBeHidden();
    await row.getByRole("button").click();
    await expect(prompt(settings)).toBeVisible({ timeout: 15_000 });
    await expect(row.getByTestId("update-row-label")).toHaveText("发现新版本 v0.2.765");
    await expect(prompt(main)).toBeHidden();

    const before = (await allCalls(core)).length;
    await prompt(settings).getByTestId("update-install").click();
    const shown = prompt(settings);
    await expect(shown.getByTestId("update-progress-percent")).toHaveText("正在下载 50%", { timeout: 15_000 });
    const mb = (stack.release.artifact.length / 1048576).toFixed(1);
    await expect(shown.getByTestId("update-progress-bytes")).toHaveText(`${(Math.floor(stack.release.artifact.length / 2) / 1048576).toFixed(1)} / ${mb} MB`);
    await expect(shown.getByTestId("update-install")).toHaveText("更新中…");
    await expect(shown.getByTestId("update-install")).toBeDisabled();
    await expect(shown.getByTestId("update-close")).toBeDisabled();
    // Escape does not end a download.
    await settings.keyboard.press("Escape");
    await expect(shown).toBeVisible();

    server.release(ARTIFACT);
    await expect.poll(() => core.test<string[]>("GET", "/__test/relaunches"), { timeout: 20_000 }).toEqual([join(stack.root, "current", "bin", "quillora-desktop")]);
    const mine = (await allCalls(core))
      .slice(before)
      // Listening to the progress events is bookkeeping, not a step.
      .filter((c) => c.label === "settings" && !c.name.startsWith("plugin:event|"))
      .map((c) => c.name);
    expect(mine.slice(-3)).toEqual(["plugin:updater|download_and_install", "stop_local_hub", "plugin:process|restart"]);
    // Long after 2.5 s the settings window has still asked only once: when its row was pressed.
    expect((await allCalls(core)).filter((c) => c.label === "settings" && c.name === "plugin:updater|check")).toHaveLength(1);
    expect(readlinkSync(join(stack.root, "current"))).toBe(join("versions", "0.2.765"));
  } finally {
    await stack.dispose();
    await hub.stop();
  }
});

test("a tampered package fails the signature check and the button stays usable", async ({ browser }) => {
  const stack = await startStack(browser);
  try {
    const { core, server, context } = stack;
    const tampered = Buffer.from(stack.release.artifact);
    tampered[tampered.length - 40] ^= 0xff;
    server.set(ARTIFACT, { mode: "ok", body: tampered, type: "application/gzip" });
    const main = await core.openWindow(context, "main");
    await expect(prompt(main)).toBeVisible({ timeout: 15_000 });
    await main.getByTestId("update-install").click();
    await expect(main.getByTestId("update-prompt-error")).toHaveText("更新失败：更新包签名校验失败", { timeout: 15_000 });
    await expect(main.getByTestId("update-install")).toBeEnabled();
    await expect(main.getByTestId("update-install")).toHaveText("立即更新并重启");
    expect(await core.test<string[]>("GET", "/__test/relaunches")).toEqual([]);
    expect(readlinkSync(join(stack.root, "current"))).toBe(join("versions", "0.2.764"));
    // The same offer again: the button asks the updater once more.
    const before = server.hits(ARTIFACT);
    await main.getByTestId("update-install").click();
    await expect.poll(() => server.hits(ARTIFACT)).toBe(before + 1);
    await expect(main.getByTestId("update-prompt-error")).toBeVisible();
  } finally {
    await stack.dispose();
  }
});

test("a copy that is not a per-user installation reads as unsupported", async ({ browser }) => {
  const stack = await startStack(browser, { perUser: false });
  try {
    const settings = await stack.core.openWindow(stack.context, "settings", "/?settings=1");
    await mount(settings, "updateRow");
    const row = settings.locator("#e2e-mount").getByTestId("update-check-row");
    await row.click();
    await expect(row.getByTestId("update-row-label")).toHaveText("当前环境不支持自动更新");
    await expect(row).toBeDisabled();
    expect(stack.server.hits("/updates/b/latest.json")).toBe(0);
  } finally {
    await stack.dispose();
  }
});

for (const scheme of ["light", "dark"] as const) {
  test(`the prompt while downloading (${scheme})`, async ({ browser }) => {
    test.setTimeout(60_000);
    const stack = await startStack(browser, { scheme });
    try {
      const { core, context } = stack;
      const main = await core.openWindow(context, "main");
      await expect(prompt(main)).toBeVisible({ timeout: 15_000 });
      await main.getByTestId("update-install").click();
      await expect(main.getByTestId("update-progress-percent")).toHaveText("正在下载 50%", { timeout: 15_000 });
      await expect(main).toHaveScreenshot(`update-prompt-downloading-${scheme}.png`);
      stack.server.release(ARTIFACT);
    } finally {
      await stack.dispose();
    }
  });
}
