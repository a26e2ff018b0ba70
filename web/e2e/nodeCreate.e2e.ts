// Creating a node from the agents list on a stand-in daemon: a host whose
// runtimes are not signed in shows its verdict and cannot create, an offline
// host neither; a ready host creates the node, which comes online and joins
// the agents list. The new node's communication settings are then saved on
// its page and read back from the Hub; handed to the daemon on its machine,
// a lost answer is settled by reading, never by sending again; and its
// OpenCode session is asked to move to the background. A host without Codex
// installs it from the creation screen.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { signInThroughSession } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let page: Page;
let ann: HubAccount;
const password = "node-create-password-4";
const NEW_NODE = "发布助手";

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
const daemon = (name: string, fields: Record<string, unknown>) => call("POST", "/api/standin/daemons", { name, hostname: name, network_id: ann.network, fields });
const host = (name: string) => page.locator(`[data-testid="quick-create-host-row"][data-daemon="${name}"]`);

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { context: { locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 } } }));
  await context.addInitScript(() => {
    localStorage.setItem("theme_mode_v1", "light");
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  });
  ann = await registerAccount(hub, "ann", password);
  await daemon("build-box", {
    online: true,
    can_create_nodes: true,
    default_workdir_root: "/srv/agents",
    runtimes_supported: ["codex-app-server", "opencode-cli", "claude-code-cli"],
    runtime_readiness: { "codex-app-server": { state: "ready", version: "0.41.0" }, "opencode-cli": { state: "ready", version: "1.4.2" }, "claude-code-cli": { state: "missing_cli" } },
  });
  await daemon("gpu-box", {
    online: true,
    can_create_nodes: true,
    runtimes_supported: ["codex-app-server", "claude-code-cli"],
    runtime_readiness: { "codex-app-server": { state: "not_logged_in" }, "claude-code-cli": { state: "not_logged_in" } },
  });
  await daemon("old-mac", { online: false, can_create_nodes: true });

  page = await core.openWindow(context, "main");
  expect(await signInThroughSession(page, hub.origin, "ann", password)).toEqual({ ok: true });
  await expect(page.getByTestId("agents-list")).toHaveAttribute("data-loaded", "1");
});

test.afterAll(async () => {
  await stopSpecStack({ context, core, hub });
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("a host whose runtimes are not ready shows its verdict and cannot create, nor can an offline one", async () => {
  await page.getByTestId("agents-create-node").click();
  await expect(page.getByTestId("quick-create")).toBeVisible();
  await expect(host("build-box")).toHaveAttribute("aria-checked", "true");

  await host("gpu-box").click();
  await expect(page.getByTestId("quick-create-verdict")).toHaveText("当前主机暂无可直接使用的 AI，可通过以下方式继续");
  const codex = page.getByTestId("quick-create-runtime-codex-app-server");
  await expect(codex).toHaveAttribute("data-status", "unavailable");
  await expect(codex).toContainText("需登录");
  await expect(codex).toContainText("这台机器上这个 runtime 还没登录");
  await page.getByTestId("quick-create-howto-codex-app-server").locator("summary").click();
  await expect(page.getByTestId("quick-create-howto-codex-app-server")).toContainText("codex login --device-auth");
  const submit = page.getByTestId("quick-create-submit");
  await expect(submit).toHaveText("查看可用方式");
  await expect(submit).toBeDisabled();
  await page.mouse.move(1190, 790);
  await expect(page).toHaveScreenshot("quick-create-not-ready.png");

  await host("old-mac").click();
  await expect(page.getByTestId("quick-create-remote-offline")).toBeVisible();
  await expect(host("old-mac")).toContainText("离线 · 等待重新连接");
  await expect(submit).toBeDisabled();
});

test("dark baselines of creation on a host that is not ready and on a ready one, wide and narrow", async ({ browser }) => {
  const dark = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 }, colorScheme: "dark" });
  try {
    await dark.addInitScript(() => {
      localStorage.setItem("theme_mode_v1", "dark");
      localStorage.setItem("ravo.language.v1", "zh");
      localStorage.setItem("ravo.desktop.guide.v1", "seen");
    });
    const p = await core.openWindow(dark, "main");
    expect(await signInThroughSession(p, hub.origin, "ann", password)).toEqual({ ok: true });
    await expect(p.getByTestId("agents-list")).toHaveAttribute("data-loaded", "1");
    await p.getByTestId("agents-create-node").click();
    const row = (name: string) => p.locator(`[data-testid="quick-create-host-row"][data-daemon="${name}"]`);
    await row("gpu-box").click();
    await expect(p.getByTestId("quick-create-verdict")).toBeVisible();
    await p.getByTestId("quick-create-howto-codex-app-server").locator("summary").click();
    await p.mouse.move(1190, 790);
    await expect(p).toHaveScreenshot("quick-create-not-ready-dark.png");

    await row("build-box").click();
    await p.getByTestId("quick-create-name-input").fill(NEW_NODE);
    await expect(p.getByTestId("quick-create-submit")).toBeEnabled();
    await p.mouse.move(1190, 790);
    await expect(p).toHaveScreenshot("quick-create-ready-dark.png");
    // The two columns stack in a narrow window.
    await p.setViewportSize({ width: 360, height: 800 });
    await expect(p).toHaveScreenshot("quick-create-ready-narrow-dark.png");
  } finally {
    await dark.close();
  }
});

