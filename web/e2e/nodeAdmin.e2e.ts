// Administering one node from its page, over the real core and the stand-in
// Hub: who may reach it and what it may manage (edits replayed on the Hub's
// copy and read back from the Hub), its Hub schedules added, paused and
// deleted, and an Antigravity sign-in whose pasted code reaches the node and
// nothing else.
import { expect, test, type BrowserContext, type Locator, type Page } from "@playwright/test";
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
  // The section list settles once the page knows the viewer may edit the node.
  await expect(page.getByTestId("node-section-communication")).toBeVisible();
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

async function setScheme(scheme: "light" | "dark"): Promise<void> {
  await page.evaluate(async (value) => (await window.__RAVO_E2E__.platform()).theme.setThemePreference(value), scheme);
}

test("permissions: the report of what the Hub blocked and the audit of the writes above, light, dark and narrow", async () => {
  await call("POST", "/api/standin/permission-report", {
    network_id: ann.network,
    mode: "enforce",
    nodes: {
      [ids[ALIAS]]: {
        total: 5,
        by_reason: { peer_not_allowed: 3, tool_not_allowed: 2 },
        routes: [
          { route: "mcp:send_task", reason: "peer_not_allowed", hits: 3 },
          { route: "mcp:requirements_update", reason: "tool_not_allowed", hits: 2 },
        ],
      },
    },
  });
  await call("POST", "/mcp", { jsonrpc: "2.0", id: 1, method: "tools/call", params: { name: "stop_node", arguments: { network_id: ann.network, child_node_id: ids[ALIAS] } } });
  // The stop is only there to be audited; the node stays as the later cases expect it.
  await call("POST", `/api/standin/nodes/${ids[ALIAS]}/fields`, { lifecycle_state: "" });
  await openSection("schedules");
  await openSection("permissions");
  const report = page.getByTestId("node-perms-report");
  await expect(page.getByTestId("node-perms-report-headline")).toHaveText("过去 7 天拦下了 5 次");
  await expect(report.getByTestId("node-perms-report-row")).toHaveText([/^对端不在这个节点的「可以发给」名单里.*3 次$/, /^这个工具不在「可用工具」名单里.*2 次$/, "派活 / 发消息 · peer_not_allowed3 次", "任务看板 · tool_not_allowed2 次"]);
  const audit = page.getByTestId("node-perms-audit-row");
  await expect(audit.first()).toHaveAttribute("data-action", "stop_node");
  await expect(audit.first()).toContainText("ann 停止了节点");
  await expect(audit.filter({ hasText: "改了「接受来自」" })).toHaveCount(3);

  const shoot = async (name: string) => {
    // The senders written above make the reach a custom one once the Hub's copy is in.
    await expect(page.getByTestId("node-perms-reach")).toHaveAttribute("data-current", "custom");
    await expect(audit).toHaveCount(6);
    await page.getByTestId("node-perms-audit").evaluate((el) => el.scrollIntoView({ block: "end" }));
    await page.mouse.move(1, 790);
    await expect(page).toHaveScreenshot(name, { mask: [page.getByTestId("node-perms-audit-time"), page.getByTestId("node-diagnostic")] });
  };
  await shoot("node-permission-report-and-audit.png");
  await setScheme("dark");
  await shoot("node-permission-report-and-audit-dark.png");
  await setScheme("light");
  await page.setViewportSize({ width: 360, height: 800 });
  await shoot("node-permission-report-and-audit-narrow.png");
  await page.setViewportSize({ width: 1200, height: 800 });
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

test("runtime account: a Codex device sign-in shows the node's code and the fixed page, follows the login to its account, and closing another one cancels it", async () => {
  const codexPage = "https://auth.openai.com/codex/device";
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: ALIAS, status: "idle", updated_at: "2026-12-31 09:30:00", node_id: ids[ALIAS], runtime: "codex", hostname: "build-01" });
  await call("POST", `/api/standin/nodes/${ids[ALIAS]}/fields`, { codex_login_capable: true, codex_login_state: "needs_login" });
  await call("DELETE", "/api/standin/requests");
  await openSection("rules");
  await openSection("model");
  // The page's next read of the node brings the Codex runtime in.
  const login = page.getByTestId("node-runtime-codex-login");
  await expect(login).toHaveText("登录 Codex…", { timeout: 15000 });
  await expect(page.getByTestId("node-runtime-codex-state")).toHaveText("需要登录");
  await login.click();

  const dialog = page.getByTestId("device-login");
  await expect(dialog).toHaveAttribute("data-phase", "awaiting");
  await expect(page.getByTestId("device-login-code")).toHaveText("ABCD-1234");
  await expect(page.getByTestId("device-login-countdown")).toHaveText(/^1[45]:\d\d 后失效$/);
  await page.getByTestId("device-login-open").click();
  await expect.poll(async () => (await core.test<NativeCall[]>("GET", "/__test/calls")).filter((c) => c.name === "plugin:opener|open_url").map((c) => c.args?.url)).toContain(codexPage);
  await page.mouse.move(1190, 790);
  await expect(page).toHaveScreenshot("codex-device-login.png", { mask: [page.getByTestId("device-login-countdown"), page.getByTestId("node-diagnostic")] });

  // The start was read back through its request; the browser side finishes it.
  const logged = (await call<{ requests: Array<{ method: string; path: string; query?: string }> }>("GET", "/api/standin/requests")).requests;
  const read = logged.find((r) => r.method === "GET" && r.path.includes("/codex-login/"))!;
  const rid = read.path.split("/").pop()!;
  expect(logged.filter((r) => r.method === "POST" && r.path.endsWith("/codex-login") && String(r.query).includes("wait_ms=15000"))).not.toHaveLength(0);
  await call("POST", `/api/standin/logins/${rid}`, { status: "authenticated", account: "abcdefghi@example.com" });
  await expect(dialog).toHaveAttribute("data-phase", "authenticated");
  await expect(page.getByTestId("device-login-account")).toHaveText("当前账号 abc***hi@example.com");
  await expect(page.getByTestId("node-runtime-codex-account")).toHaveText("abc***hi@example.com");
  await page.getByTestId("device-login-close").click();
  await expect(dialog).toHaveCount(0);

  // A second sign-in left before it is authorised is cancelled on the Hub.
  await call("DELETE", "/api/standin/requests");
  await page.getByTestId("node-runtime-codex-login").click();
  await expect(dialog).toHaveAttribute("data-phase", "awaiting");
  await page.getByTestId("device-login-close").click();
  await expect.poll(async () => {
    const requests = (await call<{ requests: Array<{ method: string; path: string; query?: string }> }>("GET", "/api/standin/requests")).requests;
    const second = requests.find((r) => r.method === "GET" && r.path.includes("/codex-login/"));
    return second ? (await call<{ login: { status: string } }>("GET", `/api/standin/logins/${second.path.split("/").pop()!}`)).login.status : "";
  }).toBe("cancelled");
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

test("the scheduled tab narrows to one node, copies a plan with a watcher, and proposes an edit of a machine's crontab", async () => {
  await call("POST", "/api/scheduled-tasks", { network_id: ann.network, name: "写作周报", target_node_id: ids["dev-writer"], task: "写周报", timezone: "Asia/Shanghai", schedule: { type: "daily", time: "17:00" } });
  // Coming back to the tab reads the list again, the new plan with it.
  await page.getByTestId("scheduled-tab-machine").click();
  await page.getByTestId("scheduled-tab-hub").click();
  const rows = page.getByTestId("scheduled-row");
  await expect(rows).toHaveCount(2);
  await page.getByTestId("scheduled-node-filter").selectOption({ label: "ops-deploy（1）" });
  await expect(rows).toHaveText([/^周报汇总/]);

  await rows.first().click();
  await page.getByTestId("scheduled-copy").click();
  const editor = page.getByTestId("schedule-editor");
  await expect(editor.getByTestId("schedule-name")).toHaveValue("周报汇总 副本");
  await editor.getByTestId("schedule-watcher-ann").click();
  await editor.getByTestId("schedule-save").click();
  await expect(editor).toHaveCount(0);
  const listed = await call<{ scheduled_tasks: Array<Record<string, unknown>> }>("GET", `/api/scheduled-tasks?network_id=${ann.network}`);
  expect(listed.scheduled_tasks.find((x) => x.name === "周报汇总 副本")).toMatchObject({ target_node_id: ids[ALIAS], watchers: [ann.userId], schedule: { type: "weekly", time: "18:00", weekdays: [1, 2, 3, 4, 5] } });
  await expect(page.getByTestId("scheduled-watchers")).toHaveText("关注人: ann");

  await call("POST", "/api/standin/sessions", {
    network_id: ann.network,
    alias: ALIAS,
    status: "idle",
    updated_at: "2026-12-31 09:30:00",
    node_id: ids[ALIAS],
    runtime: "codex",
    hostname: "build-01",
    external_schedules: {
      observed_at: "2026-12-31T09:30:00Z",
      schedules: [
        { id: "cron-1", name: "清理构建缓存", kind: "cron", frequency: "0 3 * * *", enabled: true, revision: 2 },
        { id: "svc-1", name: "日志轮转", kind: "systemd", frequency: "daily", enabled: false },
      ],
    },
  });
  await page.getByTestId("scheduled-tab-machine").click();
  await page.getByTestId("scheduled-node-filter").selectOption("");
  const machineRows = page.getByTestId("scheduled-machine-row");
  await expect(machineRows).toHaveCount(2);
  // Only the entry the node versions can be edited.
  await expect(machineRows.filter({ hasText: "日志轮转" }).getByTestId("scheduled-machine-edit")).toHaveCount(0);
  await page.getByTestId("scheduled-machine-filter-disabled").click();
  await expect(machineRows).toHaveText([/^日志轮转/]);
  await page.getByTestId("scheduled-machine-filter-all").click();

  await machineRows.filter({ hasText: "清理构建缓存" }).getByTestId("scheduled-machine-edit").click();
  const cron = page.getByTestId("scheduled-machine-cron");
  await cron.fill("0 3 * *");
  await expect(page.getByTestId("scheduled-machine-problem")).toHaveText("cron 表达式应为 5 段，只含数字、*、/、, 和 -");
  await cron.fill("30 4 * * 1-5");
  await page.getByTestId("scheduled-machine-submit").click();
  await expect(page.getByTestId("scheduled-machine-note")).toContainText("意向已提交");
  await expect(page.getByTestId("scheduled-machine-intent")).toHaveText(["清理构建缓存 · cron 改为 30 4 * * 1-5待节点领取"]);
  const edits = await call<{ edits: Array<Record<string, unknown>> }>("GET", `/api/nodes/${ids[ALIAS]}/external-schedule-edits?network_id=${ann.network}`);
  expect(edits.edits).toMatchObject([{ schedule_id: "cron-1", base_revision: 2, patch: { cron: "30 4 * * 1-5" }, status: "pending" }]);
  await page.mouse.move(1190, 790);
  await expect(page).toHaveScreenshot("scheduled-machine-edit-proposed.png");

  // A second edit while the first still waits is refused with the Hub's reason.
  await machineRows.filter({ hasText: "清理构建缓存" }).getByTestId("scheduled-machine-edit").click();
  await page.getByTestId("scheduled-machine-enabled").uncheck();
  await page.getByTestId("scheduled-machine-submit").click();
  await expect(page.getByTestId("scheduled-machine-problem")).toHaveText("已有一条待应用的编辑意向，等节点确认后再试。");
});

test("dark and narrow pictures of the scheduled tab, the node's permissions and schedules, and its runtime accounts", async () => {
  test.setTimeout(120000);
  const shot = async (name: string, mask: Locator[] = []) => {
    await page.mouse.move(1, 790);
    await expect(page).toHaveScreenshot(name, { mask: [...mask, page.getByTestId("node-diagnostic")] });
  };
  const narrow = () => page.setViewportSize({ width: 360, height: 800 });
  const wide = () => page.setViewportSize({ width: 1200, height: 800 });

  // The scheduled tab: the list beside the chosen plan, stacked when narrow.
  // A change of scheme or layout mounts the screen anew, so the plan is chosen again.
  // The refused machine edit of the case above is still open.
  await page.keyboard.press("Escape");
  await page.getByTestId("scheduled-tab-hub").click();
  await page.getByTestId("scheduled-node-filter").selectOption("");
  const weekly = page.getByTestId("scheduled-row").filter({ has: page.getByText("周报汇总", { exact: true }) });
  const pick = async () => {
    await expect(page.getByTestId("scheduled-row")).toHaveCount(3);
    await weekly.click();
    await expect(page.getByTestId("scheduled-detail")).toContainText("汇总本周的部署记录");
    await expect(page.getByTestId("scheduled-run")).toHaveCount(1);
  };
  const times = () => [page.getByTestId("scheduled-row-when"), page.getByTestId("scheduled-run")];
  await pick();
  await shot("scheduled-hub-master-detail.png", times());
  await setScheme("dark");
  await pick();
  await shot("scheduled-hub-master-detail-dark.png", times());
  await setScheme("light");
  await narrow();
  await pick();
  await page.getByTestId("scheduled-detail").evaluate((el) => el.scrollIntoView({ block: "start" }));
  await shot("scheduled-hub-stacked-narrow.png", times());
  await wide();

  await page.getByTestId("rail-agents").click();
  await page.getByTestId(`agent-row-${ALIAS}`).click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", "ready");

  // Permissions, simple and advanced; the owner's id is new in every run.
  await openSection("permissions");
  const permsReady = async () => {
    await expect(page.getByTestId("node-perms-reach")).toHaveAttribute("data-current", "custom");
    await expect(page.getByTestId("node-perms-audit-row").first()).toBeVisible();
  };
  const advanced = async (name: string) => {
    await page.getByTestId("node-perms-advanced").click();
    await expect(page.getByTestId("node-perms-grant")).toHaveText(["定时任务 · 全网 · 可改×"]);
    await page.getByTestId("node-perms-grants").evaluate((el) => el.scrollIntoView({ block: "end" }));
    await shot(name, [page.getByTestId("node-perms-input-senders"), page.getByTestId("node-perms-audit-time")]);
  };
  await setScheme("dark");
  await permsReady();
  await shot("node-permissions-simple-dark.png", [page.getByTestId("node-perms-audit-time")]);
  await advanced("node-permissions-advanced-dark.png");
  await setScheme("light");
  await narrow();
  await permsReady();
  await shot("node-permissions-simple-narrow.png", [page.getByTestId("node-perms-audit-time")]);
  await advanced("node-permissions-advanced-narrow.png");
  await wide();

  // The node's schedules and a new one's editor.
  await openSection("schedules");
  const schedules = async (suffix: string) => {
    await expect(page.getByTestId("node-schedule-row")).toHaveCount(2);
    await shot(`node-schedules-${suffix}.png`, [page.getByTestId("node-schedule-when")]);
    await page.getByTestId("node-schedule-new").click();
    await expect(page.getByTestId("schedule-editor")).toBeVisible();
    await shot(`node-schedule-editor-${suffix}.png`);
    await page.keyboard.press("Escape");
    await expect(page.getByTestId("schedule-editor")).toHaveCount(0);
  };
  await setScheme("dark");
  await schedules("dark");
  await setScheme("light");
  await narrow();
  await schedules("narrow");
  await wide();

  // A spent Codex quota beside the account, then the sign-in dialogs.
  await call("POST", `/api/standin/nodes/${ids[ALIAS]}/fields`, {
    codex_quota: { observed_at: new Date().toISOString(), plan: "plus", windows: [{ window_minutes: 300, used_pct: 97, remaining_pct: 3 }, { window_minutes: 10080, used_pct: 100, remaining_pct: 0 }] },
    agy_quota: {
      status: "ok",
      observed_at: new Date().toISOString(),
      weekly_remaining_pct: 3,
      five_hour_remaining_pct: 42,
      active_group: "claude and gpt models",
      groups: [
        { name: "claude and gpt models", buckets: [{ id: "cw", window: "weekly", remaining_pct: 3 }, { id: "c5", window: "5h", remaining_pct: 42 }] },
        { name: "gemini models", buckets: [{ id: "gw", window: "weekly", remaining_pct: 64 }] },
      ],
    },
  });
  await openSection("rules");
  await openSection("model");
  const quota = page.getByTestId("node-runtime-codex-quota");
  await expect(quota).toContainText("已用完", { timeout: 15000 });
  const accounts = async (suffix: string) => {
    await expect(quota).toContainText("已用完", { timeout: 15000 });
    await expect(page.getByTestId("node-runtime-agy-summary")).toHaveAttribute("data-tone", "critical");
    await shot(`runtime-quota-spent${suffix}.png`, [page.getByTestId("node-runtime-agy-age")]);
    await page.getByTestId("node-runtime-codex-login").click();
    await expect(page.getByTestId("device-login")).toHaveAttribute("data-phase", "awaiting");
    await expect(page.getByTestId("device-login-code")).toHaveText("ABCD-1234");
    if (suffix) await shot(`codex-device-login${suffix}.png`, [page.getByTestId("device-login-countdown"), page.getByTestId("node-runtime-agy-age")]);
    await page.getByTestId("device-login-close").click();
    await expect(page.getByTestId("device-login")).toHaveCount(0);
    await page.getByTestId("node-runtime-agy-login").click();
    await expect(page.getByTestId("agy-login")).toHaveAttribute("data-phase", "ready");
    await shot(`agy-login-dialog${suffix}.png`, [page.getByTestId("node-runtime-agy-age")]);
    await page.keyboard.press("Escape");
    await expect(page.getByTestId("agy-login")).toHaveCount(0);
  };
  await accounts("");
  await setScheme("dark");
  await accounts("-dark");
  await setScheme("light");
  await narrow();
  await accounts("-narrow");
  await wide();
});

