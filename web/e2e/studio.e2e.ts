// The Studio's production feed over the real core and the stand-in Hub: its
// events arriving as a stream (live, bounded, and the task channel's states
// when the stream is lost), the screen preview's frame, which runs a screen's
// own script but lets it reach nothing, and the feed's panel at the narrow
// width and in the dark scheme.
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount as Account } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub, type NativeCall } from "./harness/nativeStack";
import { startCoreAndHub, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;

test.beforeAll(async () => {
  ({ core, hub } = await startCoreAndHub());
});

test.afterAll(() => stopSpecStack({ core, hub }));

test.afterEach(async () => {
  expect(core.violations).toEqual([]);
});

const call = <T = Record<string, unknown>>(who: Account, method: string, path: string, body?: unknown) => hubCall<T>(hub, who.token, method, path, body);
const cfgOf = (who: Account) => ({ serverUrl: hub.origin, token: who.token, networkId: who.network, username: who.username, profileId: `p-${who.username}` });

async function openPage(browser: Browser, scheme: "light" | "dark" = "light", width = 1200): Promise<[BrowserContext, Page]> {
  const context = await browser.newContext({ locale: "zh-CN", reducedMotion: "reduce", colorScheme: scheme, timezoneId: "Asia/Shanghai", viewport: { width, height: 800 } });
  await context.addInitScript((mode) => {
    localStorage.setItem("theme_mode_v1", mode);
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  }, scheme);
  return [context, await core.openWindow(context, "main")];
}

// A network with a production department of two members and its feed.
async function productionTeam(name: string, feed: Record<string, unknown>): Promise<Account> {
  const who = await registerAccount(hub, name, "studio-password-9");
  await call(who, "POST", `/api/networks/${encodeURIComponent(who.network)}/departments`, { id: "mes", name: "MES 系统" });
  for (const [alias, status] of [
    ["排产员", "working"],
    ["质检员", "idle"],
  ]) {
    await call(who, "POST", "/api/auth/node-token", { network_id: who.network, node_name: alias });
    const nodes = await call<{ nodes: Array<{ node_id: string }> }>(who, "GET", `/api/nodes?network_id=${encodeURIComponent(who.network)}&alias=${encodeURIComponent(alias)}`);
    await call(who, "POST", `/api/standin/nodes/${encodeURIComponent(nodes.nodes[0].node_id)}/fields`, { lifecycle_state: "active", department_id: "mes" });
    await call(who, "POST", "/api/standin/sessions", { network_id: who.network, alias, status, updated_at: new Date().toISOString() });
  }
  await call(who, "POST", "/api/standin/studio", {
    network_id: who.network,
    department_id: "mes",
    snapshot: { title: "产线数字化", progress: 40, items: [{ id: "i1", title: "工单接口", status: "doing" }], totals: { commits: 12, merges: 3, files: 7 } },
    pages: { screens: [{ id: "line-status.html", name: "产线看板", revisions: [{ commit: "abcdef1", ts: "2026-01-01 09:00" }] }] },
    now: { now: "2026-01-01 10:00" },
    ...feed,
  });
  return who;
}

async function openProductionTeam(page: Page, who: Account) {
  await mount(page, "shell", { cfg: cfgOf(who), screen: { name: "studio" } });
  await expect(page.getByTestId("studio-screen")).toHaveAttribute("data-loaded", "true");
  await page.getByTestId("studio-org-switch").click();
  await page.getByTestId("studio-org-menu").getByRole("textbox").fill("mes");
  await page.getByTestId("studio-org-option").click();
  await expect(page.getByTestId("studio-screens")).toHaveAttribute("data-state", "ready");
}

// The round trip differs from run to run.
const HIDE_TIMES = '[data-testid="studio-event-time"], [data-testid="studio-latency"] { visibility: hidden; }';

const control = (who: Account, stream_control: Record<string, unknown>) => call(who, "POST", "/api/standin/studio", { network_id: who.network, department_id: "mes", stream_control });
const feedEvent = (page: Page, text: string) => page.getByTestId("studio-feed").getByTestId("studio-event").filter({ hasText: text });

test("a streamed feed shows events as they arrive and says when its task channel is lost", async ({ browser }) => {
  const who = await productionTeam("studio-live", {
    events: { events: [{ id: "e1", type: "handoff", from: "排产员", to: "质检员", text: "首件送检" }] },
    stream: { hold: true },
  });
  const [context, page] = await openPage(browser);
  try {
    await page.clock.setFixedTime(new Date("2026-01-01T10:14:30+08:00"));
    await openProductionTeam(page, who);
    await expect(feedEvent(page, "首件送检")).toHaveCount(1);
    await expect(page.getByTestId("studio-channel")).toHaveAttribute("data-state", "live");
    await expect(page.getByTestId("studio-hud-monitoring")).toHaveText("● 实时监控中");
    // Well before the next round of reads, which comes every 15 s.
    await control(who, { push: [{ id: "e2", type: "merge", from: "质检员", to: "排产员", text: "质检通过，已合并" }] });
    await expect(feedEvent(page, "质检通过，已合并")).toHaveCount(1, { timeout: 5000 });

    // The stream ends and cannot be opened again: reconnecting, then lost.
    await control(who, { drop: true, status: 503 });
    await expect(page.getByTestId("studio-channel")).toHaveText("任务通道重连中");
    await expect(page.getByTestId("studio-channel")).toHaveText("任务通道已断开");
    await expect(page.getByTestId("studio-hud-monitoring")).toHaveCount(0);
    // What arrived stays on the wall.
    await expect(feedEvent(page, "质检通过，已合并")).toHaveCount(1);
    await page.mouse.move(600, 780);
    await page.addStyleTag({ content: HIDE_TIMES });
    await expect(page.getByTestId("studio-screens")).toHaveScreenshot("studio-channel-lost-light.png");

    // The next round finds the Hub's feed back.
    await control(who, { status: 0 });
    await expect(page.getByTestId("studio-channel")).toHaveAttribute("data-state", "live", { timeout: 20000 });
    await control(who, { push: [{ id: "e3", type: "handoff", from: "排产员", to: "质检员", text: "第二批送检" }] });
    await expect(feedEvent(page, "第二批送检")).toHaveCount(1, { timeout: 5000 });
  } finally {
    await context.close();
  }
});

test("a stream sending more than is read of one answer is cut off at the bound", async ({ browser }) => {
  const who = await productionTeam("studio-flood", {
    events: { events: [{ id: "e1", type: "handoff", from: "排产员", to: "质检员", text: "首件送检" }] },
    stream: { oversize: true },
  });
  const [context, page] = await openPage(browser);
  try {
    await openProductionTeam(page, who);
    await expect(page.getByTestId("studio-channel")).toHaveAttribute("data-state", "disconnected");
    await expect(page.getByTestId("studio-channel")).toHaveText("任务通道已断开");
    // The newest of what came before the bound is on the wall; the event the
    // Hub sent after 600000 characters never arrives.
    await expect(page.getByTestId("studio-feed").getByTestId("studio-event").first()).toContainText("xxxx");
    await expect(page.getByTestId("studio-feed-main").or(page.getByTestId("studio-feed")).getByText("after the cap")).toHaveCount(0);
    const count = Number((await page.getByTestId("studio-feed").locator("span", { hasText: /^共 \d+ 条协作事件$/ }).textContent())?.match(/\d+/)?.[0]);
    expect(count).toBeGreaterThan(1);
    expect(count).toBeLessThanOrEqual(500);
  } finally {
    await context.close();
  }
});

test("a feed the Hub cannot serve says its screens failed to load, and a retry reads it again", async ({ browser }) => {
  const who = await registerAccount(hub, "studio-retry", "studio-password-9");
  await call(who, "POST", `/api/networks/${encodeURIComponent(who.network)}/departments`, { id: "mes", name: "MES 系统" });
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(who), screen: { name: "studio" } });
    await page.getByTestId("studio-org-switch").click();
    await page.getByTestId("studio-org-menu").getByRole("textbox").fill("mes");
    await page.getByTestId("studio-org-option").click();
    // No feed seeded yet: the Hub answers 404.
    await expect(page.getByTestId("studio-screens")).toHaveAttribute("data-state", "offline");
    await expect(page.getByTestId("studio-screens-note")).toHaveText("实时屏加载失败重试连接");
    await call(who, "POST", "/api/standin/studio", {
      network_id: who.network,
      department_id: "mes",
      snapshot: { title: "产线数字化" },
      pages: { screens: [{ id: "line-status.html", name: "产线看板", revisions: [{ commit: "abcdef1", ts: "2026-01-01 09:00" }] }] },
      now: { now: "2026-01-01 10:00" },
      events: { events: [] },
    });
    // Long before the next round of reads.
    await page.getByTestId("studio-screens-retry").click();
    await expect(page.getByTestId("studio-screens")).toHaveAttribute("data-state", "ready", { timeout: 5000 });
    await expect(page.getByTestId("studio-screen-page")).toHaveText(["产线看板"]);
  } finally {
    await context.close();
  }
});

