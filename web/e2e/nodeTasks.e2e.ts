// The tasks dispatched to one agent and the Tasks tab's badge, in the real
// signed-in window over the native core and the stand-in Hub: the node task
// panel opened from the agent's conversation, with the Hub's live counts
// shown only when they add up; the badge counting another actor's changes
// since the board was last seen and clearing when the board is opened.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { reloadWithHooks, rootScreen, signInThroughSession } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
let ann: HubAccount;
const password = "node-tasks-password-9";
const ALIAS = "ada";
const NOW = new Date("2026-03-10T12:00:00+08:00");
const MIN = 60_000;

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
const at = (msAgo: number) => new Date(NOW.getTime() - msAgo).toISOString();
const setScreen = (page: Page, screen: Record<string, unknown>) => page.evaluate((s) => window.__RAVO_E2E__.session().setScreen(s as never), screen);

interface LoggedRequest {
  method: string;
  path: string;
  query: string;
  status: number | null;
}

const logged = async (path: string) => (await call<{ requests: LoggedRequest[] }>("GET", `/api/standin/requests?path=${encodeURIComponent(path)}`)).requests;

const receipt = (over: Record<string, unknown>) => ({ version: 1, phase: "waiting", queued_at: at(6 * MIN), reported_at: at(3 * MIN), deadline_at: at(-30 * MIN), ...over });
// One task of every kind the panel sorts.
const SEED = [
  { from_name: "ann", status: "running", content: "整理本周的客户反馈，按主题归类并给出三条改进建议", created_at: at(25 * MIN), delivered_at: at(24 * MIN), consumed_at: at(20 * MIN), stage: "tool", detail: "完成 · 读取 feedback.csv", stage_updated_at: at(2 * MIN), thread_id: "abcd1234-5678-90ab-9f0e" },
  { from_name: "scheduler", status: "running", content: "每日巡检：检查构建流水线状态", created_at: at(10 * MIN), consumed_at: at(8 * MIN), stage: "thinking" },
  { from_name: "bob", status: "queued", content: "【bob → ada｜翻译】把 3.2 版的发布说明翻成英文", created_at: at(6 * MIN), queue: receipt({ next_update_at: at(-4 * MIN), waiting_ahead: 2 }) },
  { from_name: "ann", status: "delivered", content: "生成三月的销售周报", created_at: at(2 * MIN), delivered_at: at(MIN) },
  { from_name: "ann", status: "queued", content: "重新跑一遍回归测试", created_at: at(40 * MIN), queue: receipt({ phase: "not_started", reason: "queue_full", queued_at: at(40 * MIN), reported_at: at(35 * MIN) }) },
  { from_name: "ann", status: "running", content: "迁移旧的知识库文档", created_at: at(30 * 60 * MIN), consumed_at: at(29 * 60 * MIN) },
  { from_name: "scheduler", status: "replied", content: "每日站会纪要", created_at: at(62 * MIN), result: "已整理，共 5 条要点" },
  { from_name: "scheduler", status: "replied", content: "每日站会纪要", created_at: at(122 * MIN), result: "已整理，共 4 条要点" },
  { from_name: "ann", status: "failed", content: "导出季度报表", created_at: at(180 * MIN) },
  { from_name: ALIAS, status: "queued", content: "提醒自己：明早 9 点复查部署", created_at: at(30 * MIN) },
].map((row) => ({ ...row, to_name: ALIAS }));

const execution = (over: Record<string, unknown> = {}) => ({
  version: 1,
  network_id: ann.network,
  target: ALIAS,
  nodes: [{ alias: ALIAS, node_id: null, executing: 2, queued: 2, waiting: 1 }],
  executing: 2,
  queued: 2,
  waiting: 1,
  partial: false,
  restricted: false,
  ...over,
});

