// The members page and the token-usage screen in the real shell, over the
// real core and the stand-in Hub: an owner creates an account and turns it
// into a viewer; the usage screen ranks the Hub's figures and draws one
// node's chart; and the baselines of both screens.
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { hubCall, hubRequest, registerAccount, type HubAccount as Account } from "./harness/hubAccounts";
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

const call = <T = Record<string, unknown>>(token: string, method: string, path: string, body?: unknown) => hubCall<T>(hub, token, method, path, body);

let accounts = 0;
const account = (prefix: string) => registerAccount(hub, `${prefix}${++accounts}`, "members-password-9");

const cfgOf = (who: Account) => ({ serverUrl: hub.origin, token: who.token, networkId: who.network, username: who.username, profileId: `p-${who.username}` });

const NOW = new Date("2026-03-12T09:30:00+08:00");

async function openPage(browser: Browser, scheme: "light" | "dark" = "light"): Promise<[BrowserContext, Page]> {
  const context = await browser.newContext({ locale: "zh-CN", reducedMotion: "reduce", colorScheme: scheme, timezoneId: "Asia/Shanghai" });
  await context.addInitScript(
    ([mode]) => {
      localStorage.setItem("theme_mode_v1", mode);
      localStorage.setItem("ravo.language.v1", "zh");
      // The desktop tour's card belongs to other pages' baselines.
      localStorage.setItem("ravo.desktop.guide.v1", "seen");
    },
    [scheme] as const,
  );
  return [context, await core.openWindow(context, "main")];
}

// Through the Hub section of the shell, as a user reaches it.
async function openFromHubSidebar(page: Page, who: Account, entry: "orgMembers" | "hubUsage") {
  await mount(page, "shell", { cfg: cfgOf(who), screen: { name: "server" } });
  await page.getByTestId(`hub-nav-${entry}`).click();
}

interface Member {
  user_id: string;
  username: string;
  role: string;
}
const membersOf = async (who: Account) => (await call<{ members: Member[] }>(who.token, "GET", `/api/networks/${who.network}/members`)).members;

test("an owner creates an account, and turning it into a viewer saves the role before read-only agent grants", async ({ browser }) => {
  const ann = await account("ann");
  const [context, page] = await openPage(browser);
  try {
    await openFromHubSidebar(page, ann, "orgMembers");
    const owner = page.locator(`[data-testid="member-row"][data-user="${ann.username}"]`);
    await expect(owner.getByTestId("member-role-label")).toHaveText("所有者");
    await expect(owner.getByTestId("member-remove")).toHaveCount(0);

    await page.getByTestId("members-create").click();
    const dialog = page.getByTestId("members-create-dialog");
    await dialog.getByTestId("members-create-username").fill("张三");
    await dialog.getByTestId("members-create-password").fill("1234567");
    await dialog.getByTestId("members-create-submit").click();
    await expect(dialog.getByTestId("members-create-error")).toHaveText("密码至少 8 位");
    await dialog.getByTestId("members-create-password").fill("zhang-pass-8");
    await dialog.getByTestId("members-create-submit").click();
    await expect(page.getByTestId("members-notice")).toHaveText("已创建 张三。把用户名和密码告诉对方即可登录，再给 TA 分配 Agent。");
    await expect(dialog).toHaveCount(0);
    const row = page.locator('[data-testid="member-row"][data-user="张三"]');
    await expect(row.getByTestId("member-role")).toHaveValue("member");

    const zhang = (await membersOf(ann)).find((m) => m.username === "张三")!;
    const grants = `/api/networks/${ann.network}/members/${zhang.user_id}/agent-grants`;
    await call(ann.token, "PUT", grants, { agent_access: "granted", grants: [{ node_id: "n-writer", can_message: true }] });
    await call(ann.token, "DELETE", "/api/standin/requests");

    await row.getByTestId("member-role").selectOption("viewer");
    await expect(page.getByTestId("members-notice")).toHaveText("已保存");
    await expect(row.getByTestId("member-role")).toHaveValue("viewer");
    await expect(row.getByTestId("member-access")).toHaveText("1 个 Agent");
    const log = (await call<{ requests: Array<{ method: string; path: string }> }>(ann.token, "GET", "/api/standin/requests")).requests;
    const writes = log.filter((r) => r.method === "PUT").map((r) => r.path);
    expect(writes).toEqual([`/api/networks/${ann.network}/members/${zhang.user_id}`, grants]);
    const stored = await call<{ grants: Array<{ can_message: boolean }> }>(ann.token, "GET", grants);
    expect(stored.grants).toEqual([{ node_id: "n-writer", can_message: false }]);

    // The new account signs in; as a plain member its writes are refused.
    const login = await hubRequest<{ token: string }>(hub, "", "POST", "/api/auth/login", { username: "张三", password: "zhang-pass-8" });
    expect(login.status).toBe(200);
    const refused = await hubRequest(hub, login.body.token, "PUT", `/api/networks/${ann.network}/members/${ann.userId}`, { role: "viewer" });
    expect(refused.status).toBe(403);
  } finally {
    await context.close();
  }
});

