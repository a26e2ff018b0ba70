// The first-run screen's local path through the real native core in
// self-test mode: the stages it shows on the way (the daemon installation
// fails at a closed port), where it lands, what the onboarding log keeps,
// the restore of the local workspace after a reload, and the migration
// stage for older local data; then the set-up screen, which starts the
// local Hub and installs the daemon from the loopback npm registry and
// Node.js distribution the daemon's own tests serve. One local Hub runs on
// this machine at a time, on the first free port: the file's tests run one
// after another so a reload finds its Hub's port free again.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { reloadWithHooks, rootScreen as screenOf, sessionState as state, signInThroughSession } from "./harness/e2ePage";
import { registerAccount } from "./harness/hubAccounts";
import { binDir, haveNativeStack, startCore, startFirstRunCore, startHub, type Core } from "./harness/nativeStack";

test.describe.configure({ mode: "serial" });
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
  // The picker holds the daemon's set-up card with what failed, above the hosts.
  await expect(main.getByTestId("host-picker")).toBeVisible();
  await expect(main.getByTestId("local-setup-failure")).toContainText("本机服务安装失败");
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

const packs = join(binDir, "..", "standins", "npm");
const distCache = join(binDir, "..", "node-dist-cache");
const nodeDist = existsSync(distCache) ? readdirSync(distCache).find((d) => d.startsWith("node-dist-22.13.1-npm-")) : undefined;

const closed = "http://127.0.0.1:9";
const root = join(tmpdir(), "ravo-e2e-local-setup-root");
let servers: ChildProcess | undefined;
let work = "";

async function fixtureServers(): Promise<Record<string, string>> {
  const ready = join(work, "fixture.ready");
  servers = spawn(join(binDir, "ravo-fixture-servers"), ["--packs", packs, "--node-dist", join(distCache, nodeDist!), "--ready", ready], { stdio: "ignore" });
  await expect.poll(() => existsSync(ready) && readFileSync(ready, "utf8").includes("node_dist_mirror"), { timeout: 10000 }).toBe(true);
  return JSON.parse(readFileSync(ready, "utf8")) as Record<string, string>;
}

test("the set-up screen starts the local Hub and installs the daemon until the Hub sees it online", async ({ browser }) => {
  test.skip(!existsSync(packs) || !nodeDist, "needs the packed stand-ins and the Node.js archive: scripts/make-test-node-dist.sh build/node-dist-cache");
  test.setTimeout(300000);
  work = mkdtempSync(join(tmpdir(), "ravo-e2e-setup-"));
  // The data root is named in the checklist: one fixed place keeps the
  // baseline the same from run to run.
  rmSync(root, { recursive: true, force: true });
  const addresses = await fixtureServers();
  const [started, hub] = await Promise.all([
    startCore({
      RAVO_PACKAGED_SMOKE: "1",
      RAVO_PACKAGED_SMOKE_ROOT: root,
      RAVO_SMOKE_NODE_DIST_BASE: addresses.node_dist_base,
      RAVO_SMOKE_NODE_DIST_MIRROR: addresses.node_dist_mirror,
      RAVO_SMOKE_NPM_MIRROR: addresses.mirror,
      npm_config_registry: addresses.registry,
      npm_config_cache: join(work, "npm-cache"),
      npm_config_fetch_retries: "0",
      npm_config_audit: "false",
      npm_config_fund: "false",
      npm_config_update_notifier: "false",
      npm_config_proxy: `${closed}/`,
      npm_config_https_proxy: `${closed}/`,
      npm_config_noproxy: "127.0.0.1,localhost,::1",
      SHELL: "/bin/bash",
    }),
    startHub(),
  ]);
  core = started;
  try {
    await registerAccount(hub, "alice", "correct-horse-9");
    context = await browser.newContext({ locale: "zh-CN", viewport: { width: 1200, height: 800 }, colorScheme: "light" });
    await context.addInitScript(() => localStorage.setItem("ravo.desktop.guide.v1", "seen"));
    const page: Page = await core.openWindow(context, "main");
    expect(await signInThroughSession(page, hub.origin, "alice", "correct-horse-9")).toEqual({ ok: true });
    await page.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "serverDaemon" }));

    // Before the local Hub runs, an installation has nowhere to register.
    await expect(page.getByTestId("local-hub")).toHaveAttribute("data-state", /stopped|not_provisioned/);
    await page.getByTestId("local-setup-scan").click();
    await expect(page.getByTestId("local-setup-blocker")).toHaveText("本地 Hub 还没运行,先切到 Local workspace");
    await expect(page.getByTestId("local-setup-install")).toBeDisabled();

    await page.getByTestId("local-hub-start").click();
    await expect(page.getByTestId("local-hub")).toHaveAttribute("data-state", "running", { timeout: 30000 });
    await page.getByTestId("local-setup-scan").click();
    await expect(page.getByTestId("local-setup-blocker")).toHaveCount(0);
    await expect(page.getByTestId("local-setup-row-daemon")).toHaveAttribute("data-state", "missing");
    await expect(page.getByTestId("local-setup-row-node")).toHaveAttribute("data-state", /bad|missing/);

    await page.getByTestId("local-setup-install").click();
    await expect(page.getByTestId("local-setup-installing")).toBeVisible();
    await expect(page.getByTestId("local-setup-result")).toContainText("已注册并启动:", { timeout: 240000 });
    await expect(page.getByTestId("local-setup-steps")).toContainText("✓");
    await expect(page.getByTestId("local-setup-row-daemon")).toHaveAttribute("data-state", "ok");
    await expect(page.getByTestId("local-setup-verdict")).toHaveText("本机 daemon 已在线,可以创建节点。");
    // Down to the verdict: the report below names the fresh node id and the
    // machine's own tool versions; the daemon row's id is covered too.
    const verdict = (await page.getByTestId("local-setup-verdict").boundingBox())!;
    await expect(page).toHaveScreenshot("local-setup-installed-zh-light.png", {
      clip: { x: 0, y: 0, width: 1200, height: Math.ceil(verdict.y + verdict.height + 18) },
      mask: [page.getByTestId("local-setup-row-daemon").getByTestId("local-setup-detail")],
      maskColor: "#ffffff",
    });
    // Dark: the theme change draws the screen anew, so the daemon is scanned
    // again; the checklist and the Hub's verdict come back from what runs.
    await page.evaluate(async () => (await window.__RAVO_E2E__.platform()).theme.setThemePreference("dark"));
    await page.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "serverDaemon" }));
    await page.getByTestId("local-setup-scan").click();
    await expect(page.getByTestId("local-setup-verdict")).toHaveText("本机 daemon 已在线,可以创建节点。", { timeout: 60000 });
    await expect(page.getByTestId("local-setup-row-daemon")).toHaveAttribute("data-state", "ok");
    const darkVerdict = (await page.getByTestId("local-setup-verdict").boundingBox())!;
    await expect(page).toHaveScreenshot("local-setup-installed-zh-dark.png", {
      clip: { x: 0, y: 0, width: 1200, height: Math.ceil(darkVerdict.y + darkVerdict.height + 18) },
      mask: [page.getByTestId("local-setup-row-daemon").getByTestId("local-setup-detail")],
      maskColor: await page.getByTestId("local-setup").evaluate((el) => getComputedStyle(el).backgroundColor),
    });
  } finally {
    await hub.stop();
    servers?.kill("SIGTERM");
    rmSync(work, { recursive: true, force: true });
    rmSync(root, { recursive: true, force: true });
  }
});
