// Administering one node from its page, over the real core and the stand-in
// Hub: who may reach it and what it may manage (edits replayed on the Hub's
// copy and read back from the Hub), its Hub schedules added, paused and
// deleted, and an Antigravity sign-in whose pasted code reaches the node and
// nothing else.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { signInThroughSession } from "./harness/e2ePage";
import { hubCall, hubRequest, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub, type NativeCall } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let page: Page;
let ann: HubAccount;
const ids: Record<string, string> = {};
const password = "node-admin-password-9";
const ALIAS = "ops-deploy";

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
const hubNode = async () => (await call<{ nodes: Array<Record<string, unknown>> }>("GET", `/api/nodes?node_id=${ids[ALIAS]}`)).nodes[0];

async function openSection(key: string): Promise<void> {
  await page.getByTestId(`node-section-${key}`).click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-section", key);
}

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, {
    hubEnv: { TESSIVA_STANDIN_CAPABILITIES: JSON.stringify(["scheduled_task_purge", "node_lifecycle_grants"]) },
    context: { locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 } },
  }));
  await context.addInitScript(() => {
    localStorage.setItem("theme_mode_v1", "light");
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  });
  ann = await registerAccount(hub, "ann", password);
  for (const alias of [ALIAS, "dev-writer"]) {
    ids[alias] = (await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: ann.network, node_name: alias })).node_id;
    await call("POST", "/api/standin/sessions", { network_id: ann.network, alias, status: "idle", updated_at: "2026-12-31 09:30:00", node_id: ids[alias], runtime: "antigravity", hostname: "build-01" });
  }
  await call("POST", `/api/standin/nodes/${ids[ALIAS]}/fields`, { owner_user_id: ann.userId, owner_username: "ann", department_id: "d-ops", permission_mode: "normal", agy_login_capable: true });

  page = await core.openWindow(context, "main");
  expect(await signInThroughSession(page, hub.origin, "ann", password)).toEqual({ ok: true });
  await expect(page.getByTestId("agents-list")).toHaveAttribute("data-loaded", "1");
  await page.getByTestId(`agent-row-${ALIAS}`).click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", "ready");
});

