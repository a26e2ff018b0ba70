// A conversation's tool rail and selection mode in a real page over the
// native core and the stand-in Hub: the agent's tasks and the info panel
// docked beside the conversation (over it where the pane is too narrow),
// and rows chosen in selection mode deleted from the view only.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { expect, test, type Browser, type Page } from "@playwright/test";
import { mount, settledBox } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack, type SpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let stack: SpecStack;
let ann: HubAccount;
let nodeId: string;
const ALIAS = "codex";

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the Hub's answers, read as each call needs
const call = (method: string, path: string, body?: unknown) => hubCall<any>(stack.hub, ann.token, method, path, body);
// Fixed times for the baselines: the page's clock and the seeded rows'.
const CLOCK = new Date("2026-03-12T10:00:05+08:00");
const hubTime = (local: string) => new Date(local).toISOString().slice(0, 19).replace("T", " ");
const cfg = () => ({ serverUrl: stack.hub.origin, token: ann.token, networkId: ann.network, username: ann.username, profileId: "p-rail" });

test.beforeAll(async ({ browser }) => {
  stack = await startSpecStack(browser);
  ann = await registerAccount(stack.hub, "railann", "rail-password-9");
  ({ node_id: nodeId } = await call("POST", "/api/auth/node-token", { network_id: ann.network, node_name: ALIAS }));
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: ALIAS, status: "online" });
  await call("POST", `/api/standin/nodes/${nodeId}/fields`, { codex_login_state: "logged_in", codex_account: "rail@example.com" });
  await call("POST", "/api/standin/tasks", {
    network_id: ann.network,
    rows: [
      { from_name: ann.username, to_name: ALIAS, content: "检查一下部署", result: "部署正常，三个服务都在运行。", status: "replied", created_at: hubTime("2026-03-12T09:20:00+08:00") },
      { from_name: ann.username, to_name: ALIAS, content: "把发布说明整理成要点", result: "已整理：\n\n- 修复登录超时\n- 新增导出日志", status: "replied", created_at: hubTime("2026-03-12T09:31:00+08:00") },
      { from_name: ann.username, to_name: ALIAS, content: "明天上午提醒我看报表", result: "好的，明天 9 点提醒你。", status: "replied", created_at: hubTime("2026-03-12T09:40:00+08:00") },
    ],
  });
  for (const [name, column] of [
    ["首页改版", "doing"],
    ["整理发布说明", "pool"],
    ["修复登录超时", "done"],
  ] as const)
    await call("POST", `/api/requirements?network_id=${encodeURIComponent(ann.network)}`, { network_id: ann.network, name, column, assignee: ALIAS });
});

test.afterAll(() => stopSpecStack(stack));

test.afterEach(() => {
  expect(stack.core.violations).toEqual([]);
});

async function openPage(browser: Browser, scheme: "light" | "dark", rows = 3, alias = ALIAS, language: "zh" | "en" = "zh"): Promise<Page> {
  const context = await browser.newContext({ locale: language === "zh" ? "zh-CN" : "en-US", colorScheme: scheme, timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 } });
  await context.addInitScript(
    ([mode, lang]) => {
      localStorage.setItem("theme_mode_v1", mode);
      localStorage.setItem("ravo.language.v1", lang);
    },
    [scheme, language] as const,
  );
  const page = await stack.core.openWindow(context, "main");
  await page.clock.install({ time: CLOCK });
  await mount(page, "chat", { cfg: cfg(), alias, networkId: ann.network });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
  await expect(page.getByTestId("chat-row")).toHaveCount(rows);
  return page;
}

for (const scheme of ["light", "dark"] as const) {
  test(`the agent's tasks dock beside the conversation, ${scheme}`, async ({ browser }) => {
    const page = await openPage(browser, scheme);
    try {
      const rail = page.getByTestId("chat-tool-rail");
      await rail.getByTestId("chat-rail-tasks").click();
      const panel = page.getByTestId("chat-rail-panel");
      await expect(panel).toHaveAttribute("data-placement", "docked");
      await expect(panel.getByTestId("agent-task-card")).toHaveCount(3);
      await expect(rail.getByTestId("chat-rail-tasks")).toHaveAttribute("aria-pressed", "true");
      await expect(page).toHaveScreenshot(`chat-tool-rail-tasks-${scheme}.png`);
      if (scheme === "dark") return;

      // One panel at a time; the info panel's node rows open their tool in the rail.
      await page.getByTestId("chat-info-toggle").click();
      await expect(panel).toHaveAttribute("data-tool", "info");
      await expect(page.getByTestId("chat-info-status")).toHaveAttribute("data-tone", "online");
      await expect(panel.getByTestId("chat-info-account-codexLogin")).toContainText("已登录 · rail@example.com");
      await panel.getByTestId("chat-info-section-rules").click();
      await expect(panel).toHaveAttribute("data-tool", "rules");
      await panel.getByTestId("chat-rail-panel-close").click();
      await expect(panel).toHaveCount(0);

      // A 600 px pane leaves no room: the panel lies over the conversation, Escape closes it.
      await page.setViewportSize({ width: 600, height: 800 });
      await rail.getByTestId("chat-rail-info").click();
      await expect(panel).toHaveAttribute("data-placement", "overlay");
      await page.keyboard.press("Escape");
      await expect(panel).toHaveCount(0);
      await rail.getByTestId("chat-rail-info").click();
      await panel.getByTestId("chat-info-search").click();
      await expect(page.getByTestId("chat-find-input")).toBeVisible();
      // Its file search opens the conversation's search view.
      if ((await panel.count()) === 0) await rail.getByTestId("chat-rail-info").click();
      await panel.getByTestId("chat-info-search-files").click();
      await expect(page.getByTestId("chat-search")).toBeVisible();
    } finally {
      await page.context().close();
    }
  });
}

