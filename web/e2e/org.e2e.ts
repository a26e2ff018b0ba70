// The organisation tab in a real page over the real core and the stand-in
// Hub: reached from the rail, a new department, an agent placed in it and the
// chart that follows; a refused move that puts the agent back; and the
// baselines of the chart and the tree; an administrator's department panel
// beside the agents, with a department's group chat following a move and a
// department deleted once empty; the matrix's live flow read on from its
// cursor, resting while hidden and falling back to the task list.
import { expect, test, type Browser, type Page } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount as Account } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startCoreAndHub, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;

test.beforeAll(async () => {
  ({ core, hub } = await startCoreAndHub({ TESSIVA_STANDIN_CAPABILITIES: '["chat_groups"]' }));
});

test.afterAll(() => stopSpecStack({ core, hub }));

test.afterEach(async () => {
  expect(core.violations).toEqual([]);
});

const NOW = new Date("2026-03-12T09:30:00+08:00");
const HOUR = 3600000;

let accounts = 0;
const account = (prefix: string) => registerAccount(hub, `${prefix}${++accounts}`, "org-password-9");
const call = <T = Record<string, unknown>>(who: Account, method: string, path: string, body?: unknown) => hubCall<T>(hub, who.token, method, path, body);
const cfgOf = (who: Account) => ({ serverUrl: hub.origin, token: who.token, networkId: who.network, username: who.username, profileId: `p-${who.username}` });

interface Seeded {
  alias: string;
  status?: string;
  departmentId?: string;
  daysAgo?: number;
}

// Agent nodes of the account's network, owned by the account, with their
// status sessions; returns alias → node id.
async function seedAgents(who: Account, agents: Seeded[]): Promise<Record<string, string>> {
  const ids: Record<string, string> = {};
  for (const a of agents) {
    await call(who, "POST", "/api/auth/node-token", { network_id: who.network, node_name: a.alias });
    const nodes = await call<{ nodes: Array<{ node_id: string }> }>(who, "GET", `/api/nodes?network_id=${encodeURIComponent(who.network)}&alias=${encodeURIComponent(a.alias)}`);
    const id = nodes.nodes[0].node_id;
    ids[a.alias] = id;
    await call(who, "POST", `/api/standin/nodes/${encodeURIComponent(id)}/fields`, {
      owner_user_id: who.userId,
      lifecycle_state: a.status ? "active" : "paused",
      updated_at: new Date(NOW.getTime() - (a.daysAgo ?? 0) * 24 * HOUR - HOUR).toISOString(),
      ...(a.departmentId ? { department_id: a.departmentId } : {}),
    });
    if (a.status) await call(who, "POST", "/api/standin/sessions", { network_id: who.network, alias: a.alias, status: a.status });
  }
  return ids;
}

async function openMain(browser: Browser, scheme: "light" | "dark" = "light"): Promise<Page> {
  const context = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai", reducedMotion: "reduce" });
  await context.addInitScript(
    ([mode]) => {
      localStorage.setItem("theme_mode_v1", mode);
      localStorage.setItem("ravo.language.v1", "zh");
    },
    [scheme] as const,
  );
  const page = await core.openWindow(context, "main");
  await page.clock.setFixedTime(NOW);
  return page;
}

const agentRow = (page: Page, alias: string) => page.getByTestId("org-agent-row").filter({ hasText: alias });
const treeRow = (page: Page, name: string) => page.getByTestId("org-tree-row").filter({ hasText: name });

