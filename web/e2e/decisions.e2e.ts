// The decision assistant's settings in the real shell over the real core and
// the stand-in Hub: the network's owner opens them from the model providers
// screen, installs the plugin, switches it and a scene on as the user stream
// follows, saves a remote engine whose credential never comes back, and
// uninstalls it; a new task's title asking for its agent, an answer that
// cannot be, and a scene switched off taking the button away; with the
// baselines of the panel before and after installing.
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount as Account } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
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
const settingsPath = (who: Account) => `/api/plugins/decisions?network_id=${encodeURIComponent(who.network)}`;

async function openPanel(browser: Browser, who: Account, scheme: "light" | "dark" = "light"): Promise<[BrowserContext, Page]> {
  const context = await browser.newContext({ locale: "zh-CN", reducedMotion: "reduce", colorScheme: scheme, timezoneId: "Asia/Shanghai" });
  await context.addInitScript((mode) => {
    localStorage.setItem("theme_mode_v1", mode);
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  }, scheme);
  const page = await core.openWindow(context, "main");
  await mount(page, "signedIn", { cfg: cfgOf(who), screen: { name: "server" } });
  await page.getByTestId("server-nav-hubProviders").click();
  await page.getByTestId("providers-plugins-open").click();
  return [context, page];
}

test("the owner installs the assistant, turns it and a scene on, saves a remote engine and uninstalls it", async ({ browser }) => {
  const ann = await registerAccount(hub, "dec-ann", "decision-password-9");
  const [context, page] = await openPanel(browser, ann);
  const panel = page.getByTestId("dec-settings");
  try {
    await expect(panel.getByTestId("dec-install")).toBeVisible();
    await expect(panel.getByTestId("dec-scene-review")).toContainText("节点单聊里，在节点的任务回复下方");
    await panel.getByTestId("dec-install").click();
    await expect(panel.getByTestId("dec-master-state")).toHaveText("先打开总开关，再选一个场景。设置对当前网络生效。");
    await panel.getByTestId("dec-master-switch").click();
    await expect(panel.getByTestId("dec-master-state")).toHaveText("还差一步，打开下方一个场景。可先试「复核回复」。");
    await panel.getByTestId("dec-scene-switch-review").click();
    await expect(panel.getByTestId("dec-master-state")).toHaveText("当前网络已启用，点建议按钮才会运行。");
    await expect(panel.getByTestId("dec-scene-switch-review")).toHaveAttribute("aria-checked", "true");
    // The user stream told the page: the providers screen reads it as on.
    await expect(page.getByTestId("providers-plugins")).toContainText("已开启");

    // A remote engine needs its credential; once saved it is only "stored".
    await panel.getByTestId("dec-engine-jev").check();
    await expect(panel.getByTestId("dec-http-warning")).toBeVisible();
    await panel.getByTestId("dec-save-engine").click();
    await expect(panel.getByTestId("dec-settings-error")).toContainText("请填写对应服务的凭据。");
    await panel.getByTestId("dec-credential").fill("ts-canary-key-7Q");
    await panel.getByTestId("dec-save-engine").click();
    await expect(panel).toContainText("判断方式 · Jev");
    await expect(panel.getByTestId("dec-credential")).toHaveValue("");
    await expect(panel.getByTestId("dec-credential")).toHaveAttribute("placeholder", "已配置，留空沿用");
    const stored = await call<{ settings: { engine: string; configured: { jev: boolean } } }>(ann, "GET", settingsPath(ann));
    expect([stored.settings.engine, stored.settings.configured.jev]).toEqual(["jev", true]);
    expect(JSON.stringify(stored)).not.toContain("ts-canary-key-7Q");
    expect(await page.content()).not.toContain("ts-canary-key-7Q");

    // Another administrator's change reaches the open panel through the stream.
    await call(ann, "PUT", settingsPath(ann), { action: "toggle", enabled: false, revision: "4" });
    await expect(panel.getByTestId("dec-master-state")).toHaveText("场景已保留。打开后，当前网络才会显示建议按钮。");

    await panel.getByTestId("dec-uninstall").click();
    await panel.getByTestId("dec-uninstall-confirm").click();
    await expect(panel.getByTestId("dec-install")).toBeVisible();
  } finally {
    await context.close();
  }
});

