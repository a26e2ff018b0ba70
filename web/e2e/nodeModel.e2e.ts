// A node's model and providers from its page, over the real core and the
// stand-in Hub: a Hub provider applied to an OpenCode V2 node is read back
// from the node, a typed key leaves the input at once and is kept nowhere,
// and the model chooser lists the node's catalogue and switches its model.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { signInThroughSession } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, startHub, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let page: Page;
let ann: HubAccount;
let nodeId = "";
const password = "node-model-password-9";
const ALIAS = "coder-v2";
const CODEX = "codex-hot";
const CACHED = "coder-daemon";
let cachedId = "";
const TYPED_KEY = "sk-typed-deepseek-key-0123456789abcdef";

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
type Logged = { method: string; path: string };
const logged = async () => (await call<{ requests: Logged[] }>("GET", "/api/standin/requests")).requests;

const CATALOGUE = {
  providers: [{ id: "deepseek" }, { id: "openai" }, { id: "anthropic" }, { id: "moonshotai" }, { id: "retired", activation: "disabled" }],
  models: [
    { providerId: "deepseek", id: "deepseek-chat", name: "DeepSeek Chat" },
    { providerId: "deepseek", id: "deepseek-reasoner", name: "DeepSeek Reasoner", variants: ["high"] },
    { providerId: "openai", id: "gpt-5", name: "GPT-5", variants: ["low", "high"] },
    { providerId: "openai", id: "gpt-5-mini", name: "GPT-5 mini" },
    { providerId: "anthropic", id: "claude-sonnet-4", name: "Claude Sonnet 4" },
    { providerId: "anthropic", id: "claude-opus-4", name: "Claude Opus 4" },
    { providerId: "moonshotai", id: "kimi-k2", name: "Kimi K2" },
    { providerId: "moonshotai", id: "kimi-k2-thinking", name: "Kimi K2 Thinking" },
    { providerId: "retired", id: "old", name: "Old" },
  ],
};

async function setScheme(scheme: "light" | "dark"): Promise<void> {
  await page.evaluate(async (value) => (await window.__RAVO_E2E__.platform()).theme.setThemePreference(value), scheme);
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

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { context: { locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 } } }));
  await context.addInitScript(() => {
    localStorage.setItem("theme_mode_v1", "light");
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  });
  ann = await registerAccount(hub, "ann", password);
  nodeId = (await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: ann.network, node_name: ALIAS })).node_id;
  const runtime = { runtime: "opencode-cli", opencode_generation: "v2", opencode_mode: "copresence" };
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: ALIAS, status: "idle", updated_at: "2026-12-31 09:30:00", node_id: nodeId, hostname: "build-01", ...runtime });
  await call("POST", `/api/standin/nodes/${nodeId}/fields`, { ...runtime, model: "openai/gpt-5", model_effective: "openai/gpt-5", opencode_variant_config_capable: true, opencode_catalog: CATALOGUE });
  await putHubProvider();
  cachedId = (await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: ann.network, node_name: CACHED })).node_id;
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: CACHED, status: "idle", updated_at: "2026-12-31 09:30:00", node_id: cachedId, hostname: "build-03", ...runtime });
  await call("POST", `/api/standin/nodes/${cachedId}/fields`, { ...runtime, model: "openai/gpt-5", model_effective: "openai/gpt-5", lifecycle_daemon_node_id: "daemon-build-03", opencode_catalog: CATALOGUE, standin_catalog_pending_reads: 1 });
  const codexId = (await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: ann.network, node_name: CODEX })).node_id;
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: CODEX, status: "idle", updated_at: "2026-12-31 09:30:00", node_id: codexId, hostname: "build-02", runtime: "codex-app-server" });
  await call("POST", `/api/standin/nodes/${codexId}/fields`, {
    runtime: "codex-app-server",
    model: "gpt-5",
    model_effective: "gpt-5",
    codex_hot_config_capable: true,
    config_update_capable: true,
    codex_models: ["gpt-5", " gpt-5 ", "gpt-5-codex", "bad id"],
    codex_model_efforts: ["gpt-5=low,medium,high,xhigh"],
    flags: { modelReasoningEffort: "medium" },
  });

  page = await core.openWindow(context, "main");
  expect(await signInThroughSession(page, hub.origin, "ann", password)).toEqual({ ok: true });
  await expect(page.getByTestId("agents-list")).toHaveAttribute("data-loaded", "1");
  await page.getByTestId(`agent-row-${ALIAS}`).click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", "ready");
  await page.getByTestId("node-section-model").click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-section", "model");
});

