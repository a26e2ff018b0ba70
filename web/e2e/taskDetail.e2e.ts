// The task detail over the real core and the stand-in Hub: a field edit and
// an agent's comment reaching the detail and the activity feed, a subtask
// created and the checklist edited and reordered, a bulk owner change
// landing on every selected task, the task window showing only its task,
// and the detail's baselines.
import { expect, test, type Browser, type Page } from "@playwright/test";
import { mount, settledBox, signInAndSave } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount as Account } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub, type NativeCall } from "./harness/nativeStack";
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
const account = (prefix: string) => registerAccount(hub, `${prefix}${++accounts}`, "detail-password-9");
const call = <T = Record<string, unknown>>(who: Account, method: string, path: string, body?: unknown) => hubCall<T>(hub, who.token, method, path, body);

interface Row {
  id: string;
  name: string;
  owner: { kind: string; id: string } | null;
  parent_id?: string | null;
  project_id?: string | null;
  checklist?: Array<{ id: string; text: string; done: boolean }>;
}

const seed = async (who: Account, fields: Record<string, unknown>) =>
  (await call<{ requirement: Row }>(who, "POST", "/api/requirements", { network_id: who.network, ...fields })).requirement;
const hubRow = async (who: Account, id: string) => (await call<{ requirement: Row }>(who, "GET", `/api/requirements/${id}?network_id=${who.network}`)).requirement;
const comment = (who: Account, id: string, text: string, more: Record<string, unknown> = {}) =>
  call(who, "POST", "/api/standin/requirement-events", { requirement_id: id, kind: "comment", new: { text }, ...more });
async function agent(who: Account, name: string): Promise<string> {
  await call(who, "POST", "/api/auth/node-token", { network_id: who.network, node_name: name });
  const { nodes } = await call<{ nodes: Array<{ node_id: string }> }>(who, "GET", `/api/nodes?alias=${name}&network_id=${who.network}`);
  return nodes[0].node_id;
}

async function registerNamed(username: string, displayName: string): Promise<string> {
  const r = await fetch(`${hub.origin}/api/auth/register`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ username, password: "detail-password-9", display_name: displayName }),
  });
  const body = (await r.json()) as { token?: string };
  if (!r.ok || !body.token) throw new Error(`register ${username}: HTTP ${r.status}`);
  return body.token;
}
async function accountOf(username: string, token: string): Promise<Account> {
  const me = await hubCall<{ user?: { user_id?: string }; network_id?: string; networks?: Array<{ network_id: string }> }>(hub, token, "GET", "/api/auth/me");
  return { username, token, network: me.network_id ?? me.networks?.[0]?.network_id ?? "", userId: me.user?.user_id ?? "" };
}

const cfgOf = (who: Account) => ({ serverUrl: hub.origin, token: who.token, networkId: who.network, username: who.username });
const card = (page: Page, name: string) => page.getByTestId("task-card").filter({ hasText: name });

async function boardPage(browser: Browser, who: Account, scheme: "light" | "dark" = "light", time?: Date) {
  const context = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai", reducedMotion: "reduce" });
  await context.addInitScript(
    ([mode]) => {
      localStorage.setItem("theme_mode_v1", mode);
      localStorage.setItem("ravo.language.v1", "zh");
    },
    [scheme] as const,
  );
  // The comment and activity polls run on a clock the test moves.
  await context.clock.install(time ? { time } : undefined);
  const page = await core.openWindow(context, "main");
  await mount(page, "shell", { cfg: { ...cfgOf(who), profileId: `p-${who.username}` }, screen: { name: "tasks" } });
  await expect(page.getByTestId("tasks-screen")).toHaveAttribute("data-state", "ready");
  return { context, page };
}

