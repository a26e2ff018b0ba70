// The settings window over the real native core and the stand-in Hub: it
// opens where the main window asked (a detail page included), moves when
// asked again through the event, walks back with Escape in the narrow
// layout, searches both languages, reveals the pooled-HTTP switch after
// five taps on the version, and signs out of the last account.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { signInThroughSession } from "./harness/e2ePage";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

interface Windows {
  created: Array<{ label: string; url: string }>;
}

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
let settings: Page;
const username = "sora";
const password = "sora-password-9";

const windows = () => core.test<Windows>("GET", "/__test/windows");
const openSettings = (page: Page, category?: string, detail?: string) =>
  page.evaluate(async ([c, d]) => (await window.__RAVO_E2E__.windows()).openSettingsWindow(c, d), [category, detail] as const);
const shownCategory = () => settings.getByTestId("settings-category");
const detailPage = () => settings.getByTestId("settings-detail");

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { context: { locale: "zh-CN", viewport: { width: 900, height: 700 } } }));
  await hub.register(username, password);
  main = await core.openWindow(context, "main");
  expect(await signInThroughSession(main, hub.origin, username, password)).toEqual({ ok: true });
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("the window opens on the asked detail, moves on a second ask, and Escape walks back in the narrow layout", async () => {
  expect(await openSettings(main, "account", "changePassword")).toBe(true);
  const made = (await windows()).created.filter((w) => w.label === "settings");
  expect(made.map((w) => w.url)).toEqual(["/?settings=1&category=account&detail=changePassword"]);
  settings = await core.openWindow(context, "settings", made[0].url);

  await expect(settings.getByTestId("settings-window")).toHaveAttribute("data-layout", "two-pane");
  await expect(detailPage()).toHaveAttribute("data-detail", "changePassword");
  await expect(settings.getByTestId("settings-page-changePassword")).toBeVisible();
  await expect(settings.getByTestId("settings-cat-account")).toHaveAttribute("aria-current", "page");

  // The window exists now: the second ask reaches it through the event.
  expect(await openSettings(main, "about")).toBe(true);
  await expect(shownCategory()).toHaveAttribute("data-category", "about");
  await expect(detailPage()).toHaveCount(0);
  expect((await windows()).created.filter((w) => w.label === "settings")).toHaveLength(1);

  // In the wide layout Escape closes only a detail.
  await settings.keyboard.press("Escape");
  await expect(shownCategory()).toHaveAttribute("data-category", "about");

  await settings.setViewportSize({ width: 600, height: 700 });
  await expect(settings.getByTestId("settings-window")).toHaveAttribute("data-layout", "narrow");
  await expect(shownCategory()).toHaveAttribute("data-category", "about");
  await expect(settings.getByTestId("settings-categories")).toHaveCount(0);
  await settings.keyboard.press("Escape");
  await expect(settings.getByTestId("settings-categories")).toBeVisible();
  await expect(shownCategory()).toHaveCount(0);

  expect(await openSettings(main, "account", "loginDevices")).toBe(true);
  await expect(detailPage()).toHaveAttribute("data-detail", "loginDevices");
  await settings.keyboard.press("Escape");
  await expect(detailPage()).toHaveCount(0);
  await expect(shownCategory()).toHaveAttribute("data-category", "account");
  await settings.keyboard.press("Escape");
  await expect(settings.getByTestId("settings-categories")).toBeVisible();
  // Nothing is left to close: the list stays.
  await settings.keyboard.press("Escape");
  await expect(settings.getByTestId("settings-categories")).toBeVisible();

  // A dialog over a page takes Escape before the page does.
  await settings.getByTestId("settings-cat-account").click();
  await settings.getByTestId("settings-row-account-logout").getByRole("button").click();
  await expect(settings.getByTestId("settings-logout-dialog")).toBeVisible();
  await settings.keyboard.press("Escape");
  await expect(settings.getByTestId("settings-logout-dialog")).toHaveCount(0);
  await expect(shownCategory()).toHaveAttribute("data-category", "account");
  await settings.setViewportSize({ width: 900, height: 700 });
});

test("the search matches either language and lists every matching category", async () => {
  const search = settings.getByTestId("settings-search");
  const rowsShown = () => settings.getByTestId("settings-results").locator('[data-testid^="settings-row-"]').evaluateAll((els) => els.map((e) => e.getAttribute("data-testid")));

  await search.fill("dusk");
  await expect.poll(rowsShown).toEqual(["settings-row-appearance-theme"]);
  await search.fill("通知");
  await expect.poll(rowsShown).toEqual([
    "settings-row-notifications-enabled",
    "settings-row-notifications-sound",
    "settings-row-notifications-quiet",
    "settings-row-notifications-muted",
    "settings-row-notifications-diagnostics",
  ]);
  await search.fill("Change Password");
  await expect.poll(rowsShown).toEqual(["settings-row-account-changePassword"]);
  await search.fill("小米");
  await expect(settings.getByTestId("settings-no-match")).toHaveText("没有匹配「小米」的设置");
  // Escape clears the search first.
  await settings.keyboard.press("Escape");
  await expect(search).toHaveValue("");
  await expect(shownCategory()).toBeVisible();
});

