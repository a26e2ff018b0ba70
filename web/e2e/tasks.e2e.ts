// The task board in real pages over the real core and the stand-in Hub:
// create, move and edit; a move refused by the Hub going back; a change in
// a second window reaching the first at once; edits by another actor on the
// Hub meeting local ones with nothing lost; the board's baseline; and the
// phone layout's dispatch log.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { mount, settledBox } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount as Account } from "./harness/hubAccounts";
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

test.afterEach(async () => {
  expect(core.violations).toEqual([]);
});

let accounts = 0;
const account = (prefix: string) => registerAccount(hub, `${prefix}${++accounts}`, "tasks-password-9");
const call = <T = Record<string, unknown>>(who: Account, method: string, path: string, body?: unknown) => hubCall<T>(hub, who.token, method, path, body);

interface Row {
  id: string;
  name: string;
  column: string;
  priority: string;
  due?: string;
  updatedAt: string;
}

const seed = async (who: Account, fields: Record<string, unknown>) =>
  (await call<{ requirement: Row }>(who, "POST", "/api/requirements", { network_id: who.network, ...fields })).requirement;
const hubRow = async (who: Account, id: string) => (await call<{ requirement: Row }>(who, "GET", `/api/requirements/${id}?network_id=${who.network}`)).requirement;
const asAnotherActor = (who: Account, id: string, fields: Record<string, unknown>) =>
  call(who, "POST", `/api/standin/requirements/${id}?network_id=${who.network}`, { updated_by: { kind: "node", id: "node-elsewhere" }, ...fields });
const requests = async (who: Account, path = "/api/requirements") =>
  (await call<{ requests: Array<{ method: string; path: string; query: string; status: number | null }> }>(who, "GET", `/api/standin/requests?path=${path}`)).requests;

const cfgOf = (who: Account) => ({ serverUrl: hub.origin, token: who.token, networkId: who.network, username: who.username });
const mountBoard = async (page: Page, who: Account) => {
  await mount(page, "tasks", { cfg: cfgOf(who) });
  await expect(page.getByTestId("tasks-screen")).toHaveAttribute("data-state", "ready");
};
const column = (page: Page, name: string) => page.locator(`[data-testid="task-column"][data-column="${name}"]`);
const card = (page: Page, name: string) => page.getByTestId("task-card").filter({ hasText: name });

async function openPage(browser: Browser, label = "main"): Promise<[BrowserContext, Page]> {
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai" });
  return [context, await core.openWindow(context, label)];
}

async function dragTo(page: Page, name: string, target: string) {
  const from = await settledBox(card(page, name));
  const to = await settledBox(column(page, target));
  await page.mouse.move(from.x + 20, from.y + 12);
  await page.mouse.down();
  await page.mouse.move(from.x + 30, from.y + 14, { steps: 2 });
  await page.mouse.move(to.x + to.width / 2, to.y + 120, { steps: 6 });
  await expect(page.getByTestId("task-drop-slot")).toBeVisible();
  await page.mouse.up();
}

test.afterEach(async () => {
  const cleaner = await account("clean");
  await call(cleaner, "DELETE", "/api/standin/faults");
});

