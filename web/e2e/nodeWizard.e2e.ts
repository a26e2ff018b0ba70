// The five-step creation wizard on a stand-in daemon, reached from the
// server's Daemon entry: each step's checks, a worktree branch the daemon
// refuses (the form is kept for a second try), a creation that comes online
// and lands on the node's page with every choice on the Hub; a Codex
// provider preset that ends before anything is sent; a Hub provider bound to
// the daemon for a Codex node, then the daemon's managed configuration
// reused; a scanned key configuration collected from the wizard; Codex
// installed from the unavailable list; the host-provider window of the
// model step; a Hub that accepts without a request id, waited out to the
// time-out on the page's clock; and a stopped OpenCode V2 node started to
// read the machine's projects.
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
const password = "node-wizard-password-7";
const NEW_NODE = "发布助手";
let winBox = "";
let sourceBox = "";
let collectBox = "";

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
const daemon = (name: string, fields: Record<string, unknown>) => call("POST", "/api/standin/daemons", { name, hostname: `${name}.lan`, network_id: ann.network, fields });
const card = () => page.getByTestId("wizard-card");

async function openWizard(p: Page, host: string) {
  await p.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "serverDaemon" }));
  await p.getByTestId(`daemon-wizard-${host}`).click();
  await expect(p.getByTestId("wizard-card")).toHaveAttribute("data-step", "name");
}

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { context: { locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1280, height: 900 } } }));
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
    git_branches_taken: ["agent/taken"],
    runtimes_supported: ["claude-agent-sdk", "codex-app-server", "codex-sdk", "opencode-cli", "claude-code-cli"],
    runtime_readiness: {
      "claude-agent-sdk": { state: "ready", version: "0.2.1" },
      "codex-app-server": { state: "ready", version: "0.41.0" },
      "opencode-cli": { state: "ready", version: "1.4.2" },
      "claude-code-cli": { state: "missing_cli" },
    },
  });
  winBox = String(
    (
      await daemon("win-box", {
        online: true,
        can_create_nodes: true,
        host_platform: "win32",
        runtimes_supported: ["claude-agent-sdk", "codex-app-server", "opencode-cli"],
        windows_runtime_boundaries: {
          "claude-agent-sdk": { daemon_create_supported: true, kind: "daemon_supported" },
          "codex-app-server": { daemon_create_supported: false, kind: "cli_only" },
          "opencode-cli": { daemon_create_supported: false, kind: "cli_shared_v2_only" },
        },
      })
    ).daemon_node_id,
  );
  await daemon("v2-box", { online: true, can_create_nodes: true, runtimes_supported: ["opencode-cli"], runtime_readiness: { "opencode-cli": { state: "ready", version: "2.0.1" } } });
  sourceBox = String(
    (await daemon("source-box", { online: true, can_create_nodes: true, runtimes_supported: ["opencode-cli"], runtime_readiness: { "opencode-cli": { state: "ready", version: "2.0.1" } } })).daemon_node_id,
  );
  collectBox = String(
    (
      await daemon("collect-box", {
        online: true,
        can_create_nodes: true,
        runtimes_supported: ["codex-app-server"],
        runtime_readiness: { "codex-app-server": { state: "ready", version: "0.41.0" } },
        codex_inventory: { scanned_at: "2027-01-01T08:00:00Z", nodes: [{ node_id: "n-coder", alias: "coder", installation: "executable", version: "0.46.0", auth_kind: "api_key", provider_id: "acme", model: "acme-large", base_url: "https://api.acme.test/v1" }] },
        codex_discovery: { state: "observed", nodes: [] },
      })
    ).daemon_node_id,
  );
  await daemon("install-box", {
    online: true,
    can_create_nodes: true,
    runtimes_supported: ["claude-agent-sdk", "codex-app-server"],
    runtime_readiness: { "claude-agent-sdk": { state: "ready" }, "codex-app-server": { state: "missing_cli" } },
    daemon_capabilities: { runtime_install_capable: true, installable_runtimes: ["codex"] },
  });
  await daemon("old-hub-box", { online: true, can_create_nodes: true, create_without_request_id: true, runtimes_supported: ["claude-agent-sdk"] });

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