test.afterAll(async () => {
  await stopSpecStack({ context, core, hub });
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("a Hub provider applied to the node through its page is read back from the node", async () => {
  const panel = page.getByTestId("node-v2-providers");
  await expect(panel.getByTestId("node-v2-integration").first()).toBeVisible();
  await expect(page.getByTestId("node-model-current")).toHaveText("openai/gpt-5");
  await expect(panel.getByTestId("node-v2-hub-provider")).toHaveValue("main");
  await panel.getByTestId("node-v2-hub-model").selectOption("gpt-5-mini");
  await call("DELETE", "/api/standin/requests");
  await panel.getByTestId("node-v2-hub-apply").click();
  await expect(panel.getByTestId("node-v2-message")).toHaveText("已下发 团队模型，节点模型为 hub-main/gpt-5-mini");

  // The node's own list now holds the provider, and its config the model.
  const row = panel.locator('[data-testid="node-v2-custom-row"][data-id="hub-main"]');
  await expect(row.getByTestId("node-v2-custom-models")).toHaveText("gpt-5-mini");
  await expect(page.getByTestId("node-model-current")).toHaveText("hub-main/gpt-5-mini");
  // The node's catalogue now lists the model it runs.
  await expect(page.getByTestId("node-model-note")).toHaveCount(0);
  await expect(page.getByTestId("node-model-missing")).toHaveCount(0);
  const config = await call<Record<string, unknown>>("GET", `/api/nodes/${nodeId}/config`);
  expect(config.model_effective).toBe("hub-main/gpt-5-mini");
  const relayed = (await logged()).filter((r) => r.path.startsWith(`/api/nodes/${nodeId}/opencode-v2/provider`));
  expect(relayed.filter((r) => r.method === "POST").length).toBeGreaterThanOrEqual(1);
  expect(relayed.some((r) => r.method === "GET" && r.path.split("/").length === 7)).toBe(true);

  // From the top of the page, wherever the apply button left it.
  await page.getByTestId("node-model-section").evaluate((el) => {
    for (let e: Element | null = el; e; e = e.parentElement) e.scrollTop = 0;
  });
  await page.mouse.move(1190, 790);
  await expect(page).toHaveScreenshot("node-model-section.png", { fullPage: false, mask: [page.getByTestId("node-diagnostic")] });
});

test("a typed key is connected, leaves its input at once and is kept nowhere", async () => {
  const panel = page.getByTestId("node-v2-providers");
  await panel.getByTestId("node-v2-search").fill("kimi");
  await expect(panel.getByTestId("node-v2-integration")).toHaveCount(1);
  await expect(panel.getByTestId("node-v2-integration")).toHaveAttribute("data-id", "moonshotai");
  await panel.getByTestId("node-v2-search").fill("");
  await panel.locator('[data-testid="node-v2-integration"][data-id="deepseek"]').click();
  await panel.getByTestId("node-v2-key").fill(TYPED_KEY);
  await panel.getByTestId("node-v2-label").fill("团队账号");
  await panel.getByTestId("node-v2-connect-go").click();
  await expect(panel.getByTestId("node-v2-key")).toHaveValue("");
  await expect(panel.getByTestId("node-v2-message")).toHaveText("已连接 DeepSeek");
  const credential = panel.getByTestId("node-v2-credential");
  await expect(credential).toHaveCount(1);
  await expect(credential).toHaveAttribute("data-active", "1");
  await expect(credential.getByTestId("node-v2-credential-label")).toContainText("团队账号");
  const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
  expect(stored).not.toContain(TYPED_KEY);
  expect(await page.content()).not.toContain(TYPED_KEY);
});

test("a connection answered by a redirect fails and the key never reaches the other address", async () => {
  const elsewhere = await startHub();
  try {
    const elsewhereToken = await elsewhere.register("mallory", password);
    await call("DELETE", "/api/standin/requests");
    await call("POST", "/api/standin/faults", { method: "POST", path_prefix: `/api/nodes/${nodeId}/opencode-v2/provider`, status: 307, headers: { Location: `${elsewhere.origin}/api/standin/echo` }, times: 0 });
    const panel = page.getByTestId("node-v2-providers");
    await panel.locator('[data-testid="node-v2-integration"][data-id="openai"]').click();
    await panel.getByTestId("node-v2-key").fill(TYPED_KEY);
    await panel.getByTestId("node-v2-connect-go").click();
    await expect(panel.getByTestId("node-v2-key")).toHaveValue("");
    await expect(panel.getByTestId("node-v2-message")).toHaveText("网络请求失败");
    const there = await hubCall<{ requests: unknown[] }>(elsewhere, elsewhereToken, "GET", "/api/standin/requests?path=/api/standin/echo");
    expect(there.requests).toEqual([]);
    const here = (await logged()).filter((r) => r.path === `/api/nodes/${nodeId}/opencode-v2/provider`) as Array<Logged & { status: number }>;
    expect(here.map((r) => [r.method, r.status])).toContainEqual(["POST", 307]);
    await expect(panel.getByTestId("node-v2-credential")).toHaveCount(1);
  } finally {
    await call("DELETE", "/api/standin/faults");
    await elsewhere.stop();
  }
});

test("a browser sign-in opens its page in the system browser, counts down and completes with the code", async () => {
  const panel = page.getByTestId("node-v2-providers");
  await panel.locator('[data-testid="node-v2-integration"][data-id="openai"]').click();
  await panel.getByTestId("node-v2-method").selectOption({ label: "ChatGPT" });
  const before = (await core.test<unknown[]>("GET", "/__test/calls")).length;
  await panel.getByTestId("node-v2-connect-go").click();
  const flow = panel.getByTestId("node-v2-oauth");
  await expect(flow).toHaveAttribute("data-state", "pending");
  await expect(panel.getByTestId("node-v2-oauth-countdown")).toHaveText(/^剩余 (09:[0-5]\d|10:00)$/);
  await expect
    .poll(async () => (await core.test<Array<{ name: string; args?: { url?: string } }>>("GET", "/__test/calls")).slice(before).filter((c) => c.name === "plugin:opener|open_url").map((c) => c.args?.url))
    .toEqual([expect.stringMatching(/^https:\/\/auth\.openai\.com\/oauth\/authorize\?state=att_\d+$/)]);
  await page.mouse.move(1190, 790);
  await expect(panel).toHaveScreenshot("node-v2-oauth.png", { mask: [panel.getByTestId("node-v2-oauth-countdown")] });

  await panel.getByTestId("node-v2-oauth-code").fill("code-from-the-page");
  await flow.getByRole("button", { name: "提交授权码" }).click();
  await expect(flow).toHaveAttribute("data-state", "completed");
  await expect(panel.locator('[data-testid="node-v2-credential"]')).toHaveCount(2);
  await expect(panel.locator('[data-testid="node-v2-credential"][data-active="1"]')).toHaveCount(2);
});

test("a custom provider is checked before it is sent: http only to this machine", async () => {
  const panel = page.getByTestId("node-v2-providers");
  await panel.getByTestId("node-v2-custom-add").click();
  const form = panel.getByTestId("node-v2-custom-form");
  await form.getByTestId("node-v2-custom-id").fill("local-llm");
  await form.getByTestId("node-v2-custom-url").fill("http://192.168.1.5/v1");
  await expect(form.getByTestId("node-v2-custom-url-check")).toHaveText("只有本机地址（localhost、::1、127.x.x.x）可以用 http，其他地址请用 https");
  await form.getByTestId("node-v2-custom-url").fill("http://127.0.0.1:11434/v1");
  await expect(form.getByTestId("node-v2-custom-url-check")).toHaveText("请求地址：/v1/chat/completions");
  await form.getByTestId("node-v2-custom-key").fill(TYPED_KEY);
  await form.getByTestId("node-v2-custom-models-input").fill("qwen3, llama4");
  await form.getByTestId("node-v2-custom-save").click();
  await expect(panel.getByTestId("node-v2-message")).toHaveText("已保存 local-llm");
  await expect(panel.locator('[data-testid="node-v2-custom-row"][data-id="local-llm"]').getByTestId("node-v2-custom-models")).toHaveText("qwen3, llama4");
  expect(await page.content()).not.toContain(TYPED_KEY);
});

test("the model chooser lists the node's catalogue by provider and switches the model", async () => {
  await page.getByTestId("node-model-open-palette").click();
  const palette = page.getByTestId("node-model-palette");
  await expect(palette).toHaveAttribute("data-layout", "palette");
  // The disabled provider's model is left out; the current model's group leads.
  await expect(palette.getByTestId("node-model-palette-total")).toHaveText("共 9 个模型 · 5 个 Provider");
  await expect(palette.getByTestId("node-model-group").first()).toHaveAttribute("data-provider", "hub-main");
  await expect(palette.locator('[data-testid="node-model-item"][data-key="retired/old"]')).toHaveCount(0);
  await page.mouse.move(1190, 790);
  await expect(palette).toHaveScreenshot("node-model-palette.png");

  await palette.getByTestId("node-model-palette-search").fill("kimi think");
  await expect(palette.getByTestId("node-model-item")).toHaveCount(1);
  await palette.getByTestId("node-model-palette-search").fill("");
  await palette.getByTestId("node-model-typed").fill("hub-main / gpt-5-mini");
  await palette.getByTestId("node-model-typed-save").click();
  await expect(palette.getByTestId("node-model-typed-error")).toHaveText("和当前模型相同,无需修改");

  await palette.locator('[data-testid="node-model-item"][data-key="deepseek/deepseek-chat"]').click();
  await expect(palette).toHaveCount(0);
  await expect(page.getByTestId("node-model-phase")).toHaveText("已切换到 deepseek/deepseek-chat");
  await expect(page.getByTestId("node-model-current")).toHaveText("deepseek/deepseek-chat");
  const config = await call<Record<string, unknown>>("GET", `/api/nodes/${nodeId}/config`);
  expect(config.model_effective).toBe("deepseek/deepseek-chat");

  // The dark scheme re-renders the page; the chooser is opened again in it.
  await setScheme("dark");
  try {
    await page.getByTestId("node-model-open-palette").click();
    await expect(palette.getByTestId("node-model-group").first()).toHaveAttribute("data-provider", "deepseek");
    await page.mouse.move(1190, 790);
    await expect(palette).toHaveScreenshot("node-model-palette-dark.png");
    await palette.getByTestId("node-model-palette-close").click();
  } finally {
    await setScheme("light");
  }
});

test("on a phone the chooser is a sheet from the bottom", async () => {
  await page.setViewportSize({ width: 400, height: 760 });
  try {
    await page.getByTestId("node-model-open-palette").click();
    const palette = page.getByTestId("node-model-palette");
    await expect(palette).toHaveAttribute("data-layout", "sheet");
    await expect(palette.getByTestId("node-model-group").first()).toHaveAttribute("data-provider", "deepseek");
    await expect(page).toHaveScreenshot("node-model-sheet.png", { mask: [page.getByTestId("node-diagnostic")] });
    await palette.getByTestId("node-model-palette-close").click();
    await expect(palette).toHaveCount(0);
  } finally {
    await page.setViewportSize({ width: 1200, height: 800 });
  }
});

async function openModelSection(alias: string): Promise<void> {
  await page.getByTestId(`agent-row-${alias}`).click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", "ready");
  await page.getByTestId("node-section-model").click();
}

test("the live catalogue read through the node's daemon is kept, and after a reload shows before a slow answer", async () => {
  await openModelSection(CACHED);
  await expect(page.getByTestId("node-model-note")).toHaveText("列表来自这台机器上的 OpenCode V2 服务器，不是内置清单。");
  const stored = await page.evaluate(() => localStorage.getItem("ravo_model_catalog_cache_v1") ?? "");
  expect(stored).toContain(cachedId);
  expect(stored).not.toContain("retired");

  await call("POST", `/api/standin/nodes/${cachedId}/fields`, { standin_catalog_delay_ms: 5000 });
  await page.reload();
  await expect(page.getByTestId("agents-list")).toHaveAttribute("data-loaded", "1");
  await openModelSection(CACHED);
  await page.getByTestId("node-model-open-palette").click();
  // Well before the first slow answer (1 s wait, then 5 s) the cached groups are there.
  await expect(page.getByTestId("node-model-palette").getByTestId("node-model-group").first()).toHaveAttribute("data-provider", "openai", { timeout: 2500 });
  await expect(page.getByTestId("node-model-palette").getByTestId("node-model-item")).toHaveCount(8);
  await page.getByTestId("node-model-palette-close").click();
  await call("POST", `/api/standin/nodes/${cachedId}/fields`, { standin_catalog_delay_ms: 0 });
});

test("a hot Codex node switches its reasoning tier without a restart", async () => {
  await page.getByTestId(`agent-row-${CODEX}`).click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", "ready");
  await page.getByTestId("node-section-model").click();
  const editor = page.getByTestId("node-model-editor");
  await expect(editor.getByTestId("node-model-current")).toHaveText("gpt-5");
  await expect(editor.getByTestId("node-model-effort")).toHaveCount(4);
  await expect(editor.locator('[data-testid="node-model-effort"][data-current="1"]')).toHaveText("中（当前）");
  await page.mouse.move(1190, 790);
  await expect(editor).toHaveScreenshot("node-model-editor-efforts.png");

  await editor.locator('[data-testid="node-model-effort"][data-effort="high"]').click();
  await expect(editor.getByTestId("node-model-phase")).toHaveText("已热切换思考档位为 高（不重启）");
  await expect(editor.locator('[data-testid="node-model-effort"][data-current="1"]')).toHaveAttribute("data-effort", "high");

  // The reported models, once each, are the chooser's list.
  await editor.getByTestId("node-model-open-palette").click();
  const items = page.getByTestId("node-model-palette").getByTestId("node-model-item");
  await expect(items).toHaveCount(2);
  expect(await items.evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.key))).toEqual(["gpt-5", "gpt-5-codex"]);
  await page.getByTestId("node-model-palette").getByTestId("node-model-item").nth(1).click();
  await expect(editor.getByTestId("node-model-phase")).toHaveText("已切换到 gpt-5-codex");
});

