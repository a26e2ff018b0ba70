// Choosing the host of a new node among six stand-in daemons: the rows say
// each host's state, the brand chips and the search narrow the list, a host
// that cannot create is not taken, and a pick opens creation on that host
// with the search kept for a return. Created there in a department, the node
// is placed in it on the Hub. What was typed comes back from the picker, and
// Antigravity is signed in on a host from the runtime guide.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { signInThroughSession } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub, type NativeCall } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let page: Page;
let ann: HubAccount;
const password = "host-picker-password-5";
const LONG = "daemon-研发部门的持续集成构建服务器-ubuntu-2204-arm64-primary";

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
const daemon = (name: string, fields: Record<string, unknown>) => call("POST", "/api/standin/daemons", { name, hostname: name, network_id: ann.network, fields });
const rows = (p: Page) => p.getByTestId("host-picker-row");
const row = (p: Page, name: string) => p.locator(`[data-testid="host-picker-row"][data-daemon="${name}"]`);

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, {
    hubEnv: { TESSIVA_STANDIN_CAPABILITIES: JSON.stringify(["create_node_department"]) },
    context: { locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 } },
  }));
  ann = await registerAccount(hub, "ann", password);
  const ready = { state: "ready", version: "1.0.0" };
  await daemon("build-box", {
    online: true,
    can_create_nodes: true,
    default_workdir_root: "/srv/agents",
    host_telemetry: { alert_level: "green", cpu_cores: 16, mem_gb: 31.3 },
    allowed_secret_keys: ["OPENAI_API_KEY", "GITHUB_TOKEN"],
    runtime_readiness: { "codex-app-server": ready, "claude-code-cli": ready },
  });
  await daemon("gpu-box", {
    online: true,
    can_create_nodes: true,
    default_workdir_root: "/data/agents",
    host_telemetry: { alert_level: "yellow", cpu_cores: 64, mem_gb: 251.5 },
    allowed_secret_keys: [],
    runtime_readiness: { "codex-app-server": ready, "antigravity-acp": { state: "not_logged_in" } },
  });
  await daemon("lab-box", { online: true, can_create_nodes: true, host_telemetry: { alert_level: "red", cpu_cores: 4, mem_gb: 7.8 }, runtime_readiness: { "opencode-cli": ready, "grok-build-acp": ready } });
  await daemon("legacy-box", { online: true, can_create_nodes: false, create_nodes_blocked_reason: "agent_node_version_too_old" });
  await daemon("old-mac", { online: false, can_create_nodes: true });
  await daemon(LONG, { online: true, runtimes_supported: ["opencode-cli", "grok-build-acp"] });
  const departments = `/api/networks/${ann.network}/departments`;
  await call("POST", departments, { id: "rnd", name: "研发" });
  await call("POST", departments, { id: "fe", name: "前端", parent_id: "rnd" });
});

test.afterAll(async () => {
  await stopSpecStack({ context, core, hub });
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

async function openPicker(p: Page) {
  await p.getByTestId("agents-create-node").click();
  await expect(p.getByTestId("quick-create")).toBeVisible();
  await p.getByTestId("quick-create-open-picker").click();
  await expect(p.getByTestId("host-picker-state")).toHaveAttribute("data-state", "ready");
  await expect(rows(p)).toHaveCount(6);
}

async function signedIn(browser: Browser, scheme: "light" | "dark"): Promise<[BrowserContext, Page]> {
  const ctx = scheme === "light" ? context : await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 }, colorScheme: scheme });
  await ctx.addInitScript((mode) => {
    localStorage.setItem("theme_mode_v1", mode);
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  }, scheme);
  const p = await core.openWindow(ctx, "main");
  expect(await signInThroughSession(p, hub.origin, "ann", password)).toEqual({ ok: true });
  await expect(p.getByTestId("agents-list")).toHaveAttribute("data-loaded", "1");
  return [ctx, p];
}

