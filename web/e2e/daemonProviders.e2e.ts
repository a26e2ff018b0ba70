// The daemon window's provider tab against the stand-in Hub's simulated
// daemon: the ready tab (light and dark), an API key that leaves the form
// the moment it is sent and is confirmed by the read-back, a ChatGPT login
// bound to models, a rescan asked through 刷新配置, the daemon's OpenCode V2 nodes, a collection the
// daemon drops, a read-back that never comes (20 s on the page clock), and
// a plain member who may not see any of it.
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { signInThroughSession } from "./harness/e2ePage";
import { hubCall, hubRequest, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, startCore, startHub, type Core, type Hub, type NativeCall } from "./harness/nativeStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let ann: HubAccount;
let boxId: string;
const password = "daemon-providers-password-5";
const contexts: BrowserContext[] = [];

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
const setFields = (daemonId: string, fields: Record<string, unknown>) => call("POST", `/api/standin/nodes/${daemonId}/fields`, fields);

const SOURCE = { node_id: "n-coder", alias: "coder", installation: "executable", version: "0.46.0", auth_kind: "api_key", provider_id: "acme", model: "acme-large", base_url: "https://api.acme.test/v1" };

async function seedDaemon(name: string, fields: Record<string, unknown>): Promise<string> {
  const seeded = await call<{ daemon_node_id: string }>("POST", "/api/standin/daemons", { name, hostname: name, network_id: ann.network, fields: { online: true, runtime_version: "2.5.0-preview.131", ...fields } });
  return seeded.daemon_node_id;
}

// Signs in on a main window of its own context and follows the daemon
// window it opens.
async function openProviderTab(browser: Browser, user: string, pass: string, alias: string, dark = false, on: Core = core): Promise<Page> {
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1000, height: 800 }, colorScheme: dark ? "dark" : "light" });
  contexts.push(context);
  await context.addInitScript((mode) => {
    localStorage.setItem("theme_mode_v1", mode);
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  }, dark ? "dark" : "light");
  const main = await on.openWindow(context, "main");
  expect(await signInThroughSession(main, hub.origin, user, pass)).toEqual({ ok: true });
  await main.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "serverDaemon" }));
  await main.getByTestId(`daemon-open-${alias}`).first().click();
  let made: { label: string; url: string } | undefined;
  await expect
    .poll(async () => {
      made = (await on.test<{ created: Array<{ label: string; url: string }> }>("GET", "/__test/windows")).created.filter((w) => w.label.startsWith("daemon-settings-") && w.url.includes(`daemonSettings=${encodeURIComponent(alias)}`)).pop();
      return made?.label ?? "";
    })
    .toMatch(/^daemon-settings-/);
  const win = await on.openWindow(context, made!.label, made!.url);
  await expect(win.getByTestId("daemon-page")).toHaveAttribute("data-loaded", "1");
  return win;
}

// The times and the daemon's id differ per run.
const timeMask = (win: Page) => ["daemon-provider-daemon", "daemon-provider-revision", "daemon-provider-scanned"].map((id) => win.getByTestId(id));

test.beforeAll(async () => {
  [core, hub] = await Promise.all([startCore(), startHub()]);
  ann = await registerAccount(hub, "ann", password);
  boxId = await seedDaemon("prov-box", { codex_inventory: { scanned_at: "2027-01-01T08:00:00Z", nodes: [SOURCE] }, codex_discovery: { state: "observed", nodes: [] } });
});