test("a node that never comes back with the model times out at 90 s, and a later check confirms it", async () => {
  // The Codex node's page is still open from the case before.
  const editor = page.getByTestId("node-model-editor");
  await expect(editor.getByTestId("node-model-current")).toHaveText("gpt-5-codex");
  const codexId = (await call<{ nodes: Array<{ node_id: string }> }>("GET", `/api/nodes?alias=${CODEX}`)).nodes[0].node_id;
  await call("POST", `/api/standin/nodes/${codexId}/fields`, { standin_config_behaviour: "never" });
  await page.clock.install();
  await editor.getByTestId("node-model-open-palette").click();
  await page.locator('[data-testid="node-model-item"][data-key="gpt-5"]').click();
  const phase = editor.getByTestId("node-model-phase");
  const timedOut = "已下发 gpt-5,但 90s 内节点没有以新模型回来。请到它所在机器看日志(ravo node logs)。";
  // Each step moves the page's clock past one wait and lets the real read land.
  for (let i = 0; i < 80 && (await phase.textContent()) !== timedOut; i++) {
    await page.clock.runFor(1500);
    await page.waitForTimeout(60);
  }
  await expect(phase).toHaveText(timedOut);
  await expect(editor.getByTestId("node-model-diag")).toHaveText(/^model-change timeout node_id=\S+ runtime=codex-app-server from=gpt-5-codex target=gpt-5 waited=90s mode=hot$/);

  // The node comes back with the model later; the next read confirms it.
  await call("POST", `/api/standin/nodes/${codexId}/fields`, { model_effective: "gpt-5" });
  await editor.getByTestId("node-model-recheck").click();
  await expect(phase).toHaveText("已切换到 gpt-5");
  await expect(editor.getByTestId("node-model-current")).toHaveText("gpt-5");
});