test("a node created on a ready host comes online, opens its chat and joins the agents list", async () => {
  await host("build-box").click();
  await expect(page.getByTestId("quick-create-phase")).toHaveAttribute("data-phase", "ready");
  await expect(page.getByTestId("quick-create-runtime-codex-app-server")).toHaveAttribute("data-status", "ready");
  await expect(page.getByTestId("quick-create-name-input")).toHaveValue("Codex助手1");

  const name = page.getByTestId("quick-create-name-input");
  await name.fill("发布 助手");
  await expect(page.getByTestId("quick-create-name-error")).toHaveText("名字里不能有「空格」：只能用文字、字母、数字、_ 和 -");
  await expect(page.getByTestId("quick-create-submit")).toBeDisabled();
  await name.fill(NEW_NODE);
  // The directory the host would make, spelt out in pinyin below its root.
  await expect(page.getByTestId("quick-create-workdir")).toHaveAttribute("placeholder", "/srv/agents/fa-bu-zhu-shou");
  await expect(page.getByTestId("quick-create-submit")).toBeEnabled();
  await page.mouse.move(1190, 790);
  await expect(page).toHaveScreenshot("quick-create-ready.png");
  await page.setViewportSize({ width: 360, height: 800 });
  // The typed name crosses into the narrow layout and back.
  await expect(page.getByTestId("phone-layout").getByTestId("quick-create-name-input")).toHaveValue(NEW_NODE);
  await expect(page).toHaveScreenshot("quick-create-ready-narrow.png");
  await page.setViewportSize({ width: 1200, height: 800 });
  await expect(page.getByTestId("phone-layout")).toHaveCount(0);
  await expect(page.getByTestId("desktop-shell").getByTestId("quick-create-phase")).toHaveAttribute("data-phase", "ready");
  await expect(name).toHaveValue(NEW_NODE);
  await expect(page.getByTestId("quick-create-workdir")).toHaveAttribute("placeholder", "/srv/agents/fa-bu-zhu-shou");

  await page.getByTestId("quick-create-submit").click();
  await expect(page.getByTestId("quick-create")).toHaveCount(0, { timeout: 15000 });
  await expect(page.getByTestId(`agent-row-${NEW_NODE}`)).toBeVisible({ timeout: 15000 });

  const nodes = await call<{ nodes: Array<{ alias: string; flags?: Record<string, unknown>; daemon_node_id?: string }> }>("GET", `/api/nodes?network_id=${ann.network}`);
  const created = nodes.nodes.find((n) => n.alias === NEW_NODE);
  expect(created?.flags).toEqual({ permissionMode: "default", copresence: true });
  const status = await call<{ sessions: Array<{ alias: string; status: string; runtime?: string }> }>("GET", `/api/status?network_id=${ann.network}&alias=${encodeURIComponent(NEW_NODE)}`);
  expect(status.sessions).toEqual([expect.objectContaining({ alias: NEW_NODE, status: "idle", runtime: "codex-app-server" })]);
});

