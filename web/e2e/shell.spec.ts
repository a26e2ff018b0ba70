// The account shell in a real page over the real core and the stand-in Hub:
// the layout switch at the width boundary, the rail's tabs, badge and hidden
// tabs, the settings window, the message centre's states, the event feed
// through the Hub navigation, and the screenshot baselines.
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { haveNativeStack, startCore, startHub, type Core, type Hub } from "./harness/nativeStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

type Mount = (name: string, props?: Record<string, unknown>) => Promise<void>;

interface Account {
  username: string;
  token: string;
  network: string;
}

let core: Core;
let hub: Hub;

test.beforeAll(async () => {
  [core, hub] = await Promise.all([startCore(), startHub()]);
});

test.afterAll(async () => {
  await Promise.all([core?.stop(), hub?.stop()]);
});

test.afterEach(async () => {
  expect(core.violations).toEqual([]);
});

const call = (token: string, method: string, path: string, body?: unknown) =>
  fetch(hub.origin + path, {
    method,
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  }).then(async (r) => {
    const value = await r.json();
    if (!r.ok) throw new Error(`${method} ${path}: HTTP ${r.status} ${JSON.stringify(value)}`);
    return value;
  });

let accounts = 0;
async function account(prefix: string): Promise<Account> {
  const username = `${prefix}${++accounts}`;
  const token = await hub.register(username, "shell-password-9");
  const me = (await call(token, "GET", "/api/auth/me")) as { networks?: Array<{ network_id: string }>; network_id?: string };
  const network = me.network_id ?? me.networks?.[0]?.network_id;
  if (!network) throw new Error(`no network for ${username}: ${JSON.stringify(me)}`);
  return { username, token, network };
}

const cfgOf = (who: Account) => ({ serverUrl: hub.origin, token: who.token, networkId: who.network, username: who.username, profileId: `p-${who.username}` });

const mountShell = (page: Page, who: Account, props: Record<string, unknown> = {}) =>
  page.evaluate(([p]) => (window as unknown as { __RAVO_E2E__: { mount: Mount } }).__RAVO_E2E__.mount("shell", p), [{ cfg: cfgOf(who), ...props }] as const);

const screenOf = async (page: Page) => JSON.parse((await page.getByTestId("shell-screen").textContent()) ?? "null") as { name: string; alias?: string };

async function openPage(browser: Browser, options: Parameters<Browser["newContext"]>[0] = {}, clock = false): Promise<[BrowserContext, Page]> {
  const context = await browser.newContext({ locale: "zh-CN", ...options });
  // The page's timers run on a clock the test can move.
  if (clock) await context.clock.install();
  return [context, await core.openWindow(context, "main")];
}

const seedMessages = (who: Account, rows: unknown[]) => call(who.token, "POST", "/api/standin/messages", { scope: "agent", network_id: who.network, rows });

test("widening past 860 switches to the desktop shell and back without losing the screen", async ({ browser }) => {
  const ann = await account("ann");
  const [context, page] = await openPage(browser, { viewport: { width: 859, height: 800 } });
  try {
    await mountShell(page, ann, { screen: { name: "chat", alias: "writer" } });
    await expect(page.getByTestId("phone-layout")).toBeVisible();
    // A chat is a phone leaf screen: no bottom bar.
    await expect(page.getByTestId("phone-tabs")).toHaveCount(0);
    await page.setViewportSize({ width: 860, height: 800 });
    await expect(page.getByTestId("desktop-shell")).toBeVisible();
    await expect(page.getByTestId("rail-agents")).toHaveAttribute("aria-current", "page");
    expect(await screenOf(page)).toEqual({ name: "chat", alias: "writer" });
    await page.setViewportSize({ width: 859, height: 800 });
    await expect(page.getByTestId("phone-layout")).toBeVisible();
    expect(await screenOf(page)).toEqual({ name: "chat", alias: "writer" });
  } finally {
    await context.close();
  }
});

