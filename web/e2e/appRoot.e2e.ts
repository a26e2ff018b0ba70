// The application root in the main window against the real native core and
// the stand-in Hub: a sign-in through the root's own controller lands in the
// workspace frame, a reload restores it from the native profile, and
// signing out returns to the screen without an account.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { reloadWithHooks, rootScreen, sessionState as state, signInThroughSession } from "./harness/e2ePage";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
const password = "correct-horse-9";

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser));
  await hub.register("ravo", password);
  main = await core.openWindow(context, "main");
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("signed in, the main window shows the workspace frame; a reload restores it", async () => {
  await expect(rootScreen(main)).toHaveAttribute("data-screen", "login");
  expect(await state(main)).toMatchObject({ restoring: false, newUser: true, account: null });
  const signed = await signInThroughSession(main, hub.origin, "ravo", password);
  expect(signed).toEqual({ ok: true });
  await expect(rootScreen(main)).toHaveAttribute("data-screen", "agents");
  await expect(main.getByTestId("chat-empty")).toContainText("Select an agent to start chatting");
  const restoredFrom = (await state(main)).account;
  expect(restoredFrom).toMatchObject({ serverUrl: hub.origin });
  expect(restoredFrom.profileId).toBeTruthy();

  // A new user's first visit to the agents list offers the tour, over the frame.
  await expect(main.getByTestId("tour-card")).toContainText("Start with Agents");
  await main.keyboard.press("Escape");
  await expect(main.getByTestId("tour-overlay")).toHaveCount(0);

  await main.getByTestId("rail-server").click();
  await main.getByTestId("hub-nav-logs").click();
  await expect(rootScreen(main)).toHaveAttribute("data-screen", "logs");
  await expect(main.getByTestId("event-feed")).toBeVisible();

  await reloadWithHooks(main);
  await expect(rootScreen(main)).toHaveAttribute("data-screen", "agents");
  expect(await state(main)).toMatchObject({ restoring: false, newUser: false, account: restoredFrom });
});

test("signing out of the last account returns to the screen without an account", async () => {
  await main.evaluate(() => window.__RAVO_E2E__.session().signOut());
  await expect(rootScreen(main)).toHaveAttribute("data-screen", "login");
  expect((await state(main)).account).toBeNull();
});