const nodeOf = async (who: Account, name: string) => (await call<{ node_id: string }>(who.token, "POST", "/api/auth/node-token", { network_id: who.network, node_name: name })).node_id;
const createMember = async (who: Account, username: string, role: string, display_name = "") =>
  (await call<{ user: { user_id: string } }>(who.token, "POST", "/api/admin/users", { username, password: "member-pass-9", display_name, role, network_id: who.network })).user.user_id;

test("the member editor saves only what changed, and after the Hub refuses a scope it shows what the Hub kept", async ({ browser }) => {
  const gus = await account("gus");
  await nodeOf(gus, "writer");
  const reviewer = await nodeOf(gus, "reviewer");
  const kim = await createMember(gus, "kim", "member");
  const lee = await createMember(gus, "lee", "admin");
  await call(gus.token, "POST", `/api/networks/${gus.network}/departments`, { id: "rnd", name: "研发" });
  const [context, page] = await openPage(browser);
  try {
    await openFromHubSidebar(page, gus, "orgMembers");
    const kimRow = page.locator('[data-testid="member-row"][data-user="kim"]');
    await expect(kimRow.getByTestId("member-access")).toHaveText("0 个 Agent");
    await call(gus.token, "DELETE", "/api/standin/requests");
    await kimRow.getByTestId("member-edit").click();
    const editor = page.getByTestId("member-editor");
    await expect(editor.getByTestId("member-editor-agent")).toHaveCount(2);
    await editor.locator(`[data-testid="member-editor-agent"][data-node-id="${reviewer}"]`).getByTestId("member-editor-agent-pick").check();
    await editor.getByTestId("member-editor-save").click();
    await expect(page.getByTestId("members-notice")).toHaveText("已保存");
    await expect(editor).toHaveCount(0);
    await expect(kimRow.getByTestId("member-access")).toHaveText("1 个 Agent");
    // Only the agent grants changed: no role and no task write.
    const log = (await call<{ requests: Array<{ method: string; path: string }> }>(gus.token, "GET", "/api/standin/requests")).requests;
    const agentGrants = `/api/networks/${gus.network}/members/${kim}/agent-grants`;
    expect(log.filter((r) => r.method === "PUT").map((r) => r.path)).toEqual([agentGrants]);
    const stored = await call<{ agent_access: string; grants: unknown[] }>(gus.token, "GET", agentGrants);
    expect(stored).toMatchObject({ agent_access: "granted", grants: [{ node_id: reviewer, can_message: true }] });

    // The admin is limited to a department that is deleted before the save.
    const leeRow = page.locator('[data-testid="member-row"][data-user="lee"]');
    await leeRow.getByTestId("member-edit").click();
    await editor.getByTestId("member-editor-scope-department").click();
    await editor.getByTestId("member-editor-scope-select").selectOption("rnd");
    await call(gus.token, "DELETE", `/api/networks/${gus.network}/departments/rnd`);
    await editor.getByTestId("member-editor-save").click();
    await expect(editor.getByTestId("member-editor-error")).toContainText("没有保存成功：这个部门不存在（可能已被删除）。");
    await expect(editor.getByTestId("member-editor-scope-all")).toHaveAttribute("aria-pressed", "true");
    await expect(editor.getByTestId("member-editor-scope-select")).toHaveCount(0);
    const grants = await call<{ grants: Array<{ capability: string }> }>(gus.token, "GET", `/api/users/${lee}/grants?network_id=${gus.network}`);
    expect(grants.grants.filter((g) => g.capability === "manage_nodes")).toEqual([]);

    // With the department there again the same scope is kept by the Hub.
    await call(gus.token, "POST", `/api/networks/${gus.network}/departments`, { id: "rnd", name: "研发" });
    await editor.getByTestId("member-editor-cancel").click();
    await leeRow.getByTestId("member-edit").click();
    await editor.getByTestId("member-editor-scope-department").click();
    await editor.getByTestId("member-editor-scope-select").selectOption("rnd");
    await editor.getByTestId("member-editor-save").click();
    // The notice from kim's save may still be up: the editor closing is what
    // says this save has finished.
    await expect(editor).toHaveCount(0);
    await expect(page.getByTestId("members-notice")).toHaveText("已保存");
    const kept = await call<{ grants: unknown[] }>(gus.token, "GET", `/api/users/${lee}/grants?network_id=${gus.network}`);
    expect(kept.grants).toEqual([{ capability: "manage_nodes", scope_kind: "department", scope_id: "rnd", level: "edit" }]);

    // An agent group made from kim's ticked agent, renamed, then deleted.
    await kimRow.getByTestId("member-edit").click();
    await editor.getByRole("button", { name: "分组", exact: true }).click();
    await editor.getByTestId("agent-group-create").click();
    await editor.getByTestId("agent-group-name").fill("写作组");
    await editor.getByTestId("agent-group-save").click();
    await expect(editor.getByTestId("agent-group-label")).toHaveText(["写作组"]);
    await expect(editor.getByTestId("agent-group")).toContainText("1 个 Agent");
    await editor.getByTestId("agent-group-rename").click();
    await editor.getByTestId("agent-group-name").fill("写作与审稿");
    await editor.getByTestId("agent-group-save").click();
    await expect(editor.getByTestId("agent-group-label")).toHaveText(["写作与审稿"]);
    const groups = `/api/networks/${gus.network}/agent-groups`;
    expect((await call<{ groups: Array<{ name: string; node_ids: string[] }> }>(gus.token, "GET", groups)).groups).toMatchObject([{ name: "写作与审稿", node_ids: [reviewer] }]);
    await editor.getByTestId("agent-group-delete").click();
    await expect(page.getByTestId("agent-group-delete-dialog")).toHaveText(/删除「写作与审稿」？被授权这个分组的 0 位成员会失去经它获得的访问。/);
    await page.getByTestId("agent-group-delete-confirm").click();
    await expect(editor.getByTestId("agent-group")).toHaveCount(0);
    expect((await call<{ groups: unknown[] }>(gus.token, "GET", groups)).groups).toEqual([]);
  } finally {
    await context.close();
  }
});