test("the new node's communication settings are saved in order and read back from the Hub", async () => {
  await page.getByTestId(`agent-row-${NEW_NODE}`).click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", "ready");
  await page.getByTestId("node-section-communication").click();
  await expect(page.getByTestId("node-mcp-mode")).toHaveAttribute("data-mode", "normal");

  await page.getByTestId("node-mcp-edit").click();
  await page.getByTestId("node-mcp-mode-readonly").click();
  await page.getByTestId("node-mcp-peers-only").click();
  await page.getByTestId("node-mcp-save").click();
  await expect(page.getByTestId("node-mcp-plan-error")).toHaveText("受限白名单不能为空，请至少添加 1 个节点或切换为「不限制」。");
  await page.getByTestId("node-mcp-peer-input").fill("build-bot");
  await page.getByTestId("node-mcp-peer-add").click();
  await page.getByTestId("node-mcp-save").click();
  await expect(page.getByTestId("node-mcp-confirm")).toContainText("权限模式 → 只读");
  await expect(page.getByTestId("node-mcp-confirm")).toContainText("通信白名单 → 仅 1 个节点");
  await page.getByTestId("node-mcp-confirm-go").click();
  await expect(page.getByTestId("node-mcp-result")).toHaveText("配置已保存。");
  await expect(page.getByTestId("node-mcp-mode")).toHaveAttribute("data-mode", "readonly");
  await expect(page.getByTestId("node-mcp-peers")).toHaveText("build-bot");

  const nodes = await call<{ nodes: Array<{ alias: string; permission_mode?: string; peers?: string[] }> }>("GET", `/api/nodes?network_id=${ann.network}&alias=${encodeURIComponent(NEW_NODE)}`);
  expect(nodes.nodes[0]).toMatchObject({ permission_mode: "readonly", peers: ["build-bot"] });
});

test("copying the node on a Hub that cannot create copies yet shows the request as a demonstration and creates nothing", async () => {
  await page.getByTestId("node-section-overview").click();
  const count = async () => (await call<{ nodes: unknown[] }>("GET", `/api/nodes?network_id=${ann.network}`)).nodes.length;
  const before = await count();
  await call("DELETE", "/api/standin/requests");
  await page.getByTestId("node-clone-open").click();
  const dialog = page.getByTestId("node-clone-dialog");
  await expect(dialog.getByTestId("node-clone-name")).toHaveValue(`${NEW_NODE}副本`);
  await dialog.getByRole("button", { name: "复制", exact: true }).click();
  await expect(dialog.locator("h3")).toContainText("演示");
  await expect(dialog).toContainText("当前 Hub 还没有 clone_node。名称、会话和工作目录已按约定组好请求，这次没有创建节点。");
  const asked = (await call<{ requests: Array<{ tool?: string }> }>("GET", "/api/standin/requests?path=%2Fmcp")).requests;
  expect(asked.filter((r) => r.tool === "clone_node")).toHaveLength(1);
  await dialog.getByRole("button", { name: "知道了" }).click();
  await expect(dialog).toHaveCount(0);
  expect(await count()).toBe(before);
});

