// The account pages in the main window over the real core and the stand-in
// Hub: a weak password flagged at sign-in and changed under token rotation
// (other sign-ins end, this window stays signed in), and the signed-in
// devices with their groups, one sign-out and signing out all the others.
import { expect, test, type Browser, type Page } from "@playwright/test";
import { mount, rootScreen, sessionState } from "./harness/e2ePage";
import { hubCall, hubRequest } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startCoreAndHub, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;

test.beforeAll(async () => {
  ({ core, hub } = await startCoreAndHub());
});

test.afterAll(() => stopSpecStack({ core, hub }));

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

const DESKTOP_LABEL = "Linux · 0.2.764";
const CHROME_A = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";
const CHROME_B = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/121.0.0.0 Safari/537.36";

// A sign-in from another client, as a script or a browser makes it.
async function loginFrom(username: string, password: string, userAgent?: string): Promise<{ status: number; token?: string }> {
  const r = await fetch(`${hub.origin}/api/auth/login`, {
    method: "POST",
    headers: { "Content-Type": "application/json", ...(userAgent ? { "User-Agent": userAgent } : {}) },
    body: JSON.stringify({ username, password }),
  });
  const body = (await r.json()) as { token?: string };
  return { status: r.status, token: body.token };
}

const meStatus = async (token: string) => (await hubRequest(hub, token, "GET", "/api/auth/me")).status;

interface StoredAccount {
  serverUrl: string;
  token: string;
  username: string;
  profileId: string;
  networkId?: string;
}

// The account the window's profile registry holds now (the token stays in
// the test: it is compared, never printed).
const storedAccount = (page: Page) =>
  page.evaluate(async () => {
    const { profiles } = await window.__RAVO_E2E__.platform();
    return (await profiles.loadConfig()) as StoredAccount;
  });

async function openMain(browser: Browser, scheme: "light" | "dark" = "light") {
  const context = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai", reducedMotion: "reduce" });
  await context.addInitScript(
    ([mode]) => {
      localStorage.setItem("theme_mode_v1", mode);
      localStorage.setItem("ravo.language.v1", "zh");
      // A new user is offered the desktop tour; its card is not these pages'.
      localStorage.setItem("ravo.desktop.guide.v1", "seen");
    },
    [scheme] as const,
  );
  return { context, page: await core.openWindow(context, "main") };
}

async function signInThroughForm(page: Page, origin: string, username: string, password: string) {
  await expect(page.getByTestId("first-run")).toBeVisible();
  await page.getByTestId("entry-remote").click();
  await page.getByTestId("entry-address").fill(origin);
  await page.getByTestId("entry-username").fill(username);
  await page.getByTestId("entry-password").fill(password);
  await page.getByTestId("entry-submit").click();
  await expect(rootScreen(page)).toHaveAttribute("data-screen", "agents");
}