test.afterAll(async () => {
  for (const c of contexts) await c.close();
  await Promise.all([core?.stop(), hub?.stop()]);
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("an API key leaves the form the moment it is sent, and the daemon's read-back confirms the save", async ({ browser }) => {
  const win = await openProviderTab(browser, "ann", password, "prov-box");
  await win.getByTestId("daemon-tab-providers").click();
  const tab = win.getByTestId("daemon-providers");
  await expect(tab).toHaveAttribute("data-state", "ready");
  await expect(win.getByTestId("daemon-provider-summary")).toContainText("已配置 0 个 Provider · 启用 0 个 · 0 个 Provider/runtime/模型组合（含停用配置）");
  await expect(win.getByTestId("daemon-provider-list-empty")).toHaveText("此 Daemon 的托管 Provider 配置为空；不代表其他工具没有配置。");
  await win.mouse.move(990, 790);
  await expect(win).toHaveScreenshot("daemon-providers-ready.png", { mask: timeMask(win), fullPage: false });

  const key = win.getByTestId("daemon-apikey-key");
  await expect(key).toHaveAttribute("type", "password");
  await expect(key).toHaveAttribute("autocomplete", "off");
  await win.getByTestId("daemon-apikey-provider").fill("acme");
  await win.getByTestId("daemon-apikey-label").fill("Acme");
  await win.getByTestId("daemon-apikey-auth").fill("main");
  await win.getByTestId("daemon-apikey-url").fill("http://10.0.0.5:8080/v1");
  await expect(win.getByTestId("daemon-apikey-http")).toHaveText("推荐使用 HTTPS。此 HTTP API 地址会明文传输模型请求和 API 密钥；仍可使用该地址。");
  await win.getByTestId("daemon-apikey-url").fill("https://api.acme.test/v1");
  await win.getByTestId("daemon-apikey-models").fill("acme-large, acme-small");
  // A new credential is not saved without its key.
  await expect(win.getByTestId("daemon-apikey-key-error")).toHaveText("请填写 API Key。");
  await expect(win.getByTestId("daemon-apikey-save")).toBeDisabled();
  // The Hub is slow to answer: the input must already be empty meanwhile.
  await call("POST", "/api/standin/faults", { path: "/mcp", delay_ms: 1500, pass: true, times: 1 });
  await key.fill("sk-e2e-daemon-provider-key-0001");
  await win.getByTestId("daemon-apikey-save").click();
  await expect(key).toHaveValue("");
  await expect(win.getByTestId("daemon-apikey-receipt")).toHaveText("正在等待 Daemon 保存回执…");
  await expect(win.getByTestId("daemon-apikey-receipt")).toHaveText("Daemon 已确认保存；尚未应用到节点，也未验证模型调用。");
  const entry = win.locator('[data-testid="daemon-provider-entry"][data-provider="acme"]');
  await expect(entry.locator('[data-testid="daemon-provider-credential"][data-auth="main"]')).toContainText("Daemon 已存密钥，不回显；尚未验证连接。");
  await expect(win.getByTestId("daemon-provider-summary")).toContainText("已配置 1 个 Provider · 启用 1 个 · 2 个 Provider/runtime/模型组合（含停用配置）");
  await expect(tab).not.toContainText("sk-e2e-daemon-provider-key-0001");
  // The saved credential can now be applied to the scanned Codex node.
  await win.getByTestId("daemon-apply-node").selectOption("n-coder");
  await win.getByTestId("daemon-apply-provider").selectOption("acme");
  await win.getByTestId("daemon-apply-auth").selectOption("main");
  await win.getByTestId("daemon-apply-model").selectOption("acme-small");
  await win.getByTestId("daemon-apply-submit").click();
  await win.getByTestId("daemon-apply-confirm-go").click();
  await expect(win.getByTestId("daemon-apply-receipt")).toHaveText("Daemon 已确认节点使用所选配置；尚未验证模型调用。");
  // Editing fills everything but the key.
  await entry.getByTestId("daemon-provider-edit").click();
  await expect(win.getByTestId("daemon-apikey-url")).toHaveValue("https://api.acme.test/v1");
  await expect(key).toHaveValue("");
});

test("a ChatGPT account is logged in on the provider's page in the system browser and bound to models on the daemon", async ({ browser }) => {
  const win = await openProviderTab(browser, "ann", password, "prov-box");
  await win.getByTestId("daemon-tab-providers").click();
  const card = win.getByTestId("daemon-chatgpt");
  await card.getByTestId("daemon-chatgpt-start").click();
  await card.getByTestId("daemon-chatgpt-open").click();
  await expect.poll(async () => (await core.test<NativeCall[]>("GET", "/__test/calls")).filter((c) => c.name === "plugin:opener|open_url").map((c) => String(c.args?.url ?? ""))).toContain("https://login.invalid/device");
  await card.getByTestId("daemon-chatgpt-check").click();
  await expect(card.getByTestId("daemon-chatgpt-done")).toBeVisible();
  await card.getByTestId("daemon-chatgpt-models").fill(".x");
  await card.getByTestId("daemon-chatgpt-save").click();
  await expect(card.getByTestId("daemon-chatgpt-models-error")).toHaveText("模型 ID 只能用字母、数字、“.”“_”“:”“-”，并以字母或数字开头。");
  await card.getByTestId("daemon-chatgpt-models").fill("gpt-5，gpt-5-mini");
  await card.getByTestId("daemon-chatgpt-save").click();
  await expect(card.getByTestId("daemon-chatgpt-receipt")).toHaveText("Daemon 已确认保存；尚未应用到节点，也未验证模型调用。");
  const openai = win.locator('[data-testid="daemon-provider-entry"][data-provider="openai"]');
  await expect(openai).toContainText("官方 ChatGPT 登录");
  await expect(openai).toContainText("登录状态未验证，不能视为已登录账号。");
  await expect(openai).toContainText("gpt-5 · gpt-5-mini");
});

test("the daemon's OpenCode V2 nodes are listed, an old one marked, and each opens its own provider panel", async ({ browser }) => {
  for (const [name, version] of [["v2-writer", "2.5.1"], ["v2-old", "2.4.0"]]) {
    const made = await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: ann.network, node_name: name });
    await setFields(made.node_id, { daemon_node_id: boxId, runtime: "opencode-v2", lifecycle_state: "active", version });
  }
  const win = await openProviderTab(browser, "ann", password, "prov-box");
  await win.getByTestId("daemon-tab-providers").click();
  const rows = win.getByTestId("daemon-provider-v2-row");
  await expect(rows).toHaveCount(2);
  const old = rows.filter({ hasText: "v2-old" });
  await expect(old).toContainText("版本过旧");
  await expect(rows.filter({ hasText: "v2-writer" })).not.toContainText("版本过旧");
  await old.getByTestId("daemon-provider-v2-toggle").click();
  await expect(old.getByTestId("node-v2-providers")).toBeVisible();
  await expect(old.getByTestId("daemon-provider-v2-toggle")).toHaveText("收起");
});

