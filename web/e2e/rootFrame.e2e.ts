// The account frame of the main window as the application root shows it once
// signed in, over the real core and the stand-in Hub: the tray follows the
// Hub's unread count, the rail and the keyboard shortcuts follow what the
// settings window saves, and the shortcut notice keeps its time.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { rootScreen, signInThroughSession } from "./harness/e2ePage";
import { hubCall as callHub, registerAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startCoreAndHub } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

interface Tray {
  tooltip: string;
  title: string;
  menu: Array<{ id: string; label: string; enabled: boolean }>;
}

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
// The settings window, once Ctrl+, has created it.
let settings: Page;
let token: string;
let network: string;
const username = "mei";
const password = "mei-password-9";

const screen = () => rootScreen(main);
const tray = () => core.test<Tray>("GET", "/__test/tray");
const hubCall = (method: string, path: string, body?: unknown) => callHub(hub, token, method, path, body);

test.beforeAll(async ({ browser }) => {
  ({ core, hub } = await startCoreAndHub());
  ({ token, network } = await registerAccount(hub, username, password));
  context = await browser.newContext({ locale: "zh-CN" });
  // The page's timers run on a clock the tests can move; it flows on its own
  // until a test pauses it.
  await context.clock.install();
  main = await core.openWindow(context, "main");
  expect(await signInThroughSession(main, hub.origin, username, password)).toEqual({ ok: true });
  await expect(screen()).toHaveAttribute("data-screen", "agents");
});

test.afterAll(async () => {
  await context?.close();
  await Promise.all([core?.stop(), hub?.stop()]);
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("the tray follows the Hub's unread count on the next poll", async () => {
  await expect.poll(tray).toMatchObject({ tooltip: "Ravo", title: "" });
  await hubCall("POST", "/api/standin/messages", {
    scope: "user",
    network_id: network,
    rows: [
      { message_id: "w-1", from: "writer", title: "", content: "初稿好了", created_at: new Date().toISOString() },
      { message_id: "w-2", from: "writer", title: "", content: "请看一下", created_at: new Date().toISOString() },
    ],
  });
  await main.clock.runFor(10_000);
  await expect.poll(tray).toMatchObject({ tooltip: "Ravo · 2 条未读", title: "2" });
  expect((await tray()).menu[0].label).toBe("2  writer");
});

test("Ctrl+, creates the settings window and leaves the main window's screen", async () => {
  const created = async () =>
    (await core.test<{ created: Array<{ label: string; url: string }> }>("GET", "/__test/windows")).created.filter((w) => w.label === "settings").map((w) => w.url);
  expect(await created()).toEqual([]);
  await main.keyboard.press("Control+Comma");
  await expect.poll(created).toEqual(["/?settings=1"]);
  await expect(screen()).toHaveAttribute("data-screen", "agents");
  settings = await core.openWindow(context, "settings", "/?settings=1");
  await expect(settings.getByTestId("settings-window")).toBeVisible();
});

test("tasks hidden in the settings window leaves the rail live, and Ctrl+2 still shows tasks", async () => {
  await expect(main.getByTestId("rail-tasks")).toBeVisible();
  await settings.evaluate(async () => (await window.__RAVO_E2E__.preferences()).saveRailHidden(["tasks"]));
  await expect(main.getByTestId("rail-tasks")).toHaveCount(0);
  await expect(main.getByTestId("rail-agents")).toBeVisible();
  await main.keyboard.press("Control+2");
  await expect(screen()).toHaveAttribute("data-screen", "tasks");
  await expect(main.getByTestId("rail-tasks")).toHaveCount(0);
});

test("the voice shortcut on the task board says to open a conversation; the notice lasts 2 s and a held repeat adds nothing", async () => {
  await expect(screen()).toHaveAttribute("data-screen", "tasks");
  const toast = main.getByTestId("shortcut-toast");
  // Stopped, so that the notice's time is only what the test moves.
  await main.clock.pauseAt((await main.evaluate(() => Date.now())) + 1000);
  try {
    await main.keyboard.down("Control");
    await main.keyboard.down("Shift");
    await main.keyboard.down("Space");
    await expect(toast).toHaveText("先打开一个会话");
    await main.clock.runFor(1500);
    // The key held down: the repeat must not start the notice's time again.
    await main.keyboard.down("Space");
    await main.clock.runFor(499);
    await expect(toast).toBeVisible();
    await main.clock.runFor(1);
    await expect(toast).toHaveCount(0);
    await main.keyboard.down("Space");
    await main.clock.runFor(100);
    await expect(toast).toHaveCount(0);
    await main.keyboard.up("Space");
    await main.keyboard.up("Shift");
    await main.keyboard.up("Control");
    // A fresh press tells it again.
    await main.keyboard.press("Control+Shift+Space");
    await expect(toast).toHaveText("先打开一个会话");
    await main.clock.runFor(2000);
    await expect(toast).toHaveCount(0);
  } finally {
    await main.clock.resume();
  }
});

test("bindings saved in the settings window act in the main window at once and after a reload", async () => {
  await main.keyboard.press("Control+1");
  await expect(screen()).toHaveAttribute("data-screen", "agents");
  // Messages takes the tasks key, tasks moves to one of its own.
  await settings.evaluate(async () => {
    const { shortcutPrefs, saveShortcutPrefs, withBinding } = await window.__RAVO_E2E__.preferences();
    saveShortcutPrefs(withBinding(withBinding(shortcutPrefs(), "nav.tab.tasks", "Mod+Shift+T"), "nav.tab.messages", "Mod+2"));
  });
  // The storage event reaches the main window a moment after the save.
  await expect
    .poll(() => main.evaluate(async () => (await window.__RAVO_E2E__.preferences()).shortcutBindings()["nav.tab.messages"]))
    .toBe("Mod+2");
  const rebound = async () => {
    await main.keyboard.press("Control+2");
    await expect(screen()).toHaveAttribute("data-screen", "messages");
    await main.keyboard.press("Control+Shift+T");
    await expect(screen()).toHaveAttribute("data-screen", "tasks");
    await main.keyboard.press("Control+4");
    await expect(screen()).toHaveAttribute("data-screen", "tasks");
  };
  await rebound();
  await main.reload();
  await expect(screen()).toHaveAttribute("data-screen", "agents");
  await rebound();
});
