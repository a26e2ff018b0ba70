// The daemon management window, opened from the server's Daemon entry as a
// window of its own: the hosted nodes with their session state (kept as
// "not reported" when the status read fails), a lifecycle action, the
// overview's scan of this computer and its reinstall through the native
// daemon commands (a self-test core whose downloads fail at a closed port),
// two daemons of one name that may not be probed, the support matrix
// whose public page opens in the system browser, and a daemon with nothing
// reported whose demonstration gives way to its own session once probed.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { signInThroughSession } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, startFirstRunCore, startHub, type Core, type Hub, type NativeCall } from "./harness/nativeStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
let win: Page;
let ann: HubAccount;
const password = "daemon-window-password-3";

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
// With program=1 the program's own commands are listed too, not only the framework's.
const calls = async (name: string) => (await core.test<NativeCall[]>("GET", "/__test/calls?program=1")).filter((c) => c.name === name);

// What this machine's scan and name put on the overview differs per machine.
const overviewMask = () => ["daemon-toolchain", "daemon-system", "daemon-install-result", "daemon-local-state"].map((id) => win.getByTestId(id));

async function createOn(daemonId: string, name: string) {
  const rpc = await call<{ result: { content: Array<{ text: string }> } }>("POST", "/mcp", {
    jsonrpc: "2.0",
    id: 1,
    method: "tools/call",
    params: { name: "create_node", arguments: { daemon_node_id: daemonId, network_id: ann.network, node_spec: { name, runtime: "claude-agent-sdk" } } },
  });
  const { request_id } = JSON.parse(rpc.result.content[0].text) as { request_id: string };
  for (let i = 0; i < 2; i++) await call("GET", `/api/node-create-requests?request_id=${request_id}`);
}

async function openDaemonWindow(alias: string): Promise<Page> {
  await main.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "serverDaemon" }));
  await main.getByTestId(`daemon-open-${alias}`).first().click();
  let made: { label: string; url: string } | undefined;
  await expect
    .poll(async () => {
      made = (await core.test<{ created: Array<{ label: string; url: string }> }>("GET", "/__test/windows")).created.filter((w) => w.label.startsWith("daemon-settings-") && w.url.includes(`daemonSettings=${encodeURIComponent(alias)}`)).pop();
      return made?.label ?? "";
    })
    .toMatch(/^daemon-settings-/);
  return core.openWindow(context, made!.label, made!.url);
}

test.beforeAll(async ({ browser }) => {
  [core, hub] = await Promise.all([startFirstRunCore(), startHub()]);
  context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1000, height: 800 } });
  await context.addInitScript(() => {
    localStorage.setItem("theme_mode_v1", "light");
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  });
  ann = await registerAccount(hub, "ann", password);
  main = await core.openWindow(context, "main");
  expect(await signInThroughSession(main, hub.origin, "ann", password)).toEqual({ ok: true });
  // This computer's daemon, as the Hub knows it: the same host name the scan reads.
  const scan = await main.evaluate(async () => JSON.parse(String(await (await window.__RAVO_E2E__.platform()).nativeInvoke("local_daemon_scan", {}))) as { hostname?: string });
  const seeded = await call<{ daemon_node_id: string }>("POST", "/api/standin/daemons", {
    name: "this-box",
    hostname: scan.hostname ?? "",
    network_id: ann.network,
    fields: { online: true, can_create_nodes: true, adopt_capable: false, runtimes_supported: ["claude-agent-sdk", "codex-app-server", "antigravity-acp"], runtime_readiness: { "claude-agent-sdk": { state: "ready", version: "0.2.1" }, "codex-app-server": { state: "missing_cli" } } },
  });
  await createOn(seeded.daemon_node_id, "builder");
  // Two daemons that report the same alias from two hosts.
  for (const host of ["twin-a", "twin-b"]) {
    const twin = await call<{ daemon_node_id: string }>("POST", "/api/standin/daemons", { name: host, hostname: host, network_id: ann.network, fields: { online: true } });
    await call("POST", `/api/standin/nodes/${twin.daemon_node_id}/fields`, { alias: "twin" });
  }
});