test("a weak password is flagged at sign-in and changed without signing this window out", async ({ browser }) => {
  await hub.register("weakling", "password1");
  const { context, page } = await openMain(browser);
  try {
    await signInThroughForm(page, hub.origin, "weakling", "password1");
    const banner = page.getByTestId("weak-password-banner");
    await expect(banner).toHaveText(/当前密码过于简单，请修改/);

    await test.step("the settings account page carries the flag too", async () => {
      expect(await page.evaluate(async () => (await window.__RAVO_E2E__.windows()).openSettingsWindow("account"))).toBe(true);
      const made = (await core.test<{ created: Array<{ label: string; url: string }> }>("GET", "/__test/windows")).created.filter((w) => w.label === "settings");
      const settings = await core.openWindow(context, "settings", made[made.length - 1].url);
      await expect(settings.getByTestId("weak-password-banner")).toHaveText(/当前密码过于简单，请修改/);
      await expect(settings.getByTestId("settings-row-account-changePassword")).toContainText("当前密码过于简单，建议修改");
      await settings.getByTestId("weak-password-change").click();
      await expect(settings.getByTestId("settings-page-changePassword")).toBeVisible();
      // Closed through the core too, so a later settings request makes a new window.
      await settings.evaluate(async () => (await window.__RAVO_E2E__.windows()).closeSettingsWindow());
      await settings.close();
    });

    const before = await storedAccount(page);
    const elsewhere = await loginFrom("weakling", "password1", CHROME_A);
    expect(elsewhere.status).toBe(200);
    await mount(page, "changePassword", { cfg: before });

    await test.step("a wrong current password clears only that field", async () => {
      await page.getByTestId("password-current").fill("not-my-password");
      await page.getByTestId("password-next").fill("a-better-pass-7");
      await expect(page.getByTestId("password-next-hint")).toHaveText("密码强度符合要求");
      await page.getByTestId("password-confirm").fill("a-better-pass-7");
      await page.getByTestId("password-submit").click();
      await expect(page.getByTestId("password-result")).toHaveText("当前密码不对，请重新输入");
      await expect(page.getByTestId("password-current")).toHaveValue("");
      await expect(page.getByTestId("password-next")).toHaveValue("a-better-pass-7");
      await expect(page.getByTestId("password-confirm")).toHaveValue("a-better-pass-7");
      expect(await meStatus(elsewhere.token!)).toBe(200);
    });

    await test.step("the change: new token kept, banner gone, other sign-ins ended", async () => {
      await page.getByTestId("password-current").fill("password1");
      await page.getByTestId("password-submit").click();
      await expect(page.getByTestId("password-result")).toHaveText("密码已修改");
      await expect(page.getByTestId("password-next")).toHaveValue("");
      await expect(banner).toHaveCount(0);
      const after = await storedAccount(page);
      expect(after.profileId).toBe(before.profileId);
      expect(after.token).not.toBe(before.token);
      expect(await meStatus(after.token)).toBe(200);
      expect(await meStatus(before.token)).toBe(401);
      expect(await meStatus(elsewhere.token!)).toBe(401);
      expect((await loginFrom("weakling", "password1")).status).toBe(401);
      expect((await loginFrom("weakling", "a-better-pass-7")).status).toBe(200);
    });

    await test.step("the window stays on its account, never on the sign-in screen", async () => {
      // The old token's 401s, from the window's own polling too, are a
      // retiring token's: nothing flags the account.
      const state = await sessionState(page);
      expect(state.screen).toBe("agents");
      expect(state.reauthProfileId).toBeNull();
      expect(state.account?.profileId).toBe(before.profileId);
      await expect(rootScreen(page)).toHaveAttribute("data-screen", "agents");
      // The flag is gone for good: a reload keeps the banner away.
      await page.reload();
      await expect(rootScreen(page)).toHaveAttribute("data-screen", "agents");
      await expect(banner).toHaveCount(0);
    });
  } finally {
    await context.close();
  }
});

// Fixed times for the list's "when" texts, against a page clock held there.
const NOW = new Date("2026-03-10T04:00:00Z");
const ago = (minutes: number) => new Date(NOW.getTime() - minutes * 60_000).toISOString();

interface Listed {
  sessions: Array<{ token_id: string; user_agent: string | null; is_current: boolean }>;
}

async function devicesAccount(username: string) {
  const password = "devices-password-5";
  const own = await hub.register(username, password);
  return { username, password, own };
}

// This device signs in with the desktop's own label, as the sign-in form does.
async function signInAsDesktop(page: Page, username: string, password: string): Promise<StoredAccount> {
  return page.evaluate(
    async ([origin, username, password, label]) => {
      const { login } = await window.__RAVO_E2E__.hub();
      const { profiles } = await window.__RAVO_E2E__.platform();
      const result = await login(origin, username, password, label);
      if (!result.ok) throw new Error(`sign-in failed: ${result.kind}`);
      await window.__RAVO_E2E__.session().signIn(result.cfg);
      return (await profiles.loadConfig()) as StoredAccount;
    },
    [hub.origin, username, password, DESKTOP_LABEL] as const,
  );
}

// Two Chrome sign-ins on Windows and one curl, dated so their order and
// texts are fixed; the registration's own token is dated too.
async function seedOtherDevices(who: { username: string; password: string; own: string }) {
  const chromeA = (await loginFrom(who.username, who.password, CHROME_A)).token!;
  const chromeB = (await loginFrom(who.username, who.password, CHROME_B)).token!;
  const curl = (await loginFrom(who.username, who.password, "curl/8.5.0")).token!;
  const listed = await hubCall<Listed>(hub, who.own, "GET", "/api/auth/sessions");
  const idOf = (agent: string) => listed.sessions.find((s) => s.user_agent === agent)!.token_id;
  const own = listed.sessions.find((s) => s.is_current)!.token_id;
  const times: Array<[string, number, number]> = [
    [idOf(CHROME_A), 3 * 24 * 60, 2 * 60],
    [idOf(CHROME_B), 9 * 24 * 60, 3 * 24 * 60],
    [idOf("curl/8.5.0"), 40 * 24 * 60, 5],
    [own, 60 * 24 * 60, 45 * 24 * 60],
  ];
  for (const [token_id, created, used] of times) {
    await hubCall(hub, who.own, "POST", "/api/standin/token-times", { token_id, created_at: ago(created), last_used_at: ago(used) });
  }
  return { chromeA, chromeB, curl, chromeAId: idOf(CHROME_A) };
}