test("the rows say each host's state, and chips and search narrow them", async ({ browser }) => {
  [, page] = await signedIn(browser, "light");
  await openPicker(page);
  await expect(row(page, "build-box")).toContainText("在线 · 16 核 · 31.3 GB · 2 种运行时就绪");
  await expect(row(page, "build-box")).toContainText("密钥授权：OPENAI_API_KEY · GITHUB_TOKEN");
  await expect(row(page, "gpu-box")).toContainText("密钥授权：未授权任何密钥");
  await expect(row(page, "legacy-box")).toContainText("暂不可创建 · 请升级服务器");
  await expect(row(page, "legacy-box").getByTestId("host-picker-row-status")).toHaveAttribute("title", /^建不了节点 \(不知道是什么时候测的\)\n原因代码:agent_node_version_too_old。/);
  await expect(row(page, "old-mac")).toContainText("离线 · 等待重新连接");
  // The long name is cut in its middle, its whole in the title.
  const long = row(page, LONG.replace(/^daemon-/, ""));
  await expect(long).toContainText("研发部门的持续集成构建服务器-ub…04-arm64-primary");
  await expect(long).toHaveAttribute("title", LONG.replace(/^daemon-/, ""));
  await expect(long).toContainText("未上报 · 创建能力未上报 · 支持 2 种运行时");
  await expect(page.getByTestId("host-picker-chip-codex")).toHaveText("Codex 就绪，2 台服务器");
  await expect(page.getByTestId("host-picker-search")).toHaveAttribute("placeholder", "搜索服务器、主机名或运行时");
  await page.mouse.move(1190, 790);
  await expect(page).toHaveScreenshot("host-picker-light.png");

  await page.getByTestId("host-picker-chip-codex").click();
  await expect(rows(page)).toHaveCount(2);
  await page.getByTestId("host-picker-search").fill("agy");
  await expect(rows(page)).toHaveCount(1);
  await expect(rows(page).first()).toHaveAttribute("data-daemon", "gpu-box");
  await page.getByTestId("host-picker-search").fill("反重力");
  await expect(rows(page)).toHaveCount(1);
  await page.getByTestId("host-picker-search").fill("windows");
  await expect(page.getByTestId("host-picker-no-match")).toContainText("未找到包含「windows」的服务器。");
  // Escape clears the search first, then the filter.
  await page.getByTestId("host-picker-search").press("Escape");
  await expect(page.getByTestId("host-picker-search")).toHaveValue("");
  await expect(rows(page)).toHaveCount(2);
  await page.getByTestId("host-picker-search").press("Escape");
  await expect(rows(page)).toHaveCount(6);
  await expect(page.getByTestId("host-picker-chip-all")).toHaveAttribute("aria-pressed", "true");

  // Narrower than its fold width, each row takes two lines.
  await page.setViewportSize({ width: 360, height: 800 });
  await expect(rows(page).first()).toHaveAttribute("data-two-line", "1");
  await expect(page).toHaveScreenshot("host-picker-narrow-light.png");
  await page.setViewportSize({ width: 1200, height: 800 });
  await expect(rows(page).first()).toHaveAttribute("data-two-line", "0");
});