test("with the assignment scene on, a new task's title gets a suggested agent that fills the draft", async ({ browser }) => {
  const bo = await registerAccount(hub, "dec-bo", "decision-password-9");
  await call(bo, "POST", "/api/auth/node-token", { network_id: bo.network, node_name: "web-builder" });
  await call(bo, "POST", "/api/auth/node-token", { network_id: bo.network, node_name: "ledger" });
  await call(bo, "PUT", settingsPath(bo), { action: "install", revision: null });
  await call(bo, "PUT", settingsPath(bo), { action: "toggle", enabled: true, revision: "1" });
  await call(bo, "PUT", settingsPath(bo), { action: "toggle", enabled: true, scene: "assignment", revision: "2" });
  const context = await browser.newContext({ locale: "zh-CN", reducedMotion: "reduce", timezoneId: "Asia/Shanghai" });
  await context.addInitScript(() => {
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  });
  const page = await core.openWindow(context, "main");
  try {
    await mount(page, "signedIn", { cfg: cfgOf(bo), screen: { name: "tasks" } });
    await page.getByTestId("task-new-open").click();
    const action = page.getByTestId("dec-action-assignment");
    await expect(page.getByTestId("new-task-form")).toBeVisible();
    await expect(action).toHaveCount(0);
    await page.getByTestId("new-task-title").fill("Web 登录页改版");
    await action.click();
    const sheet = page.getByTestId("dec-sheet");
    await expect(sheet.getByTestId("dec-sheet-text")).toHaveValue("Web 登录页改版");
    await sheet.getByTestId("dec-sheet-ask").click();
    await expect(sheet.getByTestId("dec-sheet-candidate")).toHaveText("web-builder");
    await sheet.getByTestId("dec-sheet-use").click();
    await expect(sheet).toHaveCount(0);
    await expect(page.getByTestId("new-task-agentOwner")).toContainText("web-builder");
    await expect(action).toHaveCount(0);

    // An answer that cannot be (13 candidates) reads as no usable result.
    await page.keyboard.press("Escape");
    await expect(page.getByTestId("new-task-form")).toHaveCount(0);
    await page.getByTestId("task-new-open").click();
    await page.getByTestId("new-task-title").fill("对账");
    await call(bo, "POST", `/api/standin/decisions/next-advice?network_id=${encodeURIComponent(bo.network)}`, {
      ok: true,
      network_id: bo.network,
      revision: "3",
      scene: "assignment",
      count: 13,
      candidate: { id: "x", label: "ledger", detail: "" },
    });
    await action.click();
    await sheet.getByTestId("dec-sheet-ask").click();
    await expect(sheet.getByTestId("dec-sheet-error")).toHaveText("没有取得有效结果，请刷新或继续手动操作。");
    await expect(sheet.getByTestId("dec-sheet-result")).toHaveCount(0);

    // The scene switched off elsewhere closes the sheet and takes the button away.
    await call(bo, "PUT", settingsPath(bo), { action: "toggle", enabled: false, scene: "assignment", revision: "3" });
    await expect(sheet).toHaveCount(0);
    await expect(action).toHaveCount(0);
    await expect(page.getByTestId("new-task-form")).toBeVisible();
  } finally {
    await context.close();
  }
});

for (const scheme of ["light", "dark"] as const) {
  test(`baselines, ${scheme}: the assistant's settings before and after installing`, async ({ browser }) => {
    const who = await registerAccount(hub, `dec-shot-${scheme}`, "decision-password-9");
    const [context, page] = await openPanel(browser, who, scheme);
    const panel = page.getByTestId("dec-settings");
    try {
      await expect(panel.getByTestId("dec-install")).toBeVisible();
      await page.mouse.move(0, 0);
      await expect(page).toHaveScreenshot(`decision-settings-not-installed-${scheme}.png`);
      await panel.getByTestId("dec-install").click();
      await panel.getByTestId("dec-master-switch").click();
      await panel.getByTestId("dec-scene-switch-review").click();
      await expect(panel.getByTestId("dec-master-state")).toHaveText("当前网络已启用，点建议按钮才会运行。");
      await page.mouse.move(0, 0);
      await expect(page).toHaveScreenshot(`decision-settings-installed-${scheme}.png`);
    } finally {
      await context.close();
    }
  });
}