test("a screen's own script runs in the preview frame but reaches neither the app, its bridge nor the window", async ({ browser }) => {
  const who = await productionTeam("studio-frame", {
    events: { events: [] },
  });
  const probe = `<h1 id="mark">产线运行中</h1><script>
    document.addEventListener("securitypolicyviolation", (e) => { document.body.dataset.violated = e.violatedDirective; });
    document.body.dataset.ran = "1";
    try { parent.document.title; document.body.dataset.parent = "read"; } catch (e) { document.body.dataset.parent = "blocked"; }
    fetch("/__ipc/list_desktop_profiles", { method: "POST", body: "{}" }).then(() => { document.body.dataset.bridge = "answered"; }, () => { document.body.dataset.bridge = "refused"; });
    try { top.location = "https://example.invalid/"; } catch (e) {}
  </script>`;
  await call(who, "POST", "/api/standin/studio", { network_id: who.network, screen_pages: { "line-status.html": { html: probe, commit_header: "abcdef1" } } });
  const [context, page] = await openPage(browser);
  try {
    await openProductionTeam(page, who);
    const before = page.url();
    const calls = (await core.test<NativeCall[]>("GET", "/__test/calls")).length;
    await page.locator('[data-testid="studio-screen-page"][data-id="line-status.html"]').click();
    await expect(page.getByTestId("studio-preview")).toHaveAttribute("data-state", "ready");
    const frame = page.frameLocator('[data-testid="studio-preview-frame"]');
    await expect(frame.locator("#mark")).toHaveText("产线运行中");
    await expect(frame.locator("body")).toHaveAttribute("data-ran", "1");
    await expect(frame.locator("body")).toHaveAttribute("data-parent", "blocked");
    await expect(frame.locator("body")).toHaveAttribute("data-bridge", "refused");
    // Refused by the frame's policy, before any request left.
    await expect(frame.locator("body")).toHaveAttribute("data-violated", /^(connect-src|default-src)$/);
    expect(page.url()).toBe(before);
    // The page's own calls go on; the frame's never reached the core.
    const later = (await core.test<NativeCall[]>("GET", "/__test/calls")).slice(calls);
    expect(later.map((c) => c.name)).not.toContain("list_desktop_profiles");

    // Opened on its own, outside any frame, the page is still sandboxed: an
    // opaque origin without the app's storage.
    const alone = await context.newPage();
    await alone.goto(`${core.origin}/screen-frame.html`);
    expect(await alone.evaluate(() => [String(origin), (() => { try { return typeof localStorage.length; } catch { return "blocked"; } })()])).toEqual(["null", "blocked"]);
    await alone.close();

    // Full screen shows the same frame over the window; Escape leaves it.
    await page.getByTestId("studio-preview-full").click();
    await expect(page.getByTestId("studio-preview")).toHaveAttribute("data-full", "true");
    await expect(page.getByTestId("studio-preview-full")).toHaveText("退出全屏");
    await expect(frame.locator("#mark")).toBeVisible();
    await page.keyboard.press("Escape");
    await expect(page.getByTestId("studio-preview")).toHaveAttribute("data-full", "false");
  } finally {
    await context.close();
  }
});

