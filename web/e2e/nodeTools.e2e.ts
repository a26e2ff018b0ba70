// A node on this machine as the user reaches it: the Hub's daemon entry
// lists it, its project folder is browsed and a file read, and its run logs
// show a line the node writes while the view follows them. Real page, real
// native core, the stand-in Hub and the stand-in node.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { appendFileSync, mkdirSync, readFileSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test, type Page } from "@playwright/test";
import { signInThroughSession } from "./harness/e2ePage";
import { hubCall, registerAccount } from "./harness/hubAccounts";
import { binDir, haveNativeStack } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack, type SpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let stack: SpecStack;
let page: Page;
let node: ChildProcessWithoutNullStreams;
let nodeOut = "";
let logFile = "";
let workdir = "";
const password = "correct-horse-9";

test.beforeAll(async ({ browser }) => {
  stack = await startSpecStack(browser, { context: { locale: "zh-CN", viewport: { width: 1200, height: 800 }, colorScheme: "light" } });
  const { core, hub } = stack;
  const alice = await registerAccount(hub, "alice", password);
  const minted = await hubCall<{ node_id: string }>(hub, alice.token, "POST", "/api/auth/node-token", { network_id: alice.network, node_name: "helper" });
  workdir = join(core.home, "w");
  for (const dir of ["src", "node_modules/left-pad"]) mkdirSync(join(workdir, dir), { recursive: true, mode: 0o700 });
  const files: Record<string, string> = {
    "AGENTS.md": "# House rules\n\nKeep answers short.\n",
    "src/app.ts": "export const answer = 42;\nconsole.log(answer);\n",
    "node_modules/left-pad/index.js": "module.exports = 1;\n",
    ".env.local": "SECRET=do-not-show\n",
    "a.svg": '<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>\n',
  };
  for (const [name, text] of Object.entries(files)) writeFileSync(join(workdir, name), text, { mode: 0o600 });
  // A fixed time: the viewer's baseline shows the file's age.
  const written = new Date("2026-06-01T08:00:00Z");
  utimesSync(join(workdir, "src/app.ts"), written, written);
  const logs = join(core.home, ".ravo", "nodes", minted.node_id, "logs");
  mkdirSync(logs, { recursive: true, mode: 0o700 });
  logFile = join(logs, "2027-01-01.log");
  writeFileSync(logFile, "", { mode: 0o600 });
  for (let i = 0; i < 12; i++) appendFileSync(logFile, `[09:00:${String(i).padStart(2, "0")}] [${i % 5 === 4 ? "WARN" : "INFO"}] [agent] step ${i} done\n`);
  appendFileSync(logFile, "[09:00:30] [ERROR] [agent] model call failed: HTTP 503\n");
  node = spawn(join(binDir, "ravo-standin-node"), ["--home", core.home, "--node-id", minted.node_id, "--hub", hub.origin, "--network", alice.network, "--workdir", workdir], {
    env: { PATH: process.env.PATH ?? "/usr/bin:/bin", HOME: core.home },
  });
  node.stdout.on("data", (d) => (nodeOut += String(d)));
  node.stderr.on("data", (d) => (nodeOut += String(d)));
  await expect.poll(() => nodeOut.includes("record:"), { timeout: 10000 }).toBe(true);

  // Not a new user's first visit: no tour over the screens.
  await stack.context.addInitScript(() => localStorage.setItem("ravo.desktop.guide.v1", "seen"));
  page = await core.openWindow(stack.context, "main");
  expect(await signInThroughSession(page, hub.origin, "alice", password)).toEqual({ ok: true });
  await openLocalNode();
});

async function openLocalNode(): Promise<void> {
  await page.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "serverDaemon" }));
  await page.getByTestId("local-node-open-helper").click();
  await expect(page.getByTestId("node-tools")).toBeVisible();
}

test.afterAll(async () => {
  if (node && node.exitCode === null) {
    const ended = new Promise((r) => node.once("exit", r));
    node.kill("SIGTERM");
    await ended;
  }
  expect(stack?.core.violations ?? []).toEqual([]);
  await stopSpecStack(stack ?? {});
});