test("the info panel's pin and mute switches write the profile's pins and muted agents, and follow them", async ({ browser }) => {
  const page = await openPage(browser, "light");
  try {
    await page.getByTestId("chat-info-toggle").click();
    const pin = page.getByTestId("chat-info-pin-switch");
    const mute = page.getByTestId("chat-info-mute-switch");
    await expect(pin).toHaveAttribute("aria-checked", "false");
    await expect(mute).toHaveAttribute("aria-checked", "false");
    const stored = () =>
      page.evaluate(() => ({
        pins: JSON.parse(localStorage.getItem("ravo_chat_pin_v1:p-rail") ?? "[]"),
        muted: JSON.parse(localStorage.getItem("notify_settings_v1") ?? "{}").mutedByProfile ?? {},
      }));
    await pin.click();
    await mute.click();
    await expect(pin).toHaveAttribute("aria-checked", "true");
    await expect(mute).toHaveAttribute("aria-checked", "true");
    expect(await stored()).toEqual({ pins: [ALIAS], muted: { "p-rail": [ALIAS] } });
    // Another pin made elsewhere stays, and turning this one off leaves it.
    await page.evaluate(() => localStorage.setItem("ravo_chat_pin_v1:p-rail", JSON.stringify(["codex", "other"])));
    await pin.click();
    await mute.click();
    await expect(pin).toHaveAttribute("aria-checked", "false");
    await expect(mute).toHaveAttribute("aria-checked", "false");
    expect(await stored()).toEqual({ pins: ["other"], muted: { "p-rail": [] } });
  } finally {
    await page.context().close();
  }
});

test("rows chosen in selection mode are deleted from this view only", async ({ browser }) => {
  const page = await openPage(browser, "light");
  try {
    const rows = page.getByTestId("chat-row");
    await rows.filter({ hasText: "检查一下部署" }).getByTestId("chat-answer").click({ button: "right" });
    await page.getByTestId("message-menu-multiSelect").click();
    const bar = page.getByTestId("chat-selection-bar");
    await expect(bar.getByTestId("chat-selection-delete")).toHaveText("删除（1）");
    await expect(page.getByTestId("chat-composer")).toBeHidden();
    await rows.filter({ hasText: "把发布说明整理成要点" }).click();
    await expect(bar.getByTestId("chat-selection-delete")).toHaveText("删除（2）");
    await expect(bar.getByTestId("chat-selection-forward")).toHaveText("转发…（2）");
    // Escape leaves the mode and keeps every row.
    await page.keyboard.press("Escape");
    await expect(bar).toHaveCount(0);
    await expect(rows).toHaveCount(3);

    await rows.filter({ hasText: "检查一下部署" }).getByTestId("chat-answer").click({ button: "right" });
    await page.getByTestId("message-menu-multiSelect").click();
    await rows.filter({ hasText: "明天上午提醒我看报表" }).click();
    await bar.getByTestId("chat-selection-delete").click();
    await expect(rows).toHaveCount(1);
    await expect(rows).toContainText("把发布说明整理成要点");
    await expect(page.getByTestId("chat-composer")).toBeVisible();

    // The Hub keeps them, and the next rounds do not bring them back here.
    await call("DELETE", "/api/standin/requests");
    await expect.poll(async () => (await call("GET", "/api/standin/requests?path=%2Fapi%2Ftasks")).requests.length, { timeout: 15_000 }).toBeGreaterThan(0);
    await expect(rows).toHaveCount(1);
    const { tasks } = await call("GET", `/api/tasks?network_id=${encodeURIComponent(ann.network)}&to_name=${ALIAS}`);
    expect(tasks).toHaveLength(3);

    // A single row's menu deletes that row.
    await rows.first().getByTestId("chat-answer").click({ button: "right" });
    await page.getByTestId("message-menu-delete").click();
    await expect(rows).toHaveCount(0);
  } finally {
    await page.context().close();
  }
});

