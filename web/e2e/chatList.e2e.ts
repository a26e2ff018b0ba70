// The conversation list over the real core and the stand-in Hub: cached rows
// paint before a slow Hub answers, a load that never answers offers a retry,
// reading to the newest row tells the Hub (by agent, else by message ids)
// and scrolled up it does not; the baselines of a mixed conversation and of a
// long Markdown reply at the bubble cap; and the agents list's hand mark,
// hidden section and row menu.
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { mount, signInAndSave } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let ann: HubAccount;
let profileId: string;
const password = "chat-list-password-9";

interface LoggedRequest {
  method: string;
  path: string;
  status: number | null;
}

interface SeedRow {
  task_id?: string;
  from_name: string;
  to_name: string;
  content: string;
  result?: string;
  status?: string;
  created_at?: string;
  from_node_id?: string;
}

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
const requests = async (path: string) => (await call<{ requests: LoggedRequest[] }>("GET", `/api/standin/requests?path=${encodeURIComponent(path)}`)).requests;
const ackPosts = async () => (await requests("/api/messages/ack")).filter((r) => r.method === "POST");
const seedTasks = (rows: SeedRow[]) => call("POST", "/api/standin/tasks", { network_id: ann.network, rows });
const seedMessage = (from: string, content: string, extra: { meta?: Record<string, unknown>; title?: string; created_at?: string } = {}) =>
  call("POST", "/api/standin/messages", { scope: "user", network_id: ann.network, rows: [{ from, content, ...extra }] });
const hubUnread = async (alias: string) => {
  const body = await call<{ unread_by_agent?: Record<string, number> }>("GET", `/api/messages?scope=user&network_id=${ann.network}`);
  return body.unread_by_agent?.[alias] ?? 0;
};
const conversationKey = (alias: string) => `profile:${profileId}::net:${encodeURIComponent(ann.network)}::${encodeURIComponent(alias)}`;
const cfg = () => ({ serverUrl: hub.origin, token: ann.token, networkId: ann.network, profileId, username: ann.username });

const list = (page: Page) => page.getByTestId("chat-list");
const rowsWith = (page: Page, text: string) => page.getByTestId("chat-row").filter({ hasText: text });

