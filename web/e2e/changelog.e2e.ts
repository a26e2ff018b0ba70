// The changelog page over the real pooled path and loopback release places:
// the mirror and the release list merged over the notes that ship, the
// cache they leave, the offline notice when neither answers, and a copy of
// two versions read back from the clipboard.
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { haveNativeStack, startCore, type Core } from "./harness/nativeStack";
import { json, startReleaseServer, text, type ReleaseServer } from "./harness/releaseServer";

test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

const MIRROR_NOTES = "What's new in 0.2.766:\n## 新功能\n- 更新日志可以复制成三种排版\n## 修复\n- 修复设置页搜索英文时大小写敏感的问题";
const RELEASES = [
  { tag_name: "desktop-v0.2.767", draft: false, prerelease: true, body: "What's new in 0.2.767:\n- 预览版", published_at: "2026-02-10T02:00:00Z" },
  { tag_name: "desktop-v0.2.765", draft: false, prerelease: false, body: "What's new in 0.2.765:\n## 提速\n- 启动时先显示本机保存的会话，加载更快\n## 说明\n- 旧版本的设置会自动迁移", published_at: "2026-01-20T02:00:00Z" },
];

async function stack(browser: Browser, scheme: "light" | "dark" = "light") {
  const server = await startReleaseServer();
  const core = await startCore();
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", colorScheme: scheme });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: core.origin });
  const override = { mirrorBase: server.url("/mirror"), releaseApiUrl: server.url("/api/releases") };
  await context.addInitScript((o) => {
    (globalThis as { __RAVO_E2E_ENDPOINTS__?: unknown }).__RAVO_E2E_ENDPOINTS__ = o;
  }, override);
  return {
    server,
    core,
    context,
    async dispose() {
      await context.close();
      await core.stop();
      await server.close();
    },
  };
}

function serveBoth(server: ReleaseServer) {
  server.set("/mirror/desktop/latest/VERSION", text("0.2.766\n"));
  server.set("/mirror/desktop/0.2.766/latest.json", json({ version: "0.2.766", notes: MIRROR_NOTES, pub_date: "2026-02-03T02:00:00Z" }));
  server.set("/api/releases", json(RELEASES));
}

async function openChangelog(core: Core, context: BrowserContext): Promise<Page> {
  const page = await core.openWindow(context, "settings", "/?settings=1");
  await mount(page, "changelog");
  return page;
}

const versions = (page: Page) =>
  page.locator('#e2e-mount [data-testid^="changelog-entry-"]').evaluateAll((els) => els.map((e) => e.getAttribute("data-testid")?.replace("changelog-entry-", "")));

test("both sources merge over the shipped notes, mark the current version and fill the cache", async ({ browser }) => {
  const s = await stack(browser);
  try {
    serveBoth(s.server);
    const page = await openChangelog(s.core, s.context);
    await expect(page.getByTestId("changelog-entry-0.2.766")).toBeVisible();
    await expect(page.getByTestId("changelog-entry-0.2.765")).toBeVisible();
    expect((await versions(page)).slice(0, 3)).toEqual(["0.2.766", "0.2.765", "0.2.764"]);
    await expect(page.getByTestId("changelog-entry-0.2.767")).toHaveCount(0);
    await expect(page.getByTestId("changelog-entry-0.2.764").getByTestId("changelog-current")).toHaveText("当前版本");
    await expect(page.getByTestId("changelog-current")).toHaveCount(1);
    await expect(page.getByTestId("changelog-entry-0.2.766")).toContainText("2026-02-03");
    await expect(page.getByTestId("changelog-offline")).toHaveCount(0);
    // The mirror was asked not to answer from a cache of its own.
    expect(s.server.hits("/mirror/desktop/latest/VERSION")).toBe(1);
    const cached = await page.evaluate(() => JSON.parse(localStorage.getItem("ravo.changelog.v1") ?? "null"));
    expect(cached.v).toBe(1);
    expect(cached.entries.map((e: { version: string }) => e.version).slice(0, 2)).toEqual(["0.2.766", "0.2.765"]);

    // Search over versions and item texts.
    const search = page.getByTestId("changelog-search");
    await search.fill("V0.2.76");
    expect((await versions(page)).length).toBeGreaterThanOrEqual(3);
    await search.fill("加载更快");
    expect(await versions(page)).toEqual(["0.2.765"]);
    await search.fill("没有这个词");
    await expect(page.getByTestId("changelog-no-match")).toHaveText("没有匹配的版本或内容");
  } finally {
    await s.dispose();
  }
});