test("from the rail: create a department, place an agent in it, and the chart follows", async ({ browser }) => {
  const ann = await account("organn");
  const ids = await seedAgents(ann, [{ alias: "writer", status: "working" }, { alias: "reviewer" }]);
  const page = await openMain(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(ann) });
    await page.getByTestId("rail-org").click();
    const screen = page.getByTestId("org-screen");
    await expect(screen).toHaveAttribute("data-network-id", ann.network);
    await expect(page.getByTestId("org-summary")).toHaveText("0 个部门 · 2 个未归属");
    await expect(page.getByTestId("org-agent-row")).toHaveCount(2);

    await page.getByTestId("org-create-root").click();
    await page.getByTestId("org-department-name").fill("研发中心");
    await page.getByTestId("org-department-submit").click();
    await expect(page.getByTestId("org-notice")).toHaveText("已创建「研发中心」");
    await expect(treeRow(page, "研发中心")).toBeVisible();
    await expect(page.getByTestId("org-summary")).toHaveText("1 个部门 · 2 个未归属");

    // The new department is selected and empty; the agent is placed from
    // the unassigned list.
    await page.getByTestId("org-tree-unassigned").click();
    const departmentId = await treeRow(page, "研发中心").getAttribute("data-department-id");
    await agentRow(page, "writer").getByTestId("org-agent-department").selectOption(departmentId!);
    await expect(page.getByTestId("org-notice")).toHaveText("已保存到 Hub。");
    await expect(agentRow(page, "writer")).toHaveCount(0);
    await expect(page.getByTestId("org-summary")).toHaveText("1 个部门 · 1 个未归属");
    await expect(treeRow(page, "研发中心").getByTestId("org-tree-count")).toHaveText("1");
    const stored = await call<{ nodes: Array<{ department_id?: string }> }>(ann, "GET", `/api/nodes?node_id=${encodeURIComponent(ids.writer)}`);
    expect(stored.nodes[0].department_id).toBe(departmentId);

    // The rest goes in by bulk placement, after the text of what is written.
    await page.getByTestId("org-bulk-open").click();
    await expect(page.getByTestId("org-bulk-text")).toHaveText(
      "将当前匹配的 1 个未归属 Agent 归入「研发中心」。确认后写入 Hub，需要管理员或部门负责人权限；不会改变负责人的部门。",
    );
    await page.getByTestId("org-bulk-run").click();
    await expect(page.getByTestId("org-notice")).toHaveText("已归入 1 个，失败 0 个。");
    await expect(page.getByTestId("org-summary")).toHaveText("1 个部门 · 0 个未归属");

    await treeRow(page, "研发中心").click();
    await expect(agentRow(page, "writer")).toBeVisible();
    await page.getByTestId("org-tab-showcase").click();
    const column = page.getByTestId("org-showcase-column").filter({ hasText: "研发中心" });
    await expect(column.getByTestId("org-showcase-counts")).toHaveText("2 个 Agent · 1 在跑");
    await expect(page.getByTestId("org-showcase-stat-unassigned")).toContainText("0");
  } finally {
    await page.context().close();
  }
});

test("a move the Hub refuses goes back, with the reason", async ({ browser }) => {
  const bea = await account("orgbea");
  await call(bea, "POST", `/api/networks/${encodeURIComponent(bea.network)}/departments`, { id: "ops", name: "运维" });
  await seedAgents(bea, [{ alias: "deployer" }]);
  await call(bea, "POST", "/api/standin/faults", { method: "PUT", path_prefix: `/api/networks/${bea.network}/nodes/`, status: 403, times: 1 });
  const page = await openMain(browser);
  try {
    await mount(page, "org", { cfg: cfgOf(bea) });
    await page.getByTestId("org-tree-unassigned").click();
    await agentRow(page, "deployer").getByTestId("org-agent-department").selectOption("ops");
    await expect(page.getByTestId("org-notice")).toHaveText("只有管理员或部门负责人能调整");
    await expect(agentRow(page, "deployer").getByTestId("org-agent-department")).toHaveValue("__unassigned__");
    await expect(treeRow(page, "运维").getByTestId("org-tree-count")).toHaveText("0");
  } finally {
    await call(bea, "DELETE", "/api/standin/faults");
    await page.context().close();
  }
});

test("a return paints the remembered organisation while the Hub is still reading", async ({ browser }) => {
  const cai = await account("orgcai");
  await call(cai, "POST", `/api/networks/${encodeURIComponent(cai.network)}/departments`, { id: "qa", name: "测试组" });
  await seedAgents(cai, [{ alias: "checker", departmentId: "qa" }]);
  const page = await openMain(browser);
  try {
    await mount(page, "org", { cfg: cfgOf(cai) });
    await expect(treeRow(page, "测试组").getByTestId("org-tree-count")).toHaveText("1");
    await expect(page.getByTestId("org-screen")).not.toHaveAttribute("data-loading", "true");

    await call(cai, "POST", "/api/standin/faults", { method: "GET", path: "/api/requirements/people/directory", delay_ms: 3000, times: 1 });
    await mount(page, "org", { cfg: cfgOf(cai) });
    // Drawn from memory while the held directory read is still out: the
    // rows are there during the read, not only after it.
    await expect(page.locator('[data-testid="org-screen"][data-loading="true"] [data-testid="org-tree-row"]')).toHaveCount(1);
    await expect(page.getByTestId("org-screen")).not.toHaveAttribute("data-loading", "true", { timeout: 10000 });
  } finally {
    await call(cai, "DELETE", "/api/standin/faults");
    await page.context().close();
  }
});