// The page's clock stands still between the steps a case moves it by.
async function pauseClock(): Promise<void> {
  try {
    await page.clock.install();
  } catch {
    // Installed by an earlier case.
  }
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
}

async function configWritten(): Promise<void> {
  await expect.poll(async () => ((await logged()) as Array<Logged & { tool?: string }>).some((r) => r.tool === "update_node_config")).toBe(true);
}

const configReads = async (id: string) => (await logged()).filter((r) => r.method === "GET" && r.path === `/api/nodes/${id}/config`).length;

async function step(ms: number): Promise<void> {
  await page.clock.runFor(ms);
  await page.waitForTimeout(150);
}

const RESTART = "claude-restart";
let restartId = "";

test("a restarting node's new model is confirmed by the 3000 ms poll once it is back", async () => {
  restartId = (await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: ann.network, node_name: RESTART })).node_id;
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: RESTART, status: "idle", updated_at: "2026-12-31 09:30:00", node_id: restartId, hostname: "build-04", runtime: "claude-code-cli" });
  await call("POST", `/api/standin/nodes/${restartId}/fields`, {
    runtime: "claude-code-cli",
    model: "anthropic/claude-sonnet-4",
    model_effective: "anthropic/claude-sonnet-4",
    config_update_capable: true,
    suggested_models: ["anthropic/claude-sonnet-4", "anthropic/claude-opus-4"],
    standin_config_behaviour: "restart",
    standin_config_restart_reads: 2,
  });
  await page.clock.resume().catch(() => undefined);
  await page.reload();
  await expect(page.getByTestId("agents-list")).toHaveAttribute("data-loaded", "1");
  await openModelSection(RESTART);
  const editor = page.getByTestId("node-model-editor");
  await expect(editor.getByTestId("node-model-current")).toHaveText("anthropic/claude-sonnet-4");

  await pauseClock();
  await call("DELETE", "/api/standin/requests");
  await editor.getByTestId("node-model-open-palette").click();
  await page.locator('[data-testid="node-model-item"][data-key="anthropic/claude-opus-4"]').click();
  await configWritten();
  const phase = editor.getByTestId("node-model-phase");
  // No quick reads for a node that restarts: the first read is at 3 s.
  await step(2900);
  expect(await configReads(restartId)).toBe(0);
  await step(100);
  await expect(phase).toHaveText("已下发,节点正在以新模型重启…已等 3s / 最长 90s");
  await step(3000);
  await expect(phase).toHaveText("已切换到 anthropic/claude-opus-4");
  await expect(editor.getByTestId("node-model-current")).toHaveText("anthropic/claude-opus-4");
  expect(await configReads(restartId)).toBe(2);
});