async function openPanel(page: Page) {
  await setScreen(page, { name: "chat", alias: ALIAS });
  await page.getByTestId("chat-node-tasks").click();
  await expect(page.getByTestId("node-task-panel")).toHaveAttribute("data-state", "ready");
}

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { context: { locale: "zh-CN" } }));
  ann = await registerAccount(hub, "ann", password);
  await call("POST", "/api/standin/tasks", { network_id: ann.network, rows: SEED });
  await context.addInitScript(() => localStorage.setItem("ravo.desktop.guide.v1", "seen"));
  // The page's clock starts where the seeded times were taken and flows on
  // its own; the badge case moves it.
  await context.clock.install({ time: NOW });
  main = await core.openWindow(context, "main");
  expect(await signInThroughSession(main, hub.origin, ann.username, password)).toEqual({ ok: true });
  await expect(rootScreen(main)).toHaveAttribute("data-screen", "agents");
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.beforeEach(() => call("POST", "/api/standin/execution", { network_id: ann.network, execution: null }));

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("the panel sorts an agent's tasks and shows the Hub's counts only when they add up", async () => {
  await call("POST", "/api/standin/execution", { network_id: ann.network, target: ALIAS, execution: execution() });
  await openPanel(main);
  const panel = main.getByTestId("node-task-panel");
  for (const [section, count] of [["started", 2], ["queued", 1], ["unconfirmed", 1], ["notStarted", 1]] as const) {
    await expect(panel.getByTestId(`node-tasks-${section}`).getByTestId("node-task-entry")).toHaveCount(count);
  }
  // The reminder the agent sent itself is no work in progress.
  await expect(panel.getByTestId("node-tasks-started")).not.toContainText("复查部署");
  await expect(panel.getByTestId("execution-figure")).toHaveText(["执行中 2", "排队中 2", "待确认 1"]);

  // A reply from the agent wakes exactly one counts-only read.
  await expect.poll(async () => (await logged(`/events/network/${ann.network}`)).some((r) => r.status === 200)).toBe(true);
  await call("DELETE", "/api/standin/requests");
  await call("POST", "/api/standin/events", { stream: "network", network_id: ann.network, event: { type: "new_reply", from: ALIAS, to: "ann", task_id: "t-reply" } });
  await expect.poll(async () => (await logged("/api/org/live-flow")).length).toBe(1);

  // Totals that differ from the node sums are no counts at all.
  await call("POST", "/api/standin/execution", { network_id: ann.network, target: ALIAS, execution: execution({ executing: 3 }) });
  await panel.getByTestId("node-tasks-refresh").first().click();
  await expect(panel.getByTestId("execution-count")).toHaveCount(0);
  await expect(panel.getByTestId("node-tasks-started").getByTestId("node-task-entry")).toHaveCount(2);
  await main.getByTestId("node-task-drawer-close").click();
});

const changeReads = async () => (await logged("/api/requirements")).filter((r) => r.method === "GET" && r.query.includes("changes=1"));

test("the task badge counts another actor's change since the board was seen and clears on the board", async () => {
  const badge = main.getByTestId("rail-task-badge");
  const { requirement } = await call<{ requirement: { id: string } }>("POST", "/api/requirements", { network_id: ann.network, name: "季度复盘" });
  await main.getByTestId("rail-tasks").click();
  await expect(main.getByTestId("tasks-screen")).toContainText("季度复盘");
  // Seeing the board sets the mark the background reads start from.
  await expect.poll(() => main.evaluate(() => localStorage.getItem("task_unread_seen_v1") ?? "")).toContain(ann.network);
  await main.getByTestId("rail-agents").click();

  // The user's own task is no news; a node's change to it is.
  await call("POST", `/api/standin/requirements/${requirement.id}`, { name: "季度复盘（已改）", updated_by: { kind: "node", id: "node-ada" } });
  await main.clock.fastForward(61_000);
  await expect(badge).toHaveText("1");
  await expect(main.getByTestId("rail-tasks")).toHaveAttribute("aria-label", "任务，1 个任务有新动态");

  await main.getByTestId("rail-tasks").click();
  await expect(main.getByTestId("tasks-screen")).toContainText("季度复盘（已改）");
  await expect(badge).toHaveCount(0);
  await main.getByTestId("rail-agents").click();

  // The mark moved with the board and outlives the page.
  await call("DELETE", "/api/standin/requests");
  await reloadWithHooks(main);
  await expect(rootScreen(main)).not.toHaveAttribute("data-screen", "login");
  await main.clock.fastForward(61_000);
  await expect.poll(async () => (await changeReads()).length).toBeGreaterThan(0);
  await expect(badge).toHaveCount(0);
});

for (const scheme of ["light", "dark"] as const) {
  test(`baseline, ${scheme}: the node task panel with every section and one entry open`, async ({ browser }) => {
    const shots = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 } });
    try {
      await shots.addInitScript(
        ([mode]) => {
          localStorage.setItem("theme_mode_v1", mode);
          localStorage.setItem("ravo.language.v1", "zh");
          localStorage.setItem("ravo.desktop.guide.v1", "seen");
        },
        [scheme] as const,
      );
      const page = await core.openWindow(shots, "main");
      await page.clock.setFixedTime(NOW);
      expect(await signInThroughSession(page, hub.origin, ann.username, password)).toEqual({ ok: true });
      await call("POST", "/api/standin/execution", { network_id: ann.network, target: ALIAS, execution: execution() });
      await openPanel(page);
      await page.getByTestId("node-tasks-started").getByTestId("node-task-entry").first().getByRole("button").first().click();
      await expect(page.getByTestId("node-task-detail")).toContainText("abcd1234…9f0e");
      await expect(page.getByTestId("execution-figure")).toHaveCount(3);
      await expect(page).toHaveScreenshot(`node-task-panel-${scheme}.png`);
      // The folded and finished sections below.
      await page.getByTestId("node-tasks-reminders").scrollIntoViewIfNeeded();
      await expect(page).toHaveScreenshot(`node-task-panel-end-${scheme}.png`);
    } finally {
      await shots.close();
    }
  });
}
