// Screenshot baselines of the screens a window shows before it has an
// account: the first-run choice (wide, narrow, while preparing this
// computer), the sign-in form in each of its forms, the tight frame, and the
// loading view, in light and dark, Chinese and English.
import { expect, test } from "@playwright/test";
import { mount, settleUpdateCheck } from "./harness/e2ePage";
import { haveNativeStack, startCore, type Core } from "./harness/nativeStack";

test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

// One core per worker: the variants run side by side.
let core: Core;

test.beforeAll(async () => {
  core = await startCore();
});

test.afterAll(async () => {
  await core?.stop();
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

const WIDE = { width: 1200, height: 800 };
const NARROW = { width: 700, height: 600 };
const TIGHT = { width: 500, height: 700 };
const HUB = "https://hub.example.com";
const ANN = { profileId: "p-ann", serverUrl: HUB, username: "ann" };
// Long enough for the two lines the detail keeps, with addresses to mask.
const DETAIL =
  "request to https://hub.example.com/api/auth/login failed: Failed to connect to 192.168.1.20 port 9200 after 3002 ms: Couldn't connect to server (the Hub at http://192.168.1.20:9200/ did not answer)";

const variants = [
  { language: "zh", scheme: "light" },
  { language: "zh", scheme: "dark" },
  // Longer labels: where a text would overflow or wrap badly.
  { language: "en", scheme: "light" },
  { language: "en", scheme: "dark" },
] as const;

for (const { language, scheme } of variants) {
  test(`baselines in ${language}, ${scheme}: first run, sign-in forms, tight frame, loading view`, async ({ browser }) => {
    const context = await browser.newContext({
      locale: language === "zh" ? "zh-CN" : "en-US",
      colorScheme: scheme,
      reducedMotion: "reduce",
      viewport: WIDE,
    });
    await context.addInitScript(
      ([mode, lang]) => {
        localStorage.setItem("theme_mode_v1", mode);
        localStorage.setItem("ravo.language.v1", lang);
      },
      [scheme, language] as const,
    );
    try {
      const page = await core.openWindow(context, "main");
      // Below the forms the update row says what this build can do.
      expect(await settleUpdateCheck(page)).toBe("unsupported");
      const shot = (name: string) => expect(page).toHaveScreenshot(`${name}-${language}-${scheme}.png`);
      // The root shows its own first-run screen under the mounted one.
      const view = page.locator("#e2e-mount");
      const wide = async () => page.setViewportSize(WIDE);

      await test.step("first run, wide and narrow", async () => {
        await mount(page, "entry", { screen: "firstRun" });
        await expect(view.getByTestId("first-run")).toHaveAttribute("data-entry-wide", "true");
        await shot("welcome-wide");
        await page.setViewportSize(NARROW);
        await expect(view.getByTestId("first-run")).toHaveAttribute("data-entry-wide", "false");
        await shot("welcome-narrow");
        await wide();
      });

      await test.step("first run while preparing this computer", async () => {
        await mount(page, "entry", { screen: "firstRun", busy: true, stage: "daemon" });
        await expect(view.getByTestId("entry-daemon-note")).toBeVisible();
        await shot("welcome-installing");
      });

      await test.step("sign-in, with the way back to the local choice", async () => {
        await mount(page, "entry", { screen: "login", backToLocal: true });
        await expect(view.getByTestId("entry-back")).toBeVisible();
        await shot("login");
      });

      // The forms below are the same in both languages but for their texts:
      // Chinese only, as the English first run and sign-in show the wrapping.
      if (language === "en") return;

      await test.step("register", async () => {
        await mount(page, "entry", { screen: "login", backToLocal: true, initial: { mode: "register" } });
        await expect(view.getByTestId("entry-display-name")).toBeVisible();
        await shot("login-register");
      });

      await test.step("expired re-authentication", async () => {
        await mount(page, "entry", { screen: "login", reauthProfile: ANN, expired: true });
        await expect(view.getByTestId("entry-heading")).toHaveAttribute("data-variant", "expired");
        await shot("login-expired");
      });

      await test.step("add account", async () => {
        await mount(page, "entry", { screen: "login", adding: true });
        await expect(view.getByTestId("entry-cancel-add")).toBeVisible();
        await shot("login-add");
      });

      await test.step("the error box with a masked two-line detail", async () => {
        await mount(page, "entry", { screen: "login", backToLocal: true, initial: { address: HUB, username: "ann", failure: { kind: "unreachable", detail: DETAIL } } });
        const detail = view.getByTestId("entry-error-detail");
        await expect(detail).toContainText("h.e****.com");
        await expect(detail).not.toContainText("192.168.1.20");
        await shot("login-error");
      });

      await test.step("the address guide beside the form", async () => {
        await mount(page, "entry", { screen: "login", backToLocal: true, initial: { guideOpen: true } });
        await expect(view.getByTestId("login")).toHaveAttribute("data-entry-wide", "true");
        await shot("login-guide");
      });

      await test.step("the tight frame", async () => {
        await page.setViewportSize(TIGHT);
        await mount(page, "entry", { screen: "login", backToLocal: true, initial: { address: "http://192.168.1.20:9200" } });
        await expect(view.getByTestId("login")).toHaveAttribute("data-entry-tight", "true");
        await shot("login-tight");
        await wide();
      });

      await test.step("the loading view", async () => {
        await mount(page, "entry", { screen: "loading" });
        await expect(view.getByTestId("app-loading")).toBeVisible();
        await shot("loading");
      });
    } finally {
      await context.close();
    }
  });
}