test("a node back with the new model at its old revision keeps the switch waiting", async () => {
  await call("POST", `/api/standin/nodes/${restartId}/fields`, { standin_config_behaviour: "same_revision" });
  const editor = page.getByTestId("node-model-editor");
  const before = await call<{ config_revision: number }>("GET", `/api/nodes/${restartId}/config`);
  await call("DELETE", "/api/standin/requests");
  await editor.getByTestId("node-model-open-palette").click();
  await page.locator('[data-testid="node-model-item"][data-key="anthropic/claude-sonnet-4"]').click();
  await configWritten();
  for (let i = 0; i < 3; i++) await step(3000);
  await expect(editor.getByTestId("node-model-phase")).toHaveText("已下发,节点正在以新模型重启…已等 9s / 最长 90s");
  const read = await call<{ config_revision: number; model_effective: string }>("GET", `/api/nodes/${restartId}/config`);
  expect([read.model_effective, read.config_revision]).toEqual(["anthropic/claude-sonnet-4", before.config_revision]);
  await page.mouse.move(1190, 790);
  await expect(editor).toHaveScreenshot("node-model-editor-restarting.png");
});

test("a hot Codex node is confirmed within its 300, 600 and 900 ms reads", async () => {
  await page.clock.resume();
  await openModelSection(CODEX);
  const codexId = (await call<{ nodes: Array<{ node_id: string }> }>("GET", `/api/nodes?alias=${CODEX}`)).nodes[0].node_id;
  await call("POST", `/api/standin/nodes/${codexId}/fields`, { standin_config_behaviour: "hot" });
  const editor = page.getByTestId("node-model-editor");
  await expect(editor.getByTestId("node-model-current")).toHaveText("gpt-5");
  await pauseClock();
  await call("DELETE", "/api/standin/requests");
  await editor.getByTestId("node-model-open-palette").click();
  await page.locator('[data-testid="node-model-item"][data-key="gpt-5-codex"]').click();
  await configWritten();
  const phase = editor.getByTestId("node-model-phase");
  // Less than 900 ms of the page's time passes: only the quick reads can have confirmed it.
  for (let i = 0; i < 3 && (await phase.textContent()) !== "已切换到 gpt-5-codex"; i++) await step(300);
  await expect(phase).toHaveText("已切换到 gpt-5-codex");
  expect(await configReads(codexId)).toBeLessThanOrEqual(3);
  await page.clock.resume();
});

