// The task detail over the real core and the stand-in Hub: a field edit and
// an agent's comment reaching the detail and the activity feed, a bulk
// owner change landing on every selected task, the task window showing only
// its task, and the detail's baseline.
import { expect, test, type Browser, type Page } from "@playwright/test";
import { mount, signInAndSave } from "./harness/e2ePage";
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