test("a read that fails twice says why, and that it was retried", async ({ browser }) => {
  const dan = await account("orgdan");
  await call(dan, "POST", "/api/standin/faults", { method: "GET", path: `/api/networks/${dan.network}/departments`, status: 502, times: 0 });
  const page = await openMain(browser);
  try {
    await mount(page, "org", { cfg: cfgOf(dan) });
    await expect(page.getByTestId("org-failed")).toContainText("组织架构没有读到");
    await expect(page.getByTestId("org-failed")).toContainText("原因：HTTP 502。已经自动重试过一次。");
    const log = await call<{ requests: Array<{ method: string; path: string }> }>(dan, "GET", "/api/standin/requests");
    expect(log.requests.filter((r) => r.method === "GET" && r.path === `/api/networks/${dan.network}/departments`)).toHaveLength(2);

    await call(dan, "DELETE", "/api/standin/faults");
    await page.getByTestId("org-failed").getByRole("button").click();
    await expect(page.getByTestId("org-summary")).toHaveText("0 个部门 · 0 个未归属");
  } finally {
    await call(dan, "DELETE", "/api/standin/faults");
    await page.context().close();
  }
});

test("on a phone: the agents that need attention, and a search that leads to a department", async ({ browser }) => {
  const fin = await account("orgfin");
  await call(fin, "POST", `/api/networks/${encodeURIComponent(fin.network)}/departments`, { id: "ops", name: "运维" });
  await seedAgents(fin, [{ alias: "stuck-bot", status: "blocked", departmentId: "ops" }, { alias: "helper", status: "working" }]);
  const page = await openMain(browser);
  try {
    await page.setViewportSize({ width: 390, height: 844 });
    await mount(page, "org", { cfg: cfgOf(fin), narrow: true });
    const attention = page.getByTestId("org-phone-attention-row");
    await expect(attention).toHaveCount(1);
    await expect(attention).toContainText("stuck-bot");
    await expect(attention).toContainText("卡住了");
    await page.getByTestId("org-phone-search").fill("运");
    await expect(page.getByTestId("org-phone-attention")).toHaveCount(0);
    await page.getByTestId("org-phone-hit-department").filter({ hasText: "运维" }).click();
    await expect(page.getByTestId("org-agents-title")).toHaveText("运维");
    await expect(agentRow(page, "stuck-bot")).toBeVisible();
    await page.getByTestId("org-phone-search").fill("没有这个");
    await expect(page.getByTestId("org-phone-hits")).toHaveText("没有找到");

    // The owner's "成员与部门": the tree first, then one department's page.
    await page.getByTestId("org-phone-departments").click();
    const sheet = page.getByTestId("org-phone-departments-sheet");
    await sheet.getByTestId("department-row").filter({ hasText: "运维" }).click();
    await expect(sheet.getByTestId("department-title")).toHaveText("运维");
    await expect(sheet.getByTestId("department-tree")).toHaveCount(0);
    await expect(sheet.getByTestId("department-tab-tasks")).toHaveText("本部门任务");
    await expect(sheet.getByTestId("department-group")).toContainText("这个部门还没有群");
    await expect(page).toHaveScreenshot("org-phone-department-page-light.png");
    await sheet.getByTestId("department-back").click();
    await expect(sheet.getByTestId("department-row")).toHaveText(["运维0", "未分配部门的成员1"]);
  } finally {
    await page.context().close();
  }
});

