// The server tab's administration screens and the Studio in the real shell,
// over the real core and the stand-in Hub: the overview with its machines, a
// key saved to the vault and granted to a node without its value ever coming
// back to the page, a provider added and offered to the node runtimes, and a
// Studio showing the Hub's agents and their hand-offs; with the baselines.
import { createServer, type Server } from "node:net";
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

const call = <T = Record<string, unknown>>(who: Account, method: string, path: string, body?: unknown) => hubCall<T>(hub, who.token, method, path, body);
const cfgOf = (who: Account) => ({ serverUrl: hub.origin, token: who.token, networkId: who.network, username: who.username, profileId: `p-${who.username}` });

async function openPage(browser: Browser, scheme: "light" | "dark" = "light"): Promise<[BrowserContext, Page]> {
  const context = await browser.newContext({ locale: "zh-CN", reducedMotion: "reduce", colorScheme: scheme, timezoneId: "Asia/Shanghai" });
  await context.addInitScript((mode) => {
    localStorage.setItem("theme_mode_v1", mode);
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  }, scheme);
  return [context, await core.openWindow(context, "main")];
}

// The same account's screen once more in the dark scheme, as it stands.
async function darkBaseline(browser: Browser, who: Account, screen: string, name: string, ready: (page: Page) => Promise<void>) {
  const [context, page] = await openPage(browser, "dark");
  try {
    await mount(page, "shell", { cfg: cfgOf(who), screen: { name: screen } });
    await ready(page);
    await page.addStyleTag({ content: HIDE_TIMES });
    await page.mouse.move(600, 780);
    await expect(page).toHaveScreenshot(name);
  } finally {
    await context.close();
  }
}

// Times of the Hub's own clock read differently on every run, and so do the
// hours of the Studio's eight-hour pulse and its round trip.
const HIDE_TIMES = '[data-testid="vault-row-updated"], [data-testid="studio-event-time"], [data-testid="studio-hud-hours"], [data-testid="studio-latency"] { visibility: hidden; }';

async function providerTool<T = Record<string, unknown>>(who: Account, args: Record<string, unknown>): Promise<T> {
  const reply = await fetch(`${hub.origin}/mcp`, {
    method: "POST",
    headers: { authorization: `Bearer ${who.token}`, "content-type": "application/json", accept: "application/json, text/event-stream" },
    body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name: "daemon_provider_snapshot", arguments: { network_id: who.network, ...args } } }),
  });
  expect(reply.status).toBe(200);
  const body = (await reply.json()) as { result: { content: Array<{ text: string }> } };
  return JSON.parse(body.result.content[0].text) as T;
}

const ago = (minutes: number) => new Date(Date.now() - minutes * 60000).toISOString();

async function addNode(who: Account, alias: string, status?: string, extra: Record<string, unknown> = {}): Promise<string> {
  await call(who, "POST", "/api/auth/node-token", { network_id: who.network, node_name: alias });
  const nodes = await call<{ nodes: Array<{ node_id: string }> }>(who, "GET", `/api/nodes?network_id=${encodeURIComponent(who.network)}&alias=${encodeURIComponent(alias)}`);
  const id = nodes.nodes[0].node_id;
  await call(who, "POST", `/api/standin/nodes/${encodeURIComponent(id)}/fields`, { lifecycle_state: status ? "active" : "paused" });
  if (status) await call(who, "POST", "/api/standin/sessions", { network_id: who.network, alias, status, updated_at: ago(1), ...extra });
  return id;
}

const host = (hostname: string, cpu: number, mem: number, disk: number) => ({
  host: { hostname, ip: "10.0.0.8", cpu_load_1min: cpu, cpu_cores: 8, mem_used_gb: mem, mem_total_gb: 32, disk_used_gb: disk, disk_total_gb: 512 },
});

test("the overview counts sessions by state and draws the machines they report", async ({ browser }) => {
  const ann = await registerAccount(hub, "srv-ann", "server-password-9");
  await addNode(ann, "writer", "working", host("build-01", 2.4, 12.5, 210));
  await addNode(ann, "reviewer", "idle", host("build-01", 2.4, 12.5, 210));
  await addNode(ann, "ops-bot", "error", host("gpu-box", 7.6, 30.2, 470));
  await addNode(ann, "archiver");
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(ann), screen: { name: "server" } });
    await expect(page.getByTestId("server-card-online")).toContainText("3 / 3");
    await expect(page.getByTestId("server-card-error")).toContainText("1");
    await expect(page.getByTestId("hub-nav-serverNodes-badge")).toHaveText("1");
    await expect(page.getByTestId("server-host")).toHaveCount(2);
    // The machine over 90 % sorts first and carries the alert.
    await expect(page.getByTestId("server-host").first()).toHaveAttribute("data-host", "gpu-box");
    await expect(page.getByTestId("server-host").first()).toContainText("告警");
    await expect(page.getByTestId("server-version")).not.toHaveText("—");
    // The stand-in's port and the round trip differ from run to run: the
    // baseline shows fixed ones in their place.
    await page.evaluate(() => {
      document.querySelector('[data-testid="server-address"]')!.textContent = "http://127.***.***.1:8080";
      document.querySelector('[data-testid="server-latency"] span span')!.textContent = "12 ms";
    });
    await expect(page).toHaveScreenshot("server-overview-light.png");
  } finally {
    await context.close();
  }
  await darkBaseline(browser, ann, "server", "server-overview-dark.png", async (page) => {
    await expect(page.getByTestId("server-host")).toHaveCount(2);
    await expect(page.getByTestId("server-version")).not.toHaveText("—");
    await page.evaluate(() => {
      document.querySelector('[data-testid="server-address"]')!.textContent = "http://127.***.***.1:8080";
      document.querySelector('[data-testid="server-latency"] span span')!.textContent = "12 ms";
    });
  });
});