const CHROME_GROUP = "ua:Chrome · Windows";

test("signed-in devices: this device, a Chrome group, one sign-out and all the others", async ({ browser }) => {
  const who = await devicesAccount("devices-user");
  const { context, page } = await openMain(browser);
  try {
    await page.clock.setFixedTime(NOW);
    const cfg = await signInAsDesktop(page, who.username, who.password);
    const others = await seedOtherDevices(who);
    await mount(page, "devices", { cfg });

    const current = page.getByTestId("devices-current");
    await expect(current).toContainText("本机");
    await expect(current).toContainText("正在使用");
    await expect(current).toContainText(DESKTOP_LABEL);
    await expect(current.getByRole("button")).toHaveCount(0);
    const chrome = page.getByTestId(`device-group-row-${CHROME_GROUP}`);
    await expect(chrome).toContainText("Chrome · Windows");
    await expect(chrome).toContainText("2 个登录 · 2 小时前");
    // curl and the registration's Node client are both scripts: one group.
    await expect(page.getByTestId("device-group-row-ua:命令行或脚本")).toContainText("2 个登录 · 5 分钟前");
    await expect(page.getByTestId("devices-idle")).toHaveText("闲置 30 天未使用的登录会自动失效。");

    await test.step("one sign-out, confirmed, reloads the list", async () => {
      await page.getByTestId(`device-group-toggle-${CHROME_GROUP}`).click();
      const member = page.getByTestId(`device-entry-${others.chromeAId}`);
      await expect(member).toContainText("登录于 3 天前最近使用 2 小时前");
      await member.getByRole("button", { name: "退出" }).click();
      const dialog = page.getByTestId("devices-confirm");
      await expect(dialog).toContainText("退出这台设备？");
      await expect(dialog).toContainText("Chrome · Windows 会立即退出，需要重新输入密码才能登录。");
      await page.getByTestId("devices-confirm-action").click();
      await expect(dialog).toHaveCount(0);
      // The group of one left is shown as that sign-in.
      await expect(page.getByTestId(`device-group-${CHROME_GROUP}`)).toHaveCount(0);
      await expect(page.getByTestId("devices-list")).toContainText("Chrome · Windows最近使用 3 天前");
      expect(await meStatus(others.chromeA)).toBe(401);
      expect(await meStatus(others.chromeB)).toBe(200);
    });

    await test.step("all the others, with the Hub's count", async () => {
      await page.getByTestId("devices-revoke-others").click();
      const dialog = page.getByTestId("devices-confirm");
      await expect(dialog).toContainText("退出其他所有登录？");
      await expect(dialog).toContainText("将退出其他 3 个登录，包括脚本和 agent 使用的登录，它们需要重新登录。");
      await page.getByTestId("devices-confirm-action").click();
      await expect(page.getByTestId("devices-notice")).toHaveText("已退出 3 个登录");
      await expect(page.getByTestId("devices-only-this")).toHaveText("只有本机登录着这个账号。");
      for (const token of [others.chromeB, others.curl, who.own]) expect(await meStatus(token)).toBe(401);
      expect(await meStatus(cfg.token)).toBe(200);
      expect((await sessionState(page)).reauthProfileId).toBeNull();
    });

    await test.step("a Hub without the sessions list shows nothing of the page", async () => {
      const admin = await hub.register("devices-faults", "devices-password-5");
      await hubCall(hub, admin, "POST", "/api/standin/faults", { method: "GET", path: "/api/auth/sessions", status: 404, times: 1 });
      await mount(page, "devices", { cfg });
      await expect(page.locator('[data-e2e-mount="devices"]')).toBeAttached();
      await expect(page.getByTestId("devices-page")).toHaveCount(0);
    });
  } finally {
    await context.close();
  }
});