test.afterAll(async () => {
  await context?.close();
  await Promise.all([core?.stop(), hub?.stop()]);
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("the window lists the daemon's nodes with their state, keeps them when the status read fails, and stops one", async () => {
  win = await openDaemonWindow("this-box");
  await expect(win.getByTestId("daemon-page")).toHaveAttribute("data-loaded", "1");
  await expect(win.getByTestId("daemon-state")).toHaveText("在线");
  const row = win.locator('[data-testid="daemon-node-row"][data-alias="builder"]');
  await expect(row.getByTestId("daemon-node-status")).toHaveText("在线 · 空闲");
  await win.mouse.move(990, 790);
  await expect(win).toHaveScreenshot("daemon-window-nodes.png");

  await call("POST", "/api/standin/faults", { path: "/api/status", status: 503, times: 1000 });
  await win.getByTestId("daemon-refresh").click();
  await expect(win.getByTestId("daemon-status-failed")).toHaveText("这次没读到会话状态，状态先显示为未上报。");
  await expect(row.getByTestId("daemon-node-status")).toHaveText("未上报");
  await row.click();
  await win.getByTestId("daemon-action-stop_node").click();
  await expect(win.getByTestId("daemon-action-result")).toHaveText("没有上报会话状态，不能判断现在该启动、停止还是重启。");
  await call("DELETE", "/api/standin/faults");

  await win.getByTestId("daemon-refresh").click();
  await expect(row.getByTestId("daemon-node-status")).toHaveText("在线 · 空闲");
  await win.getByTestId("daemon-action-stop_node").click();
  await expect(win.getByTestId("daemon-confirm")).toContainText("目标：builder。提交后请等状态刷新。");
  await win.getByTestId("daemon-confirm-go").click();
  await expect(win.getByTestId("daemon-action-result")).toHaveText("停止请求已提交");
});

test("the overview scans this computer and reinstalls its daemon through the native commands", async () => {
  await win.getByTestId("daemon-tab-overview").click();
  await expect(win.getByTestId("daemon-overview-demo")).toHaveCount(0);
  // This Hub has no provider list: the section says so rather than showing nothing.
  await expect(win.getByTestId("daemon-machine-providers-note")).toHaveText("当前 Hub 还不能列出 Provider（list_providers），升级 Hub 后再看。");
  const scansBefore = (await calls("local_daemon_scan")).length;
  await win.getByTestId("daemon-probe").click();
  await expect(win.getByTestId("daemon-local-state")).toContainText("本机 Daemon：");
  await expect(win.getByTestId("daemon-install")).toBeVisible();
  await win.getByTestId("daemon-install").click();
  await expect(win.getByTestId("daemon-install-result")).toContainText("安装失败：", { timeout: 60000 });
  expect(await calls("local_daemon_install")).toHaveLength(1);
  // Installing scans again afterwards, so the page shows what is there now.
  await expect.poll(async () => (await calls("local_daemon_scan")).length).toBe(scansBefore + 2);
  await expect(win.getByTestId("daemon-install")).toBeEnabled();
  await win.mouse.move(990, 790);
  await expect(win).toHaveScreenshot("daemon-window-overview.png", { mask: overviewMask() });
  for (const width of [700, 420]) {
    await win.setViewportSize({ width, height: 800 });
    await expect(win).toHaveScreenshot(`daemon-window-overview-${width}.png`, { mask: overviewMask() });
  }
  await win.setViewportSize({ width: 1000, height: 800 });
});

test("the support matrix keeps unknown runtimes unverified and opens its public page outside the app", async () => {
  await win.getByTestId("daemon-tab-matrix").click();
  await win.locator('[data-testid="daemon-matrix-runtime"][data-runtime="antigravity-acp"]').click();
  await expect(win.locator('[data-testid="daemon-matrix-cell"][data-level="unverified"]')).toHaveCount(9);
  await win.locator('[data-testid="daemon-matrix-runtime"][data-runtime="codex-app-server"]').click();
  await expect(win.locator('[data-testid="daemon-matrix-cell"][data-feature="steer"]')).toHaveAttribute("data-level", "supported");
  await expect(win.getByTestId("daemon-matrix-probe")).toContainText("本机探测：这个 runtime 现在创建不了。");
  await win.mouse.move(990, 790);
  await expect(win).toHaveScreenshot("daemon-window-matrix.png");
  await win.getByTestId("daemon-matrix-link").click();
  await expect.poll(async () => (await core.test<NativeCall[]>("GET", "/__test/calls")).filter((c) => c.name === "plugin:opener|open_url").map((c) => String(c.args?.url ?? ""))).toContain("https://ravo.pelmor.top/guide/support-matrix");
});

test("the SKILLS tab says why this daemon's skills cannot be read: its own session is offline", async () => {
  await win.getByTestId("daemon-tab-skills").click();
  await expect(win.getByTestId("daemon-skills-reason")).toHaveText("Daemon 离线，读不到 SKILLS。在它所在的机器上启动 Daemon 后再来看。");
  // Nothing to retry while it is offline.
  await expect(win.getByTestId("daemon-skills-retry")).toHaveCount(0);
});

test("two daemons of one name are not probed", async () => {
  const twin = await openDaemonWindow("twin");
  await twin.getByTestId("daemon-tab-overview").click();
  await expect(twin.getByTestId("daemon-overview-note")).toHaveText("有多台同名守护进程，不能确定要探测哪一台。");
  await expect(twin.getByTestId("daemon-probe")).toBeDisabled();
});

test("a daemon that reported nothing shows the demonstration until 探测环境 reads its own session", async () => {
  const seeded = await call<{ daemon_node_id: string }>("POST", "/api/standin/daemons", { name: "quiet-box", hostname: "quiet-box", network_id: ann.network, fields: { online: true } });
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: "quiet-box", status: "online", node_id: seeded.daemon_node_id, host_telemetry: { cpu: "8 核 · 3%", hostname: "quiet-host" } });
  const quiet = await openDaemonWindow("quiet-box");
  await quiet.getByTestId("daemon-tab-overview").click();
  await expect(quiet.getByTestId("daemon-overview-demo")).toHaveText("Hub 还没有这台 Daemon 的主机遥测或 runtime 就绪结果。下面是演示探测，用来看清缺项时的安装和修复。点「探测环境」会改读真实接口。");
  await expect(quiet.getByTestId("daemon-system")).toContainText("demo-host");
  await quiet.getByTestId("daemon-probe").click();
  await expect(quiet.getByTestId("daemon-overview-demo")).toHaveCount(0);
  await expect(quiet.getByTestId("daemon-overview")).toHaveAttribute("data-demo", "0");
  await expect(quiet.getByTestId("daemon-system")).toContainText("quiet-host");
  await expect(quiet.getByTestId("daemon-overview-grid")).toContainText("8 核 · 3%");
  await expect(quiet.getByTestId("daemon-runtimes")).not.toContainText("未登录");
});