test("the wizard walks its steps, keeps the form after a refused branch, creates the node and lands on its page", async () => {
  await openWizard(page, "build-box");
  await expect(page.getByTestId("wizard-host")).toHaveText("将创建在 build-box (build-box.lan)，在线");
  await expect(page.getByTestId("wizard-next")).toBeDisabled();

  await page.getByTestId("wizard-name").fill(NEW_NODE);
  await expect(page.getByTestId("wizard-folder")).toHaveText("文件夹：fa-bu-zhu-shou");
  await page.getByTestId("wizard-folder-toggle").click();
  await page.getByTestId("wizard-folder-input").fill("1fabu");
  await expect(page.getByTestId("wizard-folder-hint")).toHaveText("文件夹名要以小写英文字母开头");
  await expect(page.getByTestId("wizard-next")).toBeDisabled();
  await page.getByTestId("wizard-folder-input").fill("fabu-zhushou");
  await expect(page.getByTestId("wizard-next")).toBeEnabled();
  await page.mouse.move(1270, 890);
  await expect(page).toHaveScreenshot("wizard-name.png");

  await page.getByTestId("wizard-next").click();
  await expect(card()).toHaveAttribute("data-step", "runtime");
  await expect(page.getByTestId("wizard-runtime-claude-agent-sdk")).toHaveAttribute("data-checked", "1");
  await expect(page.getByTestId("wizard-unavailable-claude-code-cli")).toContainText("未安装 CLI");
  // The compatibility alternative hides under its primary until asked for.
  await page.getByTestId("wizard-runtime-codex-app-server").click();
  await expect(page.getByTestId("wizard-runtime-codex-sdk")).toHaveCount(0);
  await page.getByTestId("wizard-advanced-codex-app-server").click();
  await expect(page.getByTestId("wizard-runtime-codex-sdk")).toBeVisible();
  await page.getByTestId("wizard-runtime-search").fill("zzz");
  await expect(page.getByTestId("wizard-runtime-nomatch")).toHaveText("没有匹配「zzz」的 AI");
  await page.getByTestId("wizard-runtime-search").fill("");
  await page.getByTestId("wizard-runtime-claude-agent-sdk").click();
  await page.mouse.move(1270, 890);
  await expect(page).toHaveScreenshot("wizard-runtime.png");

  await page.getByTestId("wizard-next").click();
  await expect(card()).toHaveAttribute("data-step", "model");
  await page.getByTestId("wizard-model-MiniMax-M3").click();
  await page.mouse.move(1270, 890);
  await expect(page).toHaveScreenshot("wizard-model.png");

  await page.getByTestId("wizard-next").click();
  await expect(card()).toHaveAttribute("data-step", "params");
  await page.getByTestId("wizard-permission-plan").click();
  await page.getByTestId("wizard-max-turns").fill("20");
  await page.getByTestId("wizard-budget").fill("3.5");
  await page.mouse.move(1270, 890);
  await expect(page).toHaveScreenshot("wizard-params.png");

  await page.getByTestId("wizard-next").click();
  await expect(card()).toHaveAttribute("data-step", "confirm");
  await expect(page.getByTestId("wizard-summary-model")).toContainText("MiniMax-M3");
  await expect(page.getByTestId("wizard-summary-workdir")).toContainText("/srv/agents/fabu-zhushou");
  await page.getByTestId("wizard-worktree-switch").check();
  await page.getByTestId("wizard-worktree-branch").fill("feature/.hidden");
  await expect(page.getByTestId("wizard-worktree-branch-error")).toHaveText("分支名格式不合法：不能以 - 开头，不能包含空格、..、控制字符或保留名 HEAD");
  await page.getByTestId("wizard-worktree-branch").fill("agent/taken");
  await page.getByTestId("wizard-worktree-advanced").click();
  await page.getByTestId("wizard-worktree-path").fill("/srv/wt/fabu");
  await page.mouse.move(1270, 890);
  await expect(page).toHaveScreenshot("wizard-confirm.png");

  await page.getByTestId("wizard-create").click();
  await expect(page.getByTestId("wizard-run")).toHaveAttribute("data-phase", "error");
  await expect(page.getByTestId("wizard-run-text")).toHaveText("创建失败：目标分支已存在或已被其他 Worktree 检出，请换一个分支名");
  await page.getByTestId("wizard-back-to-edit").click();
  await expect(page.getByTestId("wizard-worktree-branch")).toHaveValue("agent/taken");
  await page.getByTestId("wizard-worktree-branch").fill("agent/wizard-1");

  await page.getByTestId("wizard-create").click();
  await expect(page.getByTestId("wizard-run-text")).toHaveText(`✓ ${NEW_NODE} 已上线`, { timeout: 20000 });
  await page.getByTestId("wizard-finish").click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", "ready", { timeout: 15000 });

  const nodes = await call<{ nodes: Array<{ alias: string; flags?: Record<string, unknown>; git_worktree?: unknown }> }>("GET", `/api/nodes?network_id=${ann.network}&alias=${encodeURIComponent(NEW_NODE)}`);
  expect(nodes.nodes[0]).toMatchObject({ flags: { permissionMode: "plan", maxTurns: 20, budget: 3.5 }, git_worktree: { enabled: true, branch: "agent/wizard-1", worktree_path: "/srv/wt/fabu" } });
  const status = await call<{ sessions: Array<{ alias: string; model?: string; project_dir?: string }> }>("GET", `/api/status?network_id=${ann.network}&alias=${encodeURIComponent(NEW_NODE)}`);
  expect(status.sessions[0]).toMatchObject({ model: "MiniMax-M3", project_dir: "/srv/agents/fabu-zhushou" });
});