test("a task is created in a column, dragged to another and edited, each on the Hub", async ({ browser }) => {
  const ann = await account("ann");
  const [context, page] = await openPage(browser);
  try {
    await mountBoard(page, ann);
    await column(page, "pool").getByTestId("task-column-add").click();
    await page.getByTestId("task-column-input").fill("写周报");
    await page.getByTestId("task-column-input").press("Enter");
    await expect(page.getByTestId("task-notice")).toHaveText("已新建「写周报」");
    await expect(column(page, "pool").getByTestId("task-card")).toHaveText(/写周报/);
    const [created] = (await call<{ requirements: Row[] }>(ann, "GET", `/api/requirements?network_id=${ann.network}`)).requirements;
    expect([created.name, created.column]).toEqual(["写周报", "pool"]);

    // Less than the threshold opens the card instead of moving it.
    const box = await settledBox(card(page, "写周报"));
    await page.mouse.move(box.x + 20, box.y + 12);
    await page.mouse.down();
    await page.mouse.move(box.x + 23, box.y + 13);
    await page.mouse.up();
    await expect(page.getByTestId("task-drawer")).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(page.getByTestId("task-drawer")).toHaveCount(0);

    await dragTo(page, "写周报", "doing");
    await expect(column(page, "doing").getByTestId("task-card")).toHaveText(/写周报/);
    await expect(page.getByTestId("task-notice")).toHaveText("「写周报」已移到进行中");
    // The drop's click opened nothing.
    await expect(page.getByTestId("task-drawer")).toHaveCount(0);
    await expect.poll(async () => (await hubRow(ann, created.id)).column).toBe("doing");

    // The detail saves each field as it is left or picked.
    await card(page, "写周报").click();
    await page.getByTestId("task-detail-title").fill("写周报（第 12 周）");
    await page.getByTestId("task-detail-title").press("Enter");
    await expect(card(page, "写周报（第 12 周）")).toBeVisible();
    await page.getByTestId("task-detail-priority-high").click();
    await expect(card(page, "写周报（第 12 周）").getByTestId("task-card-priority")).toHaveText("P0");
    // The due picker: tomorrow from the shortcut, all day.
    const tomorrow = await page.evaluate(() => {
      const d = new Date();
      d.setDate(d.getDate() + 1);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    });
    await page.getByTestId("task-detail-due").click();
    await page.getByTestId("task-detail-due-panel").getByRole("button", { name: "明天" }).click();
    await page.getByTestId("task-detail-due-confirm").click();
    await expect.poll(async () => (await hubRow(ann, created.id)).due).toBe(tomorrow);
    await page.getByTestId("task-detail-column-done").click();
    await expect(page.getByTestId("task-detail-column-done")).toHaveAttribute("aria-checked", "true");
    await page.keyboard.press("Escape");
    await expect(page.getByTestId("task-drawer")).toHaveCount(0);
    await expect(column(page, "done").getByTestId("task-card").getByTestId("task-card-priority")).toHaveText("P0");
    await expect.poll(async () => (await hubRow(ann, created.id)).column).toBe("done");
    expect(await hubRow(ann, created.id)).toMatchObject({ name: "写周报（第 12 周）", priority: "high", due: tomorrow });

    await page.getByTestId("task-search").fill("周报");
    await expect(page.getByTestId("task-search-count")).toHaveText("找到 1 个");
    await expect(card(page, "写周报").locator("mark")).toHaveText("周报");
    await page.getByTestId("task-search").fill("月报");
    await expect(page.getByTestId("task-search-count")).toHaveText("没有找到包含 “月报” 的任务");
  } finally {
    await context.close();
  }
});

test("the new task form creates a task with its fields on the Hub", async ({ browser }) => {
  const fay = await account("fay");
  const [context, page] = await openPage(browser);
  try {
    await mountBoard(page, fay);
    await page.getByTestId("task-new-open").click();
    const form = page.getByTestId("new-task-form");
    await expect(form).toContainText("放进「需求池」");
    await expect(page.getByTestId("new-task-submit")).toBeDisabled();
    // Past 80 characters the check refuses under the title and sends nothing.
    await page.getByTestId("new-task-title").fill("长".repeat(81));
    await page.getByTestId("new-task-submit").click();
    await expect(page.getByTestId("new-task-title-error")).toHaveText("标题最多 80 个字");
    await page.getByTestId("new-task-title").fill("整理客户反馈");
    await form.getByRole("radio", { name: "P0 最高" }).click();
    await page.getByTestId("new-task-tag-input").fill("客户");
    await page.getByTestId("new-task-tag-input").press("Enter");
    await expect(page.getByTestId("new-task-tag")).toHaveText("客户 ×");
    await page.getByTestId("new-task-title").press("Enter");
    await expect(form).toHaveCount(0);
    await expect(page.getByTestId("task-notice")).toHaveText("已新建「整理客户反馈」");
    await expect(column(page, "pool").getByTestId("task-card").first()).toHaveText(/整理客户反馈/);
    const rows = (await call<{ requirements: Array<Row & { tags: string[] }> }>(fay, "GET", `/api/requirements?network_id=${fay.network}`)).requirements;
    expect(rows.map((r) => [r.name, r.priority, r.column, r.tags])).toEqual([["整理客户反馈", "high", "pool", ["客户"]]]);
  } finally {
    await context.close();
  }
});

test("a move the Hub refuses goes back and says why on the card", async ({ browser }) => {
  const bea = await account("bea");
  const task = await seed(bea, { name: "发布说明" });
  await call(bea, "POST", "/api/standin/faults", { method: "PATCH", path: `/api/requirements/${task.id}`, status: 403, body_text: '{"ok":false,"error":"forbidden"}' });
  const [context, page] = await openPage(browser);
  try {
    await mountBoard(page, bea);
    await card(page, "发布说明").focus();
    await page.keyboard.press("Shift+ArrowRight");
    await expect(column(page, "pool").getByTestId("task-card-error")).toHaveText("你没有修改这条需求的权限");
    await expect(page.getByTestId("task-banner")).toContainText("「发布说明」你没有修改这条需求的权限");
    await expect(column(page, "doing").getByTestId("task-card")).toHaveCount(0);
    expect((await hubRow(bea, task.id)).column).toBe("pool");
  } finally {
    await context.close();
  }
});