const row = (name: string) => page.locator(`[data-testid="node-files-row"][data-name="${name}"]`);

test("the project folder: a dependency folder stays shut, a credential file is never read, SVG shows as source, a file reads", async () => {
  await page.getByTestId("node-tools-files").click();
  await expect(row("AGENTS.md")).toBeVisible();

  await row("node_modules").click();
  await expect(page.getByTestId("node-files-notice")).toHaveText("node_modules:依赖目录，不展开");
  await expect(row("left-pad")).toHaveCount(0);

  await row(".env.local").click();
  await expect(page.getByTestId("node-files-secret")).toHaveText("凭据文件，不显示内容");
  await expect(page.getByText("do-not-show")).toHaveCount(0);

  await row("a.svg").click();
  await expect(page.getByTestId("node-files-viewer")).toHaveAttribute("data-mode", "code");
  await expect(page.getByTestId("node-files-code")).toContainText("<script>alert(1)</script>");
  await expect(page.locator("svg script")).toHaveCount(0);

  await row("src").click();
  await expect(row("src")).toHaveAttribute("aria-expanded", "true");
  await row("app.ts").click();
  await expect(page.getByTestId("node-files-crumbs")).toHaveText("项目 / src / app.ts");
  await expect(page.getByTestId("node-files-code")).toContainText("export const answer = 42;");

  await row("AGENTS.md").click();
  await expect(page.getByTestId("node-files-markdown")).toContainText("Keep answers short.");
  await expect(page.getByTestId("node-files-open")).toBeVisible();
});

test("the run logs: newest first, read here directly, and a line the node writes arrives while following", async () => {
  await page.getByTestId("node-tools-logs").click();
  const logs = page.getByTestId("node-logs");
  await expect(logs).toHaveAttribute("data-source", "local");
  await expect(page.getByTestId("node-logs-source")).toHaveText("本机直连");
  await expect(page.getByTestId("node-logs-line").first()).toHaveText("09:00:30 model call failed: HTTP 503");
  await expect(page.getByTestId("node-logs-line")).toHaveCount(13);
  await expect(logs).toHaveScreenshot("node-logs-zh-light.png");
  // A theme change draws the screens anew: the logs are opened again in each.
  for (const scheme of ["dark", "light"] as const) {
    await page.evaluate(async (value) => (await window.__RAVO_E2E__.platform()).theme.setThemePreference(value), scheme);
    await openLocalNode();
    await page.getByTestId("node-tools-logs").click();
    await expect(page.getByTestId("node-logs-line")).toHaveCount(13);
    if (scheme === "dark") await expect(logs).toHaveScreenshot("node-logs-zh-dark.png");
  }

  await page.getByTestId("node-logs-follow").click();
  await expect(page.getByTestId("node-logs-following")).toHaveText("实时跟随中");
  // The watch is live once an append reaches it: append until one shows.
  let n = 0;
  await expect
    .poll(async () => {
      appendFileSync(logFile, `[09:01:${String(n++ % 60).padStart(2, "0")}] [INFO] [agent] live line ${n}\n`);
      return (await page.getByTestId("node-logs-line").first().textContent()) ?? "";
    })
    .toMatch(/live line \d+$/);

  await page.getByTestId("node-logs-level-error").click();
  await expect(page.getByTestId("node-logs-line")).toHaveCount(1);
  await expect(page.getByTestId("node-logs-line")).toHaveText("09:00:30 model call failed: HTTP 503");

  // Export: the save dialog is asked with the file's name and writes where it points.
  const { core } = stack;
  const saved = join(core.home, "Documents", "helper-errors.log");
  mkdirSync(join(core.home, "Documents"), { recursive: true });
  const before = (await core.test<{ save: unknown[] }>("GET", "/__test/dialogs")).save.length;
  await core.test("POST", "/__test/dialogs", { save: saved });
  await page.getByTestId("node-logs-export").click();
  await expect(page.getByTestId("node-logs-notice")).toHaveText("已导出到 …/Documents/helper-errors.log");
  const asked = (await core.test<{ save: Array<{ title: string; defaultPath: string | null }> }>("GET", "/__test/dialogs")).save.slice(before);
  expect(asked).toHaveLength(1);
  const name = asked[0].title.replace(/^保存 /, "");
  expect(name).toMatch(/^helper-\d{8}-\d{6}\.log$/);
  expect(asked[0].defaultPath).toBe(join(core.home, "Downloads", name));
  const written = readFileSync(saved, "utf8");
  expect(written).toContain("model call failed: HTTP 503");
  expect(written.endsWith("\n")).toBe(true);
});

