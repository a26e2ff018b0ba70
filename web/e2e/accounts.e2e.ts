// Several accounts across the program's windows, against the real native
// core and the stand-in Hub: adding a second account and switching between
// them, a workspace window that switches without moving the main window's
// account, a stale network corrected from who-am-I, a daemon-settings window
// without its account, and signing out of the last account in the settings
// window.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { reloadWithHooks, rootScreen as screenOf, sessionState as state } from "./harness/e2ePage";
import { haveNativeStack, type Core, type Hub, type NativeCall } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

interface Windows {
  created: Array<{ label: string; url: string }>;
  windows: Record<string, { visible: boolean; focused: boolean }>;
}

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
const password = "accounts-pw-9";
const profileOf: Record<string, string> = {};

const windows = () => core.test<Windows>("GET", "/__test/windows");
const calls = () => core.test<NativeCall[]>("GET", "/__test/calls");
// What the main window's profile registry holds as active.
const activeProfileId = (page: Page) =>
  page.evaluate(async () => {
    const raw = await (await window.__RAVO_E2E__.platform()).nativeInvoke("load_active_desktop_profile", {});
    const cfg = typeof raw === "string" ? JSON.parse(raw) : raw;
    return (cfg?.profileId ?? null) as string | null;
  });

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { context: { locale: "zh-CN" } }));
  await Promise.all([hub.register("ann", password), hub.register("bob", password)]);
  main = await core.openWindow(context, "main");
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

async function signInThroughForm(page: Page, username: string) {
  await page.getByTestId("entry-remote").click();
  await page.getByTestId("entry-address").fill(hub.origin);
  await page.getByTestId("entry-username").fill(username);
  await page.getByTestId("entry-password").fill(password);
  await page.getByTestId("entry-submit").click();
  await expect(screenOf(page)).toHaveAttribute("data-screen", "agents");
  const account = (await state(page)).account;
  profileOf[username] = account.profileId;
  return account;
}

// The window an opener asked the host for, opened as the host would.
async function openCreated(label: string): Promise<Page> {
  const made = (await windows()).created.filter((c) => c.label === label);
  expect(made).toHaveLength(1);
  return core.openWindow(context, label, made[0].url);
}

test("a second account is added through the first-run choice, can be cancelled, and is switched away from and back", async () => {
  await expect(main.getByTestId("first-run")).toBeVisible();
  await signInThroughForm(main, "ann");

  await main.evaluate(() => window.__RAVO_E2E__.session().addAccount());
  // Inside the shell adding starts at the choice again; the remote option
  // is the add-account form, with its way back.
  await expect(main.getByTestId("first-run")).toBeVisible();
  await main.getByTestId("entry-remote").click();
  await expect(main.getByTestId("entry-heading")).toHaveAttribute("data-variant", "add");
  await expect(main.getByTestId("entry-heading")).toContainText("添加账号");
  await expect(main.getByTestId("entry-back")).toHaveCount(0);
  await main.getByTestId("entry-cancel-add").click();
  await expect(screenOf(main)).toHaveAttribute("data-screen", "settings");
  expect((await state(main)).account.profileId).toBe(profileOf.ann);

  await main.evaluate(() => window.__RAVO_E2E__.session().addAccount());
  await signInThroughForm(main, "bob");
  expect(profileOf.bob).not.toBe(profileOf.ann);
  expect(await activeProfileId(main)).toBe(profileOf.bob);
  const saved = await main.evaluate(async () => (await window.__RAVO_E2E__.platform()).profiles.listHubProfiles());
  expect(saved.profiles.map((p: { profileId: string }) => p.profileId).sort()).toEqual([profileOf.ann, profileOf.bob].sort());

  await main.evaluate((id) => window.__RAVO_E2E__.session().switchAccount(id), profileOf.ann);
  await expect(screenOf(main)).toHaveAttribute("data-screen", "agents");
  expect((await state(main)).account).toMatchObject({ profileId: profileOf.ann, serverUrl: hub.origin });
  expect(await activeProfileId(main)).toBe(profileOf.ann);
});