test("the settings window shows the account's own devices and password pages", async ({ browser }) => {
  const who = await devicesAccount("devices-settings");
  const { context, page } = await openMain(browser);
  try {
    await signInAsDesktop(page, who.username, who.password);
    const open = (detail: string) =>
      page.evaluate(async (d) => (await window.__RAVO_E2E__.windows()).openSettingsWindow("account", d), detail);
    expect(await open("loginDevices")).toBe(true);
    const made = (await core.test<{ created: Array<{ label: string; url: string }> }>("GET", "/__test/windows")).created.filter((w) => w.label === "settings");
    const settings = await core.openWindow(context, "settings", made[made.length - 1].url);
    const devices = settings.getByTestId("settings-page-loginDevices");
    await expect(devices.getByTestId("devices-current")).toContainText(DESKTOP_LABEL);
    // The registration's own sign-in is the other one.
    await expect(devices.getByTestId("devices-list")).toContainText("命令行或脚本");
    expect(await open("changePassword")).toBe(true);
    const password = settings.getByTestId("settings-page-changePassword");
    await expect(password.getByTestId("password-current")).toHaveAttribute("autocomplete", "current-password");
    await expect(password.getByTestId("password-next")).toHaveAttribute("autocomplete", "new-password");
    await expect(password.getByTestId("password-next-hint")).toHaveText("至少 8 个字符，不能是常见密码（如 12345678、password）。");

    await test.step("a change made there reaches the main window, which keeps working on the new token", async () => {
      const before = await storedAccount(page);
      await password.getByTestId("password-current").fill(who.password);
      await password.getByTestId("password-next").fill("a-settings-pass-9");
      await password.getByTestId("password-confirm").fill("a-settings-pass-9");
      await password.getByTestId("password-submit").click();
      await expect(password.getByTestId("password-result")).toHaveText("密码已修改");
      const after = await storedAccount(settings);
      expect(after.token).not.toBe(before.token);
      expect(await meStatus(before.token)).toBe(401);
      // The main window hears the session change and takes the saved token
      // over instead of meeting the retired one's 401 and signing out.
      const holds = (p: Page, token: string) => p.evaluate((t) => window.__RAVO_E2E__.session().holdsToken(t), token);
      expect(await holds(settings, after.token)).toBe(true);
      await expect.poll(() => holds(page, after.token)).toBe(true);
      const main = await sessionState(page);
      expect(main.reauthProfileId).toBeNull();
      expect(main.screen).toBe("agents");
    });
  } finally {
    await context.close();
  }
});

for (const scheme of ["light", "dark"] as const) {
  test(`baselines, ${scheme}: the weak-password banner after a sign-in`, async ({ browser }) => {
    // A core of its own: this file's core remembers the accounts before, and
    // the banner is drawn from a first sign-in through the form.
    const fresh = await startCoreAndHub();
    const context = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai", reducedMotion: "reduce" });
    try {
      await fresh.hub.register("weak-shot", "12345678");
      await context.addInitScript(
        ([mode]) => {
          localStorage.setItem("theme_mode_v1", mode);
          localStorage.setItem("ravo.language.v1", "zh");
          // A new user is offered the desktop tour; its card is not these pages'.
          localStorage.setItem("ravo.desktop.guide.v1", "seen");
        },
        [scheme] as const,
      );
      const page = await fresh.core.openWindow(context, "main");
      await page.clock.setFixedTime(NOW);
      await signInThroughForm(page, fresh.hub.origin, "weak-shot", "12345678");
      await expect(page.getByTestId("weak-password-banner")).toBeVisible();
      // The agents list is loaded on demand; a loaded machine can take its time.
      await expect(page.getByTestId("agents-list")).toHaveAttribute("data-loaded", "1", { timeout: 20_000 });
      await expect(page.getByTestId("first-message-route")).toBeVisible();
      await expect(page).toHaveScreenshot(`password-warning-after-sign-in-${scheme}.png`);
      expect(fresh.core.violations).toEqual([]);
    } finally {
      await context.close();
      await stopSpecStack(fresh);
    }
  });

  test(`baselines, ${scheme}: devices with a folded and an open group`, async ({ browser }) => {
    const who = await devicesAccount(`devices-shot-${scheme}`);
    const { context, page } = await openMain(browser, scheme);
    try {
      await page.clock.setFixedTime(NOW);
      const cfg = await signInAsDesktop(page, who.username, who.password);
      await seedOtherDevices(who);
      await mount(page, "devices", { cfg });
      await expect(page.getByTestId(`device-group-row-${CHROME_GROUP}`)).toBeVisible();
      await expect(page).toHaveScreenshot(`signed-in-machines-${scheme}.png`);
      await page.getByTestId(`device-group-toggle-${CHROME_GROUP}`).click();
      await expect(page.getByTestId(`device-group-${CHROME_GROUP}`)).toHaveAttribute("data-open", "true");
      await expect(page).toHaveScreenshot(`signed-in-machines-opened-${scheme}.png`);
    } finally {
      await context.close();
    }
  });
}