// The feed's time figures read against a fixed clock, so the pictures hold.
const FEED_EVENTS = {
  events: [
    { id: "e1", type: "handoff", from: "排产员", to: "质检员", text: "首件送检", ts: "2026-01-01 09:58" },
    { id: "e2", type: "merge", from: "质检员", to: "排产员", text: "质检通过，已合并", ts: "2026-01-01 10:05" },
    { id: "e3", type: "handoff", from: "排产员", to: "质检员", text: "第二批送检", ts: "2026-01-01 10:12" },
  ],
};
const PULSE = [
  { hour: "2026-01-01 05:00", count: 1 },
  { hour: "2026-01-01 07:00", count: 4 },
  { hour: "2026-01-01 08:00", count: 6 },
  { hour: "2026-01-01 09:00", count: 3 },
  { hour: "2026-01-01 10:00", count: 2 },
];

for (const [scheme, width] of [
  ["light", 760],
  ["dark", 760],
  ["dark", 1200],
] as const) {
  test(`the production feed's panel with its figures, ${scheme} at ${width} px`, async ({ browser }) => {
    const who = await productionTeam(`studio-hud-${scheme}-${width}`, {
      snapshot: { title: "产线数字化", progress: 40, items: [{ id: "i1", title: "工单接口", status: "doing" }, { id: "i2", title: "排产算法", status: "done" }], totals: { commits: 12, merges: 3, files: 7 }, file_breakdown: { tests: 4 }, pulse: PULSE },
      events: FEED_EVENTS,
    });
    const [context, page] = await openPage(browser, scheme, width);
    try {
      await page.clock.setFixedTime(new Date("2026-01-01T10:14:30+08:00"));
      await openProductionTeam(page, who);
      await expect(page.getByTestId("studio-hud-commits8h")).toHaveText("近 8 小时提交 16");
      await expect(page.getByTestId("studio-hud-tests")).toHaveText("测试套件 4 份");
      await expect(page.getByTestId("studio-hud-pulse-note")).toHaveText("峰值 08:00 (6)");
      await expect(page.getByTestId("studio-hud-minutes")).toHaveAttribute("data-counts", "0,0,0,0,0,1,0,0,0,0,0,0,1,0,0");
      await expect(page.getByTestId("studio-hud-minutes-note")).toHaveText("共 2 条协作事件");
      await expect(page.getByTestId("studio-channel")).toHaveAttribute("data-state", "idle");
      await page.mouse.move(5, 795);
      await page.addStyleTag({ content: HIDE_TIMES });
      await expect(page).toHaveScreenshot(`studio-feed-${scheme}-${width}.png`);
    } finally {
      await context.close();
    }
  });
}