test("a collection the daemon acknowledges but never stores is not taken for saved", async ({ browser }) => {
  await setFields(boxId, { provider_snapshot_mode: "drop" });
  const win = await openProviderTab(browser, "ann", password, "prov-box");
  await win.getByTestId("daemon-tab-providers").click();
  await expect(win.getByTestId("daemon-providers")).toHaveAttribute("data-state", "ready");
  const form = win.getByTestId("daemon-collect");
  await form.getByTestId("daemon-collect-search").fill("coder acme");
  await form.locator('[data-testid="daemon-collect-source"][data-node="n-coder"]').click();
  await expect(form.getByTestId("daemon-collect-provider")).toHaveValue("acme");
  await expect(form.getByTestId("daemon-collect-auth")).toHaveValue("collected");
  await form.getByTestId("daemon-collect-submit").click();
  await expect(form.getByTestId("daemon-collect-confirm")).toContainText("源节点保持不变；收录不代表模型调用已验证。");
  await form.getByTestId("daemon-collect-confirm-go").click();
  await expect(form.getByTestId("daemon-collect-receipt")).toHaveText("尚未确认保存成功。请刷新读取实际配置后再操作；版本冲突或超时不会当作成功。");
  await expect(win.locator('[data-testid="daemon-provider-credential"][data-auth="collected"]')).toHaveCount(0);
  await setFields(boxId, { provider_snapshot_mode: "" });
});