// Every file under a folder, for a value that must be in none of them.
function filesUnder(dir: string): string[] {
  if (!existsSync(dir)) return [];
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? filesUnder(path) : [path];
  });
}

test("a secret pasted into a node's request card reaches the node and the vault, and nothing the page keeps", async ({ browser }) => {
  const value = "ghp_chatCardSecret5Tq8Vw2Kx7";
  await call("POST", "/api/standin/messages", {
    scope: "user",
    network_id: ann.network,
    rows: [{ from: ALIAS, content: "我需要 GitHub 的访问令牌才能继续。", meta: { secret_request: { key: "GITHUB_TOKEN", node_id: nodeId, label: "用于拉取私有仓库" } }, created_at: hubTime("2026-03-12T09:50:00+08:00") }],
  });
  const page = await openPage(browser, "light", 4);
  const consoleTexts: string[] = [];
  page.on("console", (m) => consoleTexts.push(m.text()));
  try {
    await call("DELETE", "/api/standin/requests");
    const card = page.getByTestId("chat-secret-card");
    await expect(card).toHaveAttribute("data-state", "idle");
    // An empty paste is refused before any request.
    await card.getByTestId("chat-secret-save").click();
    await expect(card.getByTestId("chat-secret-problem")).toHaveText("请先粘贴密钥内容。");

    await card.getByTestId("chat-secret-input").fill(value);
    await card.getByTestId("chat-secret-also-vault").check();
    await card.getByTestId("chat-secret-save").click();
    await expect(card).toHaveAttribute("data-state", "saved", { timeout: 30_000 });
    await expect(card.getByTestId("chat-secret-status")).toContainText("GITHUB_TOKEN 已保存。");
    await expect(card.getByTestId("chat-secret-status")).toContainText("已同时存入 Hub 保险库。");
    // The node keeps the key for its next start, so it is restarted and, back and idle, uses it.
    await expect(page.getByTestId("chat-secret-apply-note")).toHaveText("已自动生效，可以直接继续对话。", { timeout: 20_000 });
    await expect(card.getByTestId("chat-secret-status")).toContainText("已生效");

    const { requests } = await call("GET", "/api/standin/requests");
    const vaultPuts = (requests as Array<{ method: string; path: string }>).filter((r) => r.method === "PUT" && r.path === "/api/secrets/GITHUB_TOKEN");
    expect(vaultPuts).toHaveLength(1);
    const vault = JSON.stringify(await call("GET", `/api/secrets?network_id=${encodeURIComponent(ann.network)}`));
    expect(vault).toContain("GITHUB_TOKEN");
    expect(vault).not.toContain(value);

    // Not in the page's storage, its console, the Hub's log, or any file the core keeps for the profile.
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    expect(stored).not.toContain(value);
    expect(consoleTexts.filter((t) => t.includes(value))).toEqual([]);
    expect(JSON.stringify(requests)).not.toContain(value);
    // The conversation's history is on disk with the request's row, without the value.
    const holding = (text: string) => filesUnder(stack.core.home).filter((path) => readFileSync(path).includes(text));
    await expect.poll(() => holding("我需要 GitHub 的访问令牌").length, { timeout: 15_000 }).toBeGreaterThan(0);
    expect(holding(value)).toEqual([]);
  } finally {
    await page.context().close();
  }
});

// The three seeded rows and the node's secret request: the later cases open the same conversation.
const ROWS_AFTER_SECRET = 4;