test("a machine's row leads to its nodes and, when a daemon runs on it, to the daemon entry", async ({ browser }) => {
  const rob = await registerAccount(hub, "srv-rob", "server-password-9");
  await addNode(rob, "daemon-rack-1", "idle", host("rack-box", 1, 4, 40));
  await addNode(rob, "coder", "working", host("rack-box", 1, 4, 40));
  await addNode(rob, "solo", "idle", host("solo-box", 1, 4, 40));
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(rob), screen: { name: "server" } });
    const rack = page.locator('[data-testid="server-host"][data-host="rack-box"]');
    // Named after its daemon, without the prefix; the other machine has none to lead to.
    await expect(rack).toContainText("rack-1");
    await expect(page.locator('[data-testid="server-host"][data-host="solo-box"] [data-testid="server-host-daemon"]')).toHaveCount(0);
    await rack.getByTestId("server-host-daemon").click();
    await expect(page.getByTestId("daemon-entry")).toBeVisible();
    await page.getByTestId("server-nav-overview").or(page.getByText("概览", { exact: true })).first().click();
    await page.locator('[data-testid="server-host"][data-host="solo-box"]').getByTestId("server-host-nodes").click();
    await expect(page.getByTestId("shell-content")).toHaveAttribute("data-screen", "serverNodes");
  } finally {
    await context.close();
  }
});

test("a key saved to the vault and granted to a node never comes back to the page", async ({ browser }) => {
  const bea = await registerAccount(hub, "srv-bea", "server-password-9");
  await addNode(bea, "deployer", "idle");
  await addNode(bea, "analyst", "idle");
  await call(bea, "POST", "/api/standin/vault", { network_id: bea.network, key: "GITHUB_TOKEN", value: "ghp-seeded-value-1", description: "CI 拉取代码", group_name: "代码" });
  const secret = "sk-vault-canary-7f3Qz81LmW";
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(bea), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubTokens").click();
    await expect(page.getByTestId("vault-row")).toHaveCount(1);
    await call(bea, "DELETE", "/api/standin/requests");

    await page.getByTestId("vault-name").fill("OPENAI_API_KEY");
    await page.getByTestId("vault-value").fill(secret);
    await page.getByTestId("vault-description").fill("团队共享的模型调用额度");
    await page.getByTestId("vault-group").fill("模型");
    await page.getByTestId("vault-save").click();
    await expect(page.getByTestId("vault-result")).toHaveText("Hub 已确认保存。已授权的节点会自动滚动轮换为新版本。");
    await expect(page.getByTestId("vault-value")).toHaveValue("");
    await expect(page.locator('[data-testid="vault-row"][data-key="OPENAI_API_KEY"]')).toBeVisible();
    const log = (await call<{ requests: Array<{ method: string; path: string }> }>(bea, "GET", "/api/standin/requests")).requests;
    const writes = log.filter((r) => r.method !== "GET").map((r) => `${r.method} ${r.path.split("?")[0]}`);
    expect(writes).toEqual(["PUT /api/secrets/OPENAI_API_KEY", "PATCH /api/secrets/OPENAI_API_KEY/meta", "PATCH /api/secrets/OPENAI_API_KEY/group"]);

    const row = page.locator('[data-testid="vault-row"][data-key="OPENAI_API_KEY"]');
    await row.getByTestId("vault-row-grant").click();
    await row.locator('[data-testid="grant-target"][data-node="deployer"] input').check();
    await expect(row.getByTestId("grant-summary")).toHaveText("将新增 1 个、撤销 0 个授权");
    await row.getByTestId("grant-save").click();
    await expect(row.getByTestId("grant-result")).toHaveText("授权已更新：新增 1 个，撤销 0 个。");
    await expect(row.getByTestId("vault-row-grants")).toHaveText("1 个已授权目标");
    const grants = await call<{ grants: Array<{ vault_key: string; target_id: string }> }>(bea, "GET", `/api/secrets/grants?network_id=${encodeURIComponent(bea.network)}`);
    expect(grants.grants.map((g) => g.vault_key)).toEqual(["OPENAI_API_KEY"]);

    // Nothing the page holds or keeps has the value.
    expect(await page.content()).not.toContain(secret);
    expect(await page.evaluate((s) => JSON.stringify({ ...localStorage }).includes(s), secret)).toBe(false);
    await row.getByTestId("vault-row-grant").click();
    await page.mouse.move(0, 0);
    await page.addStyleTag({ content: HIDE_TIMES });
    await expect(page).toHaveScreenshot("server-vault-light.png");
  } finally {
    await context.close();
  }
  await darkBaseline(browser, bea, "hubTokens", "server-vault-dark.png", async (page) => {
    await expect(page.getByTestId("vault-row")).toHaveCount(2);
  });
});

test("an administrator sees key names only and cannot write a key to disk again; the owner replaces a value from its row", async ({ browser }) => {
  const uma = await registerAccount(hub, "srv-uma", "server-password-9");
  await call(uma, "POST", "/api/standin/vault", { network_id: uma.network, key: "DEPLOY_TOKEN", value: "dp-seeded-value-1", description: "发布流水线", group_name: "发布" });
  await call(uma, "PATCH", `/api/secrets/DEPLOY_TOKEN/policy?network_id=${encodeURIComponent(uma.network)}`, { delivery_mode: "memory_only" });
  await call(uma, "POST", "/api/admin/users", { network_id: uma.network, username: "srv-uma-admin", password: "admin-pass-8", role: "admin" });
  const login = await hubCall<{ token: string }>(hub, "", "POST", "/api/auth/login", { username: "srv-uma-admin", password: "admin-pass-8" });
  const admin: Account = { ...uma, token: login.token, username: "srv-uma-admin" };
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(admin), screen: { name: "hubTokens" } });
    await expect(page.getByTestId("vault-not-owner")).toHaveText("当前账号非本网络所有者，仅可查看密钥名称；添加、替换和删除密钥需要网络所有者权限。");
    const row = page.locator('[data-testid="vault-row"][data-key="DEPLOY_TOKEN"]');
    await expect(row).toBeVisible();
    await expect(page.getByTestId("vault-add")).toHaveCount(0);
    await expect(row.getByTestId("vault-row-delete")).toHaveCount(0);
    await expect(row.getByTestId("vault-row-replace")).toHaveCount(0);
    await page.getByTestId("server-nav-hubEnv").click();
    const granted = page.locator('[data-testid="vault-row"][data-key="DEPLOY_TOKEN"]');
    await granted.getByTestId("vault-row-grant").click();
    await expect(granted.getByTestId("grant-policy-switch")).toBeDisabled();
  } finally {
    await context.close();
  }
  const [ownerContext, owner] = await openPage(browser);
  try {
    await mount(owner, "shell", { cfg: cfgOf(uma), screen: { name: "hubTokens" } });
    await expect(owner.getByTestId("vault-not-owner")).toHaveCount(0);
    await owner.locator('[data-testid="vault-row"][data-key="DEPLOY_TOKEN"]').getByTestId("vault-row-replace").click();
    await expect(owner.getByTestId("vault-name")).toHaveValue("DEPLOY_TOKEN");
    await expect(owner.getByTestId("vault-description")).toHaveValue("发布流水线");
    await call(uma, "DELETE", "/api/standin/requests");
    await owner.getByTestId("vault-value").fill("dp-replaced-value-2");
    await owner.getByTestId("vault-save").click();
    await expect(owner.getByTestId("vault-result")).toHaveText("Hub 已确认保存。已授权的节点会自动滚动轮换为新版本。");
    // Only the value went: the purpose and the group were left as they were.
    const log = (await call<{ requests: Array<{ method: string; path: string }> }>(uma, "GET", "/api/standin/requests")).requests;
    expect(log.filter((r) => r.method !== "GET").map((r) => `${r.method} ${r.path.split("?")[0]}`)).toEqual(["PUT /api/secrets/DEPLOY_TOKEN"]);
  } finally {
    await ownerContext.close();
  }
});

