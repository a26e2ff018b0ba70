// The key grants screen in the real shell over the real core and the
// stand-in Hub: a deploy-command lease for a shared OpenCode V2 node that
// starts pending and turns verified when the node confirms it, a grant with
// a validity where a node that cannot expire it is confirmed by hand, a
// batch grant narrowed to one department, a grant under a variable name of
// its own, the 50 targets listed at most, and a member without the rights;
// with the screen's baselines.
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { mount } from "./harness/e2ePage";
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

const call = <T = Record<string, unknown>>(who: Account, method: string, path: string, body?: unknown) => hubCall<T>(hub, who.token, method, path, body);
const cfgOf = (who: Account) => ({ serverUrl: hub.origin, token: who.token, networkId: who.network, username: who.username, profileId: `p-${who.username}` });
// Times of the Hub's own clock read differently on every run.
const HIDE_TIMES = '[data-testid="vault-row-updated"], [data-testid="grant-current-expiry"][data-at] { visibility: hidden; }';
const q = (who: Account) => `?network_id=${encodeURIComponent(who.network)}`;

async function openPage(browser: Browser, scheme: "light" | "dark" = "light"): Promise<[BrowserContext, Page]> {
  const context = await browser.newContext({ locale: "zh-CN", reducedMotion: "reduce", colorScheme: scheme, timezoneId: "Asia/Shanghai" });
  await context.addInitScript((mode) => {
    localStorage.setItem("theme_mode_v1", mode);
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  }, scheme);
  return [context, await core.openWindow(context, "main")];
}

async function addNode(who: Account, alias: string, fields: Record<string, unknown> = {}): Promise<string> {
  await call(who, "POST", "/api/auth/node-token", { network_id: who.network, node_name: alias });
  const nodes = await call<{ nodes: Array<{ node_id: string }> }>(who, "GET", `/api/nodes${q(who)}&alias=${encodeURIComponent(alias)}`);
  const id = nodes.nodes[0].node_id;
  await call(who, "POST", `/api/standin/nodes/${encodeURIComponent(id)}/fields`, { lifecycle_state: "active", ...fields });
  return id;
}

const seedKey = (who: Account, key: string, extra: Record<string, unknown> = {}) => call(who, "POST", "/api/standin/vault", { network_id: who.network, key, value: `${key}-seeded-9`, ...extra });
const grantsOf = async (who: Account, extra = "") =>
  (await call<{ grants: Array<{ target_id: string; expires_at: string | null; sync_state: string; usage_scope: string; target_type: string }> }>(who, "GET", `/api/secrets/grants${q(who)}${extra}`)).grants;

async function openGrants(page: Page, who: Account, key: string) {
  await mount(page, "shell", { cfg: cfgOf(who), screen: { name: "server" } });
  await page.getByTestId("server-nav-hubEnv").click();
  const row = page.locator(`[data-testid="vault-row"][data-key="${key}"]`);
  await row.getByTestId("vault-row-grant").click();
  await expect(row.getByTestId("grant-editor")).toBeVisible();
  return row;
}