test("an empty conversation starts from its starter view: an example fills the composer, the check is sent at once while it is empty", async ({ browser }) => {
  await call("POST", "/api/auth/node-token", { network_id: ann.network, node_name: "fresh" });
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: "fresh", status: "online" });
  const page = await openPage(browser, "light", 0, "fresh");
  try {
    const starter = page.getByTestId("chat-starter");
    await expect(starter).toContainText("和 fresh 聊聊");
    await expect(page.getByTestId("chat-list-start")).toHaveCount(0);
    await starter.getByTestId("chat-starter-plan").click();
    await expect(page.getByTestId("chat-composer")).toHaveValue("我要准备一场产品发布会。请拆成 3 个步骤，列出每一步要交付什么。");
    await expect(starter.getByTestId("chat-starter-hint")).toHaveText("说清想做什么、希望得到什么结果，确认后再发送。");
    // While there is text, no examples and no check: the user is writing.
    await expect(starter.getByTestId("chat-starter-plan")).toHaveCount(0);
    await expect(starter.getByTestId("chat-starter-check")).toHaveCount(0);
    await page.getByTestId("chat-composer").fill("");
    await expect(starter.getByTestId("chat-starter-hint")).toHaveText("点一个示例填入输入框，改好后再发送。");

    await call("DELETE", "/api/standin/requests");
    await starter.getByTestId("chat-starter-check").click();
    await expect(page.getByTestId("chat-row")).toHaveCount(1);
    await expect(page.getByTestId("chat-row")).toContainText("【只读验证】");
    // The row shows before its send has landed: wait for the Hub to hold it.
    const sends = async () => ((await call("GET", "/api/standin/requests?path=%2Fapi%2Ftask")).requests as Array<{ method: string }>).filter((r) => r.method === "POST").length;
    await expect.poll(sends).toBe(1);
    // Marked as the conversation's first message, sent from the starter.
    const { tasks } = await call("GET", `/api/tasks?network_id=${encodeURIComponent(ann.network)}&to_name=fresh&limit=5`);
    expect(tasks).toHaveLength(1);
    const meta = tasks[0].meta ?? JSON.parse(tasks[0].meta_json ?? "{}");
    expect(meta).toMatchObject({ source: "starter_cta", first_message: true });
    expect(tasks[0].content).toBe("【只读验证】请不要修改、创建或删除任何文件。直接检查当前工作目录状态（是否为空目录）并确认你的运行时与基础环境信息，用 3 条简短要点回复我，让我确认连接已就绪。");
  } finally {
    await page.context().close();
  }
});

test("the header's usage button reads the agent's context and windows, and its popover the period's trend", async ({ browser }) => {
  const { node_id: analystNode } = await call("POST", "/api/auth/node-token", { network_id: ann.network, node_name: "analyst" });
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: "analyst", status: "online", node_id: analystNode, context_usage: { context_tokens: 152_000, context_limit: 200_000 } });
  await call("POST", "/api/standin/token-usage", {
    network_id: ann.network,
    rows: [
      { node_id: analystNode, alias: "analyst", model: "gpt-5", hours_ago: 2, input_tokens: 9_000, output_tokens: 3_345, cache_read_tokens: 4_000, cost_usd: 0.42 },
      { node_id: analystNode, alias: "analyst", model: "gpt-5", hours_ago: 7, input_tokens: 20_000, output_tokens: 6_000 },
      { node_id: analystNode, alias: "analyst", model: "gpt-5", hours_ago: 60, input_tokens: 80_000, output_tokens: 20_000, cost_usd: 3.1 },
    ],
  });
  await call("DELETE", "/api/standin/requests");
  const page = await openPage(browser, "light", 0, "analyst");
  try {
    const ring = page.getByTestId("chat-header-context-ring");
    await expect(ring).toHaveText("上下文 76% · 24h 38.3K · 7d 138K", { timeout: 15_000 });
    await expect(ring).toHaveAttribute("data-tone", "warning");
    await expect(ring).toHaveAttribute("aria-label", "上下文与用量，本轮上下文已用 76%，152,000 / 200,000 tokens，近 24 小时 38,345 tokens，近 7 天 138,345 tokens");
    await ring.click();
    const popover = page.getByTestId("chat-usage-popover");
    await expect(popover.getByTestId("chat-usage-period")).toHaveAttribute("data-period", "h24");
    await expect(popover.getByTestId("usage-hourly-chart")).toBeVisible();
    await expect(popover).toContainText("$0.42");
    // Below the button and right-aligned with it.
    const [button, box] = [await ring.boundingBox(), await popover.boundingBox()];
    expect(box!.y).toBeCloseTo(button!.y + button!.height + 8, 0);
    expect(box!.x + box!.width).toBeCloseTo(button!.x + button!.width, 0);
    await expect(page).toHaveScreenshot("chat-usage-popover-light.png");

    await popover.getByTestId("chat-usage-period-d7").click();
    await expect(popover.getByTestId("chat-usage-days")).toBeVisible();
    await expect(popover).toContainText("138K");
    // The node's series was read once, with the token in the header only.
    const { requests } = await call("GET", "/api/standin/requests?path=%2Fapi%2Ftoken-usage");
    const series = (requests as Array<{ query?: string; path: string }>).filter((r) => JSON.stringify(r).includes("include_series"));
    expect(series).toHaveLength(1);
    await page.keyboard.press("Escape");
    await expect(popover).toHaveCount(0);

    // The info panel carries the same windows, and the context line in its own tones (76 % is a warning there too).
    await page.getByTestId("chat-info-toggle").click();
    const usage = page.getByTestId("chat-info-usage");
    await expect(usage.getByTestId("chat-info-usage-badge")).toHaveText("24h 38.3K · 7d 138K");
    await expect(usage.getByTestId("chat-info-usage-badge")).toHaveAttribute("title", "Token 用量 · 24h 38.3K · 7d 138K · 缓存命中 4K");
    await expect(usage.getByTestId("chat-info-usage-context")).toHaveText("上下文 152K / 200K · 76%");
    await expect(usage.getByTestId("chat-info-usage-context")).toHaveAttribute("data-tone", "warning");
  } finally {
    await page.context().close();
  }

  // The dark scheme with the English texts: the longer words keep to the header and the popover.
  const english = await openPage(browser, "dark", 0, "analyst", "en");
  try {
    const ring = english.getByTestId("chat-header-context-ring");
    await expect(ring).toHaveText("Context 76% · 24h 38.3K · 7d 138K", { timeout: 15_000 });
    await ring.click();
    await expect(english.getByTestId("chat-usage-popover").getByTestId("usage-hourly-chart")).toBeVisible();
    await expect(english).toHaveScreenshot("chat-usage-popover-dark-english.png");
  } finally {
    await english.context().close();
  }
});