test("the Studio's collaboration view stacks into one column at 760 px", async ({ browser }) => {
  const who = await registerAccount(hub, "studio-narrow", "studio-password-9");
  for (const [alias, status] of [
    ["架构师", "working"],
    ["web-builder", "running"],
    ["巡检员", "disconnected"],
    ["文档助手", "idle"],
  ]) {
    await call(who, "POST", "/api/auth/node-token", { network_id: who.network, node_name: alias });
    const nodes = await call<{ nodes: Array<{ node_id: string }> }>(who, "GET", `/api/nodes?network_id=${encodeURIComponent(who.network)}&alias=${encodeURIComponent(alias)}`);
    await call(who, "POST", `/api/standin/nodes/${encodeURIComponent(nodes.nodes[0].node_id)}/fields`, { lifecycle_state: "active" });
    await call(who, "POST", "/api/standin/sessions", { network_id: who.network, alias, status, updated_at: new Date().toISOString() });
  }
  await call(who, "POST", "/api/requirements", { network_id: who.network, name: "登录页改版", column: "doing" });
  const [context, page] = await openPage(browser, "light", 760);
  try {
    await mount(page, "shell", { cfg: cfgOf(who), screen: { name: "studio" } });
    await expect(page.getByTestId("studio-member")).toHaveCount(4);
    await expect(page.getByTestId("studio-task")).toHaveCount(1);
    await expect(page.getByTestId("studio-latency")).toHaveText(/^实时 · \d+ ms$/);
    await page.mouse.move(5, 795);
    await page.addStyleTag({ content: HIDE_TIMES });
    await expect(page).toHaveScreenshot("studio-overview-light-760.png");
  } finally {
    await context.close();
  }
});