test("an OpenCode V2 node created with consent gets the Hub provider picked in the wizard once it is online", async () => {
  await call("POST", "/mcp", {
    jsonrpc: "2.0",
    id: 1,
    method: "tools/call",
    params: { name: "daemon_provider_snapshot", arguments: { action: "hub_put", id: "hub", network_id: ann.network, revision: 0, provider: { id: "team", label: "团队模型", protocol: "openai-chat-completions", baseUrl: "https://models.example.com/v1", models: ["m-1"], key: "sk-team-secret" } } },
  });
  await openWizard(page, "build-box");
  await page.getByTestId("wizard-name").fill("v2-helper");
  await page.getByTestId("wizard-next").click();
  await page.getByTestId("wizard-runtime-opencode-cli").click();
  await page.getByTestId("wizard-generation-v2").check();
  await expect(page.getByTestId("wizard-next")).toBeDisabled();
  await page.getByTestId("wizard-consent").check();
  await page.getByTestId("wizard-next").click();
  await expect(card()).toHaveAttribute("data-step", "model");
  await page.getByTestId("wizard-v2-model").fill("opencode");
  await expect(page.getByTestId("wizard-model-hint")).toHaveText("V2 模型必须是有效的 provider/model（最多 100 个字符），且需已在目标机器配置可用。");
  await expect(page.getByTestId("wizard-next")).toBeDisabled();
  // A pick brings the provider's model along, as provider/model.
  await page.getByTestId("wizard-hub-provider-team").click();
  await expect(page.getByTestId("wizard-v2-model")).toHaveValue("team/m-1");
  await page.mouse.move(1270, 890);
  await expect(page).toHaveScreenshot("wizard-model-v2.png");
  await page.getByTestId("wizard-next").click();
  await expect(page.getByTestId("wizard-summary-hub")).toHaveText(/团队模型（节点上线后自动下发）/);
  await call("DELETE", "/api/standin/requests");
  await page.getByTestId("wizard-create").click();
  await expect(page.getByTestId("wizard-run-note")).toHaveText("已自动应用全局 Provider「团队模型」", { timeout: 20000 });
  await expect(page.getByTestId("wizard-run-text")).toHaveText("✓ v2-helper 已上线");

  const nodes = await call<{ nodes: Array<{ alias: string; node_id: string; flags?: Record<string, unknown> }> }>("GET", `/api/nodes?network_id=${ann.network}&alias=v2-helper`);
  const child = nodes.nodes[0];
  expect(child.flags).toMatchObject({ opencodeGeneration: "v2", opencodeUnsafeTools: true });
  const logged = (await call<{ requests: Array<{ method: string; path: string; tool?: string }> }>("GET", "/api/standin/requests")).requests;
  const created = logged.findIndex((r) => r.tool === "create_node");
  const applied = logged.findIndex((r) => r.method === "POST" && r.path === `/api/nodes/${child.node_id}/opencode-v2/provider`);
  expect(created).toBeGreaterThanOrEqual(0);
  expect(applied).toBeGreaterThan(created);
  expect(logged.slice(created, applied).some((r) => r.path === "/api/node-create-requests")).toBe(true);
  await page.getByTestId("wizard-finish").click();
  await expect(page.getByTestId("node-page")).toBeVisible();
});