test("a field edit and an agent's comment show in the detail and in the activity feed", async ({ browser }) => {
  const ann = await account("dta");
  const task = await seed(ann, { name: "整理发布说明" });
  const writer = await agent(ann, "writer");
  const { context, page } = await boardPage(browser, ann);
  try {
    await card(page, "整理发布说明").click();
    await expect(page.getByTestId("task-drawer")).toBeVisible();
    await expect(page.getByTestId("task-comments")).toContainText("还没有评论");

    await page.getByTestId("task-detail-title").fill("整理发布说明（终稿）");
    await page.getByTestId("task-detail-title").press("Enter");
    await expect(page.getByTestId("task-detail-save")).toHaveText("已保存");
    await expect.poll(async () => (await hubRow(ann, task.id)).name).toBe("整理发布说明（终稿）");

    await comment(ann, task.id, "初稿已经放到共享目录", { actor: { kind: "node", id: writer } });
    await page.clock.fastForward(30000);
    const line = page.getByTestId("task-comment");
    await expect(line).toHaveCount(1);
    await expect(line).toContainText("初稿已经放到共享目录");
    await expect(line).toContainText("writer");
    await expect(line).toContainText("Agent");

    await page.getByTestId("task-section-activity").click();
    const rows = page.getByTestId("activity-row");
    await expect(rows).toHaveCount(3);
    await expect(rows.nth(0)).toContainText("writer");
    await expect(rows.nth(0).getByTestId("activity-text")).toHaveText("评论: 初稿已经放到共享目录");
    await expect(rows.nth(1).getByTestId("activity-text")).toHaveText("将标题 “整理发布说明” → “整理发布说明（终稿）”");
    await expect(rows.nth(1).locator("s")).toHaveText("“整理发布说明”");
    await expect(rows.nth(2).getByTestId("activity-text")).toHaveText("创建了任务");
    await expect(page.getByTestId("activity-tally")).toHaveText("近 7 天 3 条 · 成员 1 · Agent 1");

    // The type filter keeps only the comments; a task's row opens its detail.
    await page.getByTestId("activity-type-comment").click();
    await expect(rows).toHaveCount(1);
    await rows.getByTestId("activity-task").click();
    await expect(page.getByTestId("task-detail")).toHaveAttribute("data-task-id", task.id);
  } finally {
    await context.close();
  }
});

test("a subtask is created and the checklist is added to, reordered and trimmed, each on the Hub", async ({ browser }) => {
  const cy = await account("dtc");
  const task = await seed(cy, { name: "准备发布", checklist: [{ text: "冻结代码" }, { text: "打包" }, { text: "写公告" }] });
  const { context, page } = await boardPage(browser, cy);
  const order = async () => ((await hubRow(cy, task.id)).checklist ?? []).map((i) => i.text);
  try {
    await card(page, "准备发布").click();
    const items = page.getByTestId("task-checklist-item");
    await expect(items).toHaveCount(3);

    await page.getByTestId("task-subtask-add").click();
    await page.getByTestId("task-subtask-input").fill("签名安装包");
    await page.getByTestId("task-subtask-input").press("Enter");
    await expect(page.getByTestId("task-subtask")).toHaveText(/签名安装包/);
    await expect(page.getByTestId("task-subtasks-progress")).toHaveText("0/1 完成");
    const all = (await call<{ requirements: Row[] }>(cy, "GET", `/api/requirements?network_id=${cy.network}`)).requirements;
    expect(all.filter((r) => r.name === "签名安装包").map((r) => r.parent_id)).toEqual([task.id]);

    await page.getByTestId("task-checklist-add").fill("发版后回访");
    await page.getByTestId("task-checklist-add").press("Enter");
    await expect(items).toHaveCount(4);
    await expect.poll(order).toEqual(["冻结代码", "打包", "写公告", "发版后回访"]);

    // The third item dragged by its handle above the first.
    const handle = items.nth(2).getByTestId("task-checklist-handle");
    await handle.scrollIntoViewIfNeeded();
    const from = await settledBox(handle);
    const top = await settledBox(items.nth(0));
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + from.width / 2, top.y + 2, { steps: 6 });
    await page.mouse.up();
    await expect(items.nth(0)).toContainText("写公告");
    await expect.poll(order).toEqual(["写公告", "冻结代码", "打包", "发版后回访"]);

    // Alt+Down moves the focused item and keeps the focus on it.
    const box = items.nth(1).getByRole("checkbox");
    await box.focus();
    await page.keyboard.press("Alt+ArrowDown");
    await expect.poll(order).toEqual(["写公告", "打包", "冻结代码", "发版后回访"]);
    await expect(items.nth(2).getByRole("checkbox")).toBeFocused();

    await page.getByRole("button", { name: "删除检查项 打包" }).click();
    await expect.poll(order).toEqual(["写公告", "冻结代码", "发版后回访"]);
  } finally {
    await context.close();
  }
});