test("a shared OpenCode V2 node gets a deploy-command lease that waits for the node, then reads verified", async ({ browser }) => {
  const uma = await registerAccount(hub, "gl-uma", "grant-password-9");
  await seedKey(uma, "VERCEL_TOKEN");
  await addNode(uma, "writer");
  const site = await addNode(uma, "site-v2", { runtime: "opencode-v2", secret_broker_capable: true });
  await addNode(uma, "docs-v2", { runtime: "opencode-v2" });
  await addNode(uma, "api-v2", { runtime: "opencode-v2", secret_broker_capable: true });
  const [context, page] = await openPage(browser);
  try {
    const row = await openGrants(page, uma, "VERCEL_TOKEN");
    // The shared nodes are no ordinary targets.
    await expect(row.getByTestId("grant-target")).toHaveCount(1);
    const lease = row.getByTestId("grant-lease");
    await expect(lease).toContainText("共享 OpenCode V2 · 仅部署命令授权（Vercel）");
    const node = (alias: string) => lease.locator(`[data-testid="grant-lease-node"][data-node="${alias}"]`);
    await expect(node("docs-v2")).toHaveAttribute("data-state", "unchecked");
    await expect(node("docs-v2")).toContainText("节点尚未通过部署代理安全自检");
    await expect(node("docs-v2").locator("input")).toBeDisabled();
    await node("site-v2").locator("input").check();
    await lease.getByTestId("grant-lease-create").click();
    await expect(lease.getByTestId("grant-lease-result")).toHaveText("已为 1 个共享节点创建「仅部署命令」授权，当前为待节点自检验证，验证通过后才会转为已验证可用。");
    await expect(node("site-v2")).toHaveAttribute("data-state", "pending");
    await expect(node("site-v2").getByTestId("grant-lease-state")).toHaveText("待节点自检验证");
    const made = await grantsOf(uma, "&usage_scope=deploy_command");
    expect(made.map((g) => [g.target_id, g.target_type, g.sync_state])).toEqual([[site, "node", "pending_verification"]]);
    await expect(row.getByTestId("grant-current-row")).toContainText("仅部署命令");

    // The node's deploy tool confirms; the panel reads again while pending.
    await call(uma, "POST", "/api/standin/deploy-leases/verify", { network_id: uma.network, node_id: site });
    await expect(node("site-v2").getByTestId("grant-lease-state")).toHaveText("已验证可用", { timeout: 12_000 });

    // A Hub without per-node leases keeps the node without any key.
    await call(uma, "POST", "/api/standin/vault-features", { network_id: uma.network, deploy_leases: false });
    await node("api-v2").locator("input").check();
    await lease.getByTestId("grant-lease-create").click();
    await expect(lease.getByTestId("grant-lease-older")).toHaveText("当前 Hub 版本较旧，暂不支持按节点仅部署命令授权；共享服务节点仍保持禁用通用环境注入。");
    await expect(lease.getByTestId("grant-lease-create")).toBeDisabled();
    expect(await grantsOf(uma, "&usage_scope=deploy_command")).toHaveLength(1);
    expect(await page.content()).not.toContain("VERCEL_TOKEN-seeded-9");
  } finally {
    await context.close();
  }
});