test("the quick menu moves a task with an undo, sets its priority and archives it, each on the Hub", async ({ browser }) => {
  const gus = await account("gus");
  const task = await seed(gus, { name: "季度复盘" });
  await seed(gus, { name: "留在原处" });
  const [context, page] = await openPage(browser);
  try {
    await mountBoard(page, gus);
    const menu = page.getByTestId("task-quick-menu");
    await card(page, "季度复盘").click({ button: "right" });
    await expect(menu.locator('[data-item="column-pool"]')).toHaveAttribute("aria-checked", "true");
    await menu.locator('[data-item="column-doing"]').click();
    await expect(column(page, "doing").getByTestId("task-card")).toHaveText(/季度复盘/);
    await expect(page.getByTestId("task-undo")).toContainText("已移到「进行中」");
    await expect.poll(async () => (await hubRow(gus, task.id)).column).toBe("doing");
    await page.getByTestId("task-undo-button").click();
    await expect(column(page, "pool").getByTestId("task-card").filter({ hasText: "季度复盘" })).toHaveCount(1);
    await expect.poll(async () => (await hubRow(gus, task.id)).column).toBe("pool");

    await card(page, "季度复盘").click({ button: "right" });
    await menu.locator('[data-item="priority-high"]').click();
    await expect(card(page, "季度复盘").getByTestId("task-card-priority")).toHaveText("P0");
    await expect.poll(async () => (await hubRow(gus, task.id)).priority).toBe("high");

    // Escape closes the menu without a change.
    await card(page, "季度复盘").click({ button: "right" });
    await page.keyboard.press("Escape");
    await expect(menu).toHaveCount(0);

    await card(page, "季度复盘").click({ button: "right" });
    await menu.locator('[data-item="archive"]').click();
    await expect(card(page, "季度复盘")).toHaveCount(0);
    await expect(page.getByTestId("task-undo")).toContainText("已归档「季度复盘」");
    await expect.poll(async () => (await hubRow(gus, task.id) as Row & { archived?: boolean }).archived).toBe(true);
    await page.getByTestId("task-undo-button").click();
    await expect(card(page, "季度复盘")).toHaveCount(1);
    await expect.poll(async () => (await hubRow(gus, task.id) as Row & { archived?: boolean }).archived ?? false).toBe(false);
    await expect(card(page, "留在原处")).toHaveCount(1);
  } finally {
    await context.close();
  }
});

test("the Hub's search finds a task the board does not hold yet, by its description, and a failed search offers a retry", async ({ browser }) => {
  const hal = await account("hal");
  await seed(hal, { name: "无关的任务" });
  const [context, page] = await openPage(browser);
  try {
    await mountBoard(page, hal);
    // Filed after the board's read: only the Hub knows it until the next refresh.
    await seed(hal, { name: "接口文档", description: "记录 zebrafish 接口的说明" });
    await call(hal, "POST", "/api/standin/faults", { method: "GET", path: "/api/requirements", status: 503, times: 1 });
    await page.getByTestId("task-search").fill("zebrafish");
    await expect(page.getByTestId("task-hub-search-error")).toContainText("暂时无法从 Hub 读取结果");
    await expect(page.getByTestId("task-card")).toHaveCount(0);
    await page.getByTestId("task-hub-search-retry").click();
    await expect(page.getByTestId("task-card")).toHaveCount(1);
    await expect(card(page, "接口文档")).toBeVisible();
    await expect(page.getByTestId("task-hub-search-error")).toHaveCount(0);
    const searches = (await requests(hal)).filter((r) => r.method === "GET" && r.query.includes("q=zebrafish"));
    expect(searches.map((r) => r.status)).toEqual([503, 200]);
  } finally {
    await context.close();
  }
});