test("an @ after Chinese text opens the agent list, online agents first; Enter inserts the alias; the composer's top edge drags its height", async ({ browser }) => {
  await call("POST", "/api/auth/node-token", { network_id: ann.network, node_name: "cobalt" });
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: "cobalt", status: "offline" });
  const page = await openPage(browser, "light", ROWS_AFTER_SECRET);
  try {
    const composer = page.getByTestId("chat-composer");
    await composer.click();
    await composer.pressSequentially("a@b ");
    await expect(page.getByTestId("chat-mention-list")).toHaveCount(0);
    await composer.fill("");
    await composer.pressSequentially("请@co");
    const list = page.getByTestId("chat-mention-list");
    const items = list.getByTestId("chat-mention-item");
    await expect(items).toHaveCount(2);
    await expect(items.nth(0)).toHaveAttribute("data-alias", ALIAS);
    await expect(items.nth(0)).toContainText("在线");
    await expect(items.nth(1)).toHaveAttribute("data-alias", "cobalt");
    await expect(items.nth(1)).toContainText("离线");
    await expect(page).toHaveScreenshot("chat-mention-list-light.png");

    await page.keyboard.press("ArrowDown");
    await expect(items.nth(1)).toHaveAttribute("aria-selected", "true");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    await expect(composer).toHaveValue("请@codex ");
    await expect(list).toHaveCount(0);
    // Nothing was sent: Enter belonged to the list.
    await expect(page.getByTestId("chat-row")).toHaveCount(ROWS_AFTER_SECRET);
    await composer.pressSequentially("看看 @cob");
    await expect(items).toHaveCount(1);
    await page.keyboard.press("Escape");
    await expect(list).toHaveCount(0);

    // Dragged up by 200 px, then far beyond the window: it stops 200 px short of the window's height.
    const row = page.getByTestId("chat-composer-input-row");
    const handle = page.getByTestId("chat-composer-resize");
    const drag = async (dy: number) => {
      const box = (await handle.boundingBox())!;
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + dy, { steps: 4 });
      await page.mouse.up();
    };
    const before = (await row.boundingBox())!.height;
    await drag(-200);
    await expect.poll(async () => (await row.boundingBox())!.height).toBeCloseTo(before + 200, 0);
    const stored = await page.evaluate(() => localStorage.getItem("chat_composer_height_v1"));
    expect(stored).toMatch(/^\d+$/);
    // The send button keeps its usual size at the bottom.
    expect((await page.getByTestId("chat-send").boundingBox())!.height).toBeLessThan(70);
    await expect(page).toHaveScreenshot("chat-composer-dragged-high-light.png");
    await drag(-2000);
    await expect.poll(async () => (await row.boundingBox())!.height).toBe(600);
    await expect.poll(() => page.evaluate(() => localStorage.getItem("chat_composer_height_v1"))).toBe("600");
  } finally {
    await page.context().close();
  }
});

test("the mention list and the composer dragged high, pictured dark", async ({ browser }) => {
  const page = await openPage(browser, "dark", ROWS_AFTER_SECRET);
  try {
    const composer = page.getByTestId("chat-composer");
    await composer.click();
    await composer.pressSequentially("请@co");
    await expect(page.getByTestId("chat-mention-list").getByTestId("chat-mention-item")).toHaveCount(2);
    await expect(page).toHaveScreenshot("chat-mention-list-dark.png");
    await page.keyboard.press("Escape");
    await expect(page.getByTestId("chat-mention-list")).toHaveCount(0);

    const row = page.getByTestId("chat-composer-input-row");
    const before = (await settledBox(row)).height;
    const box = await settledBox(page.getByTestId("chat-composer-resize"));
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 200, { steps: 4 });
    await page.mouse.up();
    await expect.poll(async () => (await row.boundingBox())!.height).toBeCloseTo(before + 200, 0);
    await composer.blur();
    await expect(page).toHaveScreenshot("chat-composer-dragged-high-dark.png");
  } finally {
    await page.context().close();
  }
});