test("deleting a key lists the nodes holding it first, and a key a shared provider reuses is kept with the providers named", async ({ browser }) => {
  const fay = await registerAccount(hub, "srv-fay", "server-password-9");
  const deployer = await addNode(fay, "deployer", "idle");
  for (const key of ["NPM_TOKEN", "TEAM_MODEL_KEY"]) await call(fay, "POST", "/api/standin/vault", { network_id: fay.network, key, value: `${key}-seeded-1` });
  await call(fay, "POST", `/api/secrets/grants?network_id=${encodeURIComponent(fay.network)}`, { vault_key: "NPM_TOKEN", targets: [{ target_type: "node", target_id: deployer }] });
  const saved = await providerTool<{ ok: boolean }>(fay, { action: "hub_put", id: "team", revision: 0, provider: { id: "team", label: "团队模型", protocol: "openai-responses", baseUrl: "https://models.example.com/v1", models: ["m-1"], secret_key_ref: "TEAM_MODEL_KEY" } });
  expect(saved.ok).toBe(true);
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(fay), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubTokens").click();
    const dialog = page.getByTestId("vault-delete-dialog");

    await page.locator('[data-testid="vault-row"][data-key="TEAM_MODEL_KEY"]').getByTestId("vault-row-delete").click();
    await expect(dialog.getByTestId("vault-delete-holders")).toHaveText(/^当前没有通过这里授权过的节点。/);
    await dialog.getByTestId("vault-delete-confirm").click();
    await expect(dialog.getByTestId("vault-delete-error")).toHaveText("无法删除：共享 Provider（团队模型）正在引用此密钥");
    await expect(dialog.getByTestId("vault-delete-providers")).toHaveText("团队模型");
    await dialog.getByRole("button", { name: "取消" }).click();

    await page.locator('[data-testid="vault-row"][data-key="NPM_TOKEN"]').getByTestId("vault-row-delete").click();
    await expect(dialog.getByTestId("vault-delete-holders")).toHaveText(/^下面这些已授权的节点正在用它或尚未清完（1）：deployer。/);
    await dialog.getByTestId("vault-delete-confirm").click();
    await expect(page.getByTestId("vault-line")).toHaveText("已从 Hub 密钥库删除 NPM_TOKEN，已撤销 1 条关联授权，并向 0 个关联目标推送清理通知（离线设备将在上线后自动清理）。");
    await expect(page.getByTestId("vault-row")).toHaveCount(1);
  } finally {
    await context.close();
  }
});

test("a key's purpose and group change without its value being sent again", async ({ browser }) => {
  const lea = await registerAccount(hub, "srv-lea", "server-password-9");
  await call(lea, "POST", "/api/standin/vault", { network_id: lea.network, key: "GITHUB_TOKEN", value: "ghp-seeded-value-5", description: "CI 拉取代码", group_name: "代码" });
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(lea), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubTokens").click();
    const row = page.locator('[data-testid="vault-row"][data-key="GITHUB_TOKEN"]');
    await row.getByTestId("vault-row-edit").click();
    await call(lea, "DELETE", "/api/standin/requests");
    await row.getByTestId("vault-meta-description").fill("");
    await row.getByTestId("vault-meta-group").fill("部署");
    await row.getByTestId("vault-meta-save").click();
    await expect(page.getByTestId("vault-line")).toHaveText("已清空 GITHUB_TOKEN 的描述。 已将 GITHUB_TOKEN 归入「部署」分组（不修改密钥值，不影响已有授权）。");
    await expect(page.getByTestId("vault-groups")).toContainText("部署 (1)");
    const log = (await call<{ requests: Array<{ method: string; path: string }> }>(lea, "GET", "/api/standin/requests")).requests;
    expect(log.filter((r) => r.method !== "GET").map((r) => `${r.method} ${r.path.split("?")[0]}`)).toEqual(["PATCH /api/secrets/GITHUB_TOKEN/meta", "PATCH /api/secrets/GITHUB_TOKEN/group"]);
  } finally {
    await context.close();
  }
});

test("on the grants screen a key's storage switches to memory only and its audit trail lists the change", async ({ browser }) => {
  const jon = await registerAccount(hub, "srv-jon", "server-password-9");
  await addNode(jon, "deployer", "idle");
  await call(jon, "POST", "/api/standin/vault", { network_id: jon.network, key: "NPM_TOKEN", value: "npm-seeded-value-3" });
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(jon), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubEnv").click();
    const row = page.locator('[data-testid="vault-row"][data-key="NPM_TOKEN"]');
    await row.getByTestId("vault-row-grant").click();
    await row.getByTestId("grant-policy-switch").click();
    await expect(row.getByTestId("grant-policy-result")).toHaveText(/^已切换为只放内存（v\d+）：已通知 0 个关联目标擦除本地缓存。$/);
    await expect(row).toContainText("只放内存");
    await row.getByTestId("grant-audit").click();
    await expect(row.getByTestId("grant-audit-row").filter({ hasText: "policy" })).toHaveCount(1);
    expect(await page.content()).not.toContain("npm-seeded-value-3");
  } finally {
    await context.close();
  }
});