test("a bulk status change runs one task at a time, keeps the refused one selected and retries it", async ({ browser }) => {
  const fay = await account("fay");
  const [one, two] = [await seed(fay, { name: "一号" }), await seed(fay, { name: "二号" })];
  await seed(fay, { name: "三号" });
  await call(fay, "POST", "/api/standin/faults", { method: "PATCH", path: `/api/requirements/${two.id}`, status: 503 });
  const [context, page] = await openPage(browser);
  try {
    await mountBoard(page, fay);
    await card(page, "一号").click({ modifiers: ["Control"] });
    await card(page, "二号").click({ modifiers: ["Control"] });
    await expect(page.getByTestId("task-bulk-count")).toHaveText("已选 2 个任务");
    await page.getByTestId("task-bulk-column").click();
    await page.getByTestId("task-bulk-column-menu").getByRole("option", { name: "完成" }).click();
    await expect(page.getByTestId("task-bulk-failed")).toContainText("1 个没改成:");
    await expect(page.getByTestId("task-bulk-count")).toHaveText("已选 1 个任务");
    await expect(card(page, "二号")).toHaveAttribute("data-selected", "true");
    expect([(await hubRow(fay, one.id)).column, (await hubRow(fay, two.id)).column]).toEqual(["done", "pool"]);

    await page.getByTestId("task-bulk-retry").click();
    await expect(column(page, "done").getByTestId("task-card")).toHaveCount(2);
    await expect.poll(async () => (await hubRow(fay, two.id)).column).toBe("done");
    // A run without failures leaves by itself.
    await expect(page.getByTestId("task-bulk-bar")).toHaveCount(0);
    // Each sent once per run: the refused one again only by the retry.
    const patches = async (id: string) => (await requests(fay, `/api/requirements/${id}`)).filter((r) => r.method === "PATCH").map((r) => r.status);
    expect([await patches(one.id), await patches(two.id)]).toEqual([[200], [503, 200]]);
  } finally {
    await context.close();
  }
});

test("a change in a second window reaches the first at once, and a read begun before a move does not undo it", async ({ browser }) => {
  const cal = await account("cal");
  const plan = await seed(cal, { name: "排期" });
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai" });
  try {
    const first = await core.openWindow(context, "main");
    const second = await core.openWindow(context, "workspace-tasks");
    await mountBoard(first, cal);
    await mountBoard(second, cal);

    await call(cal, "DELETE", "/api/standin/requests");
    await column(second, "pool").getByTestId("task-column-add").click();
    await second.getByTestId("task-column-input").fill("来自第二个窗口");
    await second.getByTestId("task-column-input").press("Enter");
    // Well before the 15 s poll: the change notice made the first window read.
    await expect(card(first, "来自第二个窗口")).toBeVisible({ timeout: 3000 });
    const reads = (await requests(cal)).filter((r) => r.method === "GET");
    expect(reads.length).toBe(1);

    // The first window's next read is held, and answers with the row as it
    // was before the move below.
    const stale = await call(cal, "GET", `/api/requirements?changes=1&view=summary&limit=500&updated_since=2000-01-01T00:00:00.000Z&network_id=${cal.network}`);
    await call(cal, "POST", "/api/standin/faults", { method: "GET", path: "/api/requirements", status: 200, delay_ms: 1500, body_text: JSON.stringify(stale) });
    await call(cal, "DELETE", "/api/standin/requests");
    await card(second, "来自第二个窗口").click();
    // The detail saves the priority as soon as it is picked.
    await second.getByTestId("task-detail-priority-low").click();
    await expect.poll(async () => (await requests(cal)).filter((r) => r.method === "GET").length).toBe(1);

    await card(first, "排期").focus();
    await first.keyboard.press("Shift+ArrowRight");
    await expect(column(first, "doing").getByTestId("task-card")).toHaveText(/排期/);
    await expect.poll(async () => (await requests(cal)).find((r) => r.method === "GET")?.status ?? null).toBe(200);
    await expect.poll(async () => (await hubRow(cal, plan.id)).column).toBe("doing");
    await expect(column(first, "doing").getByTestId("task-card")).toHaveText(/排期/);
    // The Shift+Right move kept the focus on the card.
    await expect(card(first, "排期")).toBeFocused();
  } finally {
    await context.close();
  }
});

