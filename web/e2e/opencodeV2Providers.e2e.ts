// An OpenCode V2 node's own providers and a Hub provider delivered to such
// nodes, over the real core and the stand-in Hub: a command sign-in runs on
// the node to its end, a custom provider with a secret header is saved and
// read back without the secret (the stand-in node holds only its hash), one
// of a custom provider's models is deleted without the rest (then the
// node restarted on request), and
// the providers screen writes a Hub provider to a chosen node, which the Hub
// then lists among the provider's bindings.
import { createHash } from "node:crypto";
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
let otherId = "";
const password = "v2-providers-password-9";
const ALIAS = "coder-v2";
const OTHER = "coder-spare";
const HEADER_SECRET = "hdr-secret-canary-0123456789abcdef";

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
type Logged = { method: string; path: string };
const logged = async () => (await call<{ requests: Logged[] }>("GET", "/api/standin/requests")).requests;
const v2 = { runtime: "opencode-cli", opencode_generation: "v2", opencode_mode: "copresence" };

async function addV2Node(alias: string, hostname: string, version: string, status: string): Promise<string> {
  const id = (await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: ann.network, node_name: alias })).node_id;
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias, status, updated_at: "2026-12-31 09:30:00", node_id: id, hostname, version, ...v2 });
  await call("POST", `/api/standin/nodes/${id}/fields`, { ...v2, model: "openai/gpt-5", model_effective: "openai/gpt-5" });
  return id;
}

async function putHubProvider(): Promise<void> {
  const reply = await fetch(`${hub.origin}/mcp`, {
    method: "POST",
    headers: { Authorization: `Bearer ${ann.token}`, "Content-Type": "application/json", Accept: "application/json, text/event-stream", "MCP-Protocol-Version": "2025-03-26" },
    body: JSON.stringify({
      jsonrpc: "2.0",
      id: 1,
      method: "tools/call",
      params: {
        name: "daemon_provider_snapshot",
        arguments: { action: "hub_put", id: "hub", network_id: ann.network, revision: 0, provider: { id: "main", label: "团队模型", protocol: "openai-responses", baseUrl: "https://models.example.com/v1", models: ["gpt-5", "gpt-5-mini"], key: "sk-team-secret-0123456789" } },
      },
    }),
  });
  expect(reply.status).toBe(200);
}

async function setScheme(scheme: "light" | "dark"): Promise<void> {
  await page.evaluate(async (value) => (await window.__RAVO_E2E__.platform()).theme.setThemePreference(value), scheme);
}

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { context: { locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 } } }));
  await context.addInitScript(() => {
    localStorage.setItem("theme_mode_v1", "light");
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  });
  ann = await registerAccount(hub, "v2ann", password);
  nodeId = await addV2Node(ALIAS, "build-01", "2.5.0-preview.160", "idle");
  otherId = await addV2Node(OTHER, "build-02", "2.4.9", "idle");
  await putHubProvider();

  page = await core.openWindow(context, "main");
  expect(await signInThroughSession(page, hub.origin, "v2ann", password)).toEqual({ ok: true });
  await expect(page.getByTestId("agents-list")).toHaveAttribute("data-loaded", "1");
});