// A network with a department head: 总部 > 研发 (led by 林) > 前端, and 运维;
// 林 in 研发, 艾米 in 前端 with a paused agent and a task, 博 in 运维.
async function seedHeadedNetwork(owner: Account, suffix: string) {
  const lin = await createMember(owner, `lin-${suffix}`, "member", "林");
  const amy = await createMember(owner, `amy-${suffix}`, "member", "艾米");
  const bo = await createMember(owner, `bo-${suffix}`, "member", "博");
  const departments = `/api/networks/${owner.network}/departments`;
  await call(owner.token, "POST", departments, { id: "hq", name: "总部" });
  await call(owner.token, "POST", departments, { id: "rnd", name: "研发", parent_id: "hq", leader_user_id: lin });
  await call(owner.token, "POST", departments, { id: "web", name: "前端", parent_id: "rnd" });
  await call(owner.token, "POST", departments, { id: "ops", name: "运维", parent_id: "hq" });
  for (const [user, department] of [[lin, "rnd"], [amy, "web"], [bo, "ops"]] as const) {
    await call(owner.token, "PUT", `/api/networks/${owner.network}/members/${user}/department`, { department_id: department });
  }
  const node = await nodeOf(owner, `amy-bot-${suffix}`);
  await call(owner.token, "POST", `/api/standin/nodes/${encodeURIComponent(node)}/fields`, { owner_user_id: amy, department_id: "web", lifecycle_state: "paused" });
  await call(owner.token, "POST", "/api/requirements", { network_id: owner.network, name: "登录页改版", column: "doing", owner: { kind: "user", id: amy } });
  const login = await hubRequest<{ token: string }>(hub, "", "POST", "/api/auth/login", { username: `lin-${suffix}`, password: "member-pass-9" });
  const head: Account = { token: login.body.token, network: owner.network, userId: lin, username: `lin-${suffix}` };
  return { head, amy, bo };
}