test("another actor's edit on the Hub and a local one on the same task both survive, in either order", async ({ browser }) => {
  const dee = await account("dee");
  const task = await seed(dee, { name: "整理需求", priority: "normal" });
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai" });
  // The board's poll runs on a clock the test moves.
  await context.clock.install();
  try {
    const page = await core.openWindow(context, "main");
    await mountBoard(page, dee);
    // Remote first: renamed on the Hub while this page still shows the old
    // name; the local move lands on the renamed row, and the Hub's answer
    // brings the new name.
    await asAnotherActor(dee, task.id, { name: "整理需求（节点改过）" });
    await card(page, "整理需求").focus();
    await page.keyboard.press("Shift+ArrowRight");
    await expect(column(page, "doing").getByTestId("task-card")).toHaveText(/整理需求（节点改过）/);
    expect(await hubRow(dee, task.id)).toMatchObject({ name: "整理需求（节点改过）", column: "doing" });

    // Local first: the title is saved, then another actor finishes the
    // task; the next refresh brings the move and keeps the title.
    await card(page, "整理需求（节点改过）").click();
    await page.getByTestId("task-detail-title").fill("整理需求（两边都改）");
    await page.getByTestId("task-detail-title").press("Enter");
    await expect(page.getByTestId("task-detail-save")).toHaveText("已保存");
    await expect.poll(async () => (await hubRow(dee, task.id)).name).toBe("整理需求（两边都改）");
    await page.keyboard.press("Escape");
    await expect(page.getByTestId("task-drawer")).toHaveCount(0);
    await asAnotherActor(dee, task.id, { column: "done" });
    await call(dee, "DELETE", "/api/standin/requests");
    await page.clock.fastForward(16000);
    await expect(column(page, "done").getByTestId("task-card")).toHaveText(/整理需求（两边都改）/);
    expect((await requests(dee)).map((r) => r.query)).toEqual([expect.stringContaining("changes=1")]);
    expect(await hubRow(dee, task.id)).toMatchObject({ name: "整理需求（两边都改）", column: "done" });
  } finally {
    await context.close();
  }
});

const NOW = new Date("2026-03-12T09:30:00+08:00");

for (const scheme of ["light", "dark"] as const) {
  test(`baseline, ${scheme}: the board with its four columns in the desktop shell`, async ({ browser }) => {
    const eve = await account("eve");
    const parent = await seed(eve, { name: "三月版本发布", priority: "high", due: "2026-03-20", tags: ["发布", "桌面端"] });
    await seed(eve, { name: "整理用户访谈记录", due: "2026-03-12", checklist: [{ text: "访谈一" }, { text: "访谈二" }], tags: ["调研"] });
    await seed(eve, { name: "评估新的图标方案", priority: "low" });
    await seed(eve, { name: "修复深色模式下的对比度问题", priority: "high", column: "doing", due: "2026-03-11", parent_id: parent.id, tags: ["界面"] });
    await seed(eve, { name: "接入任务看板的变更同步", column: "doing", due: "2026-03-13T10:00:00+08:00", parent_id: parent.id });
    await seed(eve, { name: "更新帮助文档中的快捷键说明", column: "done", parent_id: parent.id, tags: ["文档"] });
    await seed(eve, { name: "准备周会材料", column: "done", priority: "low" });
    await seed(eve, { name: "旧版同步方案", column: "abandoned" });
    const context = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai", reducedMotion: "reduce" });
    await context.addInitScript(
      ([mode]) => {
        localStorage.setItem("theme_mode_v1", mode);
        localStorage.setItem("ravo.language.v1", "zh");
      },
      [scheme] as const,
    );
    // The clock runs on from this morning (a paused one would hold the
    // lazily loaded screen's reveal).
    await context.clock.install({ time: NOW });
    try {
      const page = await core.openWindow(context, "main");
      await mount(page, "shell", { cfg: { ...cfgOf(eve), profileId: `p-${eve.username}` }, screen: { name: "tasks" } });
      await expect(page.getByTestId("tasks-screen")).toHaveAttribute("data-state", "ready");
      await page.getByTestId("task-filter-abandoned").click();
      await expect(page.getByTestId("task-column")).toHaveCount(4);
      await expect(page.getByTestId("task-card")).toHaveCount(8);
      await expect(page).toHaveScreenshot(`board-columns-${scheme}.png`);
    } finally {
      await context.close();
    }
  });
}