test("a grant for seven days asks about the node that cannot expire it, and a Hub without expiry offers permanent only", async ({ browser }) => {
  const ned = await registerAccount(hub, "gl-ned", "grant-password-9");
  await seedKey(ned, "NPM_TOKEN");
  await seedKey(ned, "GITHUB_TOKEN");
  const made = await call<{ daemon_node_id: string }>(ned, "POST", "/api/host-supervisors/register", { name: "build-box", network_id: ned.network, hostname: "build-box.lan" });
  const builder = await addNode(ned, "builder", { daemon_node_id: made.daemon_node_id });
  const writer = await addNode(ned, "writer");
  const oldBot = await addNode(ned, "old-bot", { grants_capable: false });
  await addNode(ned, "site-v2", { runtime: "opencode-v2" });
  const [context, page] = await openPage(browser);
  try {
    const row = await openGrants(page, ned, "NPM_TOKEN");
    const target = (alias: string) => row.locator(`[data-testid="grant-target"][data-node="${alias}"]`);
    await expect(target("build-box")).toContainText("build-box（整台机器）");
    await expect(target("build-box").getByTestId("grant-target-place")).toHaveText("下属节点自动继承");
    await expect(target("builder").getByTestId("grant-target-place")).toHaveText("所属机器：build-box");
    await expect(target("writer").getByTestId("grant-target-place")).toHaveText("独立节点");
    // A key off the deploy list offers shared nodes no lease.
    await expect(row.getByTestId("grant-lease-key")).toHaveText("仅部署命令授权只支持白名单密钥（VERCEL_TOKEN / VERCEL_ORG_ID / VERCEL_PROJECT_ID）");

    await row.getByRole("radio", { name: "7 天" }).check();
    for (const alias of ["build-box", "writer", "old-bot"]) await target(alias).locator("input").check();
    const ask = row.getByTestId("grant-no-expiry");
    await expect(ask).toContainText("以下目标不支持按所选有效期自动收回，授权后会一直有效，请决定是否仍要授权（默认不勾）：");
    await expect(ask.getByTestId("grant-no-expiry-target")).toHaveCount(1);
    const oldOne = ask.locator('[data-testid="grant-no-expiry-target"][data-node="old-bot"]');
    await expect(oldOne.locator("input")).not.toBeChecked();
    await expect(row.getByTestId("grant-summary")).toHaveText("将新增 2 个、撤销 0 个授权");
    await oldOne.locator("input").check();
    await expect(oldOne).toHaveText("old-bot（将永久生效）");
    await expect(row.getByTestId("grant-summary")).toHaveText("将新增 3 个、撤销 0 个授权");
    await page.mouse.move(0, 0);
    await page.addStyleTag({ content: HIDE_TIMES });
    await expect(page).toHaveScreenshot("grants-expiry-confirm-light.png");
    await row.getByTestId("grant-save").click();
    // The old node keeps a pushed copy in its own store.
    await expect(row.getByTestId("grant-result")).toHaveText("授权已更新：新增 3 个，撤销 0 个。 旧版目标兼容同步完成（1 项已下发）。");

    const held = await grantsOf(ned, "&key=NPM_TOKEN");
    expect(held.map((g) => g.target_id).sort()).toEqual([made.daemon_node_id, writer, oldBot].sort());
    for (const g of held) expect(g.expires_at).not.toBeNull();
    const current = row.getByTestId("grant-current-row");
    await expect(current).toHaveCount(3);
    await expect(current.filter({ hasText: "build-box（整台机器）" }).getByTestId("grant-current-sync")).toHaveText("1/1 个节点已同步");
    await expect(current.filter({ hasText: "writer" }).getByTestId("grant-current-expiry")).toHaveText(/^到期 \d{4}-\d{2}-\d{2} \d{2}:\d{2}$/);
    expect(builder).not.toBe("");

    // Revoking one current grant leaves the others.
    await current.filter({ hasText: "writer" }).getByTestId("grant-current-revoke").click();
    await expect(current).toHaveCount(2);

    await call(ned, "POST", "/api/standin/vault-features", { network_id: ned.network, grant_expiry: false });
    const other = page.locator('[data-testid="vault-row"][data-key="GITHUB_TOKEN"]');
    await other.getByTestId("vault-row-grant").click();
    await expect(other.getByTestId("grant-ttl-unsupported")).toHaveText("此 Hub 不支持有效期");
    await expect(other.getByTestId("grant-ttl-choice")).toHaveCount(1);
    await expect(other.getByRole("radio", { name: "永久" })).toBeChecked();
  } finally {
    await context.close();
  }
});