test("a Codex provider preset ends in the upgrade text and nothing reaches the Hub", async () => {
  await openWizard(page, "build-box");
  await page.getByTestId("wizard-name").fill("codex-preset");
  await page.getByTestId("wizard-next").click();
  await page.getByTestId("wizard-runtime-codex-app-server").click();
  await page.getByTestId("wizard-provider-deepseek").click();
  await expect(page.getByTestId("wizard-provider-issue")).toHaveText("请填写 API Key");
  await expect(page.getByTestId("wizard-next")).toBeDisabled();
  await page.getByTestId("wizard-provider-key").fill("sk-canary-wizard-0042");
  await page.getByTestId("wizard-next").click();
  await expect(card()).toHaveAttribute("data-step", "confirm");
  await expect(page.getByTestId("wizard-hub-not-ready")).toBeVisible();
  await call("DELETE", "/api/standin/requests");
  await page.getByTestId("wizard-demo-save").click();
  await page.getByTestId("wizard-demo-probe").click();
  await expect(page.getByTestId("wizard-demo-note")).toHaveText("演示：探测只在本页运行，未发送。");
  await page.getByTestId("wizard-create").click();
  await expect(page.getByTestId("wizard-run-text")).toHaveText("需升级 Hub 后才能保存供应商密钥。这一版不会把密钥发出去，也不会在没有密钥的情况下创建节点。");
  const logged = (await call<{ requests: Array<{ path: string; tool?: string }> }>("GET", "/api/standin/requests")).requests;
  expect(logged.filter((r) => r.tool === "create_node")).toEqual([]);
  expect(logged.filter((r) => r.path === "/mcp")).toEqual([]);
  await page.getByTestId("wizard-back-to-edit").click();
  await expect(card()).toHaveAttribute("data-step", "confirm");
});

test("dark pictures of the runtime step on a Windows daemon, wide and at a phone width", async ({ browser }) => {
  const dark = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1280, height: 900 }, colorScheme: "dark" });
  try {
    await dark.addInitScript(() => {
      localStorage.setItem("theme_mode_v1", "dark");
      localStorage.setItem("ravo.language.v1", "zh");
      localStorage.setItem("ravo.desktop.guide.v1", "seen");
    });
    const p = await core.openWindow(dark, "main");
    expect(await signInThroughSession(p, hub.origin, "ann", password)).toEqual({ ok: true });
    await p.evaluate((id) => window.__RAVO_E2E__.session().setScreen({ name: "wizard", daemon: { daemon_node_id: id } }), winBox);
    await p.getByTestId("wizard-name").fill("win-helper");
    await p.getByTestId("wizard-next").click();
    await expect(p.getByTestId("wizard-windows-card")).toContainText("当前为原生 Windows 服务器（运行时边界说明）");
    await expect(p.getByTestId("wizard-runtime-claude-agent-sdk")).toHaveAttribute("data-checked", "1");
    await expect(p.getByTestId("wizard-unavailable-codex-app-server")).toContainText("此主机暂不支持");
    await p.mouse.move(1270, 890);
    await expect(p).toHaveScreenshot("wizard-runtime-windows-dark.png");
    // The phone layout draws the screen afresh: the steps are walked again there.
    await p.setViewportSize({ width: 360, height: 800 });
    await expect(p.getByTestId("phone-layout")).toBeVisible();
    await p.getByTestId("wizard-name").fill("win-helper");
    await p.getByTestId("wizard-next").click();
    await expect(p.getByTestId("wizard-card")).toHaveAttribute("data-step", "runtime");
    await expect(p.getByTestId("wizard-windows-card")).toBeVisible();
    await expect(p).toHaveScreenshot("wizard-runtime-windows-narrow-dark.png");
  } finally {
    await dark.close();
  }
});