test("on a phone the dispatch log lists what was sent to agents, filtered by its chips", async ({ browser }) => {
  const dee = await account("dee");
  const at = (min: number) => new Date(NOW.getTime() - min * 60_000).toISOString().slice(0, 19).replace("T", " ");
  await call(dee, "POST", "/api/standin/tasks", {
    network_id: dee.network,
    rows: [
      { task_id: "d-1", from_name: "ops", to_name: "coder", status: "running", priority: "high", content: "修复登录页在窄屏下的布局错位，顺便检查一下注册页是否有同样的问题", created_at: at(5) },
      { task_id: "d-2", from_name: "planner", to_name: "coder", status: "failed", content: "跑一遍完整的回归测试", created_at: at(30) },
      { task_id: "d-3", from_name: "ops", to_name: "writer", status: "replied", content: "", created_at: at(90) },
      { task_id: "d-4", from_name: "ops", to_name: "writer", status: "pending", content: "整理本周的发布说明", created_at: at(120) },
    ],
  });
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai", viewport: { width: 390, height: 760 }, reducedMotion: "reduce" });
  await context.addInitScript(() => localStorage.setItem("ravo.language.v1", "zh"));
  await context.clock.install({ time: NOW });
  try {
    const page = await core.openWindow(context, "main");
    await mountBoard(page, dee);
    await page.getByTestId("task-view-dispatch").click();
    const rows = page.getByTestId("task-dispatch-row");
    await expect(rows).toHaveCount(4);
    await expect(page.getByTestId("task-dispatch-chip-all")).toHaveText("全部 4");
    await expect(page.getByTestId("task-dispatch-chip-failed")).toHaveText("失败 1");
    await expect(rows.first()).toContainText("HIGH");
    await expect(rows.nth(2)).toContainText("（无内容）");
    await expect(page).toHaveScreenshot("dispatch-log-phone.png");
    await page.getByTestId("task-dispatch-chip-failed").click();
    await expect(rows).toHaveCount(1);
    await expect(rows.first()).toHaveAttribute("data-task-id", "d-2");
    // The log is read with the Hub's task list, 30 rows at a time.
    const reads = (await requests(dee, "/api/tasks")).filter((r) => r.method === "GET");
    expect(reads.length).toBeGreaterThan(0);
    expect(reads[0].query).toContain("limit=30");
  } finally {
    await context.close();
  }
});

// A finger dragged across the page through the browser's own touch input, so
// the card sees touch pointer events the way a phone delivers them.
async function swipe(page: Page, name: string, dx: number) {
  const box = await settledBox(card(page, name));
  const cdp = await page.context().newCDPSession(page);
  const x = box.x + box.width * 0.7;
  const y = box.y + box.height / 2;
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
  for (let i = 1; i <= 8; i++) await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x: x + (dx * i) / 8, y: y + i * 0.5 }] });
  // The finger rests before it lifts: a release still moving is a fling, and
  // the browser spends the next tap on stopping it.
  await new Promise((r) => setTimeout(r, 150));
  await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x: x + dx, y: y + 4 }] });
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await cdp.detach();
}

for (const scheme of ["light", "dark"] as const) {
  test(`on a phone a card swipes open to move it on or reach its menu; a locked task has no swipe (${scheme} baseline)`, async ({ browser }) => {
    const fay = await account("fay");
    const first = await seed(fay, { name: "整理发布清单", priority: "high", due: "2026-03-13", tags: ["发布"] });
    await seed(fay, { name: "复核三月预算" });
    const locked = await seed(fay, { name: "法务审阅合同" });
    await asAnotherActor(fay, locked.id, { viewer_can: { edit: false, edit_fields: [] } });
    const context = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai", viewport: { width: 390, height: 760 }, hasTouch: true, reducedMotion: "reduce" });
    await context.addInitScript(
      ([mode]) => {
        localStorage.setItem("theme_mode_v1", mode);
        localStorage.setItem("ravo.language.v1", "zh");
      },
      [scheme] as const,
    );
    await context.clock.install({ time: NOW });
    try {
      const page = await core.openWindow(context, "main");
      await mountBoard(page, fay);
      await expect(page.getByTestId("task-board")).toHaveAttribute("data-layout", "paged");
      const row = (name: string) => page.getByTestId("task-swipe-row").filter({ hasText: name });

      // Less than half of the actions' width springs back closed.
      await swipe(page, "整理发布清单", -80);
      await expect(row("整理发布清单")).toHaveAttribute("data-open", "false");
      await swipe(page, "整理发布清单", -160);
      await expect(row("整理发布清单")).toHaveAttribute("data-open", "true");
      await expect(row("整理发布清单").locator('button[data-testid^="task-swipe-"]')).toHaveText(["进行中", "完成", "更多"]);
      await expect(page.getByTestId("task-quick-menu")).toHaveCount(0);
      await expect(page).toHaveScreenshot(`board-phone-swipe-${scheme}.png`);

      await row("整理发布清单").getByTestId("task-swipe-done").tap();
      await expect(page.getByTestId("task-notice")).toHaveText("「整理发布清单」已移到完成");
      await expect.poll(async () => (await hubRow(fay, first.id)).column).toBe("done");
      await expect(column(page, "pool").getByTestId("task-card").filter({ hasText: "整理发布清单" })).toHaveCount(0);

      // "More" is the card's quick menu.
      await swipe(page, "复核三月预算", -200);
      await row("复核三月预算").getByTestId("task-swipe-more").tap();
      await expect(page.getByTestId("task-quick-menu")).toBeVisible();
      await page.keyboard.press("Escape");

      // A task whose status the viewer may not change offers nothing to swipe to.
      await expect(card(page, "法务审阅合同")).toBeVisible();
      await expect(row("法务审阅合同")).toHaveCount(0);
      await swipe(page, "法务审阅合同", -200);
      await expect(page.locator('[data-testid="task-swipe-row"][data-open="true"]')).toHaveCount(0);
      expect((await hubRow(fay, locked.id)).column).toBe("pool");
    } finally {
      await context.close();
    }
  });
}