test("a batch grant of a whole group keeps running while the user visits the skills screen and shows its result on return", async ({ browser }) => {
  const kai = await registerAccount(hub, "srv-kai", "server-password-9");
  await addNode(kai, "deployer", "idle");
  await addNode(kai, "analyst", "idle");
  for (const key of ["GITHUB_TOKEN", "NPM_TOKEN"]) await call(kai, "POST", "/api/standin/vault", { network_id: kai.network, key, value: `${key}-seeded-4`, group_name: "代码" });
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(kai), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubEnv").click();
    await page.getByTestId("grants-batch").click();
    const batch = page.getByTestId("batch-grant");
    await batch.getByRole("button", { name: "整组选择：代码" }).click();
    await batch.getByTestId("batch-grant-next").click();
    for (const alias of ["deployer", "analyst"]) await batch.locator(`[data-testid="batch-grant-node"][data-node="${alias}"] input`).check();
    await batch.getByTestId("batch-grant-next").click();
    await expect(batch.getByTestId("batch-grant-summary")).toContainText("4");
    await page.addStyleTag({ content: HIDE_TIMES });
    await page.mouse.move(0, 0);
    await expect(page).toHaveScreenshot("server-batch-grant-confirm-light.png");
    await batch.getByTestId("batch-grant-start").click();
    await page.getByTestId("server-nav-hubSkills").click();
    await expect(page.getByTestId("skills-screen")).toBeVisible();
    await page.getByTestId("server-nav-hubEnv").click();
    await expect(page.getByTestId("batch-grant-state")).toHaveText("批量授权完成：新增 4，已有 0，冲突 0，失败 0");
    const grants = await call<{ grants: Array<{ vault_key: string }> }>(kai, "GET", `/api/secrets/grants?network_id=${encodeURIComponent(kai.network)}`);
    expect(grants.grants).toHaveLength(4);
    await page.getByTestId("batch-grant-close").click();
    await expect(page.getByTestId("batch-grant")).toHaveCount(0);
  } finally {
    await context.close();
  }
});

test("a provider added on the Hub is offered to the runtimes that can use it", async ({ browser }) => {
  const cai = await registerAccount(hub, "srv-cai", "server-password-9");
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(cai), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubProviders").click();
    await expect(page.getByTestId("providers-none")).toBeVisible();
    await page.getByTestId("providers-add").click();
    await page.getByTestId("provider-id").fill("team-gpt");
    await page.getByTestId("provider-label").fill("团队 GPT");
    await page.getByTestId("provider-base-url").fill("https://llm.example.com/v1");
    await page.getByTestId("provider-models").fill("gpt-5, gpt-5-mini");
    await page.getByTestId("provider-key").fill("sk-provider-canary-91ZZ");
    await page.getByTestId("provider-save").click();
    await expect(page.getByTestId("provider-result")).toHaveText("Hub 已确认保存，尚未下发或应用到节点。");
    await expect(page.getByTestId("provider-key")).toHaveValue("");
    const card = page.getByTestId("provider-card");
    await expect(card).toHaveCount(1);
    await expect(card.getByTestId("provider-source")).toContainText("Hub 共享 · 配置版本 1");
    await expect(card.getByTestId("provider-offer-codex-app-server")).toContainText("兼容当前 Runtime");
    await expect(card.getByTestId("provider-offer-claude-agent-sdk")).toContainText("协议不匹配");
    await expect(card.getByTestId("provider-bindings")).toHaveText("该 Provider 尚未绑定任何 Daemon 或 OpenCode V2 节点，可在下方下发后查看同步状态。");
    expect(await page.content()).not.toContain("sk-provider-canary-91ZZ");
    await page.getByRole("button", { name: "取消" }).click();
    await page.mouse.move(0, 0);
    await expect(page).toHaveScreenshot("server-providers-light.png");
  } finally {
    await context.close();
  }
  await darkBaseline(browser, cai, "hubProviders", "server-providers-dark.png", async (page) => {
    await expect(page.getByTestId("provider-bindings")).not.toHaveText("…");
    await expect(page.getByTestId("providers-plugins")).toBeVisible();
  });
});

