// The server tab's screens as baselines in a narrow 760 px window, light
// and dark, and the dark ones of the wide window that were missing: the
// overview, the vault, the key grants, the model providers, the skills and
// the daemon list, each over seeded stand-in Hub data.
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
  ({ core, hub } = await startCoreAndHub());
});

test.afterAll(() => stopSpecStack({ core, hub }));

test.afterEach(async () => {
  expect(core.violations).toEqual([]);
});

const call = <T = Record<string, unknown>>(who: Account, method: string, path: string, body?: unknown) => hubCall<T>(hub, who.token, method, path, body);
const cfgOf = (who: Account) => ({ serverUrl: hub.origin, token: who.token, networkId: who.network, username: who.username, profileId: `p-${who.username}` });
const ago = (minutes: number) => new Date(Date.now() - minutes * 60000).toISOString();

// Times of the Hub's own clock read differently on every run.
const HIDE_TIMES = '[data-testid="vault-row-updated"], [data-testid="grant-current-expiry"][data-at] { visibility: hidden; }';

type Shot = { scheme: "light" | "dark"; width: number; name: string };
const NARROW: readonly Shot[] = [
  { scheme: "light", width: 760, name: "narrow-light" },
  { scheme: "dark", width: 760, name: "narrow-dark" },
];

// One screen of one account, drawn in each of the given windows.
async function pictures(browser: Browser, who: Account, screen: string, base: string, shots: readonly Shot[], ready: (page: Page) => Promise<void>) {
  for (const shot of shots) {
    const context = await browser.newContext({ locale: "zh-CN", reducedMotion: "reduce", colorScheme: shot.scheme, timezoneId: "Asia/Shanghai", viewport: { width: shot.width, height: 800 } });
    try {
      await context.addInitScript((mode) => {
        localStorage.setItem("theme_mode_v1", mode);
        localStorage.setItem("ravo.language.v1", "zh");
        localStorage.setItem("ravo.desktop.guide.v1", "seen");
      }, shot.scheme);
      const page = await core.openWindow(context, "main");
      await mount(page, "shell", { cfg: cfgOf(who), screen: { name: screen } });
      await ready(page);
      await page.addStyleTag({ content: HIDE_TIMES });
      await page.mouse.move(0, 0);
      await expect(page).toHaveScreenshot(`${base}-${shot.name}.png`);
    } finally {
      await context.close();
    }
  }
}

async function addNode(who: Account, alias: string, fields: Record<string, unknown> = {}, session?: Record<string, unknown>): Promise<string> {
  await call(who, "POST", "/api/auth/node-token", { network_id: who.network, node_name: alias });
  const nodes = await call<{ nodes: Array<{ node_id: string }> }>(who, "GET", `/api/nodes?network_id=${encodeURIComponent(who.network)}&alias=${encodeURIComponent(alias)}`);
  const id = nodes.nodes[0].node_id;
  await call(who, "POST", `/api/standin/nodes/${encodeURIComponent(id)}/fields`, { lifecycle_state: session ? "active" : "paused", ...fields });
  if (session) await call(who, "POST", "/api/standin/sessions", { network_id: who.network, alias, updated_at: ago(1), ...session });
  return id;
}

const host = (hostname: string, cpu: number, mem: number, disk: number) => ({
  host: { hostname, ip: "10.0.0.8", cpu_load_1min: cpu, cpu_cores: 8, mem_used_gb: mem, mem_total_gb: 32, disk_used_gb: disk, disk_total_gb: 512 },
});

async function providerTool(who: Account, args: Record<string, unknown>) {
  const reply = await fetch(`${hub.origin}/mcp`, {
    method: "POST",
    headers: { authorization: `Bearer ${who.token}`, "content-type": "application/json", accept: "application/json, text/event-stream" },
    body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/call", params: { name: "daemon_provider_snapshot", arguments: { network_id: who.network, ...args } } }),
  });
  expect(reply.status).toBe(200);
}

test("the overview in a narrow window", async ({ browser }) => {
  const ann = await registerAccount(hub, "pic-ann", "picture-password-9");
  await addNode(ann, "writer", {}, { status: "working", ...host("build-01", 2.4, 12.5, 210) });
  await addNode(ann, "reviewer", {}, { status: "idle", ...host("build-01", 2.4, 12.5, 210) });
  await addNode(ann, "ops-bot", {}, { status: "error", ...host("gpu-box", 7.6, 30.2, 470) });
  await pictures(browser, ann, "server", "server-overview", NARROW, async (page) => {
    await expect(page.getByTestId("server-host")).toHaveCount(2);
    await expect(page.getByTestId("server-version")).not.toHaveText("—");
    // The stand-in's port and the round trip differ from run to run.
    await page.evaluate(() => {
      document.querySelector('[data-testid="server-address"]')!.textContent = "http://127.***.***.1:8080";
      document.querySelector('[data-testid="server-latency"] span span')!.textContent = "12 ms";
    });
  });
});