test("two windows opening the board with the same tasks from before the Hub create each task on the Hub once, and both show them", async ({ browser }) => {
  const hal = await account("hal");
  const legacy = [
    { id: "local-1", name: "旧任务：整理需求文档", priority: "high", column: "pool", createdAt: "2025-11-02T08:00:00Z" },
    { id: "local-2", name: "旧任务：约设计评审", priority: "normal", column: "doing", createdAt: "2025-11-03T08:00:00Z" },
    { id: "local-3", name: "旧任务：补充测试用例", priority: "low", column: "done", createdAt: "2025-11-04T08:00:00Z" },
  ];
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai" });
  await context.addInitScript(
    ([key, rows]) => {
      // Once for the profile: both windows share the storage.
      if (localStorage.getItem("legacy-seeded") !== null) return;
      localStorage.setItem("legacy-seeded", "1");
      localStorage.setItem(key, rows);
    },
    [`ravo_requirements_v1:${hal.username}`, JSON.stringify(legacy)] as const,
  );
  // A slow Hub keeps the first window's migration running while the second loads.
  await call(hal, "POST", "/api/standin/faults", { method: "POST", path: "/api/requirements", pass: true, delay_ms: 500, times: 6 });
  await call(hal, "DELETE", "/api/standin/requests");
  try {
    const [a, b] = await Promise.all([core.openWindow(context, "main"), core.openWindow(context, "task-window-2")]);
    // Both loads start together, each finding the same three local tasks.
    await Promise.all([mount(a, "tasks", { cfg: cfgOf(hal) }), mount(b, "tasks", { cfg: cfgOf(hal) })]);
    for (const page of [a, b]) await expect(page.getByTestId("tasks-screen")).toHaveAttribute("data-state", "ready", { timeout: 15_000 });
    // The window that left the migration to the other reads the board again once it is done.
    for (const page of [a, b]) await expect(card(page, "旧任务：约设计评审")).toHaveCount(1);
    const rows = (await call<{ requirements: Row[] }>(hal, "GET", `/api/requirements?network_id=${hal.network}`)).requirements;
    expect(rows.map((r) => r.name).sort()).toEqual(legacy.map((t) => t.name).sort());
    const creates = (await requests(hal)).filter((r) => r.method === "POST" && r.path === "/api/requirements");
    expect(creates).toHaveLength(3);
    expect(await a.evaluate((key) => localStorage.getItem(key), `ravo_requirements_v1:${hal.username}`)).toBe("[]");
  } finally {
    await context.close();
  }
});

// Every board snapshot file written under the test's home.
function boardSnapshots(dir = core.home): string[] {
  const found: string[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) found.push(...boardSnapshots(path));
    else if (entry.name === "requirements.json") found.push(readFileSync(path, "utf8"));
  }
  return found;
}

test("a board opened again paints the remembered tasks before the Hub answers, then the Hub's", async ({ browser }) => {
  const ivy = await account("ivy");
  await seed(ivy, { name: "上次看到的任务" });
  const cfg = { ...cfgOf(ivy), profileId: `p-${ivy.username}` };
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai" });
  try {
    const first = await core.openWindow(context, "main");
    await mount(first, "tasks", { cfg });
    await expect(card(first, "上次看到的任务")).toHaveCount(1);
    await expect.poll(() => boardSnapshots().some((text) => text.includes("上次看到的任务"))).toBe(true);
    await first.close();

    await seed(ivy, { name: "别处刚建的任务" });
    // The Hub is slow to give the list this time.
    await call(ivy, "POST", "/api/standin/faults", { method: "GET", path: "/api/requirements", pass: true, delay_ms: 6000, times: 1 });
    await call(ivy, "DELETE", "/api/standin/requests");
    const again = await core.openWindow(context, "main");
    await mount(again, "tasks", { cfg });
    await expect(card(again, "上次看到的任务")).toHaveCount(1);
    await expect(card(again, "别处刚建的任务")).toHaveCount(0);
    // Painted while the Hub's list is still on its way.
    expect((await requests(ivy)).filter((r) => r.method === "GET" && r.path === "/api/requirements" && r.status !== null)).toEqual([]);
    await expect(card(again, "别处刚建的任务")).toHaveCount(1, { timeout: 15_000 });
  } finally {
    await context.close();
  }
});