test("the chat composer shows the node's model, its variants, a busy turn and a switch", async () => {
  await call("POST", `/api/standin/nodes/${nodeId}/fields`, { model: "openai/gpt-5", model_effective: "openai/gpt-5", modelVariant: null, standin_config_behaviour: "variant_busy" });
  await page.getByTestId(`agent-row-${ALIAS}`).click();
  const bar = page.getByTestId("chat-composer-bar");
  const chip = bar.getByTestId("chat-model-chip");
  await expect(chip).toHaveText("openai/gpt-5");
  await bar.getByTestId("chat-variant-chip").click();
  const menu = bar.getByTestId("chat-variant-menu");
  await expect(menu.getByTestId("chat-variant-item")).toHaveText(["low", "high"]);
  await page.mouse.move(1190, 790);
  // The menu opens upwards, over the conversation.
  const box = await bar.boundingBox();
  if (!box) throw new Error("no composer");
  await expect(page).toHaveScreenshot("chat-composer-variants.png", { clip: { x: box.x, y: box.y - 100, width: box.width, height: box.height + 100 } });

  // The turn still runs: the variant waits for the next one, which is no failure.
  await menu.locator('[data-variant="high"]').click();
  const status = bar.getByTestId("chat-model-status");
  await expect(status).toHaveText("这一轮还在跑，档位会对下一轮生效 —— 跑完再切。不是失败，不用重发。");
  await setScheme("dark");
  try {
    // The scheme change draws the composer anew: the busy answer is asked for again.
    await bar.getByTestId("chat-variant-chip").click();
    await menu.locator('[data-variant="high"]').click();
    await expect(status).toHaveText("这一轮还在跑，档位会对下一轮生效 —— 跑完再切。不是失败，不用重发。");
    await page.mouse.move(1190, 790);
    await expect(bar).toHaveScreenshot("chat-composer-busy-dark.png");
  } finally {
    await setScheme("light");
  }

  await call("POST", `/api/standin/nodes/${nodeId}/fields`, { standin_config_behaviour: "hot" });
  await chip.click();
  const palette = page.getByTestId("node-model-palette");
  await palette.locator('[data-testid="node-model-item"][data-key="openai/gpt-5-mini"]').click();
  await expect(status).toHaveText("已切换到 openai/gpt-5-mini");
  await expect(chip).toHaveText("openai/gpt-5-mini");
  const config = await call<Record<string, unknown>>("GET", `/api/nodes/${nodeId}/config`);
  expect(config.model_effective).toBe("openai/gpt-5-mini");
});

