// The event feed screen in a real page, over the native network stream of
// the real core and the stand-in Hub: its history and live rows, its bodies
// when the stream fails, and the screenshot baselines of the feed and of the
// message toast over it.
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
const account = (prefix: string) => registerAccount(hub, `${prefix}${++accounts}`, "feed-password-9");

const mountFeed = (page: Page, who: Account) =>
  mount(page, "eventFeed", { cfg: { serverUrl: hub.origin, token: who.token, networkId: who.network }, username: who.username });

const badge = (page: Page) => page.getByTestId("event-feed").getByRole("status");
const rows = (page: Page) => page.getByTestId("event-feed-row");

async function openPage(browser: Browser, options: Parameters<Browser["newContext"]>[0] = {}): Promise<[BrowserContext, Page]> {
  const context = await browser.newContext({ locale: "zh-CN", ...options });
  return [context, await core.openWindow(context, "main")];
}

test("history rows come first, a task sent meanwhile appears live on top", async ({ browser }) => {
  const ann = await account("ann");
  const send = (alias: string, task: string) =>
    call(ann.token, "POST", "/api/task", { alias, task, network_id: ann.network }) as Promise<{ task_id: string }>;
  const older = await send("writer", "draft the summary");
  const newer = await send("reviewer", "check the summary");
  const [context, page] = await openPage(browser);
  try {
    await mountFeed(page, ann);
    await expect(badge(page)).toHaveAttribute("data-state", "connected");
    await expect(rows(page)).toHaveCount(2);
    await expect(page.locator('[data-testid="event-feed-row"][data-source="history"]')).toHaveCount(2);
    await expect(page.getByTestId("event-feed-status")).toHaveText("实时连接中 · 最近 2 条任务");

    const live = await send("writer", "publish it");
    await expect(rows(page)).toHaveCount(3);
    const top = rows(page).first();
    await expect(top).toHaveAttribute("data-source", "live");
    await expect(top).toContainText(`${ann.username} → writer`);
    await expect(top).toContainText(live.task_id);
    // Both were created within the same second: their order is the ids'.
    const below = (await rows(page).allTextContents()).slice(1);
    expect(below.map((text) => [older.task_id, newer.task_id].find((id) => text.includes(id))).sort()).toEqual(
      [older.task_id, newer.task_id].sort(),
    );
    await expect(page.getByTestId("event-feed-status")).toHaveText("实时连接中 · 最近 2 条任务 · 实时新增 1 条");
  } finally {
    await context.close();
  }
});

test("with the stream and the history failing the feed shows the failed body, and reconnects once the Hub answers", async ({ browser }) => {
  const fay = await account("fay");
  await call(fay.token, "POST", "/api/standin/faults", { path_prefix: "/events/", status: 503, times: 0 });
  await call(fay.token, "POST", "/api/standin/faults", { method: "GET", path: "/api/tasks", status: 502, times: 0 });
  const [context, page] = await openPage(browser);
  try {
    await mountFeed(page, fay);
    const failed = page.getByTestId("event-feed-failed");
    await expect(failed).toContainText("连接失败");
    await expect(failed).toContainText("HTTP 503");
    await expect(failed).toContainText("正在自动重连…");
    await expect(badge(page)).toHaveAttribute("data-state", "disconnected");
    await expect(badge(page)).toHaveText("断开");
    await expect(badge(page)).toHaveAttribute("aria-label", "实时流已断开，正在重连…（HTTP 503）");

    await call(fay.token, "DELETE", "/api/standin/faults");
    // The next attempt, after the first back-off, finds the stream again.
    await expect(badge(page)).toHaveAttribute("data-state", "connected", { timeout: 10000 });
    await expect(page.getByTestId("event-feed-empty")).toBeVisible();
    await expect(page.getByTestId("event-feed-status")).toHaveText("实时连接中 · 最近记录加载失败");
  } finally {
    await call(fay.token, "DELETE", "/api/standin/faults");
    await context.close();
  }
});

// Baselines. The page clock stands still at NOW once the page is up, so
// relative times read the same on every run and no reconnect timer fires.
const NOW = new Date("2026-03-12T09:30:00+08:00");
const ago = (ms: number) => new Date(NOW.getTime() - ms).toISOString();
const MIN = 60000;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;

const HISTORY = [
  { task_id: "0b6f3c2e-1d4a-4e8b-9f27-5a1c8d3e6b90", from_name: "ann", to_name: "发布机器人", status: "cancelled", created_at: ago(12 * DAY) },
  { task_id: "1c7a4d3f-2e5b-4f9c-8a38-6b2d9e4f7ca1", from_name: "carol", to_name: "周报整理", status: "queued", priority: "urgent", created_at: ago(3 * DAY) },
  { task_id: "2d8b5e4a-3f6c-4a0d-9b49-7c3eaf5a8db2", from_name: "ann", to_name: "数据清洗", status: "blocked", created_at: ago(DAY + 2 * HOUR) },
  { task_id: "3e9c6f5b-4a7d-4b1e-8c5a-8d4fb06b9ec3", from_name: "bob", to_name: "代码审查", status: "failed", priority: "high", created_at: ago(5 * HOUR) },
  { task_id: "4fad7a6c-5b8e-4c2f-9d6b-9e5ac17cafd4", from_name: "ann", to_name: "翻译员", status: "replied", created_at: ago(2 * HOUR) },
  { task_id: "5abe8b7d-6c9f-4d3a-8e7c-af6bd28dbae5", from_name: "ann", to_name: "报表助手", status: "running", created_at: ago(3 * MIN) },
  { task_id: "6bcf9c8e-7da0-4e4b-9f8d-b07ce39ecbf6", from_name: "dave", to_name: "archiver", status: "paused", created_at: ago(40000) },
];