test("quick creation on a host with only OpenCode V2 hands over to the wizard for that host", async () => {
  // The server sidebar's "New node" entry.
  await page.getByRole("complementary").getByRole("button", { name: "新建节点", exact: true }).click();
  await page.locator('[data-testid="quick-create-host-row"][data-daemon="v2-box"]').click();
  await page.getByTestId("quick-create-open-wizard").click();
  await expect(page.getByTestId("wizard-host")).toHaveText("将创建在 v2-box (v2-box.lan)，在线");
  await page.getByTestId("wizard-name").fill("v2-only");
  await page.getByTestId("wizard-next").click();
  await expect(page.getByTestId("wizard-runtime-opencode-cli")).toHaveAttribute("data-checked", "1");
  await page.getByTestId("wizard-back").click();
  await page.getByTestId("wizard-back").click();
  await expect(page.getByTestId("quick-create")).toBeVisible();
});

test("a Hub provider picked for Codex is bound to the daemon before the node is created, and the bound entry then serves as a managed configuration", async () => {
  await call("POST", "/mcp", {
    jsonrpc: "2.0",
    id: 1,
    method: "tools/call",
    params: { name: "daemon_provider_snapshot", arguments: { action: "hub_put", id: "hub", network_id: ann.network, revision: 0, provider: { id: "resp", label: "响应线路", protocol: "openai-responses", baseUrl: "https://resp.example.com/v1", models: ["gpt-r1", "gpt-r2"], key: "sk-resp-secret" } } },
  });
  await openWizard(page, "build-box");
  await page.getByTestId("wizard-name").fill("codex-bound");
  await page.getByTestId("wizard-next").click();
  await page.getByTestId("wizard-runtime-codex-app-server").click();
  await expect(page.getByTestId("wizard-hub-provider-team")).toBeDisabled();
  await page.getByTestId("wizard-hub-provider-resp").click();
  await page.getByTestId("wizard-next").click();
  await expect(card()).toHaveAttribute("data-step", "confirm");
  await expect(page.getByTestId("wizard-summary-hub")).toHaveText(/响应线路（创建时自动绑定到主机）/);
  await expect(page.getByTestId("wizard-summary-model")).toContainText("gpt-r1");
  await call("DELETE", "/api/standin/requests");
  await page.getByTestId("wizard-create").click();
  await expect(page.getByTestId("wizard-run-text")).toHaveText("✓ codex-bound 已上线", { timeout: 20000 });
  const logged = (await call<{ requests: Array<{ tool?: string }> }>("GET", "/api/standin/requests")).requests.map((r) => r.tool);
  // Read, bind, read back: all before the creation.
  expect(logged.filter((tool) => tool === "daemon_provider_snapshot")).toHaveLength(3);
  expect(logged.lastIndexOf("daemon_provider_snapshot")).toBeLessThan(logged.indexOf("create_node"));
  const bound = (await call<{ nodes: Array<{ flags?: { daemonProvider?: Record<string, unknown> } }> }>("GET", `/api/nodes?network_id=${ann.network}&alias=codex-bound`)).nodes[0];
  expect(bound.flags?.daemonProvider).toMatchObject({ auth_id: "hub_key", model: "gpt-r1", revision: expect.any(Number) });
  const entry = String(bound.flags?.daemonProvider?.provider_id);
  const revision = Number(bound.flags?.daemonProvider?.revision);
  expect(entry).toMatch(/^hub_[0-9a-f]{24}$/);

  // The entry the bind left is one of the daemon's managed configurations now.
  await page.getByTestId("wizard-finish").click();
  await openWizard(page, "build-box");
  await page.getByTestId("wizard-name").fill("codex-managed");
  await page.getByTestId("wizard-next").click();
  await page.getByTestId("wizard-runtime-codex-app-server").click();
  await page.getByTestId("wizard-managed-use").check();
  await expect(page.getByTestId("wizard-provider-none")).toHaveCount(0);
  await expect(page.getByTestId("wizard-next")).toBeDisabled();
  await page.getByTestId("wizard-managed-provider-open").click();
  await page.getByTestId(`wizard-managed-provider-option-${entry}`).click();
  await page.getByTestId("wizard-managed-model-open").click();
  await page.getByTestId("wizard-managed-model-search").fill("r2");
  await page.getByTestId("wizard-managed-model-option-gpt-r2").click();
  await expect(page.getByTestId("wizard-next")).toBeEnabled();
  await page.mouse.move(1270, 890);
  // The bound entry's id is derived from the run's network id.
  await expect(page).toHaveScreenshot("wizard-runtime-managed.png", { mask: [page.getByTestId("wizard-managed-provider-open")] });
  await page.getByTestId("wizard-next").click();
  await expect(page.getByTestId("wizard-summary-managed")).toHaveText(`Daemon 托管配置${entry} · hub_key · r${revision}`);
  await page.getByTestId("wizard-create").click();
  await expect(page.getByTestId("wizard-run-text")).toHaveText("✓ codex-managed 已上线", { timeout: 20000 });
  const managed = (await call<{ nodes: Array<{ flags?: Record<string, unknown> }> }>("GET", `/api/nodes?network_id=${ann.network}&alias=codex-managed`)).nodes[0];
  expect(managed.flags?.daemonProvider).toEqual({ revision, provider_id: entry, auth_id: "hub_key", model: "gpt-r2" });
  await page.getByTestId("wizard-finish").click();
});