test("a department head manages its own departments from the sheet, and the Hub refuses a move out of them", async ({ browser }) => {
  const ivy = await account("ivy");
  const { head, amy } = await seedHeadedNetwork(ivy, "s");
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "signedIn", { cfg: cfgOf(head), screen: { name: "agents" } });
    await page.getByTestId("head-sheet-entry").click();
    const sheet = page.getByTestId("head-sheet");
    await expect(sheet.getByTestId("department-title")).toHaveText("研发");
    await expect(sheet.getByTestId("department-row")).toHaveText(["研发1", "前端1"]);
    await sheet.getByTestId("department-row").filter({ hasText: "前端" }).click();
    const member = sheet.locator('[data-testid="department-member"]').filter({ hasText: "艾米" });
    await expect(member).toBeVisible();
    await expect(sheet.getByTestId("department-member-unassign")).toHaveCount(0);
    await sheet.getByTestId("department-tab-tasks").click();
    await expect(sheet.getByTestId("department-tasks-count")).toHaveText("1 张任务（负责人是本部门的人或他们的 Agent）");
    await expect(sheet.getByTestId("department-task")).toContainText("登录页改版艾米进行中");
    await sheet.getByTestId("department-tab-agents").click();
    await expect(sheet.getByTestId("department-agent")).toContainText("主人：艾米");
    await expect(sheet.getByTestId("department-agent-degraded")).toHaveText("lifecycle：paused");

    // Moving 艾米 up into 研发 is within what 林 heads; 运维 is not offered,
    // and the Hub refuses it when asked directly.
    await sheet.getByTestId("department-tab-members").click();
    await expect(member.getByTestId("department-member-move").locator("option")).toHaveText(["调动到其他部门…", "研发"]);
    await member.getByTestId("department-member-move").selectOption("rnd");
    await expect(sheet.getByTestId("department-notice")).toHaveText("已调动 艾米");
    await sheet.getByTestId("department-row").filter({ hasText: "研发" }).click();
    await expect(sheet.getByTestId("department-member")).toHaveText([/林/, /艾米/]);
    const refused = await hubRequest<{ error: string }>(hub, head.token, "PUT", `/api/networks/${ivy.network}/members/${amy}/department`, { department_id: "ops" });
    expect([refused.status, refused.body.error]).toEqual([403, "department_scope_denied"]);
    await sheet.getByTestId("head-sheet-close").click();
    await expect(sheet).toHaveCount(0);
  } finally {
    await context.close();
  }
});

