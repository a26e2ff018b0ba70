// The first-run screen's local path through the real native core in
// self-test mode: the stages it shows on the way (the daemon installation
// fails at a closed port), where it lands, what the onboarding log keeps,
// the restore of the local workspace after a reload, and the migration
// stage for older local data.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { reloadWithHooks, rootScreen as screenOf, sessionState as state } from "./harness/e2ePage";
import { haveNativeStack, startFirstRunCore, type Core } from "./harness/nativeStack";

test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

declare global {
  interface Window {
    __stages__: string[];
  }
}

let core: Core | undefined;
let context: BrowserContext | undefined;

const invoke = (page: Page, command: string) =>
  page.evaluate(async (command) => {
    const raw = await (await window.__RAVO_E2E__.platform()).nativeInvoke(command, {});
    return (typeof raw === "string" ? JSON.parse(raw) : raw) as Record<string, unknown>;
  }, command);

test.afterEach(async () => {
  const violations = core?.violations ?? [];
  // The local Hub outlives the program by design: stop it before the core.
  const page = context?.pages()[0];
  if (page) await invoke(page, "stop_local_hub").catch(() => {});
  await context?.close();
  await core?.stop();
  context = core = undefined;
  expect(violations).toEqual([]);
});

// Each stage lasts only as long as a native call: a page-side observer keeps
// every stage text and note that was ever in the document, in order, so no
// assertion races a stage that is already gone. Only a change of what the
// two show counts: other parts of the screen (the update row) change too.
const recordStages = () => {
  window.__stages__ = [];
  const seen = (text: string) => {
    if (text && window.__stages__[window.__stages__.length - 1] !== text) window.__stages__.push(text);
  };
  let shown = "";
  new MutationObserver(() => {
    const stage = document.querySelector('[data-testid="entry-stage"]');
    const note = document.querySelector('[data-testid="entry-daemon-note"]') !== null;
    const now = `${stage?.textContent ?? ""}|${note}`;
    if (now === shown) return;
    shown = now;
    if (stage) seen(`stage:${stage.textContent ?? ""}`);
    if (note) seen("note");
  }).observe(document, { subtree: true, childList: true, characterData: true });
};

const stagesOf = (page: Page) => page.evaluate(() => window.__stages__);

async function firstRunWindow(c: Core, browser: import("@playwright/test").Browser): Promise<Page> {
  context = await browser.newContext({ locale: "zh-CN" });
  await context.addInitScript(recordStages);
  const main = await c.openWindow(context, "main");
  await expect(main.getByTestId("first-run")).toContainText("你想怎么开始？");
  return main;
}

test("the local path starts the Hub, fails the daemon set-up at the closed port, lands on the picker, and a reload restores it", async ({ browser }) => {
  core = await startFirstRunCore();
  const main = await firstRunWindow(core, browser);
  expect(await state(main)).toMatchObject({ newUser: true, account: null });

  await main.getByTestId("entry-local").click();
  await expect(screenOf(main)).toHaveAttribute("data-screen", "picker", { timeout: 20000 });
  expect(await stagesOf(main)).toEqual(["stage:正在准备本地工作区…", "stage:正在启动本地服务…", "stage:正在准备本机 Agent 环境…", "note"]);
  const landed = await state(main);
  expect(landed).toMatchObject({
    firstRun: { busy: false, stage: null, error: "" },
    daemonFailure: { phase: "install", summary: expect.stringContaining("本机服务安装失败") },
    account: { profileId: "local-workspace" },
  });
  expect(landed.daemonFailure.summary).toContain("127.0.0.1:9");
  const funnel = await main.evaluate(() => JSON.parse(localStorage.getItem("ravo_onboarding_funnel_v1") ?? "[]"));
  expect(funnel.filter((e: { stage: string }) => e.stage === "runtime_ready")).toEqual([expect.objectContaining({ outcome: "failed", os: "linux" })]);

  // Stopped, the local Hub can only be running again after the reload if the
  // restore started it; the window shows the loading view until it answered.
  await invoke(main, "stop_local_hub");
  expect(await invoke(main, "local_hub_status")).toMatchObject({ state: "stopped" });
  await reloadWithHooks(main);
  await expect(screenOf(main)).toHaveAttribute("data-screen", "agents", { timeout: 20000 });
  expect(await invoke(main, "local_hub_status")).toMatchObject({ state: "running" });
  const restored = await state(main);
  expect(restored).toMatchObject({ restoring: false, newUser: false, account: { profileId: "local-workspace" } });
  expect(restored.account.serverUrl).toBe(landed.account.serverUrl);
  await expect(main.getByTestId("rail-agents")).toBeVisible();
});

test("older local data shows the migration stage before the start, never the plain start", async ({ browser }) => {
  core = await startFirstRunCore();
  const seeded = await fetch(core.origin + "/__test/local-hub/seed", {
    method: "POST",
    headers: { "X-Ravo-Test-Key": core.testKey, "Content-Type": "application/json" },
    body: JSON.stringify({ hubVersion: "0.9.0-preview.127" }),
  });
  expect(seeded.status).toBe(200);
  const main = await firstRunWindow(core, browser);

  await main.getByTestId("entry-local").click();
  await expect(screenOf(main)).toHaveAttribute("data-screen", "picker", { timeout: 20000 });
  expect(await stagesOf(main)).toEqual(["stage:正在准备本地工作区…", "stage:正在备份并迁移…", "stage:正在准备本机 Agent 环境…", "note"]);
  expect(await invoke(main, "local_hub_status")).toMatchObject({ state: "running", requiresMigration: false });
});
