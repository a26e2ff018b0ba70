// A node's MCP health and communication settings on its page, over the real
// core and the stand-in Hub: an unhealthy tessiva mount is called out with
// its reason, channels, upload folders and safe flags are edited, confirmed
// as a list of changes and saved in order after the permission mode, and a
// write made elsewhere meanwhile stops the save after the steps it applied.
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
let nodeId = "";
const password = "node-comm-password-3";
const ALIAS = "relay-bot";

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
const config = () => call<{ config_revision: number; channels?: string[]; flags: Record<string, unknown> }>("GET", `/api/nodes/${nodeId}/config`);
const audit = async () => (await call<{ audits: Array<{ action: string }> }>("GET", `/api/nodes/${nodeId}/lifecycle-audit?limit=50`)).audits.map((a) => a.action).reverse();

async function setScheme(scheme: "light" | "dark"): Promise<void> {
  await page.evaluate(async (value) => (await window.__RAVO_E2E__.platform()).theme.setThemePreference(value), scheme);
}

// Light, dark and the narrow layout of whatever the page shows now.
async function shootAll(name: string, ready: () => Promise<void>): Promise<void> {
  const mask = [page.getByTestId("node-mcp-checked"), page.getByTestId("node-diagnostic")];
  await ready();
  await page.mouse.move(1, 790);
  await expect(page).toHaveScreenshot(`${name}.png`, { mask });
  await setScheme("dark");
  await expect(page).toHaveScreenshot(`${name}-dark.png`, { mask });
  await setScheme("light");
  await page.setViewportSize({ width: 360, height: 800 });
  await ready();
  await expect(page).toHaveScreenshot(`${name}-narrow.png`, { mask });
  await page.setViewportSize({ width: 1200, height: 800 });
}

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, {
    context: { locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 } },
  }));
  await context.addInitScript(() => {
    localStorage.setItem("theme_mode_v1", "light");
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  });
  ann = await registerAccount(hub, "ann", password);
  nodeId = (await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: ann.network, node_name: ALIAS })).node_id;
  await call("POST", "/api/auth/node-token", { network_id: ann.network, node_name: "build-bot" });
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: ALIAS, status: "idle", node_id: nodeId, runtime: "codex-app-server", hostname: "relay-01" });
  await call("POST", `/api/standin/nodes/${nodeId}/fields`, {
    permission_mode: "normal",
    peers: null,
    config_update_capable: true,
    config_revision: 3,
    channels: ["server:tessiva"],
    flags: { timeout: 120000, sandboxMode: "workspace-write", openaiApiKey: "sk-never-shown", modelReasoningEffort: "high" },
    mcp_health: {
      status: "degraded",
      checked_at: Date.now(),
      phase: "session_reuse",
      tessiva: { transport: "streamable-http", status: "degraded", connected: true, tool_count: 14, has_send_task: false, reason: "tessiva_mcp_missing_send_task" },
      servers: [
        { name: "github", transport: "stdio", status: "healthy", connected: true, tool_count: 26 },
        { name: "browser", transport: "stdio", status: "missing", connected: false, error: "spawn failed: /home/ann/.local/bin/browser-mcp token=abc123" },
      ],
    },
  });

  page = await core.openWindow(context, "main");
  expect(await signInThroughSession(page, hub.origin, "ann", password)).toEqual({ ok: true });
  await expect(page.getByTestId("agents-list")).toHaveAttribute("data-loaded", "1");
  await page.getByTestId(`agent-row-${ALIAS}`).click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", "ready");
  await page.getByTestId("node-section-communication").click();
});