test("from the composer, a node on another model than asked is a failure, and a node that cannot switch is not offered it again", async () => {
  const codexId = (await call<{ nodes: Array<{ node_id: string }> }>("GET", `/api/nodes?alias=${CODEX}`)).nodes[0].node_id;
  await call("POST", `/api/standin/nodes/${codexId}/fields`, { standin_config_behaviour: "wrong_model" });
  await page.getByTestId(`agent-row-${CODEX}`).click();
  const bar = page.getByTestId("chat-composer-bar");
  const chip = bar.getByTestId("chat-model-chip");
  await expect(chip).toHaveText("gpt-5-codex");
  await chip.click();
  await page.locator('[data-testid="node-model-item"][data-key="gpt-5"]').click();
  const status = bar.getByTestId("chat-model-status");
  await expect(status).toHaveText("失败:model_effective=gpt-5-codex 与请求 gpt-5 不一致");
  await expect(chip).toHaveText("gpt-5-codex");

  await call("POST", `/api/standin/nodes/${codexId}/fields`, { standin_config_behaviour: "unsupported" });
  await chip.click();
  await page.locator('[data-testid="node-model-item"][data-key="gpt-5"]').click();
  await expect(status).toHaveText("这个节点不支持在对话里切换模型");
  await expect(chip).toBeDisabled();
  await call("POST", `/api/standin/nodes/${codexId}/fields`, { standin_config_behaviour: "hot" });
});

