// The only-me filter and the list of the user's own tasks in a real page over
// the real core and the stand-in Hub: the filter hides a scheduled job and
// someone else's task but keeps the user's exchange and the agent's
// follow-up to it, and holds across a reload; the task list counts the
// running task, says when its earlier tasks could not be read, and reads
// them again on retry.
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { mount, reloadWithHooks, signInAndSave } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let mia: HubAccount;
let profileId: string;
const password = "only-me-password-9";
const CLOCK = new Date("2026-03-12T10:00:05+08:00");
const hubTime = (minutesAgo: number) => new Date(CLOCK.getTime() - minutesAgo * 60_000).toISOString().slice(0, 19).replace("T", " ");

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, mia.token, method, path, body);
const seedTasks = (rows: Array<Record<string, unknown>>) => call("POST", "/api/standin/tasks", { network_id: mia.network, rows });
const cfg = () => ({ serverUrl: hub.origin, token: mia.token, networkId: mia.network, profileId, username: mia.username });
const shownTasks = (page: Page) => page.locator('[data-testid="chat-row"][data-task-id]:not([data-task-id=""])');
const shownIds = async (page: Page) => (await shownTasks(page).evaluateAll((els) => els.map((el) => (el as HTMLElement).dataset.taskId))).sort();

// The seeded rows are dated from CLOCK, so every page runs from it.
async function openChat(page: Page, alias: string) {
  await mount(page, "chat", { cfg: cfg(), alias });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
}

async function schemeContext(browser: Browser, scheme: "light" | "dark"): Promise<BrowserContext> {
  const ctx = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai", viewport: { width: 1200, height: 800 } });
  await ctx.addInitScript((mode) => {
    localStorage.setItem("theme_mode_v1", mode);
    localStorage.setItem("ravo.language.v1", "zh");
  }, scheme);
  return ctx;
}

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { context: { viewport: { width: 1200, height: 800 }, locale: "zh-CN", timezoneId: "Asia/Shanghai" } }));
  await context.addInitScript(() => localStorage.setItem("ravo.language.v1", "zh"));
  mia = await registerAccount(hub, "mia", password);
  const main = await core.openWindow(context, "main");
  ({ profileId } = await signInAndSave(main, hub.origin, "mia", password));
  await main.close();
  await call("POST", "/api/standin/sessions", { network_id: mia.network, alias: "writer" });
  await call("POST", "/api/standin/sessions", { network_id: mia.network, alias: "reporter" });
  await seedTasks([
    { task_id: "s-1", from_name: "scheduler", to_name: "writer", content: "[scheduled by cron] 汇总今天的工单", status: "replied", result: "今日工单 12 条，已归档。", created_at: hubTime(50) },
    { task_id: "b-1", from_name: "bob", to_name: "writer", content: "帮我看一下服务器负载", status: "replied", result: "负载正常。", created_at: hubTime(40) },
    { task_id: "m-1", from_name: mia.username, to_name: "writer", content: "帮我写一份发布公告", status: "replied", result: "公告草稿已写好，请过目。", created_at: hubTime(30), completed_at: hubTime(25) },
    // The agent's own follow-up, naming the user's task as its parent.
    { task_id: "f-1", from_name: "writer", to_name: "writer", content: "补充：公告里加上升级说明", status: "replied", result: "已补上升级说明。", in_reply_to: "m-1", created_at: hubTime(20) },
    { task_id: "r-1", from_name: mia.username, to_name: "writer", content: "整理本周的周报", status: "running", stage: "thinking", stage_updated_at: hubTime(1), thread_id: "thr_5f2c9a7e41b8d03e", created_at: hubTime(3) },
    { task_id: "s-2", from_name: "scheduler", to_name: "reporter", content: "[scheduled by cron] 每日巡检", status: "replied", result: "巡检完成。", created_at: hubTime(10) },
  ]);
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.afterEach(async () => {
  await call("DELETE", "/api/standin/faults");
  expect(core.violations).toEqual([]);
});