test("the rail: agents resumes the chat, the task badge caps at 99+, hidden tabs leave live", async ({ browser }) => {
  const bob = await account("bob");
  const [context, page] = await openPage(browser);
  try {
    await mountShell(page, bob, { screen: { name: "chat", alias: "writer" }, taskBadge: 150 });
    await expect(page.getByTestId("rail-task-badge")).toHaveText("99+");
    await expect(page.getByTestId("rail-tasks")).toHaveAttribute("aria-label", "任务, 150 个任务有新动态");
    await page.getByTestId("rail-agents").click();
    expect(await screenOf(page)).toEqual({ name: "chat", alias: "writer" });
    await page.getByTestId("rail-tasks").click();
    await expect(page.getByTestId("shell-screen")).toHaveAttribute("data-name", "tasks");
    await expect(page.getByTestId("workspace-sidebar")).toHaveAttribute("data-kind", "tasks");
    await page.getByTestId("rail-agents").click();
    expect(await screenOf(page)).toEqual({ name: "chat", alias: "writer" });

    // Written by another window: the storage event reaches this one.
    const other = await core.openWindow(context, "second");
    await other.evaluate(() => localStorage.setItem("ravo.desktopRailHidden", JSON.stringify(["tasks", "agents", "bogus"])));
    await expect(page.getByTestId("rail-tasks")).toHaveCount(0);
    await expect(page.getByTestId("rail-agents")).toBeVisible();
    await expect(page.getByTestId("rail-scheduled")).toBeVisible();

    await mountShell(page, bob, { taskBadge: 0 });
    await other.evaluate(() => localStorage.removeItem("ravo.desktopRailHidden"));
    await expect(page.getByTestId("rail-tasks")).toBeVisible();
    await expect(page.getByTestId("rail-task-badge")).toHaveCount(0);
  } finally {
    await context.close();
  }
});

test("settings on the rail opens the settings window and keeps the screen", async ({ browser }) => {
  const cat = await account("cat");
  const [context, page] = await openPage(browser);
  try {
    await mountShell(page, cat, { screen: { name: "messages" } });
    await page.getByTestId("rail-settings").click();
    await expect
      .poll(async () => (await core.test<{ created: Array<{ label: string; url: string }> }>("GET", "/__test/windows")).created.filter((w) => w.label === "settings").map((w) => w.url))
      .toEqual(["/?settings=1"]);
    expect(await screenOf(page)).toEqual({ name: "messages" });
  } finally {
    await context.close();
  }
});

test("the event feed is reached through the Hub navigation and goes back to the overview", async ({ browser }) => {
  const dan = await account("dan");
  const [context, page] = await openPage(browser);
  try {
    await mountShell(page, dan);
    await page.getByTestId("rail-server").click();
    await expect(page.getByTestId("workspace-sidebar")).toHaveAttribute("data-kind", "hub");
    await page.getByTestId("hub-nav-logs").click();
    await expect(page.getByTestId("event-feed")).toBeVisible();
    await expect(page.getByTestId("rail-server")).toHaveAttribute("aria-current", "page");
    await page.getByTestId("screen-back").click();
    await expect(page.getByTestId("shell-screen")).toHaveAttribute("data-name", "server");
    await expect(page.getByTestId("event-feed")).toHaveCount(0);
  } finally {
    await context.close();
  }
});

test("the message centre: a Hub down from the start, retry, and a later failure that keeps the list", async ({ browser }) => {
  const eve = await account("eve");
  await call(eve.token, "POST", "/api/standin/faults", { method: "GET", path: "/api/messages", status: 503, times: 0 });
  const [context, page] = await openPage(browser, {}, true);
  try {
    await seedMessages(eve, [
      { message_id: "m1", from: "planner", to: "writer", type: "task", content: "draft the summary" },
      { message_id: "m2", from: "writer", to: "planner", type: "reply", content: "done" },
    ]);
    await mountShell(page, eve, { screen: { name: "messages" } });
    const failed = page.getByTestId("messages-failed");
    await expect(failed).toContainText("消息加载失败");
    await expect(failed).toContainText("无法连接 Hub（本次启动尚未连接成功）");
    await expect(page.getByTestId("connectivity-dot")).toHaveAttribute("data-kind", "offline");

    await call(eve.token, "DELETE", "/api/standin/faults");
    await page.getByTestId("messages-retry").click();
    await expect(page.getByTestId("message-card")).toHaveCount(2);
    await expect(page.getByTestId("message-card").first()).toContainText("planner → writer");
    // Fewer than a page: nothing older exists.
    await expect(page.getByTestId("messages-history-start")).toBeVisible();
    await expect(page.getByTestId("connectivity-dot")).toHaveCount(0);

    await call(eve.token, "POST", "/api/standin/faults", { method: "GET", path: "/api/messages", status: 503, times: 0 });
    // The next poll, 10 s on.
    await page.clock.runFor(10500);
    await expect(page.getByTestId("connectivity-dot")).toBeVisible();
    await expect(page.getByTestId("message-card")).toHaveCount(2);
    await expect(page.getByTestId("messages-failed")).toHaveCount(0);
  } finally {
    await call(eve.token, "DELETE", "/api/standin/faults");
    await context.close();
  }
});