test("hosting sends one request for two presses, and a lost answer is settled by reading the node", async () => {
  const nodes = await call<{ nodes: Array<{ alias: string; node_id: string }> }>("GET", `/api/nodes?network_id=${ann.network}&alias=${encodeURIComponent(NEW_NODE)}`);
  const nodeId = nodes.nodes[0]!.node_id;
  const daemons = await call<{ daemons: Array<{ daemon_node_id: string; alias?: string; name?: string }> }>("GET", `/api/host-supervisors?network_id=${ann.network}`);
  const box = daemons.daemons.find((d) => d.alias === "build-box" || d.name === "build-box")!;
  await call("POST", `/api/standin/nodes/${box.daemon_node_id}/fields`, { adopt_capable: true, hostname: "build-box" });
  await call("POST", `/api/standin/nodes/${nodeId}/fields`, { managed: "none", adoption: { status: "none" }, hostname: "build-box.lan" });
  await page.getByTestId("node-section-overview").click();
  await page.getByTestId("node-section-communication").click();
  await expect(page.getByTestId("node-hosting")).toHaveAttribute("data-mode", "unmanaged");

  await page.getByTestId("node-hosting-setup").click();
  await page.getByTestId("node-hosting-workdir").fill("/srv/agents/fa-bu-zhu-shou");
  await expect(page.getByTestId("node-hosting-daemon")).toHaveText("build-box");
  // The Hub records the request, then the answer is lost on the way back.
  await call("POST", "/api/standin/faults", { path: "/mcp", method: "POST", after_route: true, drop: "after_headers", times: 1 });
  // Two presses in one tick.
  await page.getByTestId("node-hosting-submit").evaluate((el: HTMLElement) => {
    el.click();
    el.click();
  });
  await expect(page.getByTestId("node-hosting-status")).toContainText("尚未确认结果，请先刷新状态", { timeout: 20000 });
  const audit = await call<{ audits: Array<{ action: string }> }>("GET", `/api/nodes/${nodeId}/lifecycle-audit?limit=20`);
  expect(audit.audits.filter((a) => a.action === "request_adopt_node")).toHaveLength(1);

  // The daemon takes the node over; reading the node settles the operation.
  const row = await call<{ nodes: Array<{ adoption: { request_id: string } }> }>("GET", `/api/nodes?node_id=${nodeId}`);
  await call("POST", "/api/standin/lifecycle-requests", { request_id: row.nodes[0]!.adoption.request_id, status: "active" });
  await page.getByTestId("node-hosting-refresh").click();
  await expect(page.getByTestId("node-hosting-status")).toHaveText("已启用托管");
  await expect(page.getByTestId("node-hosting")).toHaveAttribute("data-mode", "adopted");
});

test("an OpenCode session moved to the background says what the answer does and does not mean", async () => {
  const nodes = await call<{ nodes: Array<{ alias: string; node_id: string }> }>("GET", `/api/nodes?network_id=${ann.network}&alias=${encodeURIComponent(NEW_NODE)}`);
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: NEW_NODE, status: "working", runtime: "opencode-cli", node_id: nodes.nodes[0]!.node_id });
  // The node page reads the session when it opens: leave it for the chat first.
  await page.getByTestId(`agent-row-${NEW_NODE}`).click();
  await expect(page.getByTestId("node-page")).toHaveCount(0);
  await page.getByTestId(`agent-row-${NEW_NODE}`).click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", "ready");
  await page.getByTestId("node-section-communication").click();
  const background = page.getByTestId("session-control-background");
  await expect(background).toBeDisabled();
  await page.getByTestId("session-control-read").click();
  await expect(page.getByTestId("session-control-state")).toHaveText("前台运行中");
  await background.click();
  await expect(page.getByTestId("session-control-line")).toHaveText("请求已处理；不代表一定有工具转到后台。");
});