test("a member's submission is reviewed against the published version, synced after asking, and installed on two nodes", async ({ browser }) => {
  const eve = await registerAccount(hub, "srv-eve", "server-password-9");
  await addNode(eve, "writer", "idle");
  await addNode(eve, "reviewer", "idle");
  const q = `?network_id=${encodeURIComponent(eve.network)}`;
  await call(eve, "POST", `/api/skills${q}`, { name: "代码评审", slug: "code-review", version: "1.0.0", content: "# 评审\n先读改动说明\n再看测试\n", network_id: eve.network });
  await call(eve, "POST", "/api/admin/users", { network_id: eve.network, username: "srv-eve-member", password: "member-pass-8" });
  const login = await hubCall<{ token: string }>(hub, "", "POST", "/api/auth/login", { username: "srv-eve-member", password: "member-pass-8" });
  await hubCall(hub, login.token, "POST", `/api/skills${q}`, { name: "代码评审", slug: "code-review", version: "1.1.0", content: "# 评审\n先读改动说明\n再跑一遍测试\n", network_id: eve.network });
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(eve), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubSkills").click();
    await page.getByTestId("skills-tab-pending").click();
    await expect(page.getByTestId("skills-tab-pending")).toHaveText("待审核 (1)");
    // The sidebar entry counts what awaits review from the screen's own read.
    await expect(page.getByTestId("server-nav-hubSkills-badge")).toHaveText("1");
    await page.getByTestId("skill-row").getByTestId("skill-open").click();
    const detail = page.getByTestId("skill-detail");
    await expect(detail.getByTestId("skill-diff")).toHaveText("相对 v1.0.0 的改动（+1 / -1 行）");
    await page.mouse.move(0, 0);
    await expect(page).toHaveScreenshot("server-skills-review-light.png");
    await darkBaseline(browser, eve, "hubSkills", "server-skills-review-dark.png", async (dark) => {
      await dark.getByTestId("skills-tab-pending").click();
      await dark.getByTestId("skill-row").getByTestId("skill-open").click();
      await expect(dark.getByTestId("skill-diff")).toHaveText("相对 v1.0.0 的改动（+1 / -1 行）");
    });
    await detail.getByTestId("skill-approve").click();
    await expect(page.getByTestId("skills-line")).toHaveText("已通过并发布「代码评审」");
    await expect(page.getByTestId("server-nav-hubSkills-badge")).toHaveCount(0);
    await expect(page.getByTestId("skills-tab-pending")).toHaveText("显示待审");
    await expect(page.getByTestId("skills-empty")).toHaveText("当前没有待审核的技能");

    await page.getByTestId("skills-tab-all").click();
    await call(eve, "DELETE", "/api/standin/requests");
    const latest = page.locator('[data-testid="skill-row"]').filter({ hasText: "v1.1.0" });
    await latest.getByTestId("skill-sync").click();
    await expect(page.getByTestId("skill-sync-confirm")).toContainText("开启后，技能「代码评审」会推到 2 个节点，后续新加入的节点也会自动同步。确定开启吗？");
    await page.getByTestId("skill-sync-yes").click();
    await expect(page.getByTestId("skills-line")).toHaveText("已开启「代码评审」全网同步");
    const log = (await call<{ requests: Array<{ method: string; path: string }> }>(eve, "GET", "/api/standin/requests")).requests;
    expect(log.filter((r) => r.method === "PATCH").map((r) => r.path.split("?")[0])).toHaveLength(1);

    await latest.getByTestId("skill-install").click();
    const dialog = page.getByTestId("skill-install-dialog");
    await expect(dialog.getByTestId("skill-install-node")).toHaveCount(2);
    await dialog.getByTestId("skill-install-all").check();
    await dialog.getByTestId("skill-install-run").click();
    await expect(dialog.getByTestId("skill-install-state")).toHaveText(["已安装", "已安装"]);
    await dialog.getByRole("button", { name: "关闭" }).click();

    // A new skill takes its identifier from the name and is published at once.
    await page.getByTestId("skills-new").click();
    await page.getByTestId("skill-new-name").fill("My Skill!");
    await expect(page.getByTestId("skill-new-slug")).toHaveValue("my-skill");
    await page.getByTestId("skill-new-submit").click();
    await expect(page.getByTestId("skill-new-problem")).toHaveText("请填写技能内容");
    await page.getByTestId("skill-new-content").fill("# 我的技能\n");
    await page.getByTestId("skill-new-submit").click();
    await expect(page.getByTestId("skills-line")).toHaveText("已发布技能「My Skill!」");
    await expect(page.locator('[data-testid="skill-row"][data-slug="my-skill"]')).toBeVisible();
  } finally {
    await context.close();
  }
});

test("a provider can reuse a key stored in the vault, picked by name only", async ({ browser }) => {
  const hal = await registerAccount(hub, "srv-hal", "server-password-9");
  for (const key of ["TEAM_MODEL_KEY", "TEAMMODEL_KEY"]) await call(hal, "POST", "/api/standin/vault", { network_id: hal.network, key, value: `${key}-seeded-value` });
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(hal), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubProviders").click();
    await page.getByTestId("providers-add").click();
    await page.getByTestId("provider-id").fill("team-gpt");
    await page.getByTestId("provider-label").fill("团队 GPT");
    await page.getByTestId("provider-base-url").fill("https://llm.example.com/v1");
    await page.getByTestId("provider-models").fill("gpt-5");
    await page.getByTestId("provider-source-vault").click();
    const picker = page.getByTestId("provider-vault-picker");
    await expect(picker.getByTestId("provider-vault-key")).toHaveCount(2);
    await expect(picker.locator('[data-testid="provider-vault-key"][data-key="TEAM_MODEL_KEY"]')).toContainText("名称相似，请注意区分下划线。");
    await picker.locator('[data-testid="provider-vault-key"][data-key="TEAM_MODEL_KEY"] input').check();
    await page.getByTestId("provider-save").click();
    await expect(page.getByTestId("provider-result")).toHaveText("Hub 已确认保存，尚未下发或应用到节点。");
    expect(await page.content()).not.toContain("TEAM_MODEL_KEY-seeded-value");
    // The Hub now keeps the key for the provider.
    const refused = await hubRequest(hub, hal.token, "DELETE", `/api/secrets/TEAM_MODEL_KEY?network_id=${encodeURIComponent(hal.network)}`);
    expect(refused.status).toBe(409);
  } finally {
    await context.close();
  }
});

test("a provider is delivered to a chosen online daemon after a review of what goes where", async ({ browser }) => {
  const ida = await registerAccount(hub, "srv-ida", "server-password-9");
  for (const name of ["build-box", "gpu-box"]) {
    const made = await call<{ daemon_node_id: string; token: string }>(ida, "POST", "/api/host-supervisors/register", { name, network_id: ida.network, hostname: `${name}.lan` });
    await hubCall(hub, made.token, "POST", "/api/host-supervisors/heartbeat", { daemon_node_id: made.daemon_node_id });
  }
  await providerTool(ida, { action: "hub_put", id: "team", revision: 0, provider: { id: "team", label: "团队模型", protocol: "openai-responses", baseUrl: "https://models.example.com/v1", models: ["m-1"], key: "sk-deliver-canary-77" } });
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(ida), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubProviders").click();
    const card = page.getByTestId("provider-card");
    await card.getByTestId("provider-deliver-open").click();
    await expect(card.getByTestId("provider-deliver-daemon")).toHaveCount(2);
    await card.locator('[data-testid="provider-deliver-daemon"]').filter({ hasText: "gpu-box" }).locator("input").check();
    await card.getByTestId("provider-deliver-search").fill("build");
    await expect(card.getByTestId("provider-deliver")).toContainText("已选 1 / 2 台 · 其中 1 台在筛选结果外");
    await card.getByTestId("provider-deliver-next").click();
    const review = card.getByTestId("provider-deliver-review");
    await expect(review).toContainText("配置版本 1");
    await expect(review).toContainText("目标 Daemon（1 台）");
    await review.getByTestId("provider-deliver-confirm").click();
    await expect(review.getByTestId("provider-deliver-outcome")).toHaveText("已下发");
    await expect(card.getByTestId("provider-bindings")).toHaveText("共 1 个 · 已同步 1 · 待同步 0");
    expect(await page.content()).not.toContain("sk-deliver-canary-77");
  } finally {
    await context.close();
  }
});