test("a workspace window that switches account leaves the main window's active profile", async () => {
  const label = await main.evaluate(async (id) => {
    const w = await window.__RAVO_E2E__.windows();
    const opened = await w.openWorkspaceWindow({ profileId: id, serverUrl: "https://hub.example.com", username: "ann" }, () => "h.e****.com");
    return opened ? w.workspaceWindowLabel(id) : null;
  }, profileOf.ann);
  expect(label).toBeTruthy();
  const workspace = await openCreated(label!);
  await expect(screenOf(workspace)).toHaveAttribute("data-screen", "agents");
  expect((await state(workspace)).account.profileId).toBe(profileOf.ann);

  await workspace.evaluate((id) => window.__RAVO_E2E__.session().switchAccount(id), profileOf.bob);
  await expect.poll(async () => (await state(workspace)).account.profileId).toBe(profileOf.bob);
  expect(await activeProfileId(main)).toBe(profileOf.ann);
  expect((await state(main)).account.profileId).toBe(profileOf.ann);
  await workspace.close();
});

// The desktop keeps the network chosen at sign-in on disk (its network
// persister writes nothing there): every restore asks who-am-I again.
test("a profile saved on a stale network restores on the Hub's current network", async () => {
  const storedNetwork = () => main.evaluate(async () => (await (await window.__RAVO_E2E__.platform()).profiles.loadConfig()).networkId);
  const network = await main.evaluate(async () => {
    const { profiles } = await window.__RAVO_E2E__.platform();
    const cfg = await profiles.loadConfig();
    await profiles.saveConfig({ ...cfg, networkId: "net-gone" });
    return cfg.networkId as string;
  });
  expect(network).toBeTruthy();
  expect(await storedNetwork()).toBe("net-gone");

  await reloadWithHooks(main);
  await expect(screenOf(main)).toHaveAttribute("data-screen", "agents");
  await expect.poll(async () => (await state(main)).account.networkId).toBe(network);
  expect((await state(main)).account.profileId).toBe(profileOf.ann);
  expect(await storedNetwork()).toBe("net-gone");
});

test("a daemon-settings window without its network shows the account-missing text, not a second main window", async () => {
  const network = (await state(main)).account.networkId as string;
  const open = async (net: string) => {
    const query = new URLSearchParams({ daemonSettings: "writer", profile: profileOf.ann, network: net });
    const label = await main.evaluate(
      async ([p, n]) => (await window.__RAVO_E2E__.windows()).daemonSettingsWindowLabel(p, n, "writer"),
      [profileOf.ann, net] as const,
    );
    return core.openWindow(context, label, `/?${query}`);
  };

  const blank = await open("");
  await expect(blank.getByTestId("daemon-settings-missing")).toHaveText("此窗口的 Hub 账号不可用，请回主窗口重新登录后再打开。");
  await blank.getByTestId("daemon-settings-retry").click();
  await expect(blank.getByTestId("daemon-settings-missing")).toBeVisible();
  await expect(blank.locator("[data-screen]")).toHaveCount(0);
  expect(await blank.evaluate(() => window.__RAVO_E2E__.session())).toBeNull();

  const whole = await open(network);
  // With its network the window is the daemon's management page.
  await expect(whole.getByTestId("daemon-settings").getByTestId("daemon-page")).toContainText("writer");
  await expect(whole.getByTestId("daemon-settings-missing")).toHaveCount(0);
  await Promise.all([blank.close(), whole.close()]);
});

test("signing out of the last account in the settings window closes it, and the main window returns to the first-run choice", async () => {
  // Down to one account: bob leaves from the main window.
  await main.evaluate((id) => window.__RAVO_E2E__.session().switchAccount(id), profileOf.bob);
  await main.evaluate(() => window.__RAVO_E2E__.session().signOut());
  await expect.poll(async () => (await state(main)).account?.profileId).toBe(profileOf.ann);

  expect(await main.evaluate(async () => (await window.__RAVO_E2E__.windows()).openSettingsWindow())).toBe(true);
  const settings = await openCreated("settings");
  await expect(settings.getByTestId("settings-window")).toBeVisible();
  expect((await state(settings)).account.profileId).toBe(profileOf.ann);

  const before = (await calls()).length;
  await settings.evaluate(() => window.__RAVO_E2E__.session().signOut());
  await expect(main.getByTestId("first-run")).toContainText("你想怎么开始？");
  expect((await state(main)).account).toBeNull();
  const mine = (await calls()).slice(before).filter((c) => c.label === "settings").map((c) => `${c.name} ${String(c.args.label ?? c.args.target ?? "")}`.trim());
  expect(mine).toContain("plugin:window|close settings");
  // The session event went out before the close.
  expect(mine.findIndex((c) => c.startsWith("plugin:event|emit"))).toBeLessThan(mine.indexOf("plugin:window|close settings"));
  expect(await activeProfileId(main)).toBeNull();
});
