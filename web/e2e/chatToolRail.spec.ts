// A conversation's tool rail and selection mode in a real page over the
// native core and the stand-in Hub: the agent's tasks and the info panel
// docked beside the conversation (over it where the pane is too narrow),
// and rows chosen in selection mode deleted from the view only.
import { expect, test, type Browser, type Page } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack, type SpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let stack: SpecStack;
let ann: HubAccount;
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
  await call("POST", "/api/auth/node-token", { network_id: ann.network, node_name: ALIAS });
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: ALIAS, status: "online" });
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

async function openPage(browser: Browser, scheme: "light" | "dark", width = 1200): Promise<Page> {
  const context = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width, height: 800 } });
  await context.addInitScript(
    ([mode]) => {
      localStorage.setItem("theme_mode_v1", mode);
      localStorage.setItem("ravo.language.v1", "zh");
    },
    [scheme] as const,
  );
  const page = await stack.core.openWindow(context, "main");
  await page.clock.install({ time: CLOCK });
  await mount(page, "chat", { cfg: cfg(), alias: ALIAS, networkId: ann.network });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
  await expect(page.getByTestId("chat-row")).toHaveCount(3);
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
    } finally {
      await page.context().close();
    }
  });
}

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