test("the team tree creates, renames, moves and deletes teams, and a Hub without teams hides it", async ({ browser }) => {
  const jo = await account("jo");
  const scout = await nodeOf(jo, "scout");
  const teams = `/api/networks/${jo.network}/agent-teams`;
  const [context, page] = await openPage(browser);
  try {
    await openFromHubSidebar(page, jo, "orgMembers");
    const tree = page.getByTestId("team-tree");
    const row = (name: string) => tree.getByTestId("team-row").filter({ has: page.getByTestId("team-name").getByText(name, { exact: true }) });
    const named = async (name: string) => {
      await page.getByTestId("team-dialog-name").fill(name);
      await page.getByTestId("team-dialog-save").click();
      await expect(page.getByTestId("team-dialog")).toHaveCount(0);
    };
    await tree.getByTestId("team-create").click();
    await named("产品");
    await row("产品").getByTestId("team-new-child").first().click();
    await named("内容");
    await expect(tree.getByTestId("team-name")).toHaveText(["产品", "内容"]);
    await expect(row("产品").getByTestId("team-delete").first()).toBeDisabled();
    await expect(row("产品").getByTestId("team-delete").first()).toHaveAttribute("title", "有 1 个子团队,先删掉或移走才能删除");

    await row("内容").getByTestId("team-rename").click();
    await named("内容运营");
    await tree.getByTestId("team-unassigned").getByTestId("team-agent-assign").selectOption({ label: "　内容运营" });
    await expect(row("内容运营").getByTestId("team-agent")).toHaveAttribute("data-node-id", scout);
    await row("内容运营").getByTestId("team-move").selectOption({ label: "顶层" });
    await expect(row("内容运营")).toHaveAttribute("data-id", /.+/);
    await expect(row("产品").getByTestId("team-delete")).toBeEnabled();
    await row("产品").getByTestId("team-delete").click();
    await expect(page.getByTestId("team-delete-dialog")).toContainText("删除「产品」?里面的 0 个 Agent 会回到未分组。");
    await page.getByTestId("team-delete-confirm").click();
    await expect(tree.getByTestId("team-name")).toHaveText(["内容运营"]);
    const stored = await call<{ teams: Array<{ name: string; parent_id: string | null; members: Array<{ node_id: string }> }> }>(jo.token, "GET", teams);
    expect(stored.teams.map((t) => [t.name, t.parent_id, t.members.map((m) => m.node_id)])).toEqual([["内容运营", null, [scout]]]);

    // The owner is a member, the lead one of the team's own agents.
    await row("内容运营").getByTestId("team-owner").selectOption({ label: jo.username });
    await expect(row("内容运营").getByTestId("team-summary")).toHaveText(`1 个 Agent · 负责人 ${jo.username}`);
    await row("内容运营").getByTestId("team-lead").selectOption(scout);
    await expect(row("内容运营").getByTestId("team-summary")).toHaveText(`1 个 Agent · 负责人 ${jo.username} · 负责的 Agent scout`);
    const led = await call<{ teams: Array<{ owner: { user_id: string } | null; lead: string | null }> }>(jo.token, "GET", teams);
    expect(led.teams.map((t) => [t.owner?.user_id, t.lead])).toEqual([[jo.userId, scout]]);

    await call(jo.token, "POST", "/api/standin/faults", { path: teams, status: 404, times: 1 });
    await page.getByTestId("hub-nav-hubUsage").click();
    await page.getByTestId("hub-nav-orgMembers").click();
    await expect(page.getByTestId("member-row")).toHaveCount(1);
    await expect(tree).toHaveCount(0);

    // A Hub older than teams is not asked for them.
    await call(jo.token, "POST", "/api/standin/faults", { path: "/api/version", status: 200, body_text: "Tessiva MCP Server v0.9.0-preview.115" });
    await call(jo.token, "DELETE", "/api/standin/requests");
    await openFromHubSidebar(page, jo, "orgMembers");
    await expect(page.getByTestId("member-row")).toHaveCount(1);
    await expect.poll(async () => (await call<{ requests: Array<{ path: string }> }>(jo.token, "GET", "/api/standin/requests")).requests.some((r) => r.path === "/api/version")).toBe(true);
    await expect(tree).toHaveCount(0);
    const asked = (await call<{ requests: Array<{ path: string }> }>(jo.token, "GET", "/api/standin/requests")).requests;
    expect(asked.filter((r) => r.path === teams)).toEqual([]);
  } finally {
    await call(jo.token, "DELETE", "/api/standin/faults");
    await context.close();
  }
});

// Usage as agents report it: counted back from the Hub's current hour, so
// the figures and the chart are the same at any time of day.
const usageRow = (node_id: string, alias: string, hours_ago: number, model: string, input: number, output: number, cache = 0) => ({
  node_id,
  alias,
  hours_ago,
  model,
  input_tokens: input,
  output_tokens: output,
  cache_read_tokens: cache,
  turns: 3,
  cost_usd: 0.42,
});
const HOURLY = [12, 30, 18, 45, 80, 64, 120, 96, 40, 22, 58, 140, 110, 75, 36, 20, 48, 90, 130, 70, 52, 34, 60, 25];
const USAGE = [
  ...HOURLY.map((k, i) => usageRow("n-writer", "writer", 23 - i, i % 3 === 0 ? "deepseek-chat" : "qwen-max", k * 1000, k * 400, k * 600)),
  ...[2, 3, 5, 6, 8, 9, 12, 13, 15, 19, 20, 22, 26].map((d, i) => usageRow("n-writer", "writer", d * 24, "qwen-max", (i % 5) * 90_000 + 40_000, 20_000)),
  usageRow("n-review", "reviewer", 2, "qwen-max", 310_000, 90_000, 120_000),
  usageRow("n-review", "reviewer", 50, "qwen-max", 2_000_000, 100_000),
  usageRow("n-ops", "ops-bot", 5, "deepseek-chat", 9_000, 3_000),
];
const seedUsage = (who: Account) => call(who.token, "POST", "/api/standin/token-usage", { network_id: who.network, rows: USAGE });