test("with both sources hanging the page says it is offline after 10 s and shows what it has", async ({ browser }) => {
  test.setTimeout(40_000);
  const s = await stack(browser);
  try {
    s.server.set("/mirror/desktop/latest/VERSION", { mode: "hang" });
    s.server.set("/api/releases", { mode: "hang" });
    const page = await openChangelog(s.core, s.context);
    const started = Date.now();
    // The shipped notes at once, before any source answered.
    await expect(page.getByTestId("changelog-entry-0.2.764")).toBeVisible();
    await expect(page.getByTestId("changelog-offline")).toBeHidden();
    await expect(page.getByTestId("changelog-offline")).toHaveText("连不上更新服务器，显示的是本机保存的更新日志", { timeout: 20_000 });
    expect(Date.now() - started).toBeGreaterThanOrEqual(9_000);
    expect((await versions(page))[0]).toBe("0.2.764");
    expect(await page.evaluate(() => localStorage.getItem("ravo.changelog.v1"))).toBeNull();
  } finally {
    await s.dispose();
  }
});

test("two versions copied as a WeChat article, read back from the clipboard", async ({ browser }) => {
  const s = await stack(browser);
  try {
    serveBoth(s.server);
    const page = await openChangelog(s.core, s.context);
    await expect(page.getByTestId("changelog-entry-0.2.766")).toBeVisible();
    await page.getByTestId("changelog-select-mode").click();
    await page.getByTestId("changelog-select-0.2.766").check();
    await page.getByTestId("changelog-select-0.2.765").check();
    await expect(page.getByTestId("changelog-selected-count")).toHaveText("已选 2 个版本");
    await page.getByTestId("changelog-copy-selected").click();
    const preview = page.getByTestId("changelog-preview");
    await preview.getByTestId("changelog-format-wechat").click();
    await preview.getByTestId("changelog-preview-copy").click();
    await expect(preview.getByTestId("changelog-copy-status")).toHaveText("已复制（公众号）");
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    expect(copied).toBe(await preview.getByTestId("changelog-preview-text").inputValue());
    expect(copied.split("\n").slice(0, 5)).toEqual([
      "Ravo v0.2.765–v0.2.766 更新说明",
      "",
      "Ravo 最近 2 个版本共带来 4 项更新：新功能 1 项、修复 1 项、提速 1 项、说明 1 项。",
      "",
      "一、v0.2.766（2026-02-03）",
    ]);
    expect(copied).toContain("二、v0.2.765（2026-01-20）");
    expect(copied.endsWith("欢迎升级到最新版体验，有问题或建议随时留言。")).toBe(true);
    // The layout chosen is kept for the next copy.
    expect(await page.evaluate(() => localStorage.getItem("ravo.changelog.format"))).toBe("wechat");
    // The status goes away by itself.
    await expect(preview.getByTestId("changelog-copy-status")).toHaveText("", { timeout: 5_000 });
  } finally {
    await s.dispose();
  }
});

for (const scheme of ["light", "dark"] as const) {
  test(`the copy preview (${scheme})`, async ({ browser }) => {
    const s = await stack(browser, scheme);
    try {
      serveBoth(s.server);
      const page = await openChangelog(s.core, s.context);
      await expect(page.getByTestId("changelog-entry-0.2.766")).toBeVisible();
      await page.getByTestId("changelog-select-mode").click();
      await page.getByTestId("changelog-select-0.2.766").check();
      await page.getByTestId("changelog-select-0.2.765").check();
      await page.getByTestId("changelog-copy-selected").click();
      await expect(page.getByTestId("changelog-preview")).toBeVisible();
      await expect(page).toHaveScreenshot(`changelog-copy-preview-${scheme}.png`);
    } finally {
      await s.dispose();
    }
  });
}