test("the vault with groups and a confusable name in a narrow window", async ({ browser }) => {
  const bea = await registerAccount(hub, "pic-bea", "picture-password-9");
  for (const [key, group, description] of [
    ["GITHUB_TOKEN", "代码", "CI 拉取代码"],
    ["GITHUBTOKEN", "代码", null],
    ["OPENAI_API_KEY", "模型", "团队共享的模型调用额度"],
    ["SENTRY_DSN", null, null],
  ])
    await call(bea, "POST", "/api/standin/vault", { network_id: bea.network, key, value: `${key}-seeded-2`, ...(group ? { group_name: group } : {}), ...(description ? { description } : {}) });
  await pictures(browser, bea, "hubTokens", "server-vault", NARROW, async (page) => {
    await expect(page.getByTestId("vault-row")).toHaveCount(4);
    await expect(page.getByTestId("vault-row-confusable")).toHaveCount(2);
  });
});

test("the key grants with a machine, its nodes and a pending deploy lease, narrow and wide dark", async ({ browser }) => {
  const cid = await registerAccount(hub, "pic-cid", "picture-password-9");
  await call(cid, "POST", "/api/standin/vault", { network_id: cid.network, key: "VERCEL_TOKEN", value: "vercel-seeded-3", group_name: "部署" });
  const machine = (await call<{ daemon_node_id: string }>(cid, "POST", "/api/host-supervisors/register", { name: "build-box", network_id: cid.network, hostname: "build-box.lan" })).daemon_node_id;
  await addNode(cid, "builder", { daemon_node_id: machine });
  await addNode(cid, "writer");
  const site = await addNode(cid, "site-v2", { runtime: "opencode-v2", secret_broker_capable: true });
  await addNode(cid, "docs-v2", { runtime: "opencode-v2" });
  const q = `?network_id=${encodeURIComponent(cid.network)}`;
  await call(cid, "POST", `/api/secrets/grants${q}`, { vault_key: "VERCEL_TOKEN", targets: [{ target_type: "daemon", target_id: machine }] });
  await call(cid, "POST", `/api/secrets/grants${q}`, { vault_key: "VERCEL_TOKEN", targets: [{ target_type: "node", target_id: site }], usage_scope: "deploy_command", delivery_mode: "memory_only" });
  const shots: Shot[] = [...NARROW, { scheme: "dark", width: 1200, name: "dark" }];
  await pictures(browser, cid, "hubEnv", "server-grants", shots, async (page) => {
    const row = page.locator('[data-testid="vault-row"][data-key="VERCEL_TOKEN"]');
    await row.getByTestId("vault-row-grant").click();
    await expect(row.getByTestId("grant-current-row")).toHaveCount(2);
    await expect(row.locator('[data-testid="grant-lease-node"][data-node="site-v2"]')).toHaveAttribute("data-state", "pending");
  });
});

test("the model providers in a narrow window", async ({ browser }) => {
  const dee = await registerAccount(hub, "pic-dee", "picture-password-9");
  await providerTool(dee, { action: "hub_put", id: "team", revision: 0, provider: { id: "team", label: "团队模型", protocol: "openai-responses", baseUrl: "https://models.example.com/v1", models: ["m-1", "m-2"], key: "sk-picture-canary-1" } });
  await pictures(browser, dee, "hubProviders", "server-providers", NARROW, async (page) => {
    await expect(page.getByTestId("provider-card")).toHaveCount(1);
    await expect(page.getByTestId("provider-bindings")).not.toHaveText("…");
    await expect(page.getByTestId("providers-plugins")).toBeVisible();
  });
});

test("the skills in a narrow window", async ({ browser }) => {
  const eli = await registerAccount(hub, "pic-eli", "picture-password-9");
  const q = `?network_id=${encodeURIComponent(eli.network)}`;
  for (const [name, slug] of [
    ["代码评审", "code-review"],
    ["发布清单", "release-checklist"],
  ])
    await call(eli, "POST", `/api/skills${q}`, { name, slug, version: "1.0.0", description: `${name}的要点`, content: `# ${name}\n`, network_id: eli.network });
  await pictures(browser, eli, "hubSkills", "server-skills", NARROW, async (page) => {
    await expect(page.getByTestId("skill-row")).toHaveCount(2);
  });
});

test("the daemon list, narrow and wide dark", async ({ browser }) => {
  const fin = await registerAccount(hub, "pic-fin", "picture-password-9");
  const ids: string[] = [];
  for (const name of ["alpha-box", "beta-box"])
    ids.push((await call<{ daemon_node_id: string }>(fin, "POST", "/api/host-supervisors/register", { name, network_id: fin.network, hostname: `${name}.lan`, version: "1.4.2" })).daemon_node_id);
  await addNode(fin, "nightly-writer", { lifecycle_daemon_node_id: ids[1], lifecycle_state: "active" });
  const shots: Shot[] = [...NARROW, { scheme: "dark", width: 1200, name: "dark" }];
  await pictures(browser, fin, "serverDaemon", "daemon-list", shots, async (page) => {
    await expect(page.getByTestId(`daemon-row-${ids[0]}`)).toBeVisible();
    await expect(page.getByTestId(`daemon-row-${ids[1]}`)).toContainText("1 个节点");
  });
});