test("the model step of an OpenCode V2 node opens the provider window of this host's V2 node", async () => {
  const helper = (await call<{ nodes: Array<{ node_id: string }> }>("GET", `/api/nodes?network_id=${ann.network}&alias=v2-helper`)).nodes[0];
  await call("POST", `/api/standin/nodes/${helper.node_id}/fields`, { runtime: "opencode-cli" });
  await openWizard(page, "build-box");
  await page.getByTestId("wizard-name").fill("v2-second");
  await page.getByTestId("wizard-next").click();
  await page.getByTestId("wizard-runtime-opencode-cli").click();
  await page.getByTestId("wizard-generation-v2").check();
  await page.getByTestId("wizard-consent").check();
  await page.getByTestId("wizard-next").click();
  await expect(page.getByTestId("wizard-host-providers")).toContainText("本主机已有 OpenCode V2 节点，可直接当场配置新 Provider / Key：");
  await page.getByTestId("wizard-host-provider-v2-helper").click();
  const dialog = page.getByTestId("wizard-host-provider-dialog");
  await expect(dialog).toContainText("配置主机 Provider · v2-helper");
  await expect(dialog.getByTestId("node-v2-providers")).toBeVisible();
  await page.getByTestId("wizard-host-provider-close").click();
  await expect(dialog).toHaveCount(0);
  await expect(card()).toHaveAttribute("data-step", "model");
});