test("a host that cannot create is not taken; a pick opens creation there, and the search is kept for a return", async () => {
  // Marked as not available, they still take a click, which does nothing.
  await row(page, "old-mac").click({ force: true });
  await row(page, "legacy-box").click({ force: true });
  await expect(page.getByTestId("host-picker")).toBeVisible();

  await page.getByTestId("host-picker-search").fill("gpu");
  await row(page, "gpu-box").click();
  await expect(page.getByTestId("quick-create")).toBeVisible();
  await expect(page.locator('[data-testid="quick-create-host-row"][data-daemon="gpu-box"]')).toHaveAttribute("aria-checked", "true");
  await expect(page.getByTestId("quick-create-workdir")).toHaveAttribute("placeholder", /^\/data\/agents\//);

  await page.getByTestId("quick-create-open-picker").click();
  await expect(page.getByTestId("host-picker-search")).toHaveValue("gpu");
  await expect(rows(page)).toHaveCount(1);
  await expect(row(page, "gpu-box")).toBeFocused();
  await row(page, "gpu-box").click();
  await expect(page.getByTestId("quick-create")).toBeVisible();
});

test("a node created in a department is placed there on the Hub", async () => {
  const select = page.getByTestId("quick-create-department");
  await expect(select).toHaveValue("");
  await expect(select.locator("option")).toHaveText(["暂不分配", "研发", "\u3000前端"]);
  await select.selectOption("fe");
  await page.getByTestId("quick-create-name-input").fill("前端助手");
  await page.getByTestId("quick-create-workdir").fill("/data/agents/frontend");
  await expect(page.getByTestId("quick-create-submit")).toBeEnabled();
  await page.mouse.move(1190, 790);
  await expect(page).toHaveScreenshot("quick-create-department-light.png");
  await page.getByTestId("quick-create-submit").click();
  await expect(page.getByTestId("quick-create")).toHaveCount(0, { timeout: 15000 });

  const nodes = await call<{ nodes: Array<{ alias: string; department_id?: string; daemon_node_id?: string }> }>("GET", `/api/nodes?network_id=${ann.network}&alias=${encodeURIComponent("前端助手")}`);
  expect(nodes.nodes[0]).toMatchObject({ alias: "前端助手", department_id: "fe" });

  // The directory chosen is offered for the host's next node, kept without the sign-in.
  await page.getByTestId("agents-create-node").click();
  await page.locator('[data-testid="quick-create-host-row"][data-daemon="gpu-box"]').click();
  await expect(page.getByTestId("quick-create-recent-workdirs").locator("option")).toHaveCount(1);
  await expect(page.getByTestId("quick-create-recent-workdirs").locator("option")).toHaveAttribute("value", "/data/agents/frontend");
  const stored = await page.evaluate(() => Object.keys(localStorage).map((k) => k + "=" + localStorage.getItem(k)).join("\n"));
  expect(stored).toContain("/data/agents/frontend");
  expect(stored).not.toContain(ann.token);
});

test("dark baselines of the picker, wide and narrow", async ({ browser }) => {
  const [dark, p] = await signedIn(browser, "dark");
  try {
    await openPicker(p);
    await p.mouse.move(1190, 790);
    await expect(p).toHaveScreenshot("host-picker-dark.png");
    await p.setViewportSize({ width: 360, height: 800 });
    await expect(rows(p).first()).toHaveAttribute("data-two-line", "1");
    await expect(p).toHaveScreenshot("host-picker-narrow-dark.png");
    await p.setViewportSize({ width: 1200, height: 800 });

    // Creation in a department, as the light baseline shows it.
    await row(p, "gpu-box").click();
    await expect(p.getByTestId("quick-create")).toBeVisible();
    await p.getByTestId("quick-create-department").selectOption("fe");
    await p.getByTestId("quick-create-name-input").fill("前端助手");
    await p.getByTestId("quick-create-workdir").fill("/data/agents/frontend");
    await p.mouse.move(1190, 790);
    await expect(p).toHaveScreenshot("quick-create-department-dark.png");
  } finally {
    await dark.close();
  }
});

test("this computer's Windows daemon, which cannot run Codex, offers the way through the standalone CLI", async () => {
  const seeded = (await daemon("win-box", { online: true, can_create_nodes: true, host_platform: "win32", runtimes_supported: ["claude-agent-sdk"] })) as { daemon_node_id: string };
  // This computer's daemon, as its own files name it.
  const dir = join(core.home, ".ravo", "app", "local-daemon", ".ravo", "nodes", "local-daemon");
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "config.json"), JSON.stringify({ node_id: seeded.daemon_node_id }));

  // A fresh creation screen reads which daemon is this computer's.
  await page.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "agents" }));
  await page.getByTestId("agents-create-node").click();
  await expect(page.getByTestId("quick-create")).toContainText("在本机新建节点");
  await expect(page.locator('[data-testid="quick-create-host-row"][data-daemon="win-box"]')).toHaveAttribute("aria-checked", "true");
  const guide = page.getByTestId("quick-create-windows-guide");
  await guide.locator("summary").click();
  await expect(guide).toContainText("把配置任务交给本机 Agent，自己登录 Codex。");
  await guide.getByTestId("windows-guide-find").click();
  await expect(guide.getByTestId("windows-guide-result")).toHaveText("没找到本机 Codex 节点。确认节点已启动，且两端使用同一个 Hub 和网络。");
  await guide.getByTestId("windows-guide-open").click();
  await expect
    .poll(async () => (await core.test<NativeCall[]>("GET", "/__test/calls")).filter((c) => c.name === "plugin:opener|open_url").map((c) => c.args?.url))
    .toContain("https://ravo.pelmor.top/docs/windows-codex-copresence");
});

