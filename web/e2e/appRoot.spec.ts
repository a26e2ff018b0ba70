// The application root in the main window against the real native core and
// the stand-in Hub: a sign-in through the root's own controller lands in the
// workspace frame, a reload restores it from the native profile, and
// signing out returns to the screen without an account.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { haveNativeStack, startCore, startHub, type Core, type Hub } from "./harness/nativeStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- untyped: the page, not this file, runs these modules
type Modules = { hub: () => Promise<any>; session: () => any };
declare global {
  interface Window {
    __RAVO_E2E__: Modules;
  }
}

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
const password = "correct-horse-9";

const state = (page: Page) => page.evaluate(() => window.__RAVO_E2E__.session().state());

test.beforeAll(async ({ browser }) => {
  [core, hub] = await Promise.all([startCore(), startHub()]);
  await hub.register("ravo", password);
  context = await browser.newContext();
  main = await core.openWindow(context, "main");
});

test.afterAll(async () => {
  await context?.close();
  await Promise.all([core?.stop(), hub?.stop()]);
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("signed in, the main window shows the workspace frame; a reload restores it", async () => {
  await expect(main.locator("#root > [data-screen]")).toHaveAttribute("data-screen", "login");
  expect(await state(main)).toMatchObject({ restoring: false, newUser: true, account: null });
  const signed = await main.evaluate(
    async ([origin, pw]) => {
      const { login } = await window.__RAVO_E2E__.hub();
      const result = await login(origin, "ravo", pw, "e2e");
      if (!result.ok) return result;
      await window.__RAVO_E2E__.session().signIn(result.cfg);
      return { ok: true };
    },
    [hub.origin, password] as const,
  );
  expect(signed).toEqual({ ok: true });
  await expect(main.locator("#root > [data-screen]")).toHaveAttribute("data-screen", "agents");
  await expect(main.getByTestId("chat-empty")).toContainText("Select an agent to start chatting");
  const restoredFrom = (await state(main)).account;
  expect(restoredFrom).toMatchObject({ serverUrl: hub.origin });
  expect(restoredFrom.profileId).toBeTruthy();

  await main.getByTestId("rail-server").click();
  await main.getByTestId("hub-nav-logs").click();
  await expect(main.locator("#root > [data-screen]")).toHaveAttribute("data-screen", "logs");
  await expect(main.getByTestId("event-feed")).toBeVisible();

  await main.reload();
  await expect(main.locator("#root > [data-screen]")).toHaveAttribute("data-screen", "agents");
  // The screen can paint before the reloaded page has installed its test hooks.
  await main.waitForFunction(() => "__RAVO_E2E__" in window);
  expect(await state(main)).toMatchObject({ restoring: false, newUser: false, account: restoredFrom });
});

test("signing out of the last account returns to the screen without an account", async () => {
  await main.evaluate(() => window.__RAVO_E2E__.session().signOut());
  await expect(main.locator("#root > [data-screen]")).toHaveAttribute("data-screen", "login");
  expect((await state(main)).account).toBeNull();
});
