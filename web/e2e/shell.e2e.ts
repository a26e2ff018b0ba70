// The account shell in a real page over the real core and the stand-in Hub:
// the layout switch at the width boundary, the rail's tabs, badge and hidden
// tabs, the settings window, the message centre's states, the event feed
// through the Hub navigation, and the screenshot baselines.
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount as Account } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startCoreAndHub, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;

// Each test opens its own browser context, with its own options.
test.beforeAll(async () => {
  ({ core, hub } = await startCoreAndHub());
});

test.afterAll(() => stopSpecStack({ core, hub }));

test.afterEach(async () => {
  expect(core.violations).toEqual([]);
});

const call = (token: string, method: string, path: string, body?: unknown) => hubCall(hub, token, method, path, body);

// A fresh user name for every account: one Hub serves the whole file.
let accounts = 0;
const account = (prefix: string) => registerAccount(hub, `${prefix}${++accounts}`, "shell-password-9");

const cfgOf = (who: Account) => ({ serverUrl: hub.origin, token: who.token, networkId: who.network, username: who.username, profileId: `p-${who.username}` });

const mountShell = (page: Page, who: Account, props: Record<string, unknown> = {}) => mount(page, "shell", { cfg: cfgOf(who), ...props });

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
    await expect(page.getByTestId("rail-tasks")).toHaveAttribute("aria-label", "任务，150 个任务有新动态");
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

// Baselines. The page clock stands still at NOW once the page is up, so the
// message times read the same on every run and no poll fires again.
const NOW = new Date("2026-03-12T09:30:00+08:00");
const MIN = 60000;
const hubAgo = (ms: number) => new Date(NOW.getTime() - ms).toISOString().replace("T", " ").slice(0, 19);

const MESSAGES = [
  { message_id: "b1", from: "ann", to: "周报整理", type: "task", content: "把本周三个项目的进展整理成周报，重点写风险和下周计划。", created_at: hubAgo(26 * 60 * MIN) },
  { message_id: "b2", from: "周报整理", to: "ann", type: "reply", content: "周报初稿已生成：\n1. 数据平台迁移完成 80%\n2. 移动端发布延期一天\n3. 新增两个客户试点\n4. 下周重点：压测与灰度\n5. 风险：第三方接口配额", created_at: hubAgo(25 * 60 * MIN) },
  { message_id: "b3", from: "ops", to: "", type: "broadcast", content: "今晚 22:00 至 22:30 Hub 例行维护，期间任务会排队等待。", created_at: hubAgo(3 * 60 * MIN) },
  { message_id: "b4", from: "ann", to: "代码审查", type: "task", content: "审查 feature/export 分支，关注导出大文件时的内存占用。", created_at: hubAgo(40 * MIN) },
  { message_id: "b5", from: "代码审查", to: "ann", type: "reply", content: "", created_at: hubAgo(12 * MIN) },
  { message_id: "b6", from: "夜间巡检", to: "", type: "status", content: "巡检完成，3 台主机全部在线。", created_at: hubAgo(2 * MIN) },
];

let seededBaselines: Promise<Record<"quiet" | "busy" | "slow" | "down", Account>> | null = null;
const baselineAccounts = () =>
  (seededBaselines ??= (async () => {
    const [quiet, busy, slow, down] = [await account("quiet"), await account("busy"), await account("slow"), await account("down")];
    await seedMessages(busy, MESSAGES);
    return { quiet, busy, slow, down };
  })());

for (const scheme of ["light", "dark"] as const) {
  test(`baselines, ${scheme}: desktop shell, first-message route, banners, phone layout, message centre states, tight rail`, async ({ browser }) => {
    const { quiet, busy, slow, down } = await baselineAccounts();
    const context = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1280, height: 800 } });
    await context.addInitScript(
      ([mode]) => {
        localStorage.setItem("theme_mode_v1", mode);
        localStorage.setItem("ravo.language.v1", "zh");
      },
      [scheme] as const,
    );
    await context.clock.install({ time: new Date(NOW.getTime() - 5 * MIN) });
    try {
      const page = await core.openWindow(context, "main");
      await page.clock.pauseAt(NOW);
      const shot = (name: string) => expect(page).toHaveScreenshot(`${name}-${scheme}.png`);

      await test.step("desktop shell with the agents sidebar and the empty state", async () => {
        await mountShell(page, quiet, { taskBadge: 4 });
        await expect(page.getByTestId("chat-empty")).toBeVisible();
        await shot("shell-desktop");
      });

      await test.step("first-message route", async () => {
        await mountShell(page, quiet, { agentsEmpty: true });
        await expect(page.getByTestId("first-message-route")).toBeVisible();
        await shot("shell-first-message");
      });

      await test.step("pin-carry and weak-password banners", async () => {
        await page.evaluate(() => localStorage.setItem("ravo_chat_pin_v1:work", JSON.stringify(["周报整理", "代码审查", "翻译员"])));
        await mountShell(page, quiet, { weakPassword: true });
        await expect(page.getByTestId("pin-carry-banner")).toContainText("上次在 work 下置顶了 3 个会话，要沿用到当前账号吗？");
        await expect(page.getByTestId("weak-password-banner")).toBeVisible();
        await shot("shell-banners");
        await page.evaluate(() => localStorage.removeItem("ravo_chat_pin_v1:work"));
      });

      await test.step("message centre list", async () => {
        await mountShell(page, busy, { screen: { name: "messages" } });
        await expect(page.getByTestId("message-card")).toHaveCount(MESSAGES.length);
        await shot("messages-list");
      });

      await test.step("message centre empty", async () => {
        await mountShell(page, quiet, { screen: { name: "messages" } });
        await expect(page.getByTestId("messages-empty")).toBeVisible();
        await shot("messages-empty");
      });

      await test.step("message centre loading", async () => {
        await call(slow.token, "POST", "/api/standin/faults", { method: "GET", path: "/api/messages", delay_ms: 60000, status: 503, times: 1 });
        try {
          await mountShell(page, slow, { screen: { name: "messages" } });
          await expect(page.getByTestId("messages-loading")).toBeVisible();
          await shot("messages-loading");
        } finally {
          await call(slow.token, "DELETE", "/api/standin/faults");
        }
      });

      await test.step("phone layout with the bottom bar", async () => {
        await page.setViewportSize({ width: 420, height: 800 });
        await mountShell(page, quiet, { taskBadge: 3 });
        await expect(page.getByTestId("phone-tabs")).toBeVisible();
        await shot("shell-phone");
      });

      await test.step("failed message centre beside a tight rail with a badge and the offline dot", async () => {
        await page.setViewportSize({ width: 1280, height: 600 });
        await call(down.token, "POST", "/api/standin/faults", { method: "GET", path: "/api/messages", status: 503, times: 0 });
        try {
          await mountShell(page, down, { screen: { name: "messages" }, taskBadge: 150 });
          await expect(page.getByTestId("messages-failed")).toBeVisible();
          // This page has read from the Hub before: it is offline once the
          // reads have failed for 10 s.
          await page.clock.runFor(21000);
          await expect(page.getByTestId("connectivity-dot")).toHaveAttribute("data-kind", "offline");
          await expect(page.getByTestId("desktop-rail")).toHaveAttribute("data-tight", "true");
          await shot("messages-failed-rail-tight");
        } finally {
          await call(down.token, "DELETE", "/api/standin/faults");
        }
      });
    } finally {
      await context.close();
    }
  });
}