test("a dispatched task opens from the log: its fields, events and what a failed refresh keeps; the sender opens its chat", async ({ browser }) => {
  const fay = await account("fay");
  await call(fay, "POST", "/api/standin/tasks", {
    network_id: fay.network,
    rows: [
      {
        task_id: "f-1",
        from_name: "ops",
        to_name: "coder",
        status: "running",
        priority: "high",
        content: "把发布说明整理成表格",
        created_at: "2026-03-18 01:40:00",
        delivered_at: "2026-03-18T01:41:00Z",
        expires_at: "2026-03-19T01:40:00Z",
      },
      { task_id: "f-2", from_name: "api", to_name: "coder", status: "pending", content: "", created_at: "2026-03-18 01:30:00" },
    ],
  });
  await call(fay, "POST", "/api/standin/tasks/f-1", { status: "replied", result: "已整理，见附件" });
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai", viewport: { width: 390, height: 760 }, reducedMotion: "reduce" });
  await context.addInitScript(() => localStorage.setItem("ravo.language.v1", "zh"));
  await context.clock.install({ time: NOW });
  try {
    const page = await core.openWindow(context, "main");
    await mount(page, "shell", { cfg: { ...cfgOf(fay), profileId: `p-${fay.username}` }, screen: { name: "tasks" } });
    await expect(page.getByTestId("tasks-screen")).toHaveAttribute("data-state", "ready");
    await page.getByTestId("task-view-dispatch").click();

    await page.locator('[data-testid="task-dispatch-row"][data-task-id="f-2"]').click();
    await expect(page.getByTestId("task-dispatch-detail-priority")).toHaveText("normal");
    await expect(page.getByTestId("task-dispatch-detail-content")).toHaveText("（无内容）");
    await expect(page.getByTestId("task-dispatch-detail-result")).toHaveText("尚未回复");
    // The API is nobody to talk to.
    await expect(page.locator('button[data-testid="task-dispatch-detail-from"]')).toHaveCount(0);
    await page.getByTestId("task-dispatch-detail-back").click();

    await page.locator('[data-testid="task-dispatch-row"][data-task-id="f-1"]').click();
    await expect(page.getByTestId("task-dispatch-detail-status")).toHaveAttribute("data-bucket", "replied");
    await expect(page.getByTestId("task-dispatch-detail-priority")).toHaveText("HIGH");
    await expect(page.getByTestId("task-dispatch-detail-result")).toHaveText("已整理，见附件");
    await expect(page.getByTestId("task-dispatch-detail-timeline")).toContainText("送达");
    await expect(page.getByTestId("task-dispatch-detail-event")).toHaveCount(1);
    await expect(page.getByTestId("task-dispatch-detail-event")).toContainText("replied");
    await expect(page).toHaveScreenshot("dispatch-detail-phone.png");

    // Both reads fail on the next round: the last result stays, marked.
    await call(fay, "POST", "/api/standin/faults", { method: "GET", path: "/api/tasks/f-1", status: 500, times: 1 });
    await call(fay, "POST", "/api/standin/faults", { method: "GET", path: "/api/task_events", status: 502, times: 1 });
    await expect(page.getByTestId("task-dispatch-detail-stale")).toHaveText("状态读取失败；下面显示上次结果。", { timeout: 15_000 });
    await expect(page.getByTestId("task-dispatch-detail-events-state")).toHaveAttribute("data-state", "error");
    await expect(page.getByTestId("task-dispatch-detail-events-state")).toContainText("上次刷新失败:HTTP 502");
    await expect(page.getByTestId("task-dispatch-detail-event")).toHaveCount(1);
    await expect(page.getByTestId("task-dispatch-detail-result")).toHaveText("已整理，见附件");

    // A Hub without the events endpoint says so.
    await call(fay, "POST", "/api/standin/faults", { method: "GET", path: "/api/task_events", status: 404, times: 1 });
    await expect(page.getByTestId("task-dispatch-detail-events-state")).toHaveAttribute("data-state", "not-wired", { timeout: 15_000 });
    await expect(page.getByTestId("task-dispatch-detail-events-state")).toContainText("事件流未接入");

    await page.getByTestId("task-dispatch-detail-from").click();
    await expect(page.getByTestId("chat-screen")).toBeVisible();
  } finally {
    await context.close();
  }
});