test("a batch grant narrowed to one department reaches only its nodes, with the shared nodes hidden and counted, for a day with the old node confirmed", async ({ browser }) => {
  const ola = await registerAccount(hub, "gl-ola", "grant-password-9");
  for (const [id, name] of [
    ["dev", "研发"],
    ["ops", "运维"],
  ])
    await call(ola, "POST", `/api/networks/${encodeURIComponent(ola.network)}/departments`, { id, name });
  await seedKey(ola, "GITHUB_TOKEN", { group_name: "代码" });
  await seedKey(ola, "NPM_TOKEN", { group_name: "代码" });
  const dev = [await addNode(ola, "coder-1", { department_id: "dev" }), await addNode(ola, "coder-2", { department_id: "dev", grants_capable: false })];
  await addNode(ola, "on-call", { department_id: "ops" });
  await addNode(ola, "site-v2", { runtime: "opencode-v2", department_id: "dev" });
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(ola), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubEnv").click();
    await page.getByTestId("grants-batch").click();
    const batch = page.getByTestId("batch-grant");
    await batch.locator('[data-testid="batch-grant-key"][data-key="GITHUB_TOKEN"] input').check();
    await batch.getByTestId("batch-grant-next").click();
    await expect(batch.getByTestId("batch-grant-hidden")).toHaveText("1 个共享服务节点不能自动接收密钥，已隐藏");
    await expect(batch.getByTestId("batch-grant-node")).toHaveCount(3);
    await batch.getByTestId("batch-grant-department").selectOption({ label: "研发" });
    await expect(batch.getByTestId("batch-grant-node")).toHaveText(["coder-1", "coder-2"]);
    await batch.getByTestId("batch-grant-pick-shown").click();
    await expect(batch.getByTestId("batch-grant-picked")).toHaveText("已选 2 个目标");
    // Picks outside another department's view still count, and say so.
    await batch.getByTestId("batch-grant-department").selectOption({ label: "运维" });
    await expect(batch.getByTestId("batch-grant-node")).toHaveText(["on-call"]);
    await expect(batch.getByTestId("batch-grant-picked")).toHaveText("已选 2 个目标，其中 2 个不在当前筛选结果中");
    await batch.getByTestId("batch-grant-department").selectOption({ label: "研发" });
    await page.mouse.move(0, 0);
    await page.addStyleTag({ content: HIDE_TIMES });
    await expect(page).toHaveScreenshot("grants-batch-department-light.png");
    await batch.getByTestId("batch-grant-next").click();
    await expect(batch.getByTestId("batch-grant-summary")).toHaveText("新增 2 项");
    // A day's grant leaves out the node that could not take it back, unless ticked.
    await batch.getByRole("radio", { name: "24 小时" }).check();
    await expect(batch.getByTestId("grant-no-expiry-target")).toHaveText(["coder-2"]);
    await expect(batch.getByTestId("batch-grant-summary")).toHaveText("新增 1 项");
    await batch.getByTestId("grant-no-expiry-target").locator("input").check();
    await expect(batch.getByTestId("grant-no-expiry-target")).toHaveText(["coder-2（将永久生效）"]);
    await expect(batch.getByTestId("batch-grant-summary")).toHaveText("新增 2 项");
    await batch.getByTestId("batch-grant-start").click();
    await expect(page.getByTestId("batch-grant-state")).toHaveText("批量授权完成：新增 2，已有 0，冲突 0，失败 0");
    await expect(batch).toContainText("3 旧版同步 · 旧版目标兼容同步完成（1 项已下发）。");
    const held = await grantsOf(ola);
    expect(held.map((g) => g.target_id).sort()).toEqual([...dev].sort());
    for (const g of held) expect(g.expires_at).not.toBeNull();
  } finally {
    await context.close();
  }
});

test("past 50 targets a key's grant lists the first 50 and points to the batch grant; the search still reaches the rest", async ({ browser }) => {
  const pia = await registerAccount(hub, "gl-pia", "grant-password-9");
  await seedKey(pia, "NPM_TOKEN");
  const aliases = Array.from({ length: 51 }, (_, i) => `worker-${String(i + 1).padStart(2, "0")}`);
  await call(pia, "POST", "/api/standin/grant-targets", { network_id: pia.network, aliases });
  const [context, page] = await openPage(browser);
  try {
    const row = await openGrants(page, pia, "NPM_TOKEN");
    await expect(row.getByTestId("grant-too-many")).toHaveText("共 51 个目标，建议点右上角「批量授权」使用筛选与搜索。");
    await expect(row.getByTestId("grant-target")).toHaveCount(50);
    await expect(row.locator('[data-testid="grant-target"][data-node="worker-51"]')).toHaveCount(0);
    await row.getByPlaceholder("搜索节点").fill("worker-51");
    await expect(row.getByTestId("grant-target")).toHaveCount(1);
    await row.locator('[data-testid="grant-target"][data-node="worker-51"] input').check();
    await row.getByTestId("grant-save").click();
    await expect(row.getByTestId("grant-result")).toHaveText("授权已更新：新增 1 个，撤销 0 个。");
  } finally {
    await context.close();
  }
});

