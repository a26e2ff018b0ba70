// The server tab's administration screens and the Studio in the real shell,
// over the real core and the stand-in Hub: the overview with its machines, a
// key saved to the vault and granted to a node without its value ever coming
// back to the page, a provider added and offered to the node runtimes, and a
// Studio showing the Hub's agents and their hand-offs; with the baselines.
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

// Times of the Hub's own clock read differently on every run.
const HIDE_TIMES = '[data-testid="vault-row-updated"], [data-testid="studio-event-time"] { visibility: hidden; }';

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
  const eve = await registerAccount(hub, "srv-eve", "server-password-9");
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
    await expect(page.getByTestId("studio-hud")).toHaveText("全员概况在线人数 2未完成任务卡 0已完成任务卡 1主干合并 3产出文件 7测试通过 18 项共 12 次提交");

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

    // The screen preview: the revision the Hub confirms, in a frame whose
    // scripts never run; a wrong revision or a redirect is not shown.
    const before = page.url();
    await page.locator('[data-testid="studio-screen-page"][data-id="line-status.html"]').click();
    await expect(page.getByTestId("studio-preview")).toHaveAttribute("data-state", "ready");
    const frame = page.frameLocator('[data-testid="studio-preview-frame"]');
    await expect(frame.locator("#mark")).toHaveText("产线运行中");
    await expect(frame.locator("body")).not.toHaveAttribute("data-ran", "1");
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