test("the slash menu lists the node's skills read through the Hub, with their note; a node without skills says so", async ({ browser }) => {
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: ALIAS, status: "online", node_id: nodeId, skills_capable: true });
  await call("POST", "/api/standin/node-disk", { node_id: nodeId, skills: [{ name: "release-notes", description: "把合并记录整理成发布说明" }, { name: "deploy-check", description: "发布前检查服务状态" }] });
  const page = await openPage(browser, "light", ROWS_AFTER_SECRET);
  try {
    const composer = page.getByTestId("chat-composer");
    await composer.click();
    await composer.pressSequentially("/");
    const menu = page.getByTestId("chat-slash-menu");
    await expect(menu.getByTestId("chat-slash-item")).toHaveText([/\/btw/, /\/release-notes/, /\/deploy-check/], { timeout: 15_000 });
    await expect(menu.getByTestId("chat-slash-skill-note")).toHaveText("技能是写给 Agent 的提示，不是 Runtime 原生命令；发送后由 Agent 决定怎么用。");
    // The menu over the composer; the rows above it settle at their own pace.
    await expect(page).toHaveScreenshot("chat-slash-menu-skills-light.png", { clip: { x: 0, y: 506, width: 1200, height: 294 } });
    await composer.pressSequentially("dep");
    await expect(menu.getByTestId("chat-slash-item")).toHaveText([/\/deploy-check/]);
    await page.keyboard.press("Enter");
    await expect(composer).toHaveValue("/deploy-check ");
    await expect(page.getByTestId("chat-row")).toHaveCount(ROWS_AFTER_SECRET);
  } finally {
    await page.context().close();
  }

  // The node of the usage case reports no skills: nothing is asked of it.
  const other = await openPage(browser, "light", 0, "analyst");
  try {
    await call("DELETE", "/api/standin/requests");
    await other.getByTestId("chat-composer").click();
    await other.getByTestId("chat-composer").pressSequentially("/");
    await expect(other.getByTestId("chat-slash-skills-status")).toHaveText("这个节点没有上报技能列表");
    const { requests } = await call("GET", "/api/standin/requests?path=%2Fmcp");
    expect(JSON.stringify(requests)).not.toContain("list_node_skills");
  } finally {
    await other.context().close();
  }
});

test("the reading view enlarges one message, and Escape closes it", async ({ browser }) => {
  const page = await openPage(browser, "light", ROWS_AFTER_SECRET);
  try {
    await page.getByTestId("chat-row").filter({ hasText: "把发布说明整理成要点" }).getByTestId("chat-answer").click({ button: "right" });
    await page.getByTestId("message-menu-expand").click();
    const view = page.getByTestId("chat-reading-view");
    await expect(view.getByTestId("chat-reading-body")).toContainText("修复登录超时");
    await expect(view.getByTestId("chat-reading-body").locator("li")).toHaveCount(2);
    await expect(view).toContainText(ALIAS);
    // Without a read-aloud grant on this Hub the control stays away, as beside the reply.
    await expect(view.getByTestId("read-aloud")).toHaveCount(0);
    await page.keyboard.press("Escape");
    await expect(view).toHaveCount(0);
    // Escape closed the view only: the conversation is as it was.
    await expect(page.getByTestId("chat-row")).toHaveCount(ROWS_AFTER_SECRET);
  } finally {
    await page.context().close();
  }
});

test("a reply's avatar opens its sender's card: the conversation's own agent, resolved among the network's nodes", async ({ browser }) => {
  const page = await openPage(browser, "light", ROWS_AFTER_SECRET);
  try {
    await page.getByTestId("chat-row").filter({ hasText: "检查一下部署" }).getByTestId("chat-avatar").click();
    const card = page.getByTestId("chat-sender-card");
    await expect(card.getByTestId("chat-sender-resolved")).toHaveAttribute("data-kind", "node");
    await expect(card.getByTestId("chat-sender-name")).toHaveText(ALIAS);
    await expect(card.getByTestId("chat-sender-current")).toHaveText("当前会话");
    await expect(card.getByTestId("chat-sender-department")).toContainText("未归属部门");
    await expect(card.getByTestId("chat-sender-message")).toHaveCount(0);
    await card.getByTestId("chat-sender-return").click();
    await expect(card).toHaveCount(0);
  } finally {
    await page.context().close();
  }
});