test("a scanned API key configuration is collected into the daemon from the wizard and the new Codex node starts on it", async () => {
  await openWizard(page, "collect-box");
  await page.getByTestId("wizard-name").fill("collected-coder");
  await page.getByTestId("wizard-next").click();
  await expect(page.getByTestId("wizard-runtime-codex-app-server")).toHaveAttribute("data-checked", "1");
  await page.getByTestId("wizard-managed-use").check();
  await expect(page.getByTestId("wizard-managed-empty")).toBeVisible();
  await expect(page.getByTestId("wizard-managed-scanned")).toBeVisible();
  const form = page.getByTestId("daemon-collect");
  const collect = async () => {
    await form.locator('[data-testid="daemon-collect-source"][data-node="n-coder"]').click();
    await form.getByTestId("daemon-collect-submit").click();
    await form.getByTestId("daemon-collect-confirm-go").click();
  };
  // A daemon that acknowledges but never stores it: nothing is chosen.
  await call("POST", `/api/standin/nodes/${collectBox}/fields`, { provider_snapshot_mode: "drop" });
  await collect();
  await expect(page.getByTestId("wizard-managed-collect")).toHaveText("尚未确认收录结果，本次未选择创建配置。请刷新检查，不会自动重复收录或退回默认模型。");
  await expect(page.getByTestId("wizard-next")).toBeDisabled();
  await call("POST", `/api/standin/nodes/${collectBox}/fields`, { provider_snapshot_mode: "" });
  await collect();
  await expect(page.getByTestId("wizard-managed-collect")).toHaveText("已收录并选用于新节点，尚未创建。可确认下方 Provider 和模型后继续。");
  await expect(page.getByTestId("wizard-managed-model-open")).toHaveText("acme-large");
  await page.getByTestId("wizard-next").click();
  await expect(page.getByTestId("wizard-summary-managed")).toContainText("acme · collected · r");
  await page.getByTestId("wizard-create").click();
  await expect(page.getByTestId("wizard-run-text")).toHaveText("✓ collected-coder 已上线", { timeout: 20000 });
  const node = (await call<{ nodes: Array<{ flags?: Record<string, unknown> }> }>("GET", `/api/nodes?network_id=${ann.network}&alias=collected-coder`)).nodes[0];
  expect(node.flags?.daemonProvider).toMatchObject({ provider_id: "acme", auth_id: "collected", model: "acme-large" });
  await page.getByTestId("wizard-finish").click();
});

test("Codex missing on the host is installed from the unavailable list and then offered", async () => {
  await openWizard(page, "install-box");
  await page.getByTestId("wizard-name").fill("after-install");
  await page.getByTestId("wizard-next").click();
  const row = page.getByTestId("wizard-unavailable-codex-app-server");
  await expect(row).toContainText("未安装 CLI");
  await expect(row.getByTestId("wizard-install-codex")).toHaveText("一键安装");
  await row.getByTestId("wizard-install-codex").click();
  await expect(page.getByTestId("wizard-runtime-codex-app-server")).toBeVisible({ timeout: 15000 });
  await expect(page.getByTestId("wizard-unavailable-codex-app-server")).toHaveCount(0);
  const logged = (await call<{ requests: Array<{ method: string; path: string }> }>("GET", "/api/standin/requests")).requests;
  expect(logged.some((r) => r.method === "POST" && /^\/api\/nodes\/[^/]+\/runtime-install$/.test(r.path))).toBe(true);
});

test("a creation answered without a request id is waited out to the time-out", async () => {
  await page.clock.install();
  await openWizard(page, "old-hub-box");
  await page.getByTestId("wizard-name").fill("quiet-node");
  for (const step of ["runtime", "model", "params", "confirm"]) {
    await page.getByTestId("wizard-next").click();
    await expect(card()).toHaveAttribute("data-step", step);
  }
  await page.getByTestId("wizard-create").click();
  await expect(page.getByTestId("wizard-run")).toHaveAttribute("data-phase", "awaiting");
  await expect(page.getByTestId("wizard-wait")).toBeDisabled();
  await page.clock.runFor(44000);
  await expect(page.getByTestId("wizard-run")).toHaveAttribute("data-phase", "awaiting");
  await page.clock.runFor(1500);
  await expect(page.getByTestId("wizard-run-text")).toHaveText("已下发，但 45s 内未确认本次创建。可能仍在拉起或 Hub 未提供确认信息——稍后到 Agents 列表查看,不要重复创建。");
  await page.getByTestId("wizard-to-agents").click();
  await expect(page.getByTestId("agents-list")).toBeVisible();
});