const rankOrder = (page: Page) => page.getByTestId("usage-row").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-node-id")));

test("the usage screen ranks the Hub's figures, draws a node's chart and shows a refused reply as such", async ({ browser }) => {
  const bea = await account("bea");
  await seedUsage(bea);
  const [context, page] = await openPage(browser);
  try {
    await openFromHubSidebar(page, bea, "hubUsage");
    // 24 hours: writer 2 950 000, reviewer 520 000 (cache reads included), ops 12 000.
    await expect(page.getByTestId("usage-total-value")).toHaveText("348.2 万");
    await expect(page.getByTestId("usage-reported-count")).toHaveText("3/3 个节点上报");
    expect(await rankOrder(page)).toEqual(["n-writer", "n-review", "n-ops"]);
    await expect(page.getByTestId("usage-row-total").first()).toHaveText("295 万");

    await page.getByTestId("usage-period-168").click();
    await expect(page.getByTestId("usage-total-value")).toHaveText("636.2 万");
    expect(await rankOrder(page)).toEqual(["n-writer", "n-review", "n-ops"]);
    await page.getByTestId("usage-reverse").click();
    expect(await rankOrder(page)).toEqual(["n-ops", "n-review", "n-writer"]);
    await page.getByTestId("usage-reverse").click();

    await page.locator('[data-testid="usage-row"][data-node-id="n-writer"]').click();
    const panel = page.getByTestId("usage-node-panel");
    await expect(panel.getByTestId("usage-hourly-chart").locator("path")).toHaveCount(2);
    await expect(panel.getByTestId("usage-chart-peak")).toHaveText("峰值 196K");
    await expect(panel.getByTestId("usage-model-row")).toHaveCount(2);
    await expect(panel.getByTestId("usage-heat-map")).toContainText("近 30 天活跃 14 天");

    // A reply with an impossible count is refused whole; a Hub without the
    // route says so.
    const reply = { ok: true, network_id: bea.network, since_hours: 24, node_id: "", nodes: [{ node_id: "n-writer", input_tokens: -1, output_tokens: 0 }] };
    await call(bea.token, "POST", "/api/standin/faults", { path: "/api/token-usage", status: 200, body_text: JSON.stringify(reply), times: 1 });
    await page.getByTestId("usage-period-24").click();
    await expect(page.getByTestId("usage-error")).toContainText("暂时无法读取用量，请重试。");
    await call(bea.token, "POST", "/api/standin/faults", { path: "/api/token-usage", status: 404, times: 1 });
    await page.getByTestId("usage-retry").click();
    await expect(page.getByTestId("usage-error")).toContainText("当前 Hub 不支持用量查询，请升级 Hub。");
    await page.getByTestId("usage-retry").click();
    await expect(page.getByTestId("usage-total-value")).toHaveText("348.2 万");
  } finally {
    await call(bea.token, "DELETE", "/api/standin/faults");
    await context.close();
  }
});

test("on a phone a picked node's usage takes the screen and the back button returns to the ranking", async ({ browser }) => {
  const kai = await account("kai");
  await seedUsage(kai);
  const [context, page] = await openPage(browser);
  try {
    await page.clock.setFixedTime(NOW);
    await page.setViewportSize({ width: 390, height: 844 });
    await mount(page, "shell", { cfg: cfgOf(kai), screen: { name: "hubUsage" } });
    await expect(page.getByTestId("usage-total-value")).toHaveText("348.2 万");
    await page.locator('[data-testid="usage-row"][data-node-id="n-writer"]').click();
    await expect(page.getByTestId("usage-ranking")).toBeHidden();
    await expect(page.getByTestId("usage-node-panel").getByTestId("usage-model-row")).toHaveCount(2);
    await expect(page).toHaveScreenshot("token-usage-phone-light.png");
    await page.getByTestId("usage-phone-back").click();
    await expect(page.getByTestId("usage-ranking")).toBeVisible();
    await expect(page.getByTestId("usage-node-panel")).toHaveCount(0);
  } finally {
    await context.close();
  }
});