test("a theme change rebuilds the window's view but keeps its place", async () => {
  await settings.getByTestId("settings-cat-appearance").click();
  await settings.getByTestId("settings-theme-mode-dark").click();
  await expect(settings.getByTestId("settings-theme-mode-dark")).toHaveAttribute("aria-checked", "true");
  await expect(shownCategory()).toHaveAttribute("data-category", "appearance");
  await expect(detailPage()).toHaveCount(0);
  await settings.getByTestId("settings-theme-mode-system").click();
  await expect(shownCategory()).toHaveAttribute("data-category", "appearance");
});

test("five taps on the version reveal the pooled-HTTP switch, which turns pooling off for the window", async () => {
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  await settings.getByTestId("settings-cat-about").click();
  const version = settings.getByTestId("settings-row-about-version").getByRole("button");
  for (let i = 0; i < 4; i++) await version.click();
  await expect(settings.getByTestId("settings-pooled-http")).toHaveCount(0);
  await version.click();
  await expect(settings.getByTestId("settings-pooled-http")).toHaveAttribute("aria-checked", "true");
  expect(await settings.evaluate(() => navigator.clipboard.readText())).toBe("v0.2.764 · Linux");

  await settings.getByTestId("settings-pooled-http").click();
  await expect(settings.getByTestId("settings-pooled-http")).toHaveAttribute("aria-checked", "false");
  expect(await settings.evaluate(async () => (await window.__RAVO_E2E__.hub()).pooledHttpEnabled())).toBe(false);
  await settings.getByTestId("settings-pooled-http").click();
  expect(await settings.evaluate(async () => (await window.__RAVO_E2E__.hub()).pooledHttpEnabled())).toBe(true);

  // The diagnostics line names the masked Hub host and nothing of the account.
  await settings.getByTestId("settings-row-about-diagnostics").getByRole("button").click();
  await expect(settings.getByTestId("settings-row-about-diagnostics")).toContainText("已复制");
  const line = await settings.evaluate(() => navigator.clipboard.readText());
  expect(line).toMatch(/^v0\.2\.764 · web · 更新渠道：未知 · 更新状态：\S+ · 服务器：127\.\*\*\*\.\*\*\*\.1:\d+$/);
  expect(line).not.toContain(username);
});

test("the privacy and website rows open their https pages through the opener", async () => {
  const opened = async () =>
    (await core.test<Array<{ name: string; label: string; args: { url?: string } }>>("GET", "/__test/calls"))
      .filter((c) => c.name === "plugin:opener|open_url" && c.label === "settings")
      .map((c) => c.args.url);
  await settings.getByTestId("settings-row-about-privacy").getByRole("button").click();
  await settings.getByTestId("settings-row-about-website").getByRole("button").click();
  await expect.poll(opened).toEqual([expect.stringMatching(/^https:\/\/.+\/privacy$/), expect.stringMatching(/^https:\/\//)]);
});

test("signing out of the last account from its row closes the settings window", async () => {
  await settings.getByTestId("settings-cat-account").click();
  await settings.getByTestId("settings-row-account-logout").getByRole("button").click();
  await expect(settings.getByTestId("settings-logout-dialog")).toContainText("只删除这个 profile 的凭据和本地目录，不影响其他 Hub。");
  await settings.getByTestId("settings-logout-dialog-confirm").click();
  await expect
    .poll(async () => (await core.test<Array<{ name: string; label: string; args: { label?: string } }>>("GET", "/__test/calls")).some((c) => c.label === "settings" && c.name === "plugin:window|close"))
    .toBe(true);
  await expect(main.getByTestId("first-run")).toBeVisible();
});

// Baselines: the appearance category beside the list at 900 px, and the
// list alone at 600 px, in both schemes.
for (const scheme of ["light", "dark"] as const) {
  test(`baselines, ${scheme}: two-pane at 900 px and narrow at 600 px`, async ({ browser }) => {
    const shotContext = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 900, height: 700 } });
    await shotContext.addInitScript(
      ([mode]) => {
        localStorage.setItem("theme_mode_v1", mode);
        localStorage.setItem("ravo.language.v1", "zh");
      },
      [scheme] as const,
    );
    try {
      const first = await core.openWindow(shotContext, "main");
      await first.evaluate(
        async ([origin, u, p]) => {
          const { login } = await window.__RAVO_E2E__.hub();
          const result = await login(origin, u, p, "e2e");
          if (result.ok) await window.__RAVO_E2E__.session().signIn(result.cfg);
        },
        [hub.origin, username, password] as const,
      );
      const page = await core.openWindow(shotContext, "settings", "/?settings=1&category=appearance");
      await expect(page.getByTestId("settings-window")).toHaveAttribute("data-layout", "two-pane");
      await expect(page.getByTestId("settings-category")).toHaveAttribute("data-category", "appearance");
      await expect(page).toHaveScreenshot(`settings-two-pane-${scheme}.png`);

      await page.setViewportSize({ width: 600, height: 700 });
      await page.getByTestId("settings-back").click();
      await expect(page.getByTestId("settings-categories")).toBeVisible();
      await expect(page).toHaveScreenshot(`settings-narrow-${scheme}.png`);
      await page.getByTestId("settings-cat-about").click();
      await expect(page.getByTestId("settings-category")).toHaveAttribute("data-category", "about");
      await expect(page).toHaveScreenshot(`settings-narrow-about-${scheme}.png`);
    } finally {
      await shotContext.close();
    }
  });
}