test("a stopped OpenCode V2 node of the machine is started from the source launcher, and its projects are browsed through it", async () => {
  const alpha = (await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: ann.network, node_name: "alpha" })).node_id;
  await call("POST", `/api/standin/nodes/${alpha}/fields`, {
    daemon_node_id: sourceBox,
    lifecycle_daemon_node_id: sourceBox,
    runtime: "opencode-cli",
    opencode_generation: "v2",
    lifecycle_state: "stopped",
    lifecycle_controllable: true,
    managed: "created",
    hostname: "source-box.lan",
    config_path: "/srv/agents/alpha/.ravo/node.json",
  });
  await openWizard(page, "source-box");
  await expect(page.getByTestId("wizard-source-subtitle")).toHaveText("启动一个已有节点后即可查看");
  await page.getByTestId("wizard-source-entry").click();
  await expect(page.getByTestId("wizard-source-stopped")).toContainText("alpha已停止。你可以先启动它，也可以直接新建。");
  await page.mouse.move(1270, 890);
  await expect(page).toHaveScreenshot("wizard-source-stopped.png");
  await call("DELETE", "/api/standin/requests");
  await page.getByTestId("wizard-source-start").click();
  await expect(page.getByTestId("wizard-source-start-state")).toHaveText("正在启动 alpha…");
  await expect.poll(async () => (await call<{ requests: Array<{ path: string }> }>("GET", "/api/standin/requests")).requests.filter((r) => r.path === "/api/node-lifecycle-requests").length).toBeGreaterThan(0);
  // The node never comes up within the 15 s: the start stays unconfirmed and offers no second start.
  // The clock moves a pass at a time, so each pass's reads answer before the next.
  for (let i = 0; i < 10; i++) {
    await page.clock.runFor(1600);
    await page.waitForTimeout(100);
  }
  await expect(page.getByTestId("wizard-source-start-state")).toHaveText("alpha 暂未确认上线，请刷新状态或返回直接新建。");
  await expect(page.getByTestId("wizard-source-start")).toBeDisabled();
  const logged = (await call<{ requests: Array<{ path: string; tool?: string }> }>("GET", "/api/standin/requests")).requests;
  expect(logged.filter((r) => r.tool === "start_node")).toHaveLength(1);
  expect(logged.filter((r) => r.path === "/api/node-lifecycle-requests").length).toBeGreaterThanOrEqual(5);
  await call("POST", `/api/standin/nodes/${alpha}/fields`, { lifecycle_state: "running" });
  await page.getByTestId("wizard-source-refresh").click();
  await expect(page.getByTestId("wizard-source-browse")).toHaveAttribute("data-source", "alpha");
  await expect(page.getByTestId("wizard-source-browse")).toContainText("通过 alpha 浏览");
  await expect(page.getByTestId("wizard-source-browse")).toContainText("/srv/agents/alpha");
  await page.getByTestId("wizard-source-back").click();
  await expect(page.getByTestId("wizard-source-subtitle")).toHaveText("查看这台机器上的项目和会话");
  await expect(card()).toHaveAttribute("data-step", "name");
});

test("a dark picture of the source launcher browsing through a running node", async ({ browser }) => {
  const dark = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1280, height: 900 }, colorScheme: "dark" });
  try {
    await dark.addInitScript(() => {
      localStorage.setItem("theme_mode_v1", "dark");
      localStorage.setItem("ravo.language.v1", "zh");
      localStorage.setItem("ravo.desktop.guide.v1", "seen");
    });
    const p = await core.openWindow(dark, "main");
    expect(await signInThroughSession(p, hub.origin, "ann", password)).toEqual({ ok: true });
    await p.evaluate((id) => window.__RAVO_E2E__.session().setScreen({ name: "wizard", daemon: { daemon_node_id: id } }), sourceBox);
    await p.getByTestId("wizard-source-entry").click();
    await expect(p.getByTestId("wizard-source-browse")).toContainText("通过 alpha 浏览");
    await p.mouse.move(1270, 890);
    await expect(p).toHaveScreenshot("wizard-source-browse-dark.png");
  } finally {
    await dark.close();
  }
});