test("a host without Codex installs it from the creation screen; a lost start is left to be confirmed, never sent again", async () => {
  const installable = {
    online: true,
    can_create_nodes: true,
    runtimes_supported: ["codex-app-server"],
    runtime_readiness: { "codex-app-server": { state: "missing_cli" } },
    daemon_capabilities: { runtime_install_capable: true, installable_runtimes: ["codex"] },
  };
  const lost = await daemon("lost-box", installable);
  await daemon("fresh-box", installable);
  const lostId = String((lost as { daemon_node_id?: string }).daemon_node_id ?? "");
  await page.getByTestId("agents-create-node").click();
  await expect(page.getByTestId("quick-create")).toBeVisible();
  const submit = page.getByTestId("quick-create-submit");
  const status = page.getByTestId("quick-create-install");

  await host("lost-box").click();
  await expect(page.getByTestId("quick-create-verdict")).toHaveText("可一键安装 Codex（推荐），完成后即可创建节点");
  await call("DELETE", "/api/standin/requests");
  // The Hub takes the start, then its answer is lost: a bare 503.
  await call("POST", "/api/standin/faults", { path_prefix: `/api/nodes/${lostId}/runtime-install`, method: "POST", after_route: true, status: 503, body_text: "", times: 1 });
  await expect(submit).toHaveText("安装");
  await submit.click();
  await expect(status).toHaveText("安装结果待确认，可刷新状态", { timeout: 20000 });
  const logged = (await call<{ requests: Array<{ method: string; path: string }> }>("GET", "/api/standin/requests")).requests;
  expect(logged.filter((r) => r.method === "POST" && r.path.includes("/runtime-install"))).toHaveLength(1);

  await host("fresh-box").click();
  await submit.click();
  await expect(status).toHaveText("Codex 已可用", { timeout: 20000 });
  await expect(page.getByTestId("quick-create-runtime-codex-app-server")).toHaveAttribute("data-status", "ready", { timeout: 15000 });
  await expect(submit).toHaveText("创建节点");

  // The host measures its runtimes again; a second press while it runs sends nothing more.
  await call("DELETE", "/api/standin/requests");
  await page.getByTestId("quick-create-recheck").dblclick();
  await expect(page.getByTestId("quick-create-recheck-note")).toHaveText("已刷新检测状态");
  const rechecks = (await call<{ requests: Array<{ method: string; path: string }> }>("GET", "/api/standin/requests")).requests;
  expect(rechecks.filter((r) => r.method === "POST" && r.path.includes("/runtime-install"))).toHaveLength(1);
});

test("Codex signed in on a host from the creation screen is measured again and offered", async () => {
  await host("gpu-box").click();
  // The runtime guide says where each runtime stands and signs Codex in from there.
  await page.getByTestId("quick-create-guide-open").click();
  await expect(page.getByTestId("runtime-guide-codex-app-server-summary")).toHaveText("用 ChatGPT 账号登录");
  await expect(page.getByTestId("runtime-guide-claude-code-cli-summary")).toHaveText("用 Claude 账号登录");
  await page.mouse.move(1190, 790);
  await expect(page).toHaveScreenshot("quick-create-runtime-guide.png");
  await call("DELETE", "/api/standin/requests");
  await page.getByTestId("runtime-guide-codex-sign-in").click();
  await expect(page.getByTestId("runtime-guide-dialog")).toHaveCount(0);
  await expect(page.getByTestId("device-login")).toHaveAttribute("data-phase", "awaiting");
  await expect(page.getByTestId("device-login-code")).toHaveText("ABCD-1234");

  // The host reports Codex ready once signed in; the browser side finishes the login.
  const daemons = await call<{ daemons: Array<{ daemon_node_id: string; alias?: string; name?: string }> }>("GET", `/api/host-supervisors?network_id=${ann.network}`);
  const gpu = daemons.daemons.find((d) => d.alias === "gpu-box" || d.name === "gpu-box")!;
  const logged = (await call<{ requests: Array<{ method: string; path: string }> }>("GET", "/api/standin/requests")).requests;
  expect(logged.filter((r) => r.method === "POST" && r.path === `/api/nodes/${gpu.daemon_node_id}/codex-login`)).toHaveLength(1);
  const rid = logged.find((r) => r.method === "GET" && r.path.includes("/codex-login/"))!.path.split("/").pop()!;
  await call("POST", `/api/standin/nodes/${gpu.daemon_node_id}/fields`, { runtime_readiness: { "codex-app-server": { state: "ready", version: "0.41.0" }, "claude-code-cli": { state: "not_logged_in" } } });
  await call("POST", `/api/standin/logins/${rid}`, { status: "authenticated", account: "abcdefghi@example.com" });
  await expect(page.getByTestId("device-login")).toHaveCount(0);
  await expect(page.getByTestId("quick-create-runtime-codex-app-server")).toHaveAttribute("data-status", "ready");
  await expect(page.getByTestId("quick-create-recheck-note")).toHaveText("仅刷新已上报状态");
  await expect(page.getByTestId("quick-create-submit")).toHaveText("创建节点");
});