test.afterAll(async () => {
  await stopSpecStack({ context, core, hub });
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("permissions: the department preset, another user added to the senders and a grant, each read back from the Hub", async () => {
  await openSection("permissions");
  const perms = page.getByTestId("node-perms");
  await expect(page.getByTestId("node-perms-role")).toHaveAttribute("data-current", "member");
  await expect(page.getByTestId("node-perms-reach")).toHaveAttribute("data-current", "all");
  await page.mouse.move(1190, 790);
  await expect(page).toHaveScreenshot("node-permissions-simple.png", { mask: [page.getByTestId("node-diagnostic")] });

  // Narrowing who may reach the node asks first; the preset is the department and the owner.
  await page.getByTestId("node-perms-reach-dept").click();
  await page.getByTestId("node-perms-confirm-go").click();
  await expect(page.getByTestId("node-perms-result")).toHaveText("「接受来自」已保存，立即生效");
  expect((await hubNode()).senders).toEqual(["dept:d-ops", `user:${ann.userId}`]);
  await expect(page.getByTestId("node-perms-reach")).toHaveAttribute("data-current", "dept");

  // Someone else adds a sender meanwhile; the page's edit is replayed on top of it.
  await call("PUT", `/api/nodes/${ids[ALIAS]}/inbox-allowlist`, { senders: ["dept:d-ops", `user:${ann.userId}`, "dev-writer"] });
  await page.getByTestId("node-perms-advanced").click();
  const senders = page.getByTestId("node-perms-input-senders");
  await senders.fill(`dept:d-ops user:${ann.userId}，user:bob`);
  await expect(page.getByTestId("node-perms-list-senders").getByTestId("node-perms-diff")).toHaveText("将要保存的改动+ user:bob");
  await page.getByTestId("node-perms-save-senders").click();
  await expect(page.getByTestId("node-perms-result")).toHaveText("「接受来自」已保存，立即生效");
  expect((await hubNode()).senders).toEqual(["dept:d-ops", `user:${ann.userId}`, "dev-writer", "user:bob"]);

  // Always-allowed tools are left out of what is saved.
  await page.getByTestId("node-perms-input-tools").fill("report_status foo");
  await page.getByTestId("node-perms-save-tools").click();
  await expect(page.getByTestId("node-perms-result")).toHaveText("「可用工具」已保存，立即生效");
  expect((await hubNode()).tools).toEqual(["foo"]);

  await page.getByTestId("node-perms-grant-capability").selectOption("schedules");
  await page.getByTestId("node-perms-grant-scope").selectOption("network");
  await page.getByTestId("node-perms-grant-add").click();
  await expect(page.getByTestId("node-perms-grants").getByTestId("node-perms-diff")).toContainText("+ 定时任务 · 全网 · 可改");
  await page.mouse.move(1190, 790);
  // The lists end on the grants with the change to save; the owner's id is new in every run.
  await page.getByTestId("node-perms-grants").evaluate((el) => el.scrollIntoView({ block: "end" }));
  await expect(page).toHaveScreenshot("node-permissions-advanced.png", { mask: [senders, page.getByTestId("node-diagnostic")] });
  await page.getByTestId("node-perms-save-grants").click();
  await expect(page.getByTestId("node-perms-result")).toHaveText("授权已保存，立即生效");
  const grants = await call<{ grants: unknown[] }>("GET", `/api/nodes/${ids[ALIAS]}/grants`);
  expect(grants.grants).toEqual([{ capability: "schedules", scope_kind: "network", scope_id: "", level: "edit" }]);
  await expect(perms.getByTestId("node-perms-grant")).toHaveText(["定时任务 · 全网 · 可改×"]);
});

test("schedules: one added in the editor, paused and deleted, each step on the Hub", async () => {
  await call("POST", "/api/scheduled-tasks", {
    network_id: ann.network,
    name: "周报汇总",
    target_node_id: ids[ALIAS],
    task: "汇总本周的部署记录",
    timezone: "Asia/Shanghai",
    schedule: { type: "weekly", time: "18:00", weekdays: [1, 2, 3, 4, 5] },
  });
  await openSection("schedules");
  const rows = page.getByTestId("node-schedule-row");
  await expect(rows).toHaveCount(1);
  await expect(rows.first().getByTestId("node-schedule-plan")).toHaveText("工作日 18:00");

  await page.getByTestId("node-schedule-new").click();
  const editor = page.getByTestId("schedule-editor");
  await editor.getByTestId("schedule-name").fill("构建队列巡检");
  await editor.getByTestId("schedule-task").fill("检查构建队列，卡住超过 30 分钟的任务报告给我");
  await editor.getByTestId("schedule-kind").selectOption("interval");
  await editor.getByTestId("schedule-amount").fill("30");
  await editor.getByTestId("schedule-unit").selectOption("second");
  await expect(editor.getByTestId("schedule-problem")).toHaveText("间隔必须是整数，最短 60 秒");
  await expect(editor.getByTestId("schedule-save")).toBeDisabled();
  await editor.getByTestId("schedule-amount").fill("2");
  await editor.getByTestId("schedule-unit").selectOption("hour");
  await page.mouse.move(1190, 790);
  await expect(page).toHaveScreenshot("node-schedule-editor.png", { mask: [page.getByTestId("node-diagnostic")] });
  await editor.getByTestId("schedule-save").click();
  await expect(editor).toHaveCount(0);

  const added = rows.filter({ hasText: "构建队列巡检" });
  await expect(added.getByTestId("node-schedule-plan")).toHaveText("每 2 小时");
  const listed = await call<{ scheduled_tasks: Array<Record<string, unknown>> }>("GET", `/api/scheduled-tasks?network_id=${ann.network}`);
  const created = listed.scheduled_tasks.find((s) => s.name === "构建队列巡检")!;
  expect(created).toMatchObject({ target_node_id: ids[ALIAS], status: "active", schedule: { type: "interval", every_seconds: 7200 }, misfire_policy: "catch_up_once" });
  await page.mouse.move(1190, 790);
  await expect(page).toHaveScreenshot("node-schedules.png", { mask: [page.getByTestId("node-schedule-when"), page.getByTestId("node-diagnostic")] });

  await added.getByTestId("node-schedule-toggle").click();
  await expect(added).toHaveAttribute("data-status", "paused");
  await expect(added.getByTestId("node-schedule-status")).toHaveText("已暂停");
  const path = `/api/scheduled-tasks/${created.schedule_id as string}?network_id=${ann.network}`;
  expect((await call<{ scheduled_task: { status: string } }>("GET", path)).scheduled_task.status).toBe("paused");

  await added.getByTestId("node-schedule-delete").click();
  await expect(page.getByTestId("node-schedule-delete-confirm")).toContainText("「构建队列巡检」会连同执行记录一起删除");
  await page.getByTestId("node-schedule-delete-go").click();
  await expect(rows).toHaveCount(1);
  expect((await hubRequest(hub, ann.token, "GET", path)).status).toBe(404);
});

test("runtime account: an Antigravity sign-in hands the pasted code to the node and keeps it nowhere", async () => {
  const code = "4/0AeanS-e2e-pasted-code";
  await openSection("model");
  await expect(page.getByTestId("node-runtime-agy-account")).toHaveText("未登录");
  await page.getByTestId("node-runtime-agy-login").click();
  const dialog = page.getByTestId("agy-login");
  await expect(dialog).toHaveAttribute("data-phase", "ready");
  await page.getByTestId("agy-login-open").click();
  await expect.poll(async () => (await core.test<NativeCall[]>("GET", "/__test/calls")).some((c) => c.name === "plugin:opener|open_url" && String(c.args?.url).startsWith("https://accounts.google.com/"))).toBe(true);

  await page.getByTestId("agy-login-code").fill(code);
  await page.getByTestId("agy-login-submit").click();
  await expect(page.getByTestId("agy-login-success")).toContainText("Antigravity 登录成功");
  expect((await hubNode()).agy_login_state).toBe("logged_in");
  await page.getByTestId("agy-login-done").click();
  await expect(page.getByTestId("node-runtime-agy-account")).toHaveText("dev***er@example.com");

  const stored = await page.evaluate(() => JSON.stringify(Object.entries(localStorage)));
  expect(stored).not.toContain(code);
  expect(JSON.stringify(await core.test("GET", "/__test/calls"))).not.toContain(code);
});

test("the rail's scheduled tab lists the network's plans and runs one now", async () => {
  await page.getByTestId("rail-scheduled").click();
  const row = page.getByTestId("scheduled-row").filter({ hasText: "周报汇总" });
  await expect(row).toContainText("ops-deploy · 工作日 18:00");
  await row.click();
  await page.getByTestId("scheduled-run-now").click();
  await expect(page.getByTestId("scheduled-note")).toHaveText("已送达");
  await expect(page.getByTestId("scheduled-run")).toHaveCount(1);
});