test("an outdated daemon binding is synced in one press and its receipt counted", async ({ browser }) => {
  const gil = await registerAccount(hub, "srv-gil", "server-password-9");
  const daemon = (await call<{ daemon_node_id: string }>(gil, "POST", "/api/host-supervisors/register", { name: "build-box", network_id: gil.network })).daemon_node_id;
  const provider = { id: "team", label: "团队模型", protocol: "openai-responses", baseUrl: "https://models.example.com/v1", models: ["m-1"] };
  expect((await providerTool<{ ok: boolean }>(gil, { action: "hub_put", id: "team", revision: 0, provider: { ...provider, key: "sk-sync-canary-55" } })).ok).toBe(true);
  const snapshot = await providerTool<{ snapshot: { revision: number } }>(gil, { action: "read", id: daemon });
  const bound = await providerTool<{ ok: boolean }>(gil, { action: "hub_bind", id: "team", revision: 1, provider: { daemon_node_id: daemon, daemon_revision: snapshot.snapshot.revision, confirm: true } });
  expect(bound.ok).toBe(true);
  expect((await providerTool<{ ok: boolean }>(gil, { action: "hub_put", id: "team", revision: 1, provider: { ...provider, models: ["m-1", "m-2"] } })).ok).toBe(true);
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(gil), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubProviders").click();
    const card = page.getByTestId("provider-card");
    await expect(card.getByTestId("provider-bindings")).toHaveText("共 1 个 · 已同步 0 · 待同步 1");
    await expect(card.getByTestId("provider-binding")).toContainText("已应用 v1 / 最新 v2");
    await call(gil, "DELETE", "/api/standin/requests");
    await card.getByTestId("provider-sync").click();
    await expect(card.getByTestId("provider-sync-line")).toHaveText("批量同步回执：成功 1 · 已排队 0 · 失败 0");
    await expect(card.getByTestId("provider-binding-receipt")).toHaveText("已同步至配置版本 v2");
    await expect(card.getByTestId("provider-bindings")).toHaveText("共 1 个 · 已同步 1 · 待同步 0");
    const log = (await call<{ requests: Array<{ method: string; path: string; body?: string }> }>(gil, "GET", "/api/standin/requests")).requests;
    expect(log.filter((r) => r.method === "POST").map((r) => r.path.split("?")[0])).toEqual(["/api/providers/team/sync"]);
  } finally {
    await context.close();
  }
});

test("a stored provider is edited without its key, a moved address asks for a key again, and each protocol is tested on its own", async ({ browser }) => {
  const hal = await registerAccount(hub, "srv-hub-editor", "server-password-9");
  const provider = { id: "team", label: "团队模型", protocol: "openai-responses", baseUrl: "https://models.example.com/v1", models: ["m-1"] };
  expect((await providerTool<{ ok: boolean }>(hal, { action: "hub_put", id: "team", revision: 0, provider: { ...provider, key: "sk-edit-canary-31" } })).ok).toBe(true);
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(hal), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubProviders").click();
    const card = page.getByTestId("provider-card");
    await expect(card.locator('[data-runtime="claude-agent-sdk"]')).toContainText("不支持");
    await card.getByTestId("provider-edit").click();
    const editor = page.getByTestId("provider-editor");
    await expect(editor.getByTestId("provider-id")).toBeDisabled();
    await expect(editor.getByTestId("provider-key")).toHaveValue("");
    await editor.getByTestId("provider-endpoint-anthropic-messages").fill("https://models.example.com/anthropic");
    await editor.getByTestId("provider-save").click();
    await expect(editor.getByTestId("provider-result")).toHaveText("Hub 已确认保存，尚未下发或应用到节点。");
    await expect(card.getByTestId("provider-source")).toContainText("Hub 共享 · 配置版本 2");
    await expect(card.locator('[data-runtime="claude-agent-sdk"]')).toContainText("Anthropic Messages");

    await editor.getByTestId("provider-base-url").fill("https://other.example.com/v1");
    await expect(editor).toContainText("地址已更改，请重新填写或选择密钥");
    await call(hal, "DELETE", "/api/standin/requests");
    await editor.getByTestId("provider-save").click();
    await expect(editor.getByText("地址已更改，请重新填写或选择密钥")).toHaveCount(2);
    let log = (await call<{ requests: Array<{ method: string; path: string; body?: string }> }>(hal, "GET", "/api/standin/requests")).requests;
    expect(log.filter((r) => r.method === "POST")).toEqual([]);
    await editor.getByRole("button", { name: "取消" }).click();

    await call(hal, "DELETE", "/api/standin/requests");
    await card.locator('[data-protocol="anthropic-messages"]').getByTestId("provider-test").click();
    await expect(card.locator('[data-protocol="anthropic-messages"]').getByTestId("provider-test-line")).toHaveText("未验证");
    log = (await call<{ requests: Array<{ method: string; path: string; body?: string }> }>(hal, "GET", "/api/standin/requests")).requests;
    const tests = log.filter((r) => r.method === "POST" && r.path.startsWith("/api/providers/team/test"));
    expect(tests).toHaveLength(1);
    await expect(card.locator('[data-protocol="openai-responses"]').getByTestId("provider-test-line")).toHaveCount(0);
    expect(await page.content()).not.toContain("sk-edit-canary-31");
  } finally {
    await context.close();
  }
});