test("an administrator's department panel: the department's group chat follows a move, and an emptied department is deleted", async ({ browser }) => {
  // A name of its own: the baseline shows it.
  const dora = await registerAccount(hub, "org-people-dora", "org-password-9");
  const member = async (username: string, display_name: string) =>
    (await call<{ user: { user_id: string } }>(dora, "POST", "/api/admin/users", { username, password: "member-pass-9", display_name, network_id: dora.network })).user.user_id;
  const amy = await member(`amy-${dora.username}`, "艾米");
  const lin = await member(`lin-${dora.username}`, "林");
  const departments = `/api/networks/${encodeURIComponent(dora.network)}/departments`;
  await call(dora, "POST", departments, { id: "rnd", name: "研发" });
  await call(dora, "POST", departments, { id: "web", name: "前端", parent_id: "rnd" });
  await call(dora, "POST", departments, { id: "ops", name: "运维" });
  await call(dora, "PUT", `/api/networks/${encodeURIComponent(dora.network)}/members/${amy}/department`, { department_id: "web" });
  const groupOf = async () => (await call<{ members: Array<{ user_id: string; source: string }> }>(dora, "GET", `${departments}/rnd/group`)).members.map((m) => [m.user_id, m.source]).sort();
  const page = await openMain(browser);
  try {
    await mount(page, "org", { cfg: cfgOf(dora) });
    await page.getByTestId("org-people-toggle").click();
    const panel = page.getByTestId("org-department-people");
    const row = (id: string) => panel.locator(`[data-testid="department-row"][data-id="${id}"]`);
    const person = (name: string) => panel.getByTestId("department-member").filter({ hasText: name });
    const group = panel.getByTestId("department-group");
    // Selecting on the page selects in the panel.
    await treeRow(page, "研发").click();
    await expect(panel.getByTestId("department-title")).toHaveText("研发");
    await expect(group).toContainText("建群后,本部门(含下级部门)的成员和各部门负责人会自动加入,调动部门时自动进出。");
    await group.getByTestId("department-group-create").click();
    await expect(group.getByTestId("department-group-notice")).toHaveText("已建群「研发」");
    await expect(group.getByTestId("department-group-member")).toHaveText(["艾米部门", /手动/]);
    expect(await groupOf()).toEqual([[amy, "department"], [dora.userId, "manual"]].sort());

    // 艾米 moves from 前端 to 运维: out of 研发's group.
    await row("web").click();
    await expect(page.getByTestId("org-agents-title")).toHaveText("研发 / 前端");
    await person("艾米").getByTestId("department-member-move").selectOption("ops");
    await expect(panel.getByTestId("department-notice")).toHaveText("已调动 艾米");
    await row("rnd").click();
    await expect(group.getByTestId("department-group-member")).toHaveCount(1);
    expect(await groupOf()).toEqual([[dora.userId, "manual"]]);

    // 林 is added to 前端 through the picker, and joins the group.
    await row("web").click();
    await panel.getByTestId("department-add-member").click();
    await page.getByTestId("department-add-search").fill("林");
    await expect(page.getByTestId("department-add-pick")).toHaveText(["林未分配部门"]);
    await page.getByTestId("department-add-pick").click();
    await expect(panel.getByTestId("department-notice")).toHaveText("已把 林 加入「前端」");
    await row("rnd").click();
    await expect(group.getByTestId("department-group-member").first()).toHaveText("林部门");
    expect(await groupOf()).toEqual([[dora.userId, "manual"], [lin, "department"]].sort());
    await expect(panel).toHaveScreenshot("org-department-people-group-light.png");

    // 运维 holds 艾米, so it cannot go until she is out.
    await row("ops").click();
    await expect(panel.getByTestId("department-delete")).toBeDisabled();
    await expect(panel.getByTestId("department-delete-blocked")).toHaveText("部门里还有 1 个成员,先移走才能删除");
    await person("艾米").getByTestId("department-member-unassign").click();
    await expect(panel.getByTestId("department-delete")).toBeEnabled();
    await panel.getByTestId("department-delete").click();
    await page.getByTestId("org-department-submit").click();
    await expect(panel.getByTestId("department-notice")).toHaveText("已删除「运维」");
    await expect(row("ops")).toHaveCount(0);
    await expect(treeRow(page, "运维")).toHaveCount(0);
    // A new top-level department with an id of the administrator's choosing.
    await panel.getByTestId("department-new-root").click();
    await page.getByTestId("org-department-name").fill("测试");
    await page.getByTestId("org-department-id").fill("qa");
    await page.getByTestId("org-department-submit").click();
    await expect(panel.getByTestId("department-title")).toHaveText("测试");
    const left = await call<{ departments: Array<{ id: string }> }>(dora, "GET", departments);
    expect(left.departments.map((d) => d.id).sort()).toEqual(["qa", "rnd", "web"]);
  } finally {
    await page.context().close();
  }
});