const LIVE = [
  { type: "node_added", alias: "夜间巡检" },
  { type: "broadcast", from: "ops" },
  { type: "new_reply", task_id: "4fad7a6c-5b8e-4c2f-9d6b-9e5ac17cafd4", from: "翻译员", to: "ann" },
  { type: "new_task", task_id: "7cd0ad9f-8eb1-4f5c-8a9e-c18df4afdc07", from: "ann", to: "设计助手", status: "delivered", priority: "high" },
];

// One account per screen, shared by the variants: the seeded ids are the
// Hub's for good.
let seeded: Promise<Record<"ann" | "erin" | "fay", Account>> | null = null;
const baselineAccounts = () =>
  (seeded ??= (async () => {
    const [ann, erin, fay] = [await account("ann"), await account("erin"), await account("fay")];
    await call(ann.token, "POST", "/api/standin/tasks", { network_id: ann.network, rows: HISTORY });
    return { ann, erin, fay };
  })());

const variants = [
  { language: "zh", scheme: "light" },
  { language: "zh", scheme: "dark" },
  // Longer labels: shows where a text would overflow.
  { language: "en", scheme: "light" },
] as const;

for (const { language, scheme } of variants) {
  test(`baselines in ${language}, ${scheme}: feed rows, message toast, empty and failed bodies`, async ({ browser }) => {
    const { ann, erin, fay } = await baselineAccounts();

    const context = await browser.newContext({
      locale: language === "zh" ? "zh-CN" : "en-US",
      colorScheme: scheme,
      timezoneId: "Asia/Shanghai",
    });
    await context.addInitScript(
      ([mode, lang]) => {
        localStorage.setItem("theme_mode_v1", mode);
        localStorage.setItem("ravo.language.v1", lang);
      },
      [scheme, language] as const,
    );
    await context.clock.install({ time: new Date(NOW.getTime() - 5 * MIN) });
    try {
      const page = await core.openWindow(context, "main");
      await page.clock.pauseAt(NOW);
      const shot = (name: string) => expect(page).toHaveScreenshot(`${name}-${language}-${scheme}.png`);
      const texts = language === "zh" ? { dismiss: "关闭" } : { dismiss: "Dismiss" };

      await test.step("feed with history and live rows", async () => {
        await mountFeed(page, ann);
        await expect(badge(page)).toHaveAttribute("data-state", "connected");
        await expect(rows(page)).toHaveCount(HISTORY.length);
        for (const event of LIVE) await call(ann.token, "POST", "/api/standin/events", { stream: "network", network_id: ann.network, event });
        await expect(rows(page)).toHaveCount(HISTORY.length + LIVE.length);
        await shot("feed-rows");
      });

      await test.step("message toast over the feed", async () => {
        const me = (await call(ann.token, "GET", "/api/auth/me")) as { user: { user_id: string } };
        await mount(page, "userStream", { cfg: { serverUrl: hub.origin, token: ann.token, networkId: ann.network }, userId: me.user.user_id });
        const notice = {
          type: "desktop_message",
          scope: "user",
          network_id: ann.network,
          message_id: "due-report",
          kind: "task_due",
          from: "任务提醒",
          title: "任务到期提醒",
          message: "「季度报表」今天 18:00 到期，请在截止前提交终稿。",
          meta: { task_notice: { requirement_id: "5abe8b7d-6c9f-4d3a-8e7c-af6bd28dbae5" } },
        };
        // Sent until this page's user stream has it: the streams of the
        // variants before, which closed their pages, may still be listening.
        const toast = page.getByTestId("message-toast");
        await expect
          .poll(async () => {
            await call(ann.token, "POST", "/api/standin/events", { stream: "user", network_id: ann.network, event: notice });
            return toast.count();
          })
          .toBe(1);
        await shot("message-toast");
        await page.getByTestId("message-toast").getByRole("button", { name: texts.dismiss }).click();
        await expect(page.getByTestId("message-toast")).toHaveCount(0);
      });

      await test.step("empty feed", async () => {
        await mountFeed(page, erin);
        await expect(badge(page)).toHaveAttribute("data-state", "connected");
        await expect(page.getByTestId("event-feed-empty")).toBeVisible();
        await shot("feed-no-history");
      });

      await test.step("failed feed", async () => {
        await call(fay.token, "POST", "/api/standin/faults", { path_prefix: "/events/", status: 503, times: 0 });
        await call(fay.token, "POST", "/api/standin/faults", { method: "GET", path: "/api/tasks", status: 502, times: 0 });
        try {
          await mountFeed(page, fay);
          await expect(page.getByTestId("event-feed-failed")).toBeVisible();
          await expect(badge(page)).toHaveAttribute("data-state", "disconnected");
          await shot("feed-stream-down");
        } finally {
          await call(fay.token, "DELETE", "/api/standin/faults");
        }
      });
    } finally {
      await context.close();
    }
  });
}
