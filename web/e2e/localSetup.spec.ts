// The local set-up screen through the real native core in self-test mode:
// it starts the local Hub, scans this machine, and installs the local
// daemon from the loopback npm registry and Node.js distribution the
// daemon's own tests serve, until the local Hub sees the daemon online.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { signInThroughSession } from "./harness/e2ePage";
import { registerAccount } from "./harness/hubAccounts";
import { binDir, haveNativeStack, startCore, startHub, type Core, type Hub } from "./harness/nativeStack";

const packs = join(binDir, "..", "standins", "npm");
const distCache = join(binDir, "..", "node-dist-cache");
const nodeDist = existsSync(distCache) ? readdirSync(distCache).find((d) => d.startsWith("node-dist-22.13.1-npm-")) : undefined;

test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");
test.skip(!existsSync(packs) || !nodeDist, "needs the packed stand-ins and the Node.js archive: scripts/make-test-node-dist.sh build/node-dist-cache");

const closed = "http://127.0.0.1:9";
const root = join(tmpdir(), "ravo-e2e-local-setup-root");
let servers: ChildProcess | undefined;
let core: Core | undefined;
let hub: Hub | undefined;
let context: BrowserContext | undefined;
let work = "";

async function fixtureServers(): Promise<Record<string, string>> {
  const ready = join(work, "fixture.ready");
  servers = spawn(join(binDir, "ravo-fixture-servers"), ["--packs", packs, "--node-dist", join(distCache, nodeDist!), "--ready", ready], { stdio: "ignore" });
  await expect.poll(() => existsSync(ready) && readFileSync(ready, "utf8").includes("node_dist_mirror"), { timeout: 10000 }).toBe(true);
  return JSON.parse(readFileSync(ready, "utf8")) as Record<string, string>;
}

test.afterAll(async () => {
  const page = context?.pages()[0];
  // The local Hub outlives the program by design: stop it before the core.
  if (page) await page.evaluate(async () => (await window.__RAVO_E2E__.platform()).nativeInvoke("stop_local_hub", {})).catch(() => {});
  const violations = core?.violations ?? [];
  await context?.close();
  await Promise.all([core?.stop(), hub?.stop()]);
  servers?.kill("SIGTERM");
  if (work) rmSync(work, { recursive: true, force: true });
  rmSync(root, { recursive: true, force: true });
  expect(violations).toEqual([]);
});

test("the set-up screen starts the local Hub and installs the daemon until the Hub sees it online", async ({ browser }) => {
  test.setTimeout(300000);
  work = mkdtempSync(join(tmpdir(), "ravo-e2e-setup-"));
  // The data root is named in the checklist: one fixed place keeps the
  // baseline the same from run to run.
  rmSync(root, { recursive: true, force: true });
  const addresses = await fixtureServers();
  [core, hub] = await Promise.all([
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
});