test("刷新配置 asks the daemon to rescan its machine; a rescan it does not take is said so", async ({ browser }) => {
  await seedDaemon("rescan-box", { codex_inventory: { scanned_at: "2027-01-01T08:00:00Z", nodes: [SOURCE] }, codex_discovery: { state: "observed", nodes: [] } });
  const win = await openProviderTab(browser, "ann", password, "rescan-box");
  await win.getByTestId("daemon-tab-providers").click();
  const scanned = win.getByTestId("daemon-provider-scanned");
  await expect(scanned).toHaveText("扫描时间：2027/1/1 16:00:00");
  const revision = await win.getByTestId("daemon-provider-revision").textContent();
  await win.getByTestId("daemon-provider-refresh").click();
  await expect(scanned).not.toHaveText("扫描时间：2027/1/1 16:00:00");
  await expect(win.getByTestId("daemon-providers")).toHaveAttribute("data-state", "ready");
  await expect(win.getByTestId("daemon-provider-rescan")).toHaveCount(0);
  // A rescan changes no entry, so the revision stays.
  expect((await win.getByTestId("daemon-provider-revision").textContent())?.split(" · ")[0]).toBe(revision?.split(" · ")[0]);
  // An older Hub answers the rescan with 501; the page still reads, and says the scan may be old.
  await call("POST", "/api/standin/faults", { path: "/mcp", status: 501, times: 1 });
  await win.getByTestId("daemon-provider-refresh").click();
  await expect(win.getByTestId("daemon-provider-rescan")).toHaveText("Daemon 未确认重新扫描；下面可能仍是上次的扫描结果。");
  await expect(win.getByTestId("daemon-providers")).toHaveAttribute("data-state", "ready");
});

test("a read-back that never comes ends in the time-out text after 20 s, not before", async ({ browser }) => {
  await seedDaemon("slow-box", { provider_snapshot_mode: "stay_pending" });
  const win = await openProviderTab(browser, "ann", password, "slow-box");
  await win.clock.install();
  await win.getByTestId("daemon-tab-providers").click();
  const state = win.getByTestId("daemon-provider-state");
  await expect(state).toHaveText("正在等待所选 Daemon 回读配置，最多 20 秒。");
  await win.clock.runFor(19000);
  await expect(state).toHaveText("正在等待所选 Daemon 回读配置，最多 20 秒。");
  await win.clock.runFor(2000);
  await expect(state).toHaveText("20 秒内未收到 Daemon 回读；可能仍在处理或连接中断。超时不能证明版本过旧，也不代表没有 Provider。");
  await expect(win.getByTestId("daemon-provider-versions")).toContainText("已验证的升级目标：Hub 0.9.0-preview.121 · Daemon CLI 2.3.0-preview.163 + runtime 2.5.0-preview.129。");
});

test("a plain member of the network is told that managing providers needs an administrator", async ({ browser }) => {
  const made = await hubRequest(hub, ann.token, "POST", "/api/admin/users", { network_id: ann.network, username: "mo", password: "member-password-8", role: "member" });
  expect(made.status).toBe(200);
  // A desktop of the member's own: the windows take the account this program signed in.
  const theirs = await startCore();
  try {
    const win = await openProviderTab(browser, "mo", "member-password-8", "prov-box", false, theirs);
    await win.getByTestId("daemon-tab-providers").click();
    await expect(win.getByTestId("daemon-provider-state")).toHaveText("需要当前网络的管理员或所有者权限。");
    await expect(win.getByTestId("daemon-apikey")).toHaveCount(0);
    expect(theirs.violations).toEqual([]);
  } finally {
    await contexts.pop()?.close();
    await theirs.stop();
  }
});

test("the ready provider tab in dark", async ({ browser }) => {
  const win = await openProviderTab(browser, "ann", password, "prov-box", true);
  await win.getByTestId("daemon-tab-providers").click();
  await expect(win.getByTestId("daemon-providers")).toHaveAttribute("data-state", "ready");
  await expect(win.locator('[data-testid="daemon-provider-entry"][data-provider="acme"]')).toBeVisible();
  await win.mouse.move(990, 790);
  await expect(win).toHaveScreenshot("daemon-providers-ready-dark.png", { mask: timeMask(win) });
});