// Three product lines, two of them with sub-departments, and agents in
// several states.
async function seedShowcase(who: Account): Promise<void> {
  const departments = [
    { id: "prod", name: "产品与设计" },
    { id: "prod-ux", name: "体验设计", parent_id: "prod" },
    { id: "eng", name: "研发中心" },
    { id: "eng-web", name: "前端组", parent_id: "eng" },
    { id: "eng-core", name: "核心引擎", parent_id: "eng" },
    { id: "ops", name: "运维与安全" },
  ];
  for (const [i, d] of departments.entries()) await call(who, "POST", `/api/networks/${encodeURIComponent(who.network)}/departments`, { ...d, sort: i });
  await seedAgents(who, [
    { alias: "需求梳理", departmentId: "prod", status: "working" },
    { alias: "视觉稿", departmentId: "prod-ux" },
    { alias: "架构师", departmentId: "eng", status: "online" },
    { alias: "web-builder", departmentId: "eng-web", status: "working" },
    { alias: "h5-helper", departmentId: "eng-web", daysAgo: 9 },
    { alias: "engine", departmentId: "eng-core", status: "running" },
    { alias: "巡检员", departmentId: "ops", status: "blocked" },
    { alias: "archiver" },
  ]);
  // Two hand-overs of the last minutes, one of them answered with what it delivered.
  await call(who, "POST", "/api/standin/tasks", {
    network_id: who.network,
    rows: [
      // Times of the Hub's own clock, a minute apart, so the order is fixed.
      { from_name: "架构师", to_name: "engine", content: "评估缓存方案", status: "running", created_at: new Date(Date.now() - 120000).toISOString() },
      { from_name: "需求梳理", to_name: "web-builder", content: "把登录页改成新版", status: "replied", result: "已提交 PR #128，见需求卡 #4521", created_at: new Date(Date.now() - 60000).toISOString() },
    ],
  });
}

// Hand-overs of the page's own ten minutes for the live map: two from
// product to engineering, one from the scheduler, one inside engineering,
// and one too old to count.
async function seedMapTraffic(who: Account): Promise<void> {
  const at = (minutes: number) => new Date(NOW.getTime() - minutes * 60000).toISOString();
  await call(who, "POST", "/api/standin/tasks", {
    network_id: who.network,
    rows: [
      { from_name: "需求梳理", to_name: "web-builder", content: "登录页文案", status: "replied", result: "好了", created_at: at(2) },
      { from_name: "需求梳理", to_name: "engine", content: "缓存评估", status: "running", created_at: at(3) },
      { from_name: "scheduler", to_name: "巡检员", content: "每日巡检", status: "running", created_at: at(1) },
      { from_name: "web-builder", to_name: "engine", content: "接口联调", status: "running", created_at: at(4) },
      { from_name: "架构师", to_name: "视觉稿", content: "旧的一单", status: "replied", created_at: at(20) },
    ],
  });
}