test("the typed name and directory come back with the host picked on the picker", async () => {
  await page.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "agents" }));
  await page.getByTestId("agents-create-node").click();
  await page.locator('[data-testid="quick-create-host-row"][data-daemon="build-box"]').click();
  await page.getByTestId("quick-create-name-input").fill("回程助手");
  await page.getByTestId("quick-create-workdir").fill("/srv/agents/back-trip");
  await page.getByTestId("quick-create-open-picker").click();
  await expect(page.getByTestId("host-picker-state")).toHaveAttribute("data-state", "ready");
  await page.getByTestId("host-picker-search").fill("gpu");
  await row(page, "gpu-box").click();
  await expect(page.locator('[data-testid="quick-create-host-row"][data-daemon="gpu-box"]')).toHaveAttribute("aria-checked", "true");
  await expect(page.getByTestId("quick-create-name-input")).toHaveValue("回程助手");
  await expect(page.getByTestId("quick-create-workdir")).toHaveValue("/srv/agents/back-trip");
});

test("Antigravity signed in on a host from the runtime guide is measured again and offered; the code is kept nowhere", async () => {
  const code = "4/0AVstandin-agy-code-7f3e";
  await page.getByTestId("quick-create-guide-open").click();
  await expect(page.getByTestId("runtime-guide-antigravity-acp-summary")).toHaveText("用 Google 账号登录");
  await page.getByTestId("runtime-guide-agy-sign-in").click();
  await expect(page.getByTestId("runtime-guide-dialog")).toHaveCount(0);
  const dialog = page.getByTestId("agy-login");
  await expect(dialog).toHaveAttribute("data-phase", "ready");
  await expect(dialog).toContainText("目标节点 · gpu-box");
  await page.getByTestId("agy-login-open").click();
  await expect
    .poll(async () => (await core.test<NativeCall[]>("GET", "/__test/calls")).filter((c) => c.name === "plugin:opener|open_url").map((c) => String(c.args?.url ?? "")))
    .toContainEqual(expect.stringMatching(/^https:\/\/accounts\.google\.com\//));

  // Signed in, the host reports Antigravity ready.
  const daemons = await call<{ daemons: Array<{ daemon_node_id: string; alias?: string; name?: string }> }>("GET", `/api/host-supervisors?network_id=${ann.network}`);
  const gpu = daemons.daemons.find((d) => d.alias === "gpu-box" || d.name === "gpu-box")!;
  await call("POST", `/api/standin/nodes/${gpu.daemon_node_id}/fields`, { runtime_readiness: { "codex-app-server": { state: "ready", version: "1.0.0" }, "antigravity-acp": { state: "ready", version: "1.2.0" } } });
  await page.getByTestId("agy-login-code").fill(code);
  await page.getByTestId("agy-login-submit").click();
  await expect(page.getByTestId("agy-login-success")).toContainText("Antigravity 登录成功");
  await expect(page.getByTestId("quick-create-runtime-antigravity-acp")).toHaveAttribute("data-status", "ready");
  await page.getByTestId("agy-login-done").click();
  await expect(page.getByTestId("agy-login-dialog")).toHaveCount(0);
  // The hand-back survives the sign-in.
  await expect(page.getByTestId("quick-create-name-input")).toHaveValue("回程助手");

  const stored = await page.evaluate(() => Object.keys(localStorage).map((k) => k + "=" + localStorage.getItem(k)).join("\n"));
  expect(stored).not.toContain(code);
  expect(JSON.stringify(await core.test("GET", "/__test/calls"))).not.toContain(code);
});