test("a node's secret request can be answered from the vault by key, the value never passing through the page; a busy node is restarted once it is idle", async ({ browser }) => {
  const page = await openPage(browser, "light", ROWS_AFTER_SECRET);
  const busy = async (tasks: number) => {
    await call("POST", `/api/standin/nodes/${nodeId}/fields`, { standin_in_flight_count: tasks });
    await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: ALIAS, status: tasks ? "working" : "online", in_flight_count: tasks });
  };
  try {
    await busy(2);
    const card = page.getByTestId("chat-secret-card");
    await expect(card).toHaveAttribute("data-state", "idle");
    await card.getByTestId("chat-secret-mode-vault").click();
    await expect(card.getByTestId("chat-secret-vault-key")).toHaveValue("GITHUB_TOKEN");
    await expect(card.getByTestId("chat-secret-input")).toHaveCount(0);
    await call("DELETE", "/api/standin/requests");
    await card.getByTestId("chat-secret-save").click();
    await expect(card).toHaveAttribute("data-state", "saved", { timeout: 30_000 });
    await expect(card.getByTestId("chat-secret-status")).toContainText("GITHUB_TOKEN 已保存。");
    // The vault is not written again: the node's store takes the vault key.
    const { requests } = await call("GET", "/api/standin/requests");
    expect((requests as Array<{ method: string; path: string }>).filter((r) => r.method === "PUT" && r.path.startsWith("/api/secrets/"))).toEqual([]);

    // The node refused the restart while it works: the conversation says it waits for the task to end.
    const note = page.getByTestId("chat-secret-apply-note");
    await expect(note).toHaveText("节点正在干活，做完这件事后自动生效", { timeout: 20_000 });
    await expect(card.getByTestId("chat-secret-status")).toContainText("节点正在忙碌，空闲后自动重启生效");
    await busy(0);
    await expect(note).toHaveText("已自动生效，可以直接继续对话。", { timeout: 20_000 });
  } finally {
    await busy(0);
    await page.context().close();
  }
});

// Last: it sends two messages into the conversation the cases above count the rows of.
test("a long draft opens in the full editor, and the priority switch marks the next send only", async ({ browser }) => {
  const page = await openPage(browser, "light", ROWS_AFTER_SECRET);
  try {
    const composer = page.getByTestId("chat-composer");
    await expect(page.getByTestId("chat-priority")).toHaveCount(0);
    await composer.fill("发布前请确认：\n1. 回归测试全部通过\n2. 发布说明已更新\n3. 灰度名单已确认");
    await page.getByTestId("chat-composer-expand").click();
    const editor = page.getByTestId("chat-full-editor");
    await expect(editor.getByTestId("chat-full-editor-input")).toHaveValue(/灰度名单已确认$/);
    await expect(page).toHaveScreenshot("chat-full-editor-light.png");
    await page.keyboard.press("Escape");
    await expect(editor).toHaveCount(0);
    await expect(composer).toHaveValue(/^发布前请确认/);

    await call("DELETE", "/api/standin/requests");
    const priority = page.getByTestId("chat-priority");
    await priority.click();
    await expect(priority).toHaveAttribute("aria-pressed", "true");
    await expect(priority).toHaveAttribute("title", "取消优先发送");
    await page.getByTestId("chat-composer-expand").click();
    await editor.getByTestId("chat-full-editor-send").click();
    await expect(editor).toHaveCount(0);
    await expect(page.getByTestId("chat-row")).toHaveCount(ROWS_AFTER_SECRET + 1);
    await composer.fill("再确认一下时间");
    await expect(page.getByTestId("chat-priority")).toHaveAttribute("aria-pressed", "false");
    await composer.press("Enter");
    await expect(page.getByTestId("chat-row")).toHaveCount(ROWS_AFTER_SECRET + 2);
    // The row shows at once; the Hub has it once the send is confirmed.
    await expect(page.getByTestId("chat-row").filter({ hasText: "再确认一下时间" })).not.toHaveAttribute("data-state", "pending");
    const { tasks } = await call("GET", `/api/tasks?network_id=${encodeURIComponent(ann.network)}&to_name=${ALIAS}&limit=2`);
    const priorityOf = (start: string) => (tasks as Array<{ content: string; priority?: string }>).find((t) => t.content.startsWith(start))?.priority;
    expect(priorityOf("发布前请确认")).toBe("high");
    expect(priorityOf("再确认一下时间")).toBe("normal");
  } finally {
    await page.context().close();
  }
});