async function openChat(page: Page, alias: string, loaded = true) {
  await mount(page, "chat", { cfg: cfg(), alias });
  // The first chat of a worker loads the screen's code and the history: a
  // loaded machine can take longer than a look's default.
  if (loaded) await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1", { timeout: 20_000 });
}

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser));
  ann = await registerAccount(hub, "ann", password);
  const main = await core.openWindow(context, "main");
  ({ profileId } = await signInAndSave(main, hub.origin, "ann", password));
  await main.close();
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.beforeEach(async () => {
  await call("DELETE", "/api/standin/faults");
  await call("DELETE", "/api/standin/requests");
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("cached rows paint before a slow Hub answers, and a load that never answers offers a retry", async () => {
  const page = await core.openWindow(context, "main");
  const cached = [
    { task_id: "c-2", from_name: ann.username, to_name: "archivist", content: "where is the March report?", result: "In the shared folder.", created_at: "2026-03-02 08:10:00" },
    { task_id: "c-1", from_name: ann.username, to_name: "archivist", content: "hello", result: "hi", created_at: "2026-03-01 08:00:00" },
  ];
  await page.evaluate(
    async ([id, key, messages]) => (await window.__RAVO_E2E__.platform()).profileFiles.saveChatHistoryCache({ v: 1, conversations: [{ key, messages }] }, id),
    [profileId, conversationKey("archivist"), cached] as const,
  );
  await call("POST", "/api/standin/faults", { path: "/api/tasks", method: "GET", delay_ms: 5000, status: 200, body_text: JSON.stringify({ tasks: cached }), times: 0 });
  await openChat(page, "archivist", false);
  await expect(page.locator('[data-testid="chat-row"][data-task-id="c-2"]')).toBeVisible();
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
  // Painted from the file: the Hub has not answered the task list yet.
  const reads = (await requests("/api/tasks")).filter((r) => r.method === "GET");
  expect(reads.length).toBeGreaterThan(0);
  expect(reads.every((r) => r.status === null)).toBe(true);
  await page.close();

  // Nothing cached and both sources failing: the retry shows after 8 s.
  await call("DELETE", "/api/standin/faults");
  for (const path of ["/api/tasks", "/api/messages"]) await call("POST", "/api/standin/faults", { path, method: "GET", status: 503, times: 0 });
  const stalled = await core.openWindow(context, "main");
  await stalled.clock.install();
  await openChat(stalled, "nobody-yet", false);
  await expect(stalled.getByTestId("chat-skeleton")).toBeVisible();
  await stalled.clock.runFor(7000);
  await expect(stalled.getByTestId("chat-load-retry")).toHaveCount(0);
  await stalled.clock.runFor(1000);
  await expect(stalled.getByTestId("chat-load-retry")).toBeVisible();
  await expect(stalled.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "0");

  // Pressed while the Hub still fails: the offer goes, the load is tried
  // again, and the offer comes back after another wait.
  await stalled.getByTestId("chat-load-retry").click();
  await expect(stalled.getByTestId("chat-load-retry")).toHaveCount(0);
  await stalled.clock.runFor(8000);
  await expect(stalled.getByTestId("chat-load-retry")).toBeVisible();

  // Once the Hub answers, the next round brings the rows and the offer goes.
  await call("DELETE", "/api/standin/faults");
  await seedTasks([{ from_name: ann.username, to_name: "nobody-yet", content: "are you there?", created_at: "2026-03-03 09:00:00" }]);
  // The rounds after failures are spaced out by the poll's back-off, and how
  // many failed depends on the machine's pace: run the page's time on until
  // the next round has brought the row.
  await expect
    .poll(async () => {
      await stalled.clock.runFor(5000);
      return rowsWith(stalled, "are you there?").count();
    }, { timeout: 20_000 })
    .toBe(1);
  await expect(stalled.getByTestId("chat-load-retry")).toHaveCount(0);
  await stalled.close();
});

test("reading to the newest row tells the Hub once, scrolled up it does not, and a Hub without the agent form gets the ids", async () => {
  const alias = "reader";
  const start = Date.UTC(2026, 2, 10, 1, 0, 0);
  const stamp = (ms: number) => new Date(ms).toISOString().slice(0, 19).replace("T", " ");
  await seedTasks(
    Array.from({ length: 60 }, (_, i) => ({
      from_name: ann.username,
      to_name: alias,
      content: `question ${i + 1}`,
      result: `answer ${i + 1}: ${"a few words to give the row some height. ".repeat(2)}`,
      status: "completed",
      created_at: stamp(start + i * 60_000),
    })),
  );
  await seedMessage(alias, "all sixty answered");
  const page = await core.openWindow(context, "main");
  await openChat(page, alias);
  await expect(rowsWith(page, "all sixty answered")).toBeVisible();
  await expect(list(page)).toHaveAttribute("data-at-newest", "1");
  // Arriving at the newest row: one acknowledgement by agent.
  await expect.poll(ackPosts).toEqual([expect.objectContaining({ status: 200 })]);
  await expect.poll(() => hubUnread(alias)).toBe(0);

  const scrollUp = async () => {
    // By the wheel, as a reader does: a scroll nobody asked for while rows
    // settle is the engine's, and the list keeps to the newest row then.
    await list(page).hover();
    await page.mouse.wheel(0, -20_000);
    await expect(list(page)).toHaveAttribute("data-at-newest", "0");
  };
  const scrollDown = () => list(page).evaluate((el) => (el.scrollTop = el.scrollHeight));

  await scrollUp();
  await call("DELETE", "/api/standin/requests");
  await seedMessage(alias, "a reply while you read old rows");
  await expect(rowsWith(page, "a reply while you read old rows")).toHaveCount(1, { timeout: 15_000 });
  expect(await ackPosts()).toEqual([]);
  expect(await hubUnread(alias)).toBe(1);
  await scrollDown();
  await expect(list(page)).toHaveAttribute("data-at-newest", "1");
  await expect.poll(ackPosts).toEqual([expect.objectContaining({ status: 200 })]);
  await expect.poll(() => hubUnread(alias)).toBe(0);

  // The Hub refuses the agent form: the unread ids go instead.
  await scrollUp();
  await seedMessage(alias, "one more while away");
  await expect(rowsWith(page, "one more while away")).toHaveCount(1, { timeout: 15_000 });
  await call("POST", "/api/standin/faults", { path: "/api/messages/ack", body_has_key: "agent", status: 400, times: 0 });
  await call("DELETE", "/api/standin/requests");
  await scrollDown();
  await expect.poll(async () => (await ackPosts()).map((r) => r.status)).toEqual([400, 200]);
  await expect.poll(() => hubUnread(alias)).toBe(0);
  await page.close();
});

// Fixed times for the baselines: the page's clock and the seeded rows'.
const CLOCK = new Date("2026-03-12T10:00:05+08:00");
const hubTime = (local: string) => new Date(local).toISOString().slice(0, 19).replace("T", " ");

async function baselineContext(browser: Browser, language: "zh" | "en", scheme: "light" | "dark"): Promise<BrowserContext> {
  const ctx = await browser.newContext({ locale: language === "zh" ? "zh-CN" : "en-US", colorScheme: scheme, timezoneId: "Asia/Shanghai" });
  await ctx.addInitScript(
    ([mode, lang]) => {
      localStorage.setItem("theme_mode_v1", mode);
      localStorage.setItem("ravo.language.v1", lang);
    },
    [scheme, language] as const,
  );
  return ctx;
}

let mixedSeeded = false;
async function seedMixed(alias: string) {
  if (mixedSeeded) return;
  mixedSeeded = true;
  const me = ann.username;
  await seedTasks([
    { task_id: "m-1", from_name: me, to_name: alias, content: "回归测试交给 qa-bot 吧", result: "好的，已经转给 qa-bot。", status: "completed", created_at: hubTime("2026-03-11T09:12:00+08:00") },
    { task_id: "m-3", from_name: alias, to_name: "qa-bot", content: "请跑一遍 0.3 的回归测试，结果发我", status: "running", created_at: hubTime("2026-03-11T09:15:00+08:00") },
  ]);
  await seedMessage(alias, "回归测试有 2 个用例失败：`upload.retry` 和 `outbox.reload`。", { meta: { severity: "error" }, created_at: hubTime("2026-03-12T09:52:00+08:00") });
}

async function openMixed(page: Page, alias: string, notice: "queued" | "rerouted") {
  // A message restored after a restart without its picture.
  await page.evaluate(
    async ([id, entry]) => (await window.__RAVO_E2E__.platform()).profileFiles.saveOutbox([entry], id),
    [profileId, { id: "dreq_0123456789abcdef0123456789abcd01", alias, content: "这是昨天的截图", createdAt: CLOCK.getTime() - 240_000, state: "failed", hadImage: true, attachments: [], priority: "normal", original: false }] as const,
  );
  await openChat(page, alias);
  await expect(rowsWith(page, "回归测试有 2 个用例失败")).toBeVisible();
  const type = async (text: string) => {
    await page.getByTestId("chat-composer").fill(text);
    await page.getByTestId("chat-composer").press("Enter");
  };
  await call("POST", "/api/standin/faults", { path: "/api/task", method: "POST", status: 403, body_text: JSON.stringify({ ok: false, error: "agent_not_granted" }), times: 1 });
  await type("帮我重启一下构建机");
  await expect(page.locator('[data-testid="chat-row"][data-state="failed"]').filter({ hasText: "帮我重启一下构建机" })).toBeVisible();
  // The Hub's answer decides the notice; nothing is stored for it.
  const answer = notice === "queued" ? { ok: true, queued: true, task_id: "m-absent", session_status: "offline" } : { ok: true, task_id: "m-absent", actual_to: { alias: `${alias}-eu` } };
  await call("POST", "/api/standin/faults", { path: "/api/task", method: "POST", status: notice === "queued" ? 202 : 200, body_text: JSON.stringify(answer), times: 1 });
  await type("清理完告诉我");
  await expect(page.getByTestId("chat-notice")).toHaveAttribute("data-kind", notice);
  // Hold the page's time so the notice stays for the picture.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 500);
  await call("POST", "/api/standin/faults", { path: "/api/task", method: "POST", delay_ms: 60_000, status: 503, times: 1 });
  await type("顺便看看 qa-bot 的队列");
  await expect(page.getByTestId("chat-row-pending")).toBeVisible();
}

for (const { language, scheme, notice } of [
  { language: "zh", scheme: "light", notice: "queued" },
  { language: "zh", scheme: "dark", notice: "rerouted" },
  { language: "en", scheme: "light", notice: "queued" },
] as const) {
  test(`baseline in ${language}, ${scheme}: a mixed conversation with a ${notice} notice`, async ({ browser }) => {
    const alias = "planner";
    await seedMixed(alias);
    const ctx = await baselineContext(browser, language, scheme);
    try {
      const page = await core.openWindow(ctx, "main");
      await page.clock.install({ time: CLOCK });
      await openMixed(page, alias, notice);
      await expect(page.locator('[data-testid="chat-row"][data-kind="proactive"] [data-severity="error"]')).toHaveCount(1);
      // The picture is of the newest rows with nothing in focus: the list has
      // settled at its end, whatever the machine's pace of painting slices.
      // The page's time is held, so its frames and slice timers move only as
      // far as the test lets them: a few frames a look, well inside the
      // notice's own time.
      await page.getByTestId("chat-composer").blur();
      await expect
        .poll(async () => {
          await page.clock.runFor(50);
          return page.getByTestId("chat-list").evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);
        }, { timeout: 20_000, intervals: [100] })
        .toBeLessThan(2);
      await expect(page).toHaveScreenshot(`chat-mixed-${language}-${scheme}.png`);
    } finally {
      await ctx.close();
    }
  });
}

const CODE = Array.from({ length: 41 }, (_, i) => (i === 0 ? "export const steps = [" : i === 40 ? "];" : `  { id: ${i}, name: "step-${i}" },`)).join("\n");
const REPLY = [
  "## 发布计划",
  "",
  "下面是 **0.3 版本** 的安排，详见 [发布指南](https://docs.example.com/release)。",
  "",
  ...Array.from({ length: 11 }, (_, i) => `${i + 1}. ${["冻结功能分支", "跑完整回归测试", "更新 `CHANGELOG.md`", "准备发布说明", "构建安装包", "签名并校验", "上传到发布源", "灰度 10% 用户", "观察崩溃率", "全量发布", "通知团队"][i]}`),
  "",
  "> 注意：灰度期间不要合并新的功能分支。",
  "",
  "```ts",
  CODE,
  "```",
  "",
  "| 模块 | 负责人 | 状态 | 用时 | 开始 | 结束 | 风险说明 | 处理方案 |",
  "|---|---|---|---:|---|---|---|---|",
  "| 安装包 | 王敏 | 进行中 | 12 | 3月2日 | 3月9日 | 签名证书下周到期，需要提前续期 | 周一前提交续期申请 |",
  "| 文档 | Li Lei | 已完成 | 3 | 3月1日 | 3月3日 | 无 | 无需处理 |",
].join("\n");

for (const scheme of ["light", "dark"] as const) {
  test(`baseline in zh, ${scheme}: a long Markdown reply at the bubble cap`, async ({ browser }) => {
    const alias = "release-bot";
    if (scheme === "light") {
      await seedTasks([{ task_id: "md-1", from_name: ann.username, to_name: alias, content: "帮我列一下这次发布的步骤", result: REPLY, status: "completed", created_at: hubTime("2026-03-12T09:40:00+08:00") }]);
    }
    const ctx = await baselineContext(browser, "zh", scheme);
    try {
      const page = await core.openWindow(ctx, "main");
      await page.clock.install({ time: CLOCK });
      await openChat(page, alias);
      const answer = page.getByTestId("chat-answer");
      await expect(answer.getByTestId("markdown-table")).toHaveAttribute("data-scroll", "true");
      expect((await answer.boundingBox())?.width).toBeLessThanOrEqual(640);
      await list(page).evaluate((el) => (el.scrollTop = 0));
      await expect(page).toHaveScreenshot(`chat-markdown-top-zh-${scheme}.png`);
      await list(page).evaluate((el) => (el.scrollTop = el.scrollHeight));
      await expect(page).toHaveScreenshot(`chat-markdown-end-zh-${scheme}.png`);
    } finally {
      await ctx.close();
    }
  });
}

let bea: HubAccount | undefined;
const AGENTS = ["assistant", "critic", "archivist", "planner", "qa-bot", "release-bot", "ops", "designer", "translator", "indexer"];

for (const scheme of ["light", "dark"] as const) {
  test(`the agents list in zh, ${scheme}: a hand mark, a hidden conversation and the row menu turned up at the window's bottom`, async ({ browser }) => {
    // An account of its own, so the conversations of the tests above stay out.
    bea ??= await registerAccount(hub, "bea", password);
    const asBea = (path: string, body: unknown) => hubCall(hub, bea!.token, "POST", path, body);
    const message = (from: string, content: string, created_at?: string) =>
      asBea("/api/standin/messages", { scope: "user", network_id: bea!.network, rows: [{ from, content, ...(created_at ? { created_at } : {}) }] });
    if (scheme === "light") {
      for (const [i, alias] of AGENTS.entries()) await asBea("/api/standin/sessions", { network_id: bea.network, alias, status: i % 3 === 2 ? "offline" : "online" });
      await message("critic", "第二轮评审意见已经整理好了", hubTime("2026-03-12T09:50:00+08:00"));
      await message("critic", "有两处需要你确认", hubTime("2026-03-12T09:51:00+08:00"));
      await message("archivist", "三月的报告已归档", hubTime("2026-03-12T08:20:00+08:00"));
    }
    const ctx = await baselineContext(browser, "zh", scheme);
    try {
      const page = await core.openWindow(ctx, "main");
      await page.clock.install({ time: CLOCK });
      await mount(page, "signedIn", { cfg: { serverUrl: hub.origin, token: bea.token, networkId: bea.network, username: bea.username }, screen: { name: "agents" } });
      const agents = page.locator("#e2e-mount").getByTestId("agents-list");
      await expect(agents).toHaveAttribute("data-loaded", "1");
      const row = (alias: string) => agents.getByTestId(`agent-row-${alias}`);
      const menuItem = (name: string) => page.getByTestId("conversation-row-menu").getByRole("menuitem", { name });
      await expect(row("critic").getByTestId("agent-row-unread")).toHaveText("2");
      // Marked unread by hand: a dot without a count; hidden: into the folded section.
      await row("assistant").click({ button: "right" });
      await menuItem("标为未读").click();
      await row("archivist").click({ button: "right" });
      await menuItem("不显示该对话").click();
      await expect(row("assistant").getByTestId("agent-row-unread-dot")).toBeVisible();
      const hidden = agents.getByTestId("agents-hidden");
      await expect(hidden).toContainText("已隐藏的对话");
      await expect(row("archivist")).toHaveCount(0);
      await hidden.getByRole("button", { name: /已隐藏的对话/ }).click();
      await expect(row("archivist")).toBeVisible();
      await expect(agents.getByTestId("agents-hidden-bar")).toContainText("archivist");

      // The last row is the hidden one: its menu offers to show it again.
      const last = agents.locator("[data-agent-row]").last();
      await expect(last).toHaveAttribute("data-alias", "archivist");
      await last.scrollIntoViewIfNeeded();
      const box = (await last.boundingBox())!;
      await page.mouse.click(box.x + box.width - 20, box.y + box.height - 6, { button: "right" });
      const menu = page.getByTestId("conversation-row-menu");
      await expect(menu.getByRole("menuitem", { name: "恢复显示" })).toBeVisible();
      const placed = (await menu.boundingBox())!;
      expect(placed.y + placed.height).toBeLessThanOrEqual(800 - 8);
      if (box.y + box.height + placed.height > 800 - 8) await expect(menu).toHaveAttribute("data-flipped-y", "1");
      await expect(page).toHaveScreenshot(`agents-list-menu-zh-${scheme}.png`);
      await page.keyboard.press("Escape");
      await expect(menu).toHaveCount(0);

      if (scheme === "dark") {
        // A newer message from the hidden agent shows its conversation again.
        await message("archivist", "四月的报告也到了");
        await expect(hidden).toHaveCount(0, { timeout: 15_000 });
        await expect(row("archivist").getByTestId("agent-row-unread")).toHaveText("2");
      }
    } finally {
      await ctx.close();
    }
  });
}