test("only-me hides the scheduled job and another person's task, keeps the user's exchange and its follow-up, and holds across a reload", async () => {
  const page = await core.openWindow(context, "main");
  await page.clock.install({ time: CLOCK });
  await openChat(page, "writer");
  await expect(shownTasks(page)).toHaveCount(5);
  const toggle = page.getByTestId("chat-only-me");
  await expect(toggle).toHaveAttribute("aria-pressed", "false");
  await toggle.click();
  await expect(toggle).toHaveAttribute("aria-pressed", "true");
  await expect(shownTasks(page)).toHaveCount(3);
  expect(await shownIds(page)).toEqual(["f-1", "m-1", "r-1"]);

  await reloadWithHooks(page);
  await openChat(page, "writer");
  await expect(page.getByTestId("chat-only-me")).toHaveAttribute("aria-pressed", "true");
  await expect(shownTasks(page)).toHaveCount(3);
  expect(await shownIds(page)).toEqual(["f-1", "m-1", "r-1"]);

  // A conversation with nothing of the user's says so and offers everything back.
  await openChat(page, "reporter");
  const empty = page.getByTestId("chat-only-me-empty");
  await expect(empty).toContainText("1");
  await empty.getByRole("button").click();
  await expect(page.getByTestId("chat-only-me")).toHaveAttribute("aria-pressed", "false");
  await expect(shownTasks(page)).toHaveCount(1);
  await page.close();
});

test("my tasks counts the running task; earlier tasks that could not be read are said so and read again on retry", async () => {
  const page = await core.openWindow(context, "main");
  await page.clock.install({ time: CLOCK });
  await openChat(page, "writer");
  const list = page.getByTestId("chat-my-tasks");
  await expect(list.getByTestId("chat-my-tasks-header")).toHaveText("进行中 1");

  // Every task read fails while the list first opens.
  await call("POST", "/api/standin/faults", { method: "GET", path: "/api/tasks", status: 503, body_text: '{"ok":false,"error":"unavailable"}', times: 100 });
  await list.getByTestId("chat-my-tasks-toggle").click();
  await expect(list.getByTestId("chat-my-tasks-header")).toHaveText("更早的任务未能加载");
  // What the conversation already holds is listed meanwhile.
  await expect(list.getByTestId("chat-my-task").first()).toHaveAttribute("data-state", "running");

  await call("DELETE", "/api/standin/faults");
  await list.getByTestId("chat-my-tasks-retry").click();
  await expect(list.getByTestId("chat-my-tasks-header")).toHaveText("进行中 1");
  await expect(list.getByTestId("chat-my-tasks-retry")).toHaveCount(0);
  const entries = list.getByTestId("chat-my-task");
  await expect(entries).toHaveCount(2);
  await expect(entries.nth(0)).toHaveAttribute("data-state", "running");
  await expect(entries.nth(0)).toContainText("整理本周的周报");
  await expect(entries.nth(0).getByTestId("chat-my-task-session")).toContainText("thr_5f2c…d03e");
  await expect(entries.nth(1)).toHaveAttribute("data-state", "done");
  await expect(entries.nth(1).getByTestId("chat-my-task-session")).toHaveText("会话 ID 暂未上报");
  await page.close();
});

for (const scheme of ["light", "dark"] as const) {
  test(`baseline, ${scheme}: the open list of my tasks above the filtered conversation`, async ({ browser }) => {
    const ctx = await schemeContext(browser, scheme);
    try {
      const page = await core.openWindow(ctx, "main");
      await page.clock.install({ time: CLOCK });
      await openChat(page, "writer");
      await page.getByTestId("chat-only-me").click();
      await expect(shownTasks(page)).toHaveCount(3);
      await page.getByTestId("chat-my-tasks-toggle").click();
      await expect(page.getByTestId("chat-my-task")).toHaveCount(2);
      await page.getByTestId("chat-composer").blur();
      await page.mouse.move(0, 0);
      // The running turn's timer and the list's "updated" line stand still at
      // one moment, so the picture does not depend on how fast it got here.
      await page.clock.pauseAt(new Date(CLOCK.getTime() + 20_000));
      await expect(page).toHaveScreenshot(`chat-my-tasks-open-${scheme}.png`, { animations: "disabled" });
    } finally {
      await ctx.close();
    }
  });
}