test("a network member reads the shared configurations but is told only the owner saves them", async ({ browser }) => {
  const ivy = await registerAccount(hub, "srv-ivy", "server-password-9");
  expect((await providerTool<{ ok: boolean }>(ivy, { action: "hub_put", id: "team", revision: 0, provider: { id: "team", label: "团队模型", protocol: "openai-responses", baseUrl: "https://models.example.com/v1", models: ["m-1"], key: "sk-member-canary-12" } })).ok).toBe(true);
  await call(ivy, "POST", "/api/admin/users", { network_id: ivy.network, username: "srv-ivy-member", password: "member-pass-8" });
  const login = await hubCall<{ token: string; user?: { id?: string } }>(hub, "", "POST", "/api/auth/login", { username: "srv-ivy-member", password: "member-pass-8" });
  const member: Account = { username: "srv-ivy-member", token: login.token, network: ivy.network, userId: login.user?.id ?? "" };
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(member), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubProviders").click();
    await page.getByTestId("provider-edit").click();
    const editor = page.getByTestId("provider-editor");
    await expect(editor.getByTestId("provider-owner-only")).toHaveText("仅网络所有者可保存共享配置");
    await expect(editor.getByTestId("provider-save")).toBeDisabled();
    await expect(editor.getByTestId("provider-save-test")).toBeDisabled();
  } finally {
    await context.close();
  }
});

test("a provider whose address never answers is saved, and its test reads as a time-out without asking to save again", async ({ browser }) => {
  const jay = await registerAccount(hub, "srv-jay", "server-password-9");
  // Accepts the Hub's probe and never answers it.
  const silent: Server = createServer(() => undefined);
  await new Promise<void>((done) => silent.listen(0, "127.0.0.1", done));
  const port = (silent.address() as { port: number }).port;
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(jay), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubProviders").click();
    await page.getByTestId("providers-add").click();
    await page.getByTestId("provider-id").fill("slow");
    await page.getByTestId("provider-label").fill("慢模型");
    await page.getByTestId("provider-base-url").fill(`http://127.0.0.1:${port}/v1`);
    await page.getByTestId("provider-models").fill("m-1");
    await page.getByTestId("provider-key").fill("sk-slow-canary-40");
    await expect(page.getByTestId("provider-editor")).toContainText("推荐使用 HTTPS。此 HTTP API 地址会明文传输模型请求和 API 密钥；仍可使用该地址。");
    await page.getByTestId("provider-save-test").click();
    const result = page.getByTestId("provider-result");
    await expect(result).toContainText("已保存，测试结果待确认", { timeout: 15000 });
    await expect(result).toContainText("OpenAI Responses 连接超时");
    await expect(result).toContainText("无需重新保存。若持续超时，请检查 Hub 到服务商的网络连接。");
    // The Hub keeps the time-out on the record; the card says so after a refresh.
    await page.getByTestId("providers-refresh").click();
    await expect(page.getByTestId("provider-stored-timeout")).toHaveText("上次从 Hub 连接服务商超时。目标设备的连接情况需单独确认。");
    await expect(page.getByTestId("provider-card").getByText("验证失败")).toBeVisible();
    expect(await page.content()).not.toContain("sk-slow-canary-40");
  } finally {
    await context.close();
    silent.close();
  }
});

test("the Studio shows the network's agents and their hand-offs from the Hub", async ({ browser }) => {
  const dan = await registerAccount(hub, "srv-dan", "server-password-9");
  await addNode(dan, "架构师", "working", { current_task: "评估缓存方案" });
  await addNode(dan, "web-builder", "running");
  await addNode(dan, "巡检员", "disconnected");
  await addNode(dan, "文档助手", "idle");
  await call(dan, "POST", "/api/standin/tasks", {
    network_id: dan.network,
    rows: [
      { from_name: "架构师", to_name: "web-builder", content: "把登录页改成新版", status: "replied", result: "已提交 PR #128", created_at: ago(3) },
      { from_name: "web-builder", to_name: "文档助手", content: "补充登录页的接口说明", status: "running", created_at: ago(2) },
    ],
  });
  for (const task of [
    { name: "登录页改版", column: "doing", priority: "high" },
    { name: "接口文档补全", column: "pool" },
    { name: "缓存方案评审", column: "done" },
  ])
    await call(dan, "POST", "/api/requirements", { network_id: dan.network, ...task });
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(dan), screen: { name: "agents" } });
    await page.getByTestId("rail-studio").click();
    await expect(page.getByTestId("studio-screen")).toHaveAttribute("data-loaded", "true");
    await expect(page.getByTestId("studio-member")).toHaveCount(4);
    await expect(page.locator('[data-testid="studio-member"][data-alias="巡检员"]')).toHaveAttribute("data-status", "offline");
    await expect(page.locator('[data-testid="studio-member"][data-alias="架构师"]')).toHaveAttribute("data-status", "working");
    const feed = page.getByTestId("studio-feed");
    await expect(feed.getByTestId("studio-event")).toHaveCount(2);
    await expect(feed.getByTestId("studio-event").first()).toContainText("补充登录页的接口说明");
    await expect(feed.getByTestId("studio-event").nth(1)).toContainText("已提交 PR #128");
    await expect(page.getByTestId("studio-head-members")).toHaveText("全部 4 · 运行中 2 · 在线 3");
    await expect(page.getByTestId("studio-task")).toHaveCount(2);
    // The live execution counts come from their own read.
    await expect(page.getByTestId("studio-execution-count")).toHaveText("执行中 1");
    await page.mouse.move(600, 700);
    await page.addStyleTag({ content: HIDE_TIMES });
    await expect(page).toHaveScreenshot("studio-light.png");

    // The top search opens a member's drawer; the panorama draws the team.
    await page.getByTestId("studio-search").fill("巡");
    await page.getByTestId("studio-search-hit").click();
    await expect(page.getByTestId("studio-inspector")).toContainText("disconnected");
    await page.getByTestId("studio-view-panorama").click();
    await expect(page.getByTestId("studio-panorama")).toBeVisible();
    await expect(page).toHaveScreenshot("studio-panorama-light.png");
  } finally {
    await context.close();
  }
  await darkBaseline(browser, dan, "studio", "studio-dark.png", async (page) => {
    await expect(page.getByTestId("studio-task")).toHaveCount(2);
    await expect(page.getByTestId("studio-feed").getByTestId("studio-event")).toHaveCount(2);
    await expect(page.getByTestId("studio-execution-count")).toHaveText("执行中 1");
  });
});