test("the live map: work between departments as arrows, the scheduler from the core, a department opened inside, an avatar into its chat", async ({ browser }) => {
  const eve = await account("orgeve");
  await seedShowcase(eve);
  await seedMapTraffic(eve);
  const page = await openMain(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(eve) });
    await page.getByTestId("rail-org").click();
    await page.getByTestId("org-tab-map").click();
    const arrows = page.getByTestId("org-map-arrow");
    await expect(page.getByTestId("org-map-traffic")).toHaveText("近 10 分钟跨团队派活 3 次");
    await expect(arrows).toHaveCount(2);
    await expect(page.locator('[data-testid="org-map-arrow"][data-from="prod"][data-to="eng"]')).toHaveAttribute("data-count", "2");
    await expect(page.locator('[data-testid="org-map-arrow"][data-from="__core__"][data-to="ops"]')).toHaveAttribute("data-count", "1");
    await expect(page.getByTestId("org-map-cluster")).toHaveCount(4);
    // Read through the task list of the network, without its statistics.
    const log = await call<{ requests: Array<{ method: string; path: string; query: string }> }>(eve, "GET", "/api/standin/requests");
    const read = log.requests.find((r) => r.path === "/api/tasks" && r.query.includes("limit=80"));
    expect(read?.query).toContain("skip_stats=1");
    expect(read?.query).toContain(`network_id=${eve.network}`);

    // Inside engineering its teams trade, and the outside comes from the core.
    await page.locator('[data-testid="org-map-cluster"][data-cluster-id="eng"]').getByTestId("org-map-drill").click();
    await expect(page.getByTestId("org-map-cluster")).toHaveCount(3);
    await expect(page.locator('[data-testid="org-map-arrow"][data-from="eng-web"][data-to="eng-core"]')).toHaveCount(1);
    await expect(page.locator('[data-testid="org-map-arrow"][data-from="__core__"]')).toHaveCount(2);
    await page.getByTestId("org-map-all").click();
    await expect(page.getByTestId("org-map-cluster")).toHaveCount(4);

    // A flow entry of the matrix opens the whole task; a task the Hub does
    // not give shows the flow's own summary.
    await page.getByTestId("org-tab-matrix").click();
    const dialog = page.getByTestId("org-collab-dialog");
    await call(eve, "POST", "/api/standin/faults", { method: "GET", path: "/api/tasks", status: 502, times: 0 });
    await page.getByTestId("org-flow-row").filter({ hasText: "架构师" }).click();
    await expect(dialog.getByTestId("org-collab-state")).toHaveText("暂未拉取到完整详情，以下为实时摘要");
    await expect(dialog.getByTestId("org-collab-sent")).toContainText("评估缓存方案");
    await expect(dialog.getByTestId("org-collab-reply")).toContainText("等待执行回复…");
    await call(eve, "DELETE", "/api/standin/faults");
    await dialog.getByTestId("org-collab-close").click();
    await page.getByTestId("org-flow-row").filter({ hasText: "需求梳理" }).click();
    await expect(dialog.getByTestId("org-collab-reply")).toContainText("已提交 PR #128，见需求卡 #4521");
    await expect(dialog.getByTestId("org-collab-state")).toHaveCount(0);
    await expect(dialog.getByTestId("org-collab-file")).toHaveText(["PR #128", "#4521"]);
    await dialog.getByTestId("org-collab-open-chat").click();
    await expect(page.getByTestId("chat-screen")).toBeVisible();

    await page.getByTestId("rail-org").click();
    await page.getByTestId("org-tab-map").click();
    await page.locator('[data-testid="org-map-agent"][data-alias="巡检员"]').click();
    await expect(page.getByTestId("chat-screen")).toBeVisible();
  } finally {
    await call(eve, "DELETE", "/api/standin/faults");
    await page.context().close();
  }
});