test("a member who sees only granted agents reads the usage of those alone", async ({ browser }) => {
  const cid = await account("cid");
  await seedUsage(cid);
  const dee = await account("dee");
  await call(cid.token, "POST", "/api/standin/networks", { network_id: cid.network, members: [{ username: dee.username, role: "member", agent_access: "none" }] });
  await call(cid.token, "PUT", `/api/networks/${cid.network}/members/${dee.userId}/agent-grants`, { agent_access: "granted", grants: [{ node_id: "n-review", can_message: true }] });
  const [context, page] = await openPage(browser);
  try {
    await openFromHubSidebar(page, { ...dee, network: cid.network }, "hubUsage");
    await expect(page.getByTestId("usage-total")).toContainText("可见范围总用量");
    await expect(page.getByTestId("usage-scope-line")).toHaveText("按当前权限范围统计 · 可见 1 个节点");
    expect(await rankOrder(page)).toEqual(["n-review"]);
    await expect(page.getByTestId("usage-total-value")).toHaveText("52 万");
  } finally {
    await context.close();
  }
});

test("grouped by team, each team sums its sub-teams and a picked team narrows the ranking", async ({ browser }) => {
  const fay = await account("fay");
  const node = async (name: string) => (await call<{ node_id: string }>(fay.token, "POST", "/api/auth/node-token", { network_id: fay.network, node_name: name })).node_id;
  const [writer, reviewer, ops] = [await node("writer"), await node("reviewer"), await node("ops-bot")];
  const rows = [usageRow(writer, "writer", 1, "qwen-max", 300_000, 0), usageRow(reviewer, "reviewer", 2, "qwen-max", 40_000, 0), usageRow(ops, "ops-bot", 3, "qwen-max", 5_000, 0)];
  await call(fay.token, "POST", "/api/standin/token-usage", { network_id: fay.network, rows });
  const teams = `/api/networks/${fay.network}/agent-teams`;
  const team = async (name: string, parent: string | null) => (await call<{ team: { id: string } }>(fay.token, "POST", teams, { name, parent_id: parent })).team.id;
  const product = await team("产品", null);
  const content = await team("内容", product);
  const place = (nodeId: string, teamId: string) => call(fay.token, "PUT", `/api/networks/${fay.network}/nodes/${nodeId}/agent-team`, { team_id: teamId });
  await place(writer, content);
  await place(reviewer, product);
  const [context, page] = await openPage(browser);
  try {
    await openFromHubSidebar(page, fay, "hubUsage");
    await expect(page.getByTestId("usage-total-value")).toHaveText("34.5 万");
    await page.getByTestId("usage-view-teams").click();
    const groups = page.getByTestId("usage-group");
    await expect(groups).toHaveText(["全部节点", "产品2/2 个节点上报34 万", "产品 · 直属1/1 个节点上报4 万", "内容1/1 个节点上报30 万", "未加入团队1/1 个节点上报5,000"]);
    await groups.filter({ hasText: "内容" }).click();
    await expect(page.getByTestId("usage-total")).toContainText("所选范围用量");
    await expect(page.getByTestId("usage-total-value")).toHaveText("30 万");
    expect(await rankOrder(page)).toEqual([writer]);

    // The team is renamed meanwhile: the next read shows the tree changed.
    await call(fay.token, "PATCH", `${teams}/${content}`, { name: "内容运营" });
    await page.getByTestId("usage-period-168").click();
    await expect(page.getByTestId("usage-group-changed")).toHaveText("所选范围已变化，请重新选择。");
    expect(await rankOrder(page)).toEqual([writer, reviewer, ops]);

    // By department: the Org tab's placement, the unplaced in a row of their own.
    await call(fay.token, "POST", `/api/networks/${fay.network}/departments`, { id: "rnd", name: "研发" });
    for (const n of [writer, reviewer]) await call(fay.token, "PUT", `/api/networks/${fay.network}/nodes/${n}/department`, { department_id: "rnd" });
    await page.getByTestId("usage-period-24").click();
    await page.getByTestId("usage-view-departments").click();
    await expect(groups).toHaveText(["全部节点", "研发2/2 个节点上报34 万", "未分配组织1/1 个节点上报5,000"]);
    await groups.filter({ hasText: "研发" }).click();
    expect(await rankOrder(page)).toEqual([writer, reviewer]);
  } finally {
    await context.close();
  }
});