test.afterAll(async () => {
  await stopSpecStack({ context, core, hub });
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("an unhealthy tessiva mount is called out with its reason, beside what the node runs with", async () => {
  const alert = page.getByTestId("node-mcp-alert");
  await expect(alert).toHaveAttribute("data-kind", "degraded");
  await expect(alert).toContainText("tessiva MCP 连接异常或工具降级");
  await expect(alert).toContainText("tessiva MCP 没有提供 send_task 工具。");
  await expect(page.getByTestId("node-mcp-server")).toHaveText([/^tessiva.*缺少 send_task$/, /^browser.*未连接/, /^github.*26 工具/]);
  // The server's own error text is shown only once its paths and secrets are out.
  await expect(page.getByTestId("node-mcp-server").nth(1)).not.toContainText("/home/ann");
  await expect(page.getByTestId("node-mcp-server").nth(1)).not.toContainText("abc123");
  await expect(page.getByTestId("node-mcp-channels")).toHaveText("server:tessiva");
  await expect(page.getByTestId("node-mcp-upload")).toHaveText("仅默认受控目录（未额外开放工作区白名单）");
  const flags = page.getByTestId("node-mcp-flags");
  await expect(flags.locator("[data-key]")).toHaveText([/^sandboxMode.*高敏$/, /^timeout120s$/, /^modelReasoningEfforthigh$/]);
  await expect(flags).not.toContainText("sk-never-shown");
  await expect(page.getByTestId("node-mcp-footer")).toHaveText("当前配置快照 rev 3；支持在线可视化编辑并通过安全链路保存。");

  await shootAll("node-mcp-health-alert", async () => {
    // A new layout reads the configuration again: the picture waits for it.
    await expect(page.getByTestId("node-mcp-footer")).toHaveText(/rev 3/);
    await expect(page.getByTestId("node-mcp-server")).toHaveCount(3);
    await page.getByTestId("node-mcp").evaluate((el) => el.scrollIntoView({ block: "start" }));
  });
});

test("channels, upload folders and flags are confirmed as a list and saved after the permission mode", async () => {
  test.setTimeout(60000);
  // A change of layout or scheme mounts the section anew: the narrow and dark
  // pictures are of a short edit of their own, dropped afterwards.
  const mask = [page.getByTestId("node-mcp-checked"), page.getByTestId("node-diagnostic")];
  const shortEdit = async (name: string) => {
    await expect(page.getByTestId("node-mcp-footer")).toHaveText(/rev 3/);
    await page.getByTestId("node-mcp-edit").click();
    await page.getByTestId("node-mcp-mode-restricted").click();
    await page.getByTestId("node-mcp-upload-input").fill("artifacts/reports");
    await page.getByTestId("node-mcp-upload-add").click();
    await page.getByTestId("node-mcp-save").click();
    await page.getByTestId("node-mcp-confirm").evaluate((el) => el.scrollIntoView({ block: "end" }));
    await page.mouse.move(1, 790);
    await expect(page).toHaveScreenshot(name, { mask });
    await page.getByTestId("node-mcp-back").click();
    await page.getByTestId("node-mcp-cancel").click();
  };
  await page.setViewportSize({ width: 360, height: 800 });
  await shortEdit("node-mcp-editor-confirm-narrow.png");
  await page.setViewportSize({ width: 1200, height: 800 });
  await setScheme("dark");
  await shortEdit("node-mcp-editor-confirm-dark.png");
  await setScheme("light");

  await page.getByTestId("node-mcp-edit").click();
  await expect(page.getByTestId("node-mcp-tag")).toHaveText("编辑中");
  await page.getByTestId("node-mcp-mode-restricted").click();

  await page.getByTestId("node-mcp-channel-input").fill("discord");
  await page.getByTestId("node-mcp-channel-add").click();
  await expect(page.getByTestId("node-mcp-channel-error")).toHaveText("通道须以 server: 或 plugin: 开头，后接字母/数字/._-。");
  await page.getByTestId("node-mcp-channel-input").fill("plugin:discord");
  await page.getByTestId("node-mcp-channel-add").click();

  for (const [entry, error] of [
    ["~/work", "禁止使用 ~、$HOME 或用户家目录变量。"],
    ["artifacts/../x", "禁止裸 . / .. 或包含 .. 的上级穿越路径。"],
    ["a/.env.local", "禁止开放敏感目录或环境文件（如 .git / .ravo / .ssh / .env）。"],
  ]) {
    await page.getByTestId("node-mcp-upload-input").fill(entry);
    await page.getByTestId("node-mcp-upload-add").click();
    await expect(page.getByTestId("node-mcp-upload-error")).toHaveText(error);
  }
  await page.getByTestId("node-mcp-upload-input").fill("artifacts/reports");
  await page.getByTestId("node-mcp-upload-add").click();
  await expect(page.getByTestId("node-mcp-upload-list")).toHaveText("artifacts/reports×");

  await page.getByTestId("node-mcp-flag-maxTurns").fill("40");
  await page.getByTestId("node-mcp-flag-skip-true").click();
  await page.getByTestId("node-mcp-save").click();
  const confirm = page.getByTestId("node-mcp-confirm");
  await expect(confirm.locator("li")).toHaveText(["权限模式 → 受限", "通信通道 → 2 条", "受控上传白名单 → 1 个目录", "安全运行标志 → 修改 maxTurns, skipGitRepoCheck"]);
  await expect(page.getByTestId("node-mcp-confirm-warning")).toHaveText([
    "包含远程配置变更，提交后节点将自动重启以使新配置生效。",
    "修改受控上传白名单（flags.uploadAllowlist）需要网络管理员/Owner 权限。",
  ]);
  await confirm.evaluate((el) => el.scrollIntoView({ block: "end" }));
  await page.mouse.move(1, 790);
  await expect(page).toHaveScreenshot("node-mcp-editor-confirm.png", { mask });

  await call("DELETE", "/api/standin/requests");
  await page.getByTestId("node-mcp-confirm-go").click();
  await expect(page.getByTestId("node-mcp-result")).toHaveText("配置已下发，节点正在重启以使新配置生效。");
  // One write per step, in order, the configuration last.
  const writes = (await call<{ requests: Array<{ method: string; path: string; tool?: string }> }>("GET", "/api/standin/requests")).requests.filter((r) => r.method !== "GET");
  expect(writes.map((r) => r.tool ?? `${r.method} ${r.path.split("/").pop()}`)).toEqual(["PUT permission-mode", "update_node_config"]);
  await expect(page.getByTestId("node-mcp-channels")).toHaveText("server:tessivaplugin:discord");
  await expect(page.getByTestId("node-mcp-upload")).toHaveText("artifacts/reports");

  const saved = await config();
  expect(saved.config_revision).toBe(4);
  expect(saved.channels).toEqual(["server:tessiva", "plugin:discord"]);
  // The locked and credential-like flags the node had are left as they were.
  expect(saved.flags).toEqual({ timeout: 120000, sandboxMode: "workspace-write", openaiApiKey: "sk-never-shown", modelReasoningEffort: "high", maxTurns: 40, skipGitRepoCheck: true, uploadAllowlist: ["artifacts/reports"] });
  expect((await audit()).slice(-2)).toEqual(["permission_mode_changed", "update_node_config"]);
});

test("a configuration written elsewhere meanwhile stops the save after the steps already applied", async () => {
  await page.getByTestId("node-mcp-edit").click();
  await page.getByTestId("node-mcp-mode-normal").click();
  await page.getByTestId("node-mcp-peers-only").click();
  await page.getByTestId("node-mcp-peer-input").fill("build-bot");
  await page.getByTestId("node-mcp-peer-add").click();
  await page.getByTestId("node-mcp-flag-budget").fill("0.005");
  await expect(page.getByTestId("node-mcp-edit-flags")).toContainText("预算须为 0.01 到 1000 之间的数字，最多 4 位小数（USD）。");
  await page.getByTestId("node-mcp-flag-budget").fill("12.5");
  // Another window saves the node's configuration while this one edits.
  await call("POST", `/api/standin/nodes/${nodeId}/fields`, { config_revision: 9 });
  await page.getByTestId("node-mcp-save").click();
  await page.getByTestId("node-mcp-confirm-go").click();
  await expect(page.getByTestId("node-mcp-result")).toHaveText("部分变更已生效（权限模式、通信白名单），但后续提交失败：配置版本已更新（409 冲突），请点击「刷新配置」后重试。");
  const node = (await call<{ nodes: Array<{ permission_mode: string; peers: string[] }> }>("GET", `/api/nodes?node_id=${nodeId}`)).nodes[0]!;
  expect(node).toMatchObject({ permission_mode: "normal", peers: ["build-bot"] });
  expect((await config()).flags.budget).toBeUndefined();
  expect((await audit()).slice(-3)).toEqual(["update_node_config", "permission_mode_changed", "peer-allowlist_changed"]);

  // The permission mode is managed in the permissions section, one press away.
  await page.getByTestId("node-mcp-cancel").click();
  await page.getByTestId("node-mcp-manage").click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-section", "permissions");
});