test("a V2 machine that reported no list is asked again after 20 s; a node without a generation says so with the legend", async () => {
  const NOGEN = "coder-nogen";
  const RETRY = "coder-retry";
  const nogenId = (await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: ann.network, node_name: NOGEN })).node_id;
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: NOGEN, status: "idle", updated_at: "2026-12-31 09:30:00", node_id: nogenId, hostname: "build-05", runtime: "opencode-cli" });
  await call("POST", `/api/standin/nodes/${nogenId}/fields`, { runtime: "opencode-cli", model: "opencode/big-pickle", model_effective: "opencode/big-pickle", config_update_capable: true });
  const retryId = (await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: ann.network, node_name: RETRY })).node_id;
  const v2 = { runtime: "opencode", opencode_generation: "v2", opencode_mode: "copresence" };
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: RETRY, status: "idle", updated_at: "2026-12-31 09:30:00", node_id: retryId, hostname: "build-06", ...v2 });
  // Its daemon never answers within the 15 reads, and the machine reported nothing itself.
  await call("POST", `/api/standin/nodes/${retryId}/fields`, { ...v2, node_version: "2.5.0-preview.200", model: "openai/gpt-5", model_effective: "openai/gpt-5", lifecycle_daemon_node_id: "daemon-build-06", standin_catalog_pending_reads: 99 });
  await page.clock.resume().catch(() => undefined);
  await page.reload();
  await expect(page.getByTestId("agents-list")).toHaveAttribute("data-loaded", "1");

  await openModelSection(NOGEN);
  const editor = page.getByTestId("node-model-editor");
  await expect(editor.getByTestId("node-model-note")).toHaveText("这台节点没有声明 OpenCode 代际（gen=unset），模型清单可能读不到；把节点诊断行贴给它的运维就能定位。");
  await expect(editor.getByTestId("node-model-legend")).toHaveText("诊断行字段：gen=代际（v1 不报清单） · mode=共存/单飞 · catalog=清单上报 · agent=agent-node 版本 · net=网络 · client=客户端版本");
  await page.mouse.move(1190, 790);
  await expect(editor).toHaveScreenshot("node-model-editor-gen-unset.png");

  await pauseClock();
  await openModelSection(RETRY);
  const note = editor.getByTestId("node-model-note");
  const nothing = "OpenCode 服务器还没返回模型列表。这台机器也还没上报过模型清单 —— 仍可手输 provider/model；20 秒后会自动再试一次。";
  for (let i = 0; i < 20 && (await note.textContent()) !== nothing; i++) await step(1000);
  await expect(note).toHaveText(nothing);
  await call("POST", `/api/standin/nodes/${retryId}/fields`, { standin_catalog_pending_reads: 0, opencode_catalog: CATALOGUE });
  await step(19000);
  await expect(note).toHaveText(nothing);
  await step(1000);
  await step(1000);
  await expect(note).toHaveText("列表来自这台机器上的 OpenCode V2 服务器，不是内置清单。");
  await page.clock.resume();
});

test("a composer switch of a restarting node stays unconfirmed, and the next look at the chip confirms it", async () => {
  await call("POST", `/api/standin/nodes/${restartId}/fields`, { standin_config_behaviour: "restart", standin_config_restart_reads: 6 });
  await page.getByTestId(`agent-row-${RESTART}`).click();
  const bar = page.getByTestId("chat-composer-bar");
  const chip = bar.getByTestId("chat-model-chip");
  await expect(chip).toHaveText("anthropic/claude-sonnet-4");
  await chip.click();
  await page.locator('[data-testid="node-model-item"][data-key="anthropic/claude-opus-4"]').click();
  const status = bar.getByTestId("chat-model-status");
  // Five short reads, none of which sees the node back yet.
  await expect(status).toHaveText("已下发 anthropic/claude-opus-4，节点还没确认新模型", { timeout: 10000 });
  await expect(chip).toHaveText("anthropic/claude-sonnet-4");
  await chip.click();
  await expect(status).toHaveText("已切换到 anthropic/claude-opus-4");
  await page.getByTestId("node-model-palette-close").click();
  await expect(chip).toHaveText("anthropic/claude-opus-4");
});

test("a node that refuses the model says so in its own words, with the diagnostic line", async () => {
  await openModelSection(CODEX);
  const codexId = (await call<{ nodes: Array<{ node_id: string }> }>("GET", `/api/nodes?alias=${CODEX}`)).nodes[0].node_id;
  await call("POST", `/api/standin/nodes/${codexId}/fields`, { standin_config_behaviour: "reject" });
  const editor = page.getByTestId("node-model-editor");
  await expect(editor.getByTestId("node-model-current")).toHaveText("gpt-5-codex");
  await editor.getByTestId("node-model-open-palette").click();
  await page.locator('[data-testid="node-model-item"][data-key="gpt-5"]').click();
  await expect(editor.getByTestId("node-model-phase")).toHaveText("失败:node_refused_config");
  await expect(editor.getByTestId("node-model-diag")).toHaveText(/^model-change error node_id=\S+ runtime=codex-app-server from=gpt-5-codex target=gpt-5 error=node_refused_config$/);
  await expect(editor.getByTestId("node-model-current")).toHaveText("gpt-5-codex");
  await call("POST", `/api/standin/nodes/${codexId}/fields`, { standin_config_behaviour: "hot" });
});