test("beside the agents list, the info panel's pin and mute show on the agent's row at once, and the row menu's undo shows in the panel", async ({ browser }) => {
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 } });
  await context.addInitScript(() => localStorage.setItem("ravo.desktop.guide.v1", "seen"));
  const page = await stack.core.openWindow(context, "main");
  try {
    await mount(page, "signedIn", { cfg: { ...cfg(), profileId: "p-list" }, screen: { name: "chat", alias: ALIAS } });
    const row = page.getByTestId(`agent-row-${ALIAS}`);
    const pinnedSection = page.locator('[data-testid="agents-section"][data-title="置顶"]');
    await expect(row).toBeVisible();
    await expect(pinnedSection).toHaveCount(0);
    await page.getByTestId("chat-info-toggle").click();
    await page.getByTestId("chat-info-pin-switch").click();
    await page.getByTestId("chat-info-mute-switch").click();
    await expect(pinnedSection.getByTestId(`agent-row-${ALIAS}`)).toBeVisible();
    await expect(row).toContainText(`${ALIAS} 🔕`);

    await row.click({ button: "right" });
    await page.getByTestId("conversation-row-menu").locator('[data-item="pin"]').click();
    await row.click({ button: "right" });
    await page.getByTestId("conversation-row-menu").locator('[data-item="mute"]').click();
    await expect(pinnedSection).toHaveCount(0);
    await expect(page.getByTestId("chat-info-pin-switch")).toHaveAttribute("aria-checked", "false");
    await expect(page.getByTestId("chat-info-mute-switch")).toHaveAttribute("aria-checked", "false");
  } finally {
    await context.close();
  }
});

test("forking a node started by hand first asks to hand it to a daemon; once it is hosted the fork opens the creation screen", async ({ browser }) => {
  const { node_id: forker } = await call("POST", "/api/auth/node-token", { network_id: ann.network, node_name: "forker" });
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: "forker", status: "online", runtime: "opencode", session_id: "ses_fork1", node_id: forker });
  await call("POST", `/api/standin/nodes/${forker}/fields`, { managed: "none", adoption: { status: "none" }, hostname: "build-box.lan" });
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 } });
  await context.addInitScript(() => localStorage.setItem("ravo.desktop.guide.v1", "seen"));
  const page = await stack.core.openWindow(context, "main");
  try {
    await mount(page, "signedIn", { cfg: cfg(), screen: { name: "chat", alias: "forker" } });
    await page.getByTestId("chat-info-toggle").click();
    await page.getByTestId("chat-info-fork").click();
    const step = page.getByTestId("chat-info-fork-hosting");
    await expect(step.getByTestId("chat-info-fork-adopt-hint")).toHaveText("先给原节点启用托管，确认后再选择 Fork 方式。");
    await expect(step.getByTestId("node-hosting")).toHaveAttribute("data-mode", "unmanaged");
    await expect(page.getByTestId("shell-screen")).toHaveAttribute("data-name", "chat");
    await step.getByTestId("chat-info-fork-cancel").click();
    await expect(step).toHaveCount(0);

    // Hosted now: the fork reads the node again and goes straight on.
    await call("POST", `/api/standin/nodes/${forker}/fields`, { managed: "adopted", adoption: { status: "active" } });
    await page.getByTestId("chat-info-fork").click();
    await expect(page.getByTestId("shell-screen")).toHaveAttribute("data-name", "quickCreate");
  } finally {
    await context.close();
  }
});

test("a Codex node whose sign-in expired says so above the info panel's rows, and the banner leads to its runtime section", async ({ browser }) => {
  const { node_id: lapsed } = await call("POST", "/api/auth/node-token", { network_id: ann.network, node_name: "lapsed" });
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: "lapsed", status: "online", runtime: "codex", node_id: lapsed });
  await call("POST", `/api/standin/nodes/${lapsed}/fields`, { codex_login_capable: true, codex_login_state: "expired", codex_account: "lapsed@example.com" });
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 } });
  await context.addInitScript(() => localStorage.setItem("ravo.desktop.guide.v1", "seen"));
  const page = await stack.core.openWindow(context, "main");
  try {
    await mount(page, "signedIn", { cfg: cfg(), screen: { name: "chat", alias: "lapsed" } });
    await page.getByTestId("chat-info-toggle").click();
    const banner = page.getByTestId("chat-info-login-banner");
    await expect(banner).toContainText("Codex 登录已过期，重新登录后这个节点才能继续回复。");
    await expect(page.getByTestId("chat-info-account-codexLogin")).toContainText("登录已过期 · lapsed@example.com");
    await banner.getByTestId("chat-info-login-banner-open").click();
    await expect(page.getByTestId("node-page")).toHaveAttribute("data-section", "model");

    // Signed in again: the banner is gone, the row stays.
    await call("POST", `/api/standin/nodes/${lapsed}/fields`, { codex_login_state: "logged_in" });
    await mount(page, "signedIn", { cfg: cfg(), screen: { name: "chat", alias: "lapsed" } });
    await page.getByTestId("chat-info-toggle").click();
    await expect(page.getByTestId("chat-info-account-codexLogin")).toContainText("已登录 · lapsed@example.com");
    await expect(page.getByTestId("chat-info-login-banner")).toHaveCount(0);
  } finally {
    await context.close();
  }
});