test("a key granted under a variable name of its own skips the node where another key holds that name", async ({ browser }) => {
  const rex = await registerAccount(hub, "gl-rex", "grant-password-9");
  await seedKey(rex, "NPM_TOKEN");
  await seedKey(rex, "NPM_TOKEN_CI");
  const writer = await addNode(rex, "writer");
  const coder = await addNode(rex, "coder");
  await call(rex, "POST", `/api/secrets/grants${q(rex)}`, { vault_key: "NPM_TOKEN", targets: [{ target_type: "node", target_id: writer }] });
  const [context, page] = await openPage(browser);
  try {
    const row = await openGrants(page, rex, "NPM_TOKEN_CI");
    for (const alias of ["writer", "coder"]) await row.locator(`[data-testid="grant-target"][data-node="${alias}"] input`).check();
    await row.getByTestId("grant-env-name").fill("npm_token");
    await expect(row.getByTestId("grant-env-invalid")).toHaveText("变量名格式不对（请用大写字母、数字和下划线，例如 GITHUB_TOKEN）。");
    await expect(row.getByTestId("grant-save")).toBeDisabled();
    await row.getByTestId("grant-env-name").fill("NPM_TOKEN");
    await expect(row.getByTestId("grant-env-invalid")).toHaveCount(0);
    await expect(row.getByTestId("grant-env-conflict")).toHaveText(["writer：这个名字已经给了 NPM_TOKEN，换个名字或先取消它"]);
    await expect(row.getByTestId("grant-summary")).toHaveText("将新增 1 个、撤销 0 个授权");
    await row.getByTestId("grant-save").click();
    await expect(row.getByTestId("grant-result")).toHaveText("授权已更新：新增 1 个，撤销 0 个。");
    const held = (await call<{ grants: Array<{ vault_key: string; target_id: string; target_env_name: string }> }>(rex, "GET", `/api/secrets/grants${q(rex)}&key=NPM_TOKEN_CI`)).grants;
    expect(held.map((g) => [g.target_id, g.target_env_name])).toEqual([[coder, "NPM_TOKEN"]]);
    // Under that name the new grant is the one in force for this key.
    await expect(row.locator('[data-testid="grant-target"][data-node="coder"] input')).toBeChecked();
    await expect(row.locator('[data-testid="grant-target"][data-node="writer"] input')).not.toBeChecked();
  } finally {
    await context.close();
  }
});

test("a member who may not administer the vault is told so with what to do", async ({ browser }) => {
  const sue = await registerAccount(hub, "gl-sue", "grant-password-9");
  await seedKey(sue, "NPM_TOKEN");
  await call(sue, "POST", "/api/admin/users", { network_id: sue.network, username: "gl-sue-member", password: "member-pass-8" });
  const login = await hubCall<{ token: string }>(hub, "", "POST", "/api/auth/login", { username: "gl-sue-member", password: "member-pass-8" });
  const member: Account = { ...sue, username: "gl-sue-member", token: login.token };
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(member), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubEnv").click();
    const failed = page.getByTestId("vault-load-failed");
    await expect(failed).toContainText("没有查看权限");
    await expect(failed.getByTestId("vault-load-hint")).toHaveText("只有网络所有者或管理员可以查看密钥库和授权。");
    await expect(page.getByTestId("vault-row")).toHaveCount(0);
  } finally {
    await context.close();
  }
});