// A conversation whose own task has the agent's reply, with the skill and
// review scenes on; the page's clock is fixed for the baselines.
async function openConversation(browser: Browser, tag: string, scheme: "light" | "dark"): Promise<[BrowserContext, Page, Account]> {
  const who = await registerAccount(hub, `dec-chat-${tag}`, "decision-password-9");
  const { node_id: reviewer } = await call<{ node_id: string }>(who, "POST", "/api/auth/node-token", { network_id: who.network, node_name: "reviewer" });
  await call(who, "POST", "/api/auth/node-token", { network_id: who.network, node_name: "codex" });
  await call(who, "POST", `/api/standin/nodes/${reviewer}/fields`, { description: "负责 部署 日志 复核" });
  await call(who, "POST", "/api/standin/sessions", { network_id: who.network, alias: "codex", status: "online" });
  await call(who, "POST", "/api/standin/tasks", {
    network_id: who.network,
    rows: [{ from_name: who.username, to_name: "codex", content: "部署 日志", result: "部署 日志 都正常，三个服务在运行。", status: "replied", created_at: "2026-03-12 01:20:00" }],
  });
  await call(who, "PUT", settingsPath(who), { action: "install", revision: null });
  await call(who, "PUT", settingsPath(who), { action: "toggle", enabled: true, revision: "1" });
  await call(who, "PUT", settingsPath(who), { action: "toggle", enabled: true, scene: "skill", revision: "2" });
  await call(who, "PUT", settingsPath(who), { action: "toggle", enabled: true, scene: "review", revision: "3" });
  const context = await browser.newContext({ locale: "zh-CN", reducedMotion: "reduce", colorScheme: scheme, timezoneId: "Asia/Shanghai", viewport: { width: 1200, height: 800 } });
  await context.addInitScript((mode) => {
    localStorage.setItem("theme_mode_v1", mode);
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  }, scheme);
  const page = await core.openWindow(context, "main");
  await page.clock.install({ time: new Date("2026-03-12T10:00:05+08:00") });
  await mount(page, "signedIn", { cfg: cfgOf(who), screen: { name: "chat", alias: "codex" } });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
  return [context, page, who];
}

test("under a conversation's own task a skill goes into the composer, and the agent's reply is reviewed against what was asked", async ({ browser }) => {
  const [context, page, who] = await openConversation(browser, "hosts", "light");
  try {
    const sheet = page.getByTestId("dec-sheet");
    await page.getByTestId("dec-action-review").click();
    await expect(sheet.getByTestId("dec-sheet-text")).toHaveValue("部署 日志");
    await expect(sheet.getByTestId("dec-sheet-evidence")).toHaveValue("部署 日志 都正常，三个服务在运行。");
    await sheet.getByTestId("dec-sheet-ask").click();
    await expect(sheet.getByTestId("dec-sheet-verdict")).toHaveText("已比对关键词，是否达标仍需人工判断。");
    // The agent that replied is not its own reviewer.
    await expect(sheet.getByTestId("dec-sheet-candidate")).toHaveText("reviewer");
    await sheet.getByTestId("dec-sheet-back").click();
    await expect(sheet).toHaveCount(0);

    await call(who, "POST", `/api/standin/decisions/next-advice?network_id=${encodeURIComponent(who.network)}`, {
      ok: true,
      network_id: who.network,
      revision: "4",
      scene: "skill",
      count: 2,
      candidate: { id: "release-check", label: "release-check", detail: "发版前的检查清单" },
    });
    await page.getByTestId("chat-composer").fill("顺便看看告警");
    await page.getByTestId("dec-action-skill").click();
    await expect(sheet.getByTestId("dec-sheet-text")).toHaveValue("部署 日志");
    await sheet.getByTestId("dec-sheet-ask").click();
    await expect(sheet.getByTestId("dec-sheet-candidate")).toHaveText("release-check");
    await sheet.getByTestId("dec-sheet-use").click();
    await expect(sheet).toHaveCount(0);
    await expect(page.getByTestId("chat-composer")).toHaveValue("/release-check 顺便看看告警");
    await expect(page.getByTestId("chat-composer")).toBeFocused();

    // The review scene switched off takes its button away and leaves the skill's.
    await call(who, "PUT", settingsPath(who), { action: "toggle", enabled: false, scene: "review", revision: "4" });
    await expect(page.getByTestId("dec-action-review")).toHaveCount(0);
    await expect(page.getByTestId("dec-action-skill")).toBeVisible();
  } finally {
    await context.close();
  }
});

for (const scheme of ["light", "dark"] as const) {
  test(`baseline, ${scheme}: a reply's review result`, async ({ browser }) => {
    const [context, page] = await openConversation(browser, `shot-${scheme}`, scheme);
    try {
      await page.getByTestId("dec-action-review").click();
      const sheet = page.getByTestId("dec-sheet");
      await sheet.getByTestId("dec-sheet-ask").click();
      await expect(sheet.getByTestId("dec-sheet-candidate")).toHaveText("reviewer");
      await page.mouse.move(0, 0);
      await expect(page).toHaveScreenshot(`decision-review-result-${scheme}.png`);
    } finally {
      await context.close();
    }
  });
}