test.afterAll(async () => {
  await stopSpecStack({ context, core, hub });
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

async function openNodeModelSection(): Promise<void> {
  await page.getByTestId(`agent-row-${ALIAS}`).click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", "ready");
  await page.getByTestId("node-section-model").click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-section", "model");
}

test("a command sign-in runs on the node, shows its instructions and countdown, and ends as a command account", async () => {
  await openNodeModelSection();
  const panel = page.getByTestId("node-v2-providers");
  await panel.locator('[data-testid="node-v2-integration"][data-id="anthropic"]').click();
  await panel.getByTestId("node-v2-method").selectOption({ label: "Claude CLI" });
  await call("DELETE", "/api/standin/requests");
  await panel.getByTestId("node-v2-connect-go").click();
  const flow = panel.getByTestId("node-v2-command");
  await expect(flow).toHaveAttribute("data-state", "pending");
  await expect(flow.getByTestId("node-v2-command-state")).toHaveText("登录命令已在节点上启动，请按提示完成…");
  await expect(flow.getByTestId("node-v2-command-instructions")).toHaveText("claude setup-token");
  await expect(flow.getByTestId("node-v2-command-countdown")).toHaveText(/^剩余 0[45]:[0-5]\d$/);
  // Nothing to open in a browser and no code to type: the node runs it.
  await expect(flow.getByRole("button", { name: "打开授权页" })).toHaveCount(0);
  await expect(panel.getByTestId("node-v2-oauth-code")).toHaveCount(0);
  await page.mouse.move(1190, 790);
  await expect(panel.getByTestId("node-v2-connect")).toHaveScreenshot("node-v2-command.png", { mask: [flow.getByTestId("node-v2-command-countdown")] });

  await expect(flow).toHaveAttribute("data-state", "completed", { timeout: 15000 });
  await expect(flow.getByTestId("node-v2-command-state")).toHaveText("命令登录完成");
  const account = panel.getByTestId("node-v2-credential");
  await expect(account).toHaveCount(1);
  await expect(account.getByTestId("node-v2-credential-label")).toContainText("Command 账号");
  const posted = (await logged()).filter((r) => r.method === "POST" && r.path.startsWith(`/api/nodes/${nodeId}/opencode-v2/provider`));
  // The start, at least one status read, then the lists read back.
  expect(posted.length).toBeGreaterThanOrEqual(3);
});

test("a cancelled command sign-in is shown cancelled once the node confirms it", async () => {
  const panel = page.getByTestId("node-v2-providers");
  await panel.locator('[data-testid="node-v2-integration"][data-id="anthropic"]').click();
  await panel.getByTestId("node-v2-method").selectOption({ label: "Claude CLI" });
  await panel.getByTestId("node-v2-connect-go").click();
  const flow = panel.getByTestId("node-v2-command");
  await expect(flow).toHaveAttribute("data-state", "pending");
  await flow.getByTestId("node-v2-command-cancel").click();
  await expect(flow).toHaveAttribute("data-state", "cancelled");
  await expect(flow.getByTestId("node-v2-command-state")).toHaveText("已取消命令登录");
  await expect(panel.getByTestId("node-v2-credential")).toHaveCount(1);
});

test("a custom provider with a secret header is saved and read back without the secret", async () => {
  const panel = page.getByTestId("node-v2-providers");
  await panel.getByTestId("node-v2-custom-add").click();
  const form = panel.getByTestId("node-v2-custom-form");
  await form.getByTestId("node-v2-custom-id").fill("gateway");
  await form.getByTestId("node-v2-custom-url").fill("https://gw.example.com/v1");
  await form.getByTestId("node-v2-custom-models-input").fill("gw-large");
  await form.getByTestId("node-v2-custom-limit").getByTestId("node-v2-custom-limit-context").fill("128000");
  await form.getByTestId("node-v2-custom-timeout").fill("0");
  await form.getByTestId("node-v2-custom-add-header").click();
  await form.getByTestId("node-v2-custom-header-name").fill("X-Gateway-Key");
  await form.getByTestId("node-v2-custom-header-value").fill(HEADER_SECRET);
  await expect(form.getByTestId("node-v2-custom-header-value")).toHaveAttribute("type", "password");
  // This Hub is reached over plain http: the key and the secret header cross it in clear.
  await expect(form.getByTestId("node-v2-custom-http")).toHaveText("当前 Hub 使用 http 明文连接，密钥会以明文经过网络。");
  await form.getByTestId("node-v2-custom-add-env").click();
  await form.getByTestId("node-v2-custom-env-name").fill("GW_REGION");
  await form.getByTestId("node-v2-custom-env-value").fill("eu");

  // A refused form still drops the typed secret: it is entered again.
  await form.getByTestId("node-v2-custom-save").click();
  await expect(form.getByTestId("node-v2-custom-error")).toHaveText("请求超时（毫秒，可填 false 关闭） 需要大于 0");
  await expect(form.getByTestId("node-v2-custom-header-value")).toHaveValue("");
  await expect(form.getByTestId("node-v2-custom-env-value")).toHaveValue("eu");
  await page.setViewportSize({ width: 1200, height: 1500 });
  try {
    await form.scrollIntoViewIfNeeded();
    await page.mouse.move(1190, 1490);
    await expect(form).toHaveScreenshot("node-v2-custom-form.png");
  } finally {
    await page.setViewportSize({ width: 1200, height: 800 });
  }
  await form.getByTestId("node-v2-custom-timeout").fill("30000");
  await form.getByTestId("node-v2-custom-header-value").fill(HEADER_SECRET);

  await form.getByTestId("node-v2-custom-save").click();
  await expect(panel.getByTestId("node-v2-message")).toHaveText("已保存 gateway");
  const row = panel.locator('[data-testid="node-v2-custom-row"][data-id="gateway"]');
  await expect(row.getByTestId("node-v2-custom-shown-headers")).toHaveText("Header：X-Gateway-Key");
  await expect(row.getByTestId("node-v2-custom-shown-env")).toHaveText("环境变量：GW_REGION");

  const held = await call<{ custom: Array<Record<string, unknown>>; values: Record<string, { sha256: string; length: number }> }>("GET", `/api/standin/opencode-v2/${nodeId}`);
  expect(held.values["gateway\nheaders\nX-Gateway-Key"]).toEqual({ sha256: createHash("sha256").update(HEADER_SECRET).digest("hex"), length: HEADER_SECRET.length });
  expect(JSON.stringify(held)).not.toContain(HEADER_SECRET);
  const gateway = held.custom.find((p) => p.id === "gateway")!;
  expect(gateway.settings).toEqual({ baseURL: "https://gw.example.com/v1", timeout: 30000 });
  expect(gateway.models).toEqual([{ modelID: "gw-large", limit: { context: 128000 }, toolCall: true }]);
  const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
  expect(stored).not.toContain(HEADER_SECRET);
  expect(await page.content()).not.toContain(HEADER_SECRET);
});

test("editing a custom provider starts from what the node reports, and values it never answers are typed again or removed", async () => {
  const panel = page.getByTestId("node-v2-providers");
  await panel.locator('[data-testid="node-v2-custom-row"][data-id="gateway"]').getByTestId("node-v2-custom-edit").click();
  const form = panel.getByTestId("node-v2-custom-form");
  await expect(form.getByTestId("node-v2-custom-id")).toHaveValue("gateway");
  await expect(form.getByTestId("node-v2-custom-id")).toHaveAttribute("readonly", "");
  await expect(form.getByTestId("node-v2-custom-url")).toHaveValue("https://gw.example.com/v1");
  await expect(form.getByTestId("node-v2-custom-timeout")).toHaveValue("30000");
  await expect(form.getByTestId("node-v2-custom-limit-context")).toHaveValue("128000");
  await expect(form).toContainText("API Key（留空沿用节点已存的密钥）");
  await expect(form.getByTestId("node-v2-custom-header-name")).toHaveValue("X-Gateway-Key");
  await expect(form.getByTestId("node-v2-custom-header-value")).toHaveValue("");

  await form.getByTestId("node-v2-custom-save").click();
  await expect(form.getByTestId("node-v2-custom-error")).toHaveText("请填写 Header「X-Gateway-Key」的值");
  await form.getByTestId("node-v2-custom-header").getByRole("button", { name: "移除" }).click();
  await form.getByTestId("node-v2-custom-env-value").fill("us");
  await form.getByTestId("node-v2-custom-save").click();
  await expect(panel.getByTestId("node-v2-message")).toHaveText("已保存 gateway");
  await expect(panel.getByTestId("node-v2-custom-form")).toHaveCount(0);
  const row = panel.locator('[data-testid="node-v2-custom-row"][data-id="gateway"]');
  await expect(row.getByTestId("node-v2-custom-shown-headers")).toHaveCount(0);
  await expect(row.getByTestId("node-v2-custom-shown-env")).toHaveText("环境变量：GW_REGION");

  const held = await call<{ custom: Array<Record<string, unknown>>; values: Record<string, { sha256: string; length: number }> }>("GET", `/api/standin/opencode-v2/${nodeId}`);
  expect(Object.keys(held.values).filter((k) => k.startsWith("gateway\n"))).toEqual(["gateway\nenv\nGW_REGION"]);
  const gateway = held.custom.find((p) => p.id === "gateway")!;
  expect(gateway.settings).toEqual({ baseURL: "https://gw.example.com/v1", timeout: 30000 });
  expect(gateway.models).toEqual([{ modelID: "gw-large", limit: { context: 128000 }, toolCall: true }]);
});

test("one model of a custom provider is deleted on its own; the provider and its other models stay", async () => {
  // The provider is put on the node directly, as another client would.
  const route = `/api/nodes/${nodeId}/opencode-v2/provider`;
  const posted = await call<{ request_id: string }>("POST", `${route}?wait_ms=1000`, { op: "upsert_custom_provider", id: "duo", package: "@opencode/ai/providers/openai-compatible", settings: { baseURL: "https://duo.example.com/v1" }, models: [{ modelID: "duo-a" }, { modelID: "duo-b" }] });
  await expect.poll(async () => (await call<{ status: string }>("GET", `${route}/${posted.request_id}?wait_ms=1000`)).status).toBe("succeeded");
  const panel = page.getByTestId("node-v2-providers");
  await panel.getByTestId("node-v2-refresh").click();
  const row = panel.locator('[data-testid="node-v2-custom-row"][data-id="duo"]');
  await expect(row.getByTestId("node-v2-custom-models")).toHaveText("duo-a, duo-b");
  await row.getByTestId("node-v2-custom-models-manage").click();
  await expect(row.getByTestId("node-v2-custom-model")).toHaveCount(2);
  await page.mouse.move(1190, 790);
  await expect(row).toHaveScreenshot("node-v2-custom-models.png");
  await row.getByRole("button", { name: "删除模型 duo-a" }).click();
  await expect(panel.getByTestId("node-v2-message")).toHaveText("已删除模型 duo-a");
  await expect(row.getByTestId("node-v2-custom-models")).toHaveText("duo-b");
  await expect(row.getByTestId("node-v2-custom-model")).toHaveCount(1);
  const held = await call<{ custom: Array<Record<string, unknown>> }>("GET", `/api/standin/opencode-v2/${nodeId}`);
  expect(held.custom.find((p) => p.id === "duo")?.models).toEqual([{ modelID: "duo-b" }]);
  expect(held.custom.some((p) => p.id === "gateway")).toBe(true);
  // The node is offered a restart to take the change, asked once more first.
  const restart = panel.getByTestId("node-v2-restart");
  await expect(restart).toHaveText(/节点可能要重启后才用上新的 Provider 设置。/);
  await restart.getByTestId("node-v2-restart-ask").click();
  await expect(restart).toContainText("重启节点？提交后请等状态刷新。");
  await restart.getByTestId("node-v2-restart-go").click();
  await expect(panel.getByTestId("node-v2-message")).toHaveText("重启请求已提交");
  await expect(restart).toHaveCount(0);
});

test("the providers screen delivers a Hub provider to a chosen OpenCode V2 node, which the Hub then lists as bound", async () => {
  await page.getByTestId("rail-server").click();
  await page.getByTestId("server-nav-hubProviders").click();
  const card = page.getByTestId("provider-card");
  await expect(card).toHaveCount(1);
  await expect(card.getByTestId("provider-bindings")).toHaveText("该 Provider 尚未绑定任何 Daemon 或 OpenCode V2 节点，可在下方下发后查看同步状态。");
  await card.getByTestId("provider-v2-open").click();
  const panel = card.getByTestId("provider-v2-deliver");
  await expect(panel.getByTestId("provider-v2-counts")).toHaveText("在线 Daemon  0   ·   OpenCode V2  2");
  const node = (id: string) => panel.locator(`[data-testid="provider-v2-node"][data-node="${id}"]`);
  await expect(node(nodeId).getByTestId("provider-v2-version")).toHaveText("版本 2.5.0-preview.160");
  await expect(node(otherId).getByTestId("provider-v2-version")).toHaveText("版本 2.4.9");
  await panel.getByTestId("provider-v2-search").fill("build-01");
  await expect(panel.getByTestId("provider-v2-node")).toHaveCount(1);
  await node(nodeId).getByRole("checkbox").check();
  await panel.getByTestId("provider-v2-search").fill("");
  await expect(panel).toContainText("已选 1 / 2 台");
  await node(otherId).getByRole("checkbox").check();
  await expect(panel).toContainText("已选 2 / 2 台");
  await panel.getByTestId("provider-v2-model").selectOption("gpt-5-mini");
  // The spare node refuses whatever it is asked next.
  await call("POST", `/api/standin/opencode-v2/${otherId}`, { script: "fail" });
  await call("DELETE", "/api/standin/requests");
  await panel.getByTestId("provider-v2-go").click();

  await expect(node(nodeId).getByTestId("provider-v2-receipt")).toHaveText("已下发，节点模型为 hub-main/gpt-5-mini");
  await expect(node(otherId).getByTestId("provider-v2-receipt")).toHaveText("下发失败：node_refused");
  await expect(panel.getByTestId("provider-v2-summary")).toHaveText("下发回执：成功 1 · 失败 1");
  await call("POST", `/api/standin/opencode-v2/${otherId}`, { script: "" });
  await expect(card.getByTestId("provider-bindings")).toHaveText("共 1 个 · 已同步 1 · 待同步 0");

  // On the stand-in: only the node that took it is bound, at the provider's revision.
  const config = await call<Record<string, unknown>>("GET", `/api/nodes/${nodeId}/config`);
  expect(config.model_effective).toBe("hub-main/gpt-5-mini");
  const other = await call<Record<string, unknown>>("GET", `/api/nodes/${otherId}/config`);
  expect(other.model_effective).toBe("openai/gpt-5");
  const bound = await call<{ bindings: Array<Record<string, unknown>> }>("GET", `/api/providers/main/bindings?network_id=${encodeURIComponent(ann.network)}`);
  expect(bound.bindings.map((b) => [b.target_id, b.target_kind, b.drift])).toEqual([[nodeId, "node", "in_sync"]]);
  const posts = (await logged()).filter((r) => r.method === "POST").map((r) => r.path.split("?")[0]);
  expect(posts.sort()).toEqual([`/api/nodes/${nodeId}/opencode-v2/provider`, `/api/nodes/${otherId}/opencode-v2/provider`].sort());

  await page.mouse.move(1190, 790);
  await expect(card).toHaveScreenshot("provider-v2-delivered-light.png");
  await setScheme("dark");
  try {
    // The scheme change draws the screen afresh: the picker opens again, now
    // with the node's binding in place.
    await expect(card.getByTestId("provider-bindings")).toHaveText("共 1 个 · 已同步 1 · 待同步 0");
    if (!(await panel.isVisible())) await card.getByTestId("provider-v2-open").click();
    await expect(panel.getByTestId("provider-v2-node")).toHaveCount(2);
    await page.mouse.move(1190, 790);
    await expect(card).toHaveScreenshot("provider-v2-picker-dark.png");
  } finally {
    await setScheme("light");
  }
});