test("the matrix's live flow reads on from its cursor, is told nothing changed, rests while hidden, and falls back to the task list on a Hub without it", async ({ browser }) => {
  const fay = await account("orgflow");
  await seedShowcase(fay);
  // The poll runs on the page's timers, so this page keeps the real time and
  // moves its clock by hand.
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce" });
  await context.addInitScript(() => localStorage.setItem("ravo.language.v1", "zh"));
  const page = await core.openWindow(context, "main");
  await page.clock.install();
  const logged = async (path: string) => (await call<{ requests: Array<{ method: string; path: string; query: string; status: number }> }>(fay, "GET", "/api/standin/requests")).requests.filter((r) => r.path === path && new URLSearchParams(r.query).get("network_id") === fay.network);
  const hidden = (on: boolean) =>
    page.evaluate((on) => {
      if (on) Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
      else delete (document as { visibilityState?: unknown }).visibilityState;
      document.dispatchEvent(new Event("visibilitychange"));
    }, on);
  try {
    await mount(page, "shell", { cfg: cfgOf(fay) });
    await page.getByTestId("rail-org").click();
    await page.getByTestId("org-tab-matrix").click();
    await expect(page.getByText("产品线 × 职能矩阵")).toBeVisible();
    await expect(page.getByTestId("org-flow-row")).toHaveCount(2);
    await expect.poll(async () => (await logged("/api/org/live-flow")).length).toBe(1);
    const [first] = await logged("/api/org/live-flow");
    expect(first.query).not.toContain("since=");
    expect(first.query).toContain("include_scheduled=0");

    // The next reads ask only for what is newer; the second time round the
    // Hub has nothing new and says so without a body.
    await page.clock.runFor(12000);
    await expect.poll(async () => (await logged("/api/org/live-flow")).length).toBe(2);
    await page.clock.runFor(12000);
    await expect.poll(async () => (await logged("/api/org/live-flow")).length).toBe(3);
    const reads = await logged("/api/org/live-flow");
    expect(reads.slice(1).map((r) => [new URLSearchParams(r.query).has("since"), r.status])).toEqual([
      [true, 200],
      [true, 304],
    ]);
    await expect(page.getByTestId("org-flow-row")).toHaveCount(2);

    // A hidden page asks nothing, however long it waits.
    await hidden(true);
    await page.clock.runFor(36000);
    expect(await logged("/api/org/live-flow")).toHaveLength(3);

    // Back on screen against a Hub without the endpoint: the flow comes from
    // the network's recent tasks, and the endpoint is not asked again.
    await call(fay, "POST", "/api/standin/faults", { method: "GET", path: "/api/org/live-flow", status: 404, times: 0 });
    await hidden(false);
    await expect.poll(async () => (await logged("/api/org/live-flow")).length).toBe(4);
    await expect.poll(async () => (await logged("/api/tasks")).some((r) => r.query.includes("limit=40") && r.query.includes("skip_stats=1"))).toBe(true);
    await expect(page.getByTestId("org-flow-row")).toHaveCount(2);
    // The wake-up read shifts the round by less than one interval.
    await page.clock.runFor(24000);
    await expect.poll(async () => (await logged("/api/tasks")).filter((r) => r.query.includes("limit=40")).length).toBeGreaterThanOrEqual(2);
    expect(await logged("/api/org/live-flow")).toHaveLength(4);
  } finally {
    await call(fay, "DELETE", "/api/standin/faults");
    await context.close();
  }
});

for (const scheme of ["light", "dark"] as const) {
  test(`baselines, ${scheme}: the organisation chart, the matrix of a line and the tree`, async ({ browser }) => {
    // A name of its own, so that the owner line reads the same however many
    // tests ran before.
    const who = await registerAccount(hub, `org-shot-${scheme}`, "org-password-9");
    await seedShowcase(who);
    await seedMapTraffic(who);
    const page = await openMain(browser, scheme);
    try {
      await mount(page, "org", { cfg: cfgOf(who), tab: "showcase" });
      await expect(page.getByTestId("org-showcase-column")).toHaveCount(3);
      await expect(page.getByTestId("org-showcase-stat-running")).toContainText("5");
      await expect(page).toHaveScreenshot(`org-showcase-${scheme}.png`);
      await page.getByTestId("org-tab-matrix").click();
      await page.getByTestId("org-matrix-drill").filter({ hasText: "研发中心" }).click();
      await expect(page.locator('[data-testid="org-matrix-row"][data-row-kind="direct"]')).toHaveText(/直属/);
      await expect(page.getByTestId("org-matrix-summary")).toHaveText("3 在跑 · 4 个 Agent · 3 条产品线");
      await expect(page.getByTestId("org-flow-deliverable")).toHaveText(["PR #128", "#4521"]);
      await expect(page).toHaveScreenshot(`org-matrix-line-${scheme}.png`);
      await page.getByTestId("org-flow-row").filter({ hasText: "需求梳理" }).click();
      await expect(page.getByTestId("org-collab-file")).toHaveText(["PR #128", "#4521"]);
      await expect(page).toHaveScreenshot(`org-collab-${scheme}.png`);
      await page.getByTestId("org-collab-close").click();
      await page.getByTestId("org-tab-tree").click();
      await treeRow(page, "前端组").click();
      await expect(page.getByTestId("org-agent-row")).toHaveCount(2);
      await treeRow(page, "研发中心").getByTestId("org-tree-menu").click();
      await expect(page.getByTestId("org-department-menu")).toBeVisible();
      await expect(page).toHaveScreenshot(`org-tree-menu-${scheme}.png`);
      await page.keyboard.press("Escape");
      await page.getByTestId("org-tab-map").click();
      await expect(page.getByTestId("org-map-arrow")).toHaveCount(2);
      await expect(page.getByTestId("org-map")).toHaveAttribute("data-paused", "true");
      await expect(page).toHaveScreenshot(`org-map-${scheme}.png`);
    } finally {
      await page.context().close();
    }
  });
}