for (const scheme of ["light", "dark"] as const) {
  test(`baselines, ${scheme}: members and token usage with a node's chart`, async ({ browser }) => {
    // Fixed names: they show on the page.
    const eve = await registerAccount(hub, `eve-${scheme}`, "members-password-9");
    await seedUsage(eve);
    for (const [username, display_name, role] of [
      ["li-na", "李娜", "admin"],
      ["wang-wei", "王伟", "member"],
      ["zhao-lei", "赵磊", "viewer"],
    ] as const) {
      await call(eve.token, "POST", "/api/admin/users", { username: `${username}-${scheme}`, password: "member-pass-9", display_name, role, network_id: eve.network });
    }
    const [context, page] = await openPage(browser, scheme);
    try {
      await page.clock.setFixedTime(NOW);
      await openFromHubSidebar(page, eve, "orgMembers");
      await expect(page.getByTestId("member-row")).toHaveCount(4);
      await expect(page).toHaveScreenshot(`members-${scheme}.png`);

      await page.getByTestId("hub-nav-hubUsage").click();
      await page.locator('[data-testid="usage-row"][data-node-id="n-writer"]').click();
      await expect(page.getByTestId("usage-node-panel").getByTestId("usage-model-row")).toHaveCount(2);
      await expect(page).toHaveScreenshot(`token-usage-chart-${scheme}.png`);

      // The team tree, then the editor of a member with a few agents and
      // projects to grant.
      const [writerNode, , opsNode] = [await nodeOf(eve, "writer"), await nodeOf(eve, "reviewer"), await nodeOf(eve, "ops-bot")];
      for (const name of ["官网改版", "移动端"]) await call(eve.token, "POST", "/api/requirements/projects", { name, network_id: eve.network });
      const teamsPath = `/api/networks/${eve.network}/agent-teams`;
      const product = (await call<{ team: { id: string } }>(eve.token, "POST", teamsPath, { name: "产品", parent_id: null })).team.id;
      const content = (await call<{ team: { id: string } }>(eve.token, "POST", teamsPath, { name: "内容", parent_id: product })).team.id;
      await call(eve.token, "POST", teamsPath, { name: "运维", parent_id: null });
      await call(eve.token, "PUT", `/api/networks/${eve.network}/nodes/${writerNode}/agent-team`, { team_id: content });
      await call(eve.token, "PUT", `/api/networks/${eve.network}/nodes/${opsNode}/agent-team`, { team_id: product });
      await call(eve.token, "PATCH", `${teamsPath}/${product}`, { owner_user_id: eve.userId, lead: opsNode });
      await page.getByTestId("hub-nav-orgMembers").click();
      await expect(page.getByTestId("team-tree").getByTestId("team-agent")).toHaveCount(3);
      await expect(page.getByTestId("team-tree")).toHaveScreenshot(`team-tree-${scheme}.png`);
      await page.locator(`[data-testid="member-row"][data-user="wang-wei-${scheme}"]`).getByTestId("member-edit").click();
      const editor = page.getByTestId("member-editor");
      await expect(editor.getByTestId("member-editor-agent")).toHaveCount(3);
      await editor.getByTestId("member-editor-agent-pick").first().check();
      await editor.getByTestId("member-editor-tasks-scoped").click();
      await expect(editor.getByTestId("member-editor-project")).toHaveCount(2);
      await editor.getByTestId("member-editor-project-edit").first().check();
      await expect(page).toHaveScreenshot(`member-editor-${scheme}.png`);

      // A head's sheet on the department it heads, with a sub-department's agents.
      const { head } = await seedHeadedNetwork(eve, scheme);
      const headPage = await core.openWindow(context, "main");
      await headPage.clock.setFixedTime(NOW);
      await mount(headPage, "signedIn", { cfg: cfgOf(head), screen: { name: "agents" } });
      await headPage.getByTestId("head-sheet-entry").click();
      const sheet = headPage.getByTestId("head-sheet");
      await sheet.getByTestId("department-row").filter({ hasText: "前端" }).click();
      await expect(sheet.getByTestId("department-member")).toHaveCount(1);
      await sheet.getByTestId("department-tab-agents").click();
      await expect(sheet.getByTestId("department-agent")).toHaveCount(1);
      await expect(headPage).toHaveScreenshot(`head-sheet-${scheme}.png`);
    } finally {
      await context.close();
    }
  });
}