test("the project folder's refresh reads the open folders again, a file opens and is revealed through the system opener, light and dark", async () => {
  const { core } = stack;
  await page.getByTestId("node-tools-files").click();
  await row("src").click();
  await expect(row("app.ts")).toBeVisible();
  // A file the node writes after the folder was read shows once the open folder is read again.
  writeFileSync(join(workdir, "src", "later.ts"), "export const later = true;\n", { mode: 0o600 });
  await expect
    .poll(async () => {
      await page.getByTestId("node-files-refresh").click();
      await expect(row("app.ts")).toBeVisible();
      return row("later.ts").count();
    }, { timeout: 15000 })
    .toBe(1);
  await expect(row("src")).toHaveAttribute("aria-expanded", "true");

  await row("AGENTS.md").click();
  const before = await core.test<{ open: string[]; reveal: string[] }>("GET", "/__test/opener");
  await page.getByTestId("node-files-open").click();
  await page.getByTestId("node-files-reveal").click();
  await expect.poll(async () => (await core.test<{ open: string[]; reveal: string[] }>("GET", "/__test/opener")).reveal.length).toBe(before.reveal.length + 1);
  const after = await core.test<{ open: string[]; reveal: string[] }>("GET", "/__test/opener");
  expect(after.open.slice(before.open.length)).toEqual([join(workdir, "AGENTS.md")]);
  expect(after.reveal.slice(before.reveal.length)).toEqual([join(workdir, "AGENTS.md")]);

  // The tree, a code file with its gutter; a theme change draws the screens anew.
  for (const scheme of ["light", "dark"] as const) {
    await page.evaluate(async (value) => (await window.__RAVO_E2E__.platform()).theme.setThemePreference(value), scheme);
    await openLocalNode();
    await page.getByTestId("node-tools-files").click();
    if ((await row("src").getAttribute("aria-expanded")) !== "true") await row("src").click();
    await row("app.ts").click();
    await expect(page.getByTestId("node-files-code")).toContainText("console.log(answer);");
    await page.mouse.move(1190, 790);
    await expect(page.getByTestId("node-files")).toHaveScreenshot(`node-files-code-${scheme}.png`);
  }
  await page.evaluate(async () => (await window.__RAVO_E2E__.platform()).theme.setThemePreference("light"));
});

test("older log lines load after the newest page, each line once", async () => {
  // An older day's file: the newest page of 500 lines no longer holds everything.
  const older = join(logFile, "..", "2026-12-31.log");
  writeFileSync(older, Array.from({ length: 600 }, (_, i) => `[08:${String(Math.floor(i / 60)).padStart(2, "0")}:${String(i % 60).padStart(2, "0")}] [INFO] [agent] old line ${i}\n`).join(""), { mode: 0o600 });
  const total = [older, logFile].map((f) => readFileSync(f, "utf8").split("\n").filter(Boolean).length).reduce((a, b) => a + b, 0);
  await page.getByTestId("node-tools-logs").click();
  await page.getByTestId("node-logs-level-all").click();
  await page.getByTestId("node-logs-refresh").click();
  const shown = page.getByTestId("node-logs-list").getByText(/^显示 \d+ 行/);
  await expect(shown).toHaveText("显示 500 行 · 还有更早的日志");
  // The level and refresh reads may still land after the first press and show
  // the newest page again; the older page is then asked for once more.
  await expect(async () => {
    if ((await shown.textContent())?.includes("还有更早的日志")) await page.getByTestId("node-logs-older").click();
    await expect(shown).toHaveText(`显示 ${total} 行`, { timeout: 2000 });
  }).toPass({ timeout: 15000 });
  await expect(page.getByTestId("node-logs-older")).toHaveCount(0);
});