test("a production department's Studio shows its own members, the feed's screens and the dispatch check", async ({ browser }) => {
  const eve = await registerAccount(hub, "srv-mes", "server-password-9");
  await call(eve, "POST", `/api/networks/${encodeURIComponent(eve.network)}/departments`, { id: "mes", name: "MES 系统" });
  await call(eve, "POST", `/api/networks/${encodeURIComponent(eve.network)}/departments`, { id: "ops", name: "运维" });
  const planner = await addNode(eve, "排产员", "working", { current_task: "排下周的产线计划" });
  const checker = await addNode(eve, "质检员", "idle");
  const onCall = await addNode(eve, "值班员", "idle");
  for (const [id, department] of [
    [planner, "mes"],
    [checker, "mes"],
    [onCall, "ops"],
  ])
    await call(eve, "POST", `/api/standin/nodes/${encodeURIComponent(id)}/fields`, { department_id: department });
  await call(eve, "POST", "/api/standin/studio", {
    network_id: eve.network,
    department_id: "mes",
    snapshot: {
      title: "产线数字化",
      progress: 40,
      stages: [
        { name: "需求评审", status: "done" },
        { name: "联调", status: "running" },
        { name: "上线", status: "plan" },
      ],
      items: [{ id: "i1", title: "工单接口", status: "accepted" }],
      totals: { commits: 12, merges: 3, files: 7 },
      tests: { passed: 18 },
    },
    pages: {
      screens: [
        { id: "line-status.html", name: "产线看板", revisions: [{ commit: "abcdef1", ts: "2026-01-01 09:00" }] },
        // Not yet current at the feed's display time, and a name that climbs.
        { id: "later.html", revisions: [{ commit: "bbbbbbb", ts: "2026-01-01 12:00" }] },
        { id: "../escape.html", revisions: [{ commit: "ccccccc", ts: "2026-01-01 08:00" }] },
        { id: "wrong-commit.html", name: "旧版本", revisions: [{ commit: "ddddddd", ts: "2026-01-01 08:00" }] },
        { id: "moved.html", name: "已迁走", revisions: [{ commit: "eeeeeee", ts: "2026-01-01 08:00" }] },
      ],
    },
    screen_pages: {
      "line-status.html": { html: '<h1 id="mark">产线运行中</h1><script>document.body.dataset.ran = "1"; top.location = "https://example.invalid/";</script>', commit_header: "ABCDEF1" },
      "wrong-commit.html": { html: "<h1>旧的</h1>", commit_header: "1234567" },
      "moved.html": { html: "", redirect_to: "https://example.invalid/moved.html" },
    },
    now: { now: "2026-01-01 10:00" },
    events: { events: [{ id: "e1", type: "handoff", from: "排产员", to: "质检员", text: "首件送检" }] },
    permissions: [{ from: planner, to: checker, ok: true, reason: "sender_readonly", status: "restricted" }],
  });
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(eve), screen: { name: "agents" } });
    await page.getByTestId("rail-studio").click();
    await expect(page.getByTestId("studio-member")).toHaveCount(3);
    await page.getByTestId("studio-org-switch").click();
    await page.getByTestId("studio-org-menu").getByRole("textbox").fill("mes");
    await expect(page.getByTestId("studio-org-option")).toHaveCount(1);
    await page.getByTestId("studio-org-option").click();
    await expect(page.getByTestId("studio-org-label")).toHaveText("MES 系统实时实景增强模式");
    await expect(page.getByTestId("studio-member")).toHaveCount(2);
    await expect(page.locator('[data-testid="studio-member"][data-alias="值班员"]')).toHaveCount(0);
    await expect(page.getByTestId("studio-screens")).toHaveAttribute("data-state", "ready");
    await expect(page.getByTestId("studio-screen-page")).toHaveText(["产线看板", "旧版本", "已迁走"]);
    await expect(page.getByTestId("studio-feed-item")).toHaveAttribute("data-column", "done");
    await expect(page.getByTestId("studio-stages").locator("[data-status]")).toHaveText(["需求评审", "联调", "上线"]);
    await expect(page.getByText("40%")).toBeVisible();
    for (const [key, text] of [
      ["online", "在线人数 2"],
      ["active", "未完成任务卡 0"],
      ["done", "已完成任务卡 1"],
      ["merges", "主干合并 3"],
      ["files", "产出文件 7"],
      ["tests", "测试通过 18 项"],
      ["commits", "共 12 次提交"],
    ])
      await expect(page.getByTestId(`studio-hud-${key}`)).toHaveText(text);

    await page.locator('[data-testid="studio-member"][data-alias="排产员"]').click();
    await expect(page.getByTestId("studio-inspector")).toContainText("排下周的产线计划");
    await page.getByTestId("studio-pair-peer").selectOption(checker);
    await expect(page.getByTestId("studio-pair-result")).toHaveText("⊣ 发送方只读模式");
    // Scoped to the department, whose members run nothing.
    await expect(page.getByTestId("studio-execution-count")).toHaveText("执行中 0");
    await expect(page.getByText("MES 系统 · 2 位数字员工 · 1 个团队")).toBeVisible();
    await page.mouse.move(600, 780);
    await page.addStyleTag({ content: HIDE_TIMES });
    await expect(page).toHaveScreenshot("studio-department-light.png");
    // The other direction has no row of its own: the reply's status decides.
    await page.getByTestId("studio-pair-swap").click();
    await expect(page.getByTestId("studio-pair-result")).toHaveText("未校验");

    // The screen preview: the revision the Hub confirms, in the sandboxed
    // screen frame where its own script runs but cannot move the window; a
    // wrong revision or a redirect is not shown.
    const before = page.url();
    await page.locator('[data-testid="studio-screen-page"][data-id="line-status.html"]').click();
    await expect(page.getByTestId("studio-preview")).toHaveAttribute("data-state", "ready");
    const frame = page.frameLocator('[data-testid="studio-preview-frame"]');
    await expect(frame.locator("#mark")).toHaveText("产线运行中");
    await expect(frame.locator("body")).toHaveAttribute("data-ran", "1");
    expect(page.url()).toBe(before);
    for (const id of ["wrong-commit.html", "moved.html"]) {
      await page.locator(`[data-testid="studio-screen-page"][data-id="${id}"]`).click();
      await expect(page.getByTestId("studio-preview")).toHaveAttribute("data-state", "failed");
      await expect(page.getByTestId("studio-preview")).toContainText("实时界面加载失败，请检查实时屏服务或点击重试");
      await expect(page.getByTestId("studio-preview-frame")).toHaveCount(0);
    }
  } finally {
    await context.close();
  }
});