test("a bulk owner change lands on every selected task and no other", async ({ browser }) => {
  const bo = await account("dtb");
  const a = await seed(bo, { name: "核对发票" });
  const b = await seed(bo, { name: "提交报销" });
  const other = await seed(bo, { name: "预订会议室" });
  const { context, page } = await boardPage(browser, bo);
  try {
    await card(page, "核对发票").click({ modifiers: ["ControlOrMeta"] });
    await card(page, "提交报销").click({ modifiers: ["ControlOrMeta"] });
    await expect(page.getByTestId("task-bulk-count")).toHaveText("已选 2 个任务");
    await page.getByTestId("task-bulk-owner").click();
    const me = page.locator(`[data-testid="task-bulk-picker-option"][data-person="user:${bo.userId}"]`);
    await expect(me).toContainText(`${bo.username}（我）`);
    await me.click();
    await expect(page.getByTestId("task-notice")).toHaveText("已修改 2 个任务");
    for (const id of [a.id, b.id]) expect((await hubRow(bo, id)).owner).toEqual({ kind: "user", id: bo.userId });
    expect((await hubRow(bo, other.id)).owner).toBeNull();
  } finally {
    await context.close();
  }
});

const NOW = new Date("2026-03-12T09:30:00+08:00");

for (const scheme of ["light", "dark"] as const) {
  test(`baseline, ${scheme}: the task detail beside the board`, async ({ browser }) => {
    // A fixed name, whatever ran before.
    const token = await registerNamed(`lin-${scheme}`, "林晓");
    const eve = await accountOf(`lin-${scheme}`, token);
    const bot = await agent(eve, "release-bot");
    await seed(eve, { name: "评估新的图标方案", priority: "low" });
    await seed(eve, { name: "准备周会材料", column: "done" });
    const task = await seed(eve, {
      name: "三月版本发布",
      priority: "high",
      column: "doing",
      due: "2026-03-20",
      tags: ["发布", "桌面端"],
      description: "本次发布包含**任务看板**和活动动态，发布说明见共享目录。",
      checklist: [{ text: "冻结代码", done: true }, { text: "打包安装包" }],
      owner: { kind: "user", id: eve.userId },
      agent_owner: { kind: "node", id: bot },
    });
    await call(eve, "POST", `/api/standin/requirements/${task.id}?network_id=${eve.network}`, { createdAt: "2026-03-02T09:00:00Z" });
    await comment(eve, task.id, "安装包已经上传，等签名。", { actor: { kind: "node", id: bot }, at: "2026-03-11T07:40:00Z" });
    await comment(eve, task.id, "签名好了我来发公告。", { at: "2026-03-11T08:05:00Z" });
    const { context, page } = await boardPage(browser, eve, scheme, NOW);
    try {
      await card(page, "三月版本发布").click();
      await expect(page.getByTestId("rich-description")).toBeVisible();
      await expect(page.getByTestId("task-comment")).toHaveCount(2);
      await expect(page.getByTestId("task-detail-owner-names")).toHaveText("林晓");
      await page.mouse.move(0, 0);
      await expect(page).toHaveScreenshot(`task-detail-${scheme}.png`);
    } finally {
      await context.close();
    }
  });

  test(`baseline, ${scheme}: subtasks, the more section and the due picker`, async ({ browser }) => {
    const token = await registerNamed(`zhou-${scheme}`, "周宁");
    const eve = await accountOf(`zhou-${scheme}`, token);
    const parent = await seed(eve, { name: "桌面端 2.0", column: "doing" });
    const task = await seed(eve, {
      name: "三月版本发布",
      priority: "high",
      column: "doing",
      due: "2026-03-20T10:00:00Z",
      start: "2026-03-09",
      parent_id: parent.id,
      issues: [{ url: "https://github.com/acme/desktop/issues/42", title: "安装包签名失败" }],
      description: "发布前核对签名和安装包。",
      checklist: [{ text: "冻结代码", done: true }, { text: "打包安装包" }],
      owner: { kind: "user", id: eve.userId },
    });
    for (const [name, column] of [["签名安装包", "doing"], ["写发布说明", "done"], ["旧的打包脚本", "abandoned"]] as const) await seed(eve, { name, column, parent_id: task.id });
    const { context, page } = await boardPage(browser, eve, scheme, NOW);
    try {
      // Tall enough for the whole detail with the section open.
      await page.setViewportSize({ width: 1200, height: 1240 });
      await card(page, "三月版本发布").click();
      await expect(page.getByTestId("task-subtask")).toHaveCount(3);
      await page.getByTestId("task-more-toggle").click();
      await expect(page.getByTestId("task-issue")).toHaveText(/acme\/desktop#42/);
      await expect(page.getByTestId("task-parent-line")).toContainText("桌面端 2.0");
      await page.mouse.move(0, 0);
      await expect(page).toHaveScreenshot(`task-detail-subtasks-and-more-${scheme}.png`);

      await page.getByTestId("task-detail-due").click();
      await expect(page.getByTestId("task-detail-due-h")).toHaveValue("18");
      await expect(page.getByTestId("task-detail-due-month")).toHaveText("2026 年 3 月");
      await expect(page.getByTestId("task-detail-due-panel")).toHaveScreenshot(`due-picker-with-time-${scheme}.png`);
      // A minute of 7 is written back with two digits; an hour of 24 is not taken.
      await page.getByTestId("task-detail-due-m").fill("7");
      await page.getByTestId("task-detail-due-s").focus();
      await expect(page.getByTestId("task-detail-due-m")).toHaveValue("07");
      await page.getByTestId("task-detail-due-h").fill("24");
      await expect(page.getByTestId("task-detail-due-confirm")).toBeDisabled();
      await page.getByTestId("task-detail-due-h").fill("18");
      await page.getByTestId("task-detail-due-confirm").click();
      await expect.poll(async () => (await hubRow(eve, task.id) as Row & { due: string }).due).toBe("2026-03-20T10:07:00Z");

      await page.getByTestId("task-new-open").click();
      await page.getByTestId("new-task-title").fill("回访首批用户");
      await expect(page.getByTestId("new-task-owner")).toHaveText("选择负责人,可空");
      await expect(page.getByTestId("new-task-form")).toHaveScreenshot(`new-task-form-${scheme}.png`);
    } finally {
      await context.close();
    }
  });
}

test("a task opened in its own window shows only that task, names the window after it, and closing the pane closes the window", async ({ browser }) => {
  const tw = await account("dtw");
  const task = await seed(tw, { name: "准备季度复盘材料" });
  await seed(tw, { name: "另一张任务" });
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai" });
  await context.addInitScript(() => localStorage.setItem("ravo.language.v1", "zh"));
  try {
    const main = await core.openWindow(context, "main");
    const { profileId } = await signInAndSave(main, hub.origin, tw.username, "detail-password-9");
    await mount(main, "shell", { cfg: { ...cfgOf(tw), profileId }, screen: { name: "tasks" } });
    await expect(main.getByTestId("tasks-screen")).toHaveAttribute("data-state", "ready");
    await card(main, "准备季度复盘材料").click();
    await main.getByTestId("task-detail-window").click();
    const windows = () => core.test<{ created: Array<{ label: string; url: string }>; windows: Record<string, { title: string }> }>("GET", "/__test/windows");
    await expect.poll(async () => (await windows()).created.length).toBe(1);
    const [made] = (await windows()).created;
    expect(made.url).toBe("/?taskWindow=1");

    const own = await core.openWindow(context, made.label, made.url);
    // The hand-over takes a few bridge round trips after the page's start.
    await expect(own.getByTestId("task-page")).toBeVisible({ timeout: 15_000 });
    await expect(own.getByTestId("task-detail")).toHaveAttribute("data-task-id", task.id);
    await expect(own.getByTestId("task-detail-title")).toHaveValue("准备季度复盘材料");
    await expect(own.getByTestId("task-card")).toHaveCount(0);
    await expect(own.getByTestId("task-detail-archive")).toHaveCount(0);
    await expect.poll(async () => (await windows()).windows[made.label]?.title).toBe("准备季度复盘材料 · Ravo");

    await own.getByTestId("task-detail-close").click();
    await expect
      .poll(async () => (await core.test<NativeCall[]>("GET", "/__test/calls")).some((c) => c.name === "plugin:window|close" && c.label === made.label))
      .toBe(true);
  } finally {
    await context.close();
  }
});

test("a title the Hub answers unchanged is not taken as saved: the detail says the Hub cannot edit it and keeps the Hub's title", async ({ browser }) => {
  const ann = await account("dtb");
  const task = await seed(ann, { name: "旧标题" });
  // This Hub takes the patch but leaves the title as it was.
  await call(ann, "POST", "/api/standin/faults", { method: "PATCH", path: `/api/requirements/${task.id}`, ignore_fields: ["name"] });
  const { context, page } = await boardPage(browser, ann);
  try {
    await card(page, "旧标题").click();
    await page.getByTestId("task-detail-title").fill("新标题");
    await page.getByTestId("task-detail-title").press("Enter");
    await expect(page.getByTestId("task-detail-error")).toHaveText("这个 Hub 还不能修改已有需求的内容，升级 Hub 后再试");
    await expect(page.getByTestId("task-detail-save")).not.toHaveText("已保存");
    await expect(card(page, "旧标题")).toHaveCount(1);
    expect((await hubRow(ann, task.id)).name).toBe("旧标题");
  } finally {
    await context.close();
  }
});
