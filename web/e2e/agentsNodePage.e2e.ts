// The agents list and the node page in the signed-in main window, over the
// real core, the stand-in Hub and a stand-in node on this machine: the rows
// with their status and the local tag, the node page's overview, its
// responsibilities saved through a conflicting write, and the danger zone's
// stop, start (watched until online), refusal of a busy node and the typed
// delete confirmation; leaving with unsaved rules, a node of another
// network, a refused relay, a purged answer, a Hub without the long poll,
// the session fork and the phone-sized list's sheets.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { reloadWithHooks, sessionState, signInThroughSession } from "./harness/e2ePage";
import { hubCall, hubRequest, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { binDir, haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let page: Page;
let ann: HubAccount;
let node: ChildProcessWithoutNullStreams | undefined;
let nodeOut = "";
const ids: Record<string, string> = {};
const password = "agents-page-password-9";

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
const session = (alias: string, status: string, fields: Record<string, unknown> = {}) =>
  call("POST", "/api/standin/sessions", { network_id: ann.network, alias, status, updated_at: "2026-12-31 09:30:00", node_id: ids[alias], ...fields });
const nodeFields = (alias: string, fields: Record<string, unknown>) => call("POST", `/api/standin/nodes/${ids[alias]}/fields`, fields);
const row = (alias: string) => page.getByTestId(`agent-row-${alias}`);

async function mint(alias: string): Promise<void> {
  ids[alias] = (await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: ann.network, node_name: alias })).node_id;
}

async function setScheme(scheme: "light" | "dark"): Promise<void> {
  await page.evaluate(async (value) => (await window.__RAVO_E2E__.platform()).theme.setThemePreference(value), scheme);
}

async function openNodePage(alias: string, state = "ready"): Promise<void> {
  await row(alias).click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", state);
}

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { context: { locale: "zh-CN", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 } } }));
  await context.addInitScript(() => {
    localStorage.setItem("theme_mode_v1", "light");
    localStorage.setItem("ravo.language.v1", "zh");
    // The desktop tour a new user is offered belongs to other baselines.
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  });
  ann = await registerAccount(hub, "ann", password);
  for (const alias of ["dev-writer", "dev-reviewer", "ops-deploy", "ops-monitor", "dev-helper", "张三", "archive-bot"]) await mint(alias);
  await session("dev-writer", "working", { runtime: "codex", model: "gpt-5-codex", version: "2.5.0", hostname: "studio-mac", project_dir: "/home/ann/src/app" });
  await session("dev-reviewer", "idle", { runtime: "claude", model: "claude-sonnet", version: "2.5.0", hostname: "studio-mac" });
  await session("ops-deploy", "online", { runtime: "opencode", model: "deepseek-v3", version: "2.4.9", hostname: "build-01", files_capable: true });
  await session("ops-monitor", "offline", { runtime: "codex", hostname: "build-01" });
  await session("dev-helper", "idle", { runtime: "codex", model: "gpt-5-codex", version: "2.5.0", skills_capable: true });
  await session("张三", "failed", { runtime: "claude", health: { app_server: { ok: false } }, health_observed_ms_ago: 2000 });
  await nodeFields("dev-writer", { description: "负责：App 发版——派发构建、批签名、跑发版校验。\n什么事找我：发新版、TestFlight。", lifecycle_controllable: true, lifecycle_state: "running" });
  await nodeFields("ops-deploy", { description: "能干什么：部署与回滚" });
  await nodeFields("archive-bot", { kind: "registered", association: "none" });
  // The studio machine has a name of its own: its rows carry it as a chip.
  await call("PUT", "/api/machines/studio-mac", { alias: "工作室 Mac" });

  // dev-helper runs on this machine, reached over its socket like any local node.
  const workdir = join(core.home, "w");
  mkdirSync(workdir, { recursive: true, mode: 0o700 });
  writeFileSync(join(workdir, "AGENTS.md"), "# House rules\n", { mode: 0o600 });
  node = spawn(join(binDir, "ravo-standin-node"), ["--home", core.home, "--node-id", ids["dev-helper"], "--hub", hub.origin, "--network", ann.network, "--workdir", workdir], {
    env: { PATH: process.env.PATH ?? "/usr/bin:/bin", HOME: core.home },
  });
  node.stdout.on("data", (d) => (nodeOut += String(d)));
  node.stderr.on("data", (d) => (nodeOut += String(d)));
  await expect.poll(() => nodeOut.includes("record:"), { message: "the stand-in node came up", timeout: 10000 }).toBe(true);

  page = await core.openWindow(context, "main");
  expect(await signInThroughSession(page, hub.origin, "ann", password)).toEqual({ ok: true });
  await expect(page.getByTestId("agents-list")).toHaveAttribute("data-loaded", "1");
});

test.afterAll(async () => {
  if (node && node.exitCode === null) {
    const ended = new Promise((r) => node!.once("exit", r));
    node.kill("SIGTERM");
    await ended;
  }
  await stopSpecStack({ context, core, hub });
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("the agents tab lists the Hub's agents with their status, the local tag and the local tab", async () => {
  await expect(page.getByTestId("workspace-sidebar")).toHaveAttribute("data-kind", "agents");
  await expect(row("dev-writer").getByTestId("agent-row-status")).toHaveAttribute("data-status", "working");
  await expect(row("ops-monitor").getByTestId("agent-row-status")).toHaveAttribute("data-status", "offline");
  await expect(row("张三").getByTestId("agent-row-degraded")).toHaveText("降级 · App Server 断开");
  // The stand-in node on this machine: tagged, and the local tab offers it alone.
  await expect(row("dev-helper").getByTestId("agent-row-local")).toHaveText("本机");
  await expect(row("dev-writer").getByTestId("agent-row-local")).toHaveCount(0);
  await page.getByTestId("agents-tab-local").click();
  await expect(page.locator("[data-agent-row]")).toHaveCount(1);
  await expect(row("dev-helper")).toBeVisible();
  await page.getByTestId("agents-tab-all").click();
  await expect(page.getByTestId("agents-registered")).toContainText("archive-bot");
  await expect(page.getByTestId("agents-headline")).toHaveText("6 个 agent");
  await expect(row("dev-writer")).toContainText("工作室 Mac");
  await expect(row("ops-deploy")).not.toContainText("build-01");
  await expect(page).toHaveScreenshot("agents-list.png");
  await setScheme("dark");
  await expect(page).toHaveScreenshot("agents-list-dark.png");
  await setScheme("light");
});

test("the row menu mutes an agent's notifications and turns them on again", async () => {
  const menuItem = async (item: string) => {
    await row("ops-deploy").click({ button: "right" });
    await page.getByTestId("conversation-row-menu").locator(`[data-item="${item}"]`).click();
  };
  await row("ops-deploy").click({ button: "right" });
  await expect(page.getByTestId("conversation-row-menu").locator('[data-item="mute"]')).toHaveText("消息免打扰");
  await page.keyboard.press("Escape");
  await menuItem("mute");
  await expect(row("ops-deploy")).toContainText("ops-deploy 🔕");
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem("notify_settings_v1") ?? "{}").mutedByProfile ?? {});
  expect(Object.values(await stored())).toEqual([["ops-deploy"]]);
  await row("ops-deploy").click({ button: "right" });
  await expect(page.getByTestId("conversation-row-menu").locator('[data-item="mute"]')).toHaveText("开启提醒");
  await page.getByTestId("conversation-row-menu").locator('[data-item="mute"]').click();
  await expect(row("ops-deploy")).not.toContainText("🔕");
  expect(Object.values(await stored())).toEqual([[]]);
});

test("the node page shows the overview and saves the responsibilities through a conflicting write", async () => {
  await openNodePage("dev-writer");
  await expect(page.getByTestId("node-status")).toHaveText("工作中");
  await expect(page.getByTestId("node-description-text")).toContainText("负责：App 发版");
  await page.mouse.move(1190, 790);
  const overviewMask = () => [page.getByTestId("node-diagnostic"), page.getByTestId("node-facts").locator("dd").nth(0), page.getByTestId("node-facts").locator("dd").nth(2)];
  await expect(page).toHaveScreenshot("node-page-overview.png", { mask: overviewMask() });
  await setScheme("dark");
  await expect(page).toHaveScreenshot("node-page-overview-dark.png", { mask: overviewMask() });
  await setScheme("light");

  await page.getByTestId("node-description-edit").click();
  await page.getByTestId("node-description-input").fill("负责：App 发版\n不做：Hub 改动");
  // Someone else writes first: the page's revision is now behind.
  const other = await hubRequest(hub, ann.token, "PUT", `/api/nodes/${ids["dev-writer"]}/attrs?network_id=${ann.network}`, { base_attrs_revision: 0, description: "负责：别人写的" });
  expect(other.status).toBe(200);
  await page.getByTestId("node-description-save").click();
  await expect(page.getByTestId("node-description-result")).toHaveText("别人刚改过这个节点的信息，已读回最新的，请再保存一次");
  // The node was read again: the second save carries the stored revision.
  await page.getByTestId("node-description-save").click();
  await expect(page.getByTestId("node-description-result")).toHaveText("已保存，其他节点下次读状态就能看到");
  await expect(page.getByTestId("node-description-text")).toContainText("不做：Hub 改动");
  const nodes = await call<{ nodes: Array<{ description?: string }> }>("GET", `/api/nodes?node_id=${ids["dev-writer"]}`);
  expect(nodes.nodes[0].description).toBe("负责：App 发版\n不做：Hub 改动");
});

test("the overview names the machine and saves the node's avatar, refusing a credentialed address before sending", async () => {
  await expect(page.getByTestId("node-facts")).toContainText("工作室 Mac");
  const stored = async () => (await call<{ nodes: Array<{ avatar_url?: string | null }> }>("GET", `/api/nodes?node_id=${ids["dev-writer"]}`)).nodes[0].avatar_url ?? null;
  await page.getByTestId("node-avatar-preset-5").click();
  await page.getByTestId("node-avatar-save").click();
  await expect(page.getByTestId("node-avatar-result")).toHaveText("已保存，跨设备同步");
  expect(await stored()).toBe("/avatars/avatar-05.webp");
  await expect(page.getByTestId("node-avatar-preset-5")).toHaveAttribute("aria-pressed", "true");

  await page.getByTestId("node-avatar-url").fill("https://ann:secret@img.example/a.png");
  await page.getByTestId("node-avatar-save").click();
  await expect(page.getByTestId("node-avatar-result")).toHaveText("URL 不能含账号密码");
  expect(await stored()).toBe("/avatars/avatar-05.webp");

  await page.getByTestId("node-avatar-reset").click();
  await expect(page.getByTestId("node-avatar-result")).toHaveText("已保存，跨设备同步");
  expect(await stored()).toBeNull();
});

test("the secrets section saves a typed value into the node's store, offers the restart and deletes the key; the tasks section lists the node's tasks", async () => {
  await page.getByTestId("node-section-secrets").click();
  const secrets = page.getByTestId("node-secrets");
  await expect(secrets).toHaveAttribute("data-state", "ready");
  await expect(page.getByTestId("node-secrets-status")).toHaveText("还没有密钥");
  const typed = "ghp_nodePageTyped5Kx8Qw2";
  await page.getByTestId("node-secrets-key-input").fill("gh_token");
  await page.getByTestId("node-secrets-value-input").fill(typed);
  await page.getByTestId("node-secrets-save").click();
  // The value leaves with the request: the input is empty at once.
  await expect(page.getByTestId("node-secrets-value-input")).toHaveValue("");
  await expect(page.getByTestId("node-secrets-outcome")).toHaveText("节点已确认保存。下次完整启动生效，当前运行进程未修改。");
  await expect(page.getByTestId("node-secrets-key")).toHaveText(["GH_TOKEN本节点删除"]);
  // An online node that takes remote restarts: counted down, and cancelled.
  await expect(page.getByTestId("node-secrets-restart")).toContainText("密钥已保存。已安排重启（5 秒后生效），倒计时内可取消。（剩余");
  await page.getByTestId("node-secrets-restart-cancel").click();
  await expect(page.getByTestId("node-secrets-restart")).toHaveText("密钥已保存。此节点需要你自己重启后生效：ravo node start dev-writer");
  expect(await page.content()).not.toContain(typed);

  await page.getByTestId("node-secrets-delete").click();
  await page.getByTestId("node-secrets-delete").click();
  await expect(page.getByTestId("node-secrets-outcome")).toHaveText("节点已确认删除。下次完整启动生效，当前运行进程未修改。");
  await expect(page.getByTestId("node-secrets-status")).toHaveText("还没有密钥");

  await call("POST", "/api/standin/tasks", { network_id: ann.network, rows: [{ from_name: "ann", to_name: "dev-writer", status: "running", content: "发版 2.5.1：打包并上传", created_at: new Date(Date.now() - 60000).toISOString(), consumed_at: new Date(Date.now() - 30000).toISOString() }] });
  await page.getByTestId("node-section-tasks").click();
  await expect(page.locator("main h3").first()).toHaveText("当前任务");
  await expect(page.getByTestId("node-task-panel")).toContainText("发版 2.5.1：打包并上传");
  await page.getByTestId("node-section-overview").click();
});

test("the rules editor shows its outline and find side by side, keeps the split ratio and asks before unsaved text is left", async () => {
  await row("dev-helper").click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  await page.getByTestId("node-section-rules").click();
  const editor = page.getByTestId("node-rules-editor");
  await page.getByTestId("node-rules-mode-split").click();
  // Read from the node's own disk on this machine.
  await expect(editor).toHaveValue("# House rules\n");
  await editor.fill(
    [
      "# House rules",
      "Keep every change small and reviewed.",
      "## Build",
      "Run the build before each commit; a red build blocks the merge.",
      "## Review",
      "Every **rule** here is read at the start of a session.",
      "### Release",
      "Release notes name each rule change.",
      "",
    ].join("\n"),
  );
  await expect(page.getByTestId("node-rules-outline").getByRole("button")).toHaveText(["House rules", "Build", "Review", "Release"]);

  await editor.press("Control+f");
  await expect(page.getByTestId("node-rules-find-input")).toBeFocused();
  await page.getByTestId("node-rules-find-input").fill("rule");
  await expect(page.getByTestId("node-rules-find-count")).toHaveText("1/3");
  await page.getByTestId("node-rules-find-input").press("Enter");
  await expect(page.getByTestId("node-rules-find-count")).toHaveText("2/3");
  // The editor's selection is the current match.
  expect(await editor.evaluate((el: HTMLTextAreaElement) => el.value.slice(el.selectionStart, el.selectionEnd))).toBe("rule");
  await page.mouse.move(1190, 790);
  await expect(page.getByTestId("node-rules")).toHaveScreenshot("node-rules-split.png");

  await page.getByTestId("node-rules-divider").press("ArrowRight");
  expect(await page.evaluate(() => localStorage.getItem("rules_split_ratio_v1"))).toBe("0.5500");
  await page.getByTestId("node-rules-find-input").press("Escape");
  await expect(page.getByTestId("node-rules-find")).toHaveCount(0);

  // Leaving with unsaved text asks; staying keeps it, discarding reads the node's file again later.
  await page.getByTestId("node-section-logs").click();
  await page.getByTestId("node-leave-stay").click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-section", "rules");
  await expect(editor).toHaveValue(/## Review/);
  await page.getByTestId("node-section-logs").click();
  await page.getByTestId("node-leave-go").click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-section", "logs");
  await page.getByTestId("node-section-rules").click();
  await expect(editor).toHaveValue("# House rules\n");
  await page.getByTestId("node-section-overview").click();
  await expect(page.getByTestId("node-leave-confirm")).toHaveCount(0);
  await openNodePage("dev-writer");
});

test("the rules editor and the logs fill the node page's height instead of scrolling with it", async () => {
  await row("dev-helper").click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  const nodePage = page.getByTestId("node-page");
  const fits = () => nodePage.evaluate((el) => el.scrollHeight <= el.clientHeight + 1);
  const gapBelow = async (testId: string) => {
    const pageBox = (await nodePage.boundingBox())!;
    const box = (await page.getByTestId(testId).boundingBox())!;
    return { gap: pageBox.y + pageBox.height - (box.y + box.height), height: box.height };
  };
  await page.getByTestId("node-section-rules").click();
  await page.getByTestId("node-rules-mode-edit").click();
  await expect(page.getByTestId("node-rules-editor")).toHaveValue("# House rules\n");
  await expect(nodePage).toHaveAttribute("data-fill", "1");
  expect(await fits()).toBe(true);
  const rules = await gapBelow("node-rules-editor");
  expect(rules.gap).toBeLessThan(40);
  expect(rules.height).toBeGreaterThan(300);

  await page.getByTestId("node-section-logs").click();
  await expect(page.getByTestId("node-logs")).toBeVisible();
  expect(await fits()).toBe(true);
  // A section of its own length scrolls with the page as before.
  await page.getByTestId("node-section-overview").click();
  await expect(nodePage).not.toHaveAttribute("data-fill", "1");
  await openNodePage("dev-writer");
});

test("the skill library installs a published skill on the node and waits for the node's answer", async () => {
  await call("POST", `/api/skills?network_id=${ann.network}`, { name: "Code review", slug: "code-review", version: "0.3.0", description: "Reviews a change before it lands", content: "# Review\n", network_id: ann.network });
  await row("dev-helper").click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  await page.getByTestId("node-section-skills").click();
  const library = page.getByTestId("node-skill-library");
  await expect(library.getByTestId("node-skill-library-row")).toHaveCount(1);
  await library.getByTestId("node-skill-library-search").fill("nothing like it");
  await expect(library).toContainText("暂无可安装的已发布技能");
  await library.getByTestId("node-skill-library-search").fill("REVIEWS");
  await library.getByTestId("node-skill-install").click();
  await expect(library.getByTestId("node-skill-install")).toHaveText("安装中…");
  await expect(library.getByTestId("node-skill-library-message")).toHaveText("已安装「Code review」（installed code-review）");
  await expect(library.getByTestId("node-skill-install")).toHaveText("安装");
  await page.mouse.move(1190, 790);
  await expect(page.getByTestId("node-skills")).toHaveScreenshot("node-skill-library.png");
  await openNodePage("dev-writer");
});

test("a remote node's project file is read through the Hub, which relays the request to the node", async () => {
  await call("POST", "/api/standin/node-disk", { node_id: ids["ops-deploy"], files: { "README.md": "# Deploy\n\nRoll back with care.\n", "scripts/deploy.sh": "echo deploy\n" } });
  await call("DELETE", "/api/standin/requests");
  await openNodePage("ops-deploy");
  await page.getByTestId("node-section-files").click();
  const file = (name: string) => page.locator(`[data-testid="node-files-row"][data-name="${name}"]`);
  await expect(file("scripts")).toBeVisible();
  await file("README.md").click();
  await expect(page.getByTestId("node-files-markdown")).toContainText("Roll back with care.");
  // Each answer was waited for on the Hub's long poll.
  const logged = (await call<{ requests: Array<{ path: string }> }>("GET", "/api/standin/requests")).requests;
  expect(logged.filter((r) => r.path.startsWith("/api/rules-file-results/")).length).toBeGreaterThanOrEqual(2);
  await openNodePage("dev-writer");
});

test("leaving the node page for another screen with unsaved rules asks first", async () => {
  await row("dev-helper").click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  await page.getByTestId("node-section-rules").click();
  const editor = page.getByTestId("node-rules-editor");
  await expect(editor).toHaveValue("# House rules\n");
  await editor.fill("# House rules\nA rule not saved yet.\n");
  // Another agent's conversation from the list beside the page.
  await row("dev-reviewer").click();
  await expect(page.getByTestId("node-leave-confirm")).toBeVisible();
  await page.getByTestId("node-leave-stay").click();
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-section", "rules");
  await expect(editor).toHaveValue(/not saved yet/);
  await row("dev-reviewer").click();
  await page.getByTestId("node-leave-go").click();
  await expect(page.getByTestId("node-page")).toHaveCount(0);
  await expect.poll(async () => (await sessionState(page)).screen).toBe("chat");
  await openNodePage("dev-writer");
});

test("a node whose status row names another network is read again in that network", async () => {
  const { network_id: partners } = await call<{ network_id: string }>("POST", "/api/standin/networks", { name: "partners" });
  ids["partner-writer"] = (await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: partners, node_name: "partner-writer" })).node_id;
  await nodeFields("partner-writer", { description: "负责：合作方的发版。" });
  // Listed in ann's network, naming the partners' network as its own.
  await session("partner-writer", "online", { runtime: "codex", row_network_id: partners });
  await call("DELETE", "/api/standin/requests");
  await page.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "nodeDetail", alias: "partner-writer" }));
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", "ready");
  // Only the second read, in the partners' network, finds the node and its text.
  await expect(page.getByTestId("node-description-text")).toContainText("负责：合作方的发版。");
  const reads = (await call<{ requests: Array<{ path: string; query: unknown }> }>("GET", "/api/standin/requests?path=/api/nodes")).requests;
  expect(reads.some((r) => JSON.stringify(r.query).includes(partners))).toBe(true);
  await openNodePage("dev-writer");
});

test("a node that refuses its logs shows why instead of lines", async () => {
  await session("ops-deploy", "online", { runtime: "opencode", model: "deepseek-v3", version: "2.4.9", hostname: "build-01", files_capable: true, logs_capable: true });
  await call("POST", "/api/standin/relay-refusals", { node_id: ids["ops-deploy"], tool: "tail_node_logs", error: "logs_permission_denied" });
  try {
    await openNodePage("ops-deploy");
    await page.getByTestId("node-section-logs").click();
    await expect(page.getByTestId("node-logs-error")).toHaveText("只有节点的所有者或网络管理员可以查看运行日志");
    await expect(page.getByTestId("node-logs-line")).toHaveCount(0);
  } finally {
    await call("POST", "/api/standin/relay-refusals", { node_id: ids["ops-deploy"], tool: "tail_node_logs", error: null });
  }
  await page.getByTestId("node-section-overview").click();
  await openNodePage("dev-writer");
});

test("a Hub without the long-poll route is asked for the node's answer instead", async () => {
  await call("POST", "/api/standin/node-disk", { node_id: ids["ops-deploy"], files: { "NOTES.md": "# Notes\n\nPolled, not held.\n" } });
  await call("POST", "/api/standin/relay-refusals", { long_poll_status: 404 });
  await call("DELETE", "/api/standin/requests");
  try {
    await openNodePage("ops-deploy");
    await page.getByTestId("node-section-files").click();
    await page.locator('[data-testid="node-files-row"][data-name="NOTES.md"]').click();
    await expect(page.getByTestId("node-files-markdown")).toContainText("Polled, not held.");
    // The long poll was tried and refused; the answer came through the result tool.
    const logged = (await call<{ requests: Array<{ path: string; status: number | null }> }>("GET", "/api/standin/requests")).requests;
    const polls = logged.filter((r) => r.path.startsWith("/api/rules-file-results/"));
    expect(polls.length).toBeGreaterThan(0);
    expect(polls.every((r) => r.status === 404)).toBe(true);
  } finally {
    await call("POST", "/api/standin/relay-refusals", { long_poll_status: null });
  }
  await page.getByTestId("node-section-overview").click();
  await openNodePage("dev-writer");
});

test("a rules answer purged before it was read asks for a new read", async () => {
  await call("POST", "/api/standin/node-disk", { node_id: ids["ops-deploy"], rules: "# Deploy rules\n" });
  await call("POST", "/api/standin/relay-refusals", { node_id: ids["ops-deploy"], purge: true });
  try {
    await openNodePage("ops-deploy");
    await page.getByTestId("node-section-rules").click();
    await expect(page.getByTestId("node-rules-status")).toHaveText("内容已过期，请点「重新读取」");
  } finally {
    await call("POST", "/api/standin/relay-refusals", { node_id: ids["ops-deploy"], purge: false });
  }
  await page.getByTestId("node-rules-reread").click();
  await expect(page.getByTestId("node-rules-editor")).toHaveValue("# Deploy rules\n");
  await page.getByTestId("node-section-overview").click();
  await openNodePage("dev-writer");
});

test("a rules save that meets the node's earlier request still in flight waits for it and asks to save again", async () => {
  await call("POST", "/api/standin/node-disk", { node_id: ids["ops-deploy"], rules: "# Deploy rules\n" });
  await openNodePage("ops-deploy");
  await page.getByTestId("node-section-rules").click();
  const editor = page.getByTestId("node-rules-editor");
  await expect(editor).toHaveValue("# Deploy rules\n");
  const hold = (on: boolean) => call("POST", "/api/standin/relay-refusals", { node_id: ids["ops-deploy"], hold: on });
  await hold(true);
  try {
    // Another client's read reaches the node first and stays unanswered.
    await call("POST", "/mcp", { jsonrpc: "2.0", id: 1, method: "tools/call", params: { name: "read_node_rules_file", arguments: { network_id: ann.network, node_id: ids["ops-deploy"] } } });
    await editor.fill("# Deploy rules\n\nRoll back first.\n");
    await page.getByTestId("node-rules-save").click();
    await expect(page.getByTestId("node-rules-save")).toHaveText("保存中…");
  } finally {
    await hold(false);
  }
  await expect(page.getByTestId("node-rules-status")).toHaveText("上一条请求已结束，请再点一次保存");
  // Nothing was written meanwhile: the text is still the user's, waiting.
  await expect(editor).toHaveValue("# Deploy rules\n\nRoll back first.\n");
  await page.getByTestId("node-rules-save").click();
  await expect(page.getByTestId("node-rules-status")).toContainText("已保存到节点工作目录");
  await page.getByTestId("node-rules-reread").click();
  await expect(editor).toHaveValue("# Deploy rules\n\nRoll back first.\n");
  await page.getByTestId("node-section-overview").click();
  await openNodePage("dev-writer");
});

test("an OpenCode node's session fork opens the creation screen, from its node page and its conversation", async () => {
  await session("ops-deploy", "online", { runtime: "opencode", model: "deepseek-v3", version: "2.4.9", hostname: "build-01", files_capable: true, logs_capable: true, session_id: "ses_ops1" });
  await openNodePage("ops-deploy");
  await page.getByTestId("node-section-overview").click();
  await page.getByTestId("node-session-fork").click();
  await expect.poll(async () => (await sessionState(page)).screen).toBe("quickCreate");
  // The conversation's info panel offers the same fork.
  await page.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "chat", alias: "ops-deploy" }));
  await page.getByTestId("chat-info-toggle").click();
  await page.getByTestId("chat-info-fork").click();
  await expect.poll(async () => (await sessionState(page)).screen).toBe("quickCreate");
  await openNodePage("dev-writer");
});

test("with the Hub's status and nodes failing, a node of this machine still shows its logs here instead of a failed page", async () => {
  // The Hub answers neither its status nor its nodes: nothing cached names the node.
  for (const path of ["/api/status", "/api/nodes"]) await call("POST", "/api/standin/faults", { method: "GET", path, status: 503, times: 1000 });
  try {
    await reloadWithHooks(page);
    await expect(row("dev-helper")).toBeVisible();
    await expect(row("dev-helper").getByTestId("agent-row-local")).toHaveText("本机");
    await openNodePage("dev-helper", "error");
    await expect(page.getByTestId("node-offline-logs")).toHaveText("节点离线了，下面是它这台电脑上的日志");
    await expect(page.getByTestId("node-page")).not.toContainText("加载失败");
    await expect(page.getByTestId("node-logs")).toHaveAttribute("data-source", "local");
  } finally {
    await hubRequest(hub, ann.token, "DELETE", "/api/standin/faults");
  }
  await reloadWithHooks(page);
  await expect(page.getByTestId("agents-list")).toHaveAttribute("data-loaded", "1");
});

test("a phone-sized window's agents list picks the row menu and the grouping from sheets", async () => {
  await page.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "agents" }));
  await page.setViewportSize({ width: 360, height: 740 });
  try {
    await page.getByTestId("agents-group-open").click();
    const groups = page.getByTestId("agents-group-sheet");
    await groups.locator('[data-group="status"]').click();
    await expect(groups).toHaveCount(0);
    await expect(page.getByTestId("agents-headline")).toContainText("按在线态");
    await page.getByTestId("agents-group-open").click();
    await groups.locator('[data-group="department"]').click();

    await row("dev-writer").click({ button: "right" });
    const sheet = page.getByTestId("agents-row-sheet");
    await expect(sheet).toHaveAttribute("aria-label", "dev-writer");
    await expect(page.getByTestId("conversation-row-menu")).toHaveCount(0);
    await page.mouse.move(5, 5);
    await expect(page).toHaveScreenshot("agents-list-phone-row-sheet.png");
    await sheet.locator('[data-item="detail"]').click();
    await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", "ready");
  } finally {
    await page.setViewportSize({ width: 1200, height: 800 });
  }
  await openNodePage("dev-writer");
});

test("a narrow node page picks its section and its further actions from sheets", async () => {
  await page.setViewportSize({ width: 900, height: 800 });
  try {
    await expect(page.getByTestId("node-section-picker")).toBeVisible();
    await page.getByTestId("node-section-picker").click();
    const sheet = page.getByTestId("node-section-sheet");
    await expect(sheet.getByRole("button", { name: "概览，当前分区" })).toBeVisible();
    await page.mouse.move(5, 795);
    await expect(sheet).toHaveScreenshot("node-section-sheet.png");
    await sheet.getByTestId("node-sheet-section-danger").click();
    await expect(sheet).toHaveCount(0);
    await expect(page.getByTestId("node-page")).toHaveAttribute("data-section", "danger");

    await page.getByTestId("node-more-open").click();
    await expect(page.getByTestId("node-more-sheet")).toContainText("复制别名");
    await page.keyboard.press("Escape");
    await expect(page.getByTestId("node-more-sheet")).toHaveCount(0);

    // While the rules editor has the keyboard, the narrow page gives it the header's room.
    await page.getByTestId("node-section-picker").click();
    await page.getByTestId("node-sheet-section-rules").click();
    await page.getByTestId("node-rules-mode-edit").click();
    await page.getByTestId("node-rules-editor").focus();
    await expect(page.getByTestId("node-header")).toHaveCount(0);
    await page.getByTestId("node-rules-editor").blur();
    await expect(page.getByTestId("node-header")).toBeVisible();
  } finally {
    await page.setViewportSize({ width: 1200, height: 800 });
  }
  await page.getByTestId("node-section-overview").click();
});

test("the danger zone stops and starts a node with confirmation, refuses a busy one and asks for the alias to delete", async () => {
  await page.getByTestId("node-section-danger").click();
  const message = page.getByTestId("node-lifecycle-message");
  const confirm = page.getByTestId("node-lifecycle-confirm-go");

  await nodeFields("dev-writer", { standin_in_flight_count: 2 });
  await page.getByTestId("node-stop").click();
  await confirm.click();
  await expect(message).toHaveText("节点仍有 2 个处理中任务，未强制操作");
  await nodeFields("dev-writer", { standin_in_flight_count: 0 });

  await page.getByTestId("node-stop").click();
  await expect(page.getByTestId("node-lifecycle-confirm")).toContainText("目标：dev-writer。请求提交后请等待节点状态刷新。");
  await confirm.click();
  await expect(message).toHaveText("停止请求已提交");
  // The Hub now holds the node stopped: only a start is offered.
  await expect(page.getByTestId("node-start")).toBeVisible();
  await expect(page.getByTestId("node-stop")).toBeDisabled();

  await page.getByTestId("node-start").click();
  await confirm.click();
  await expect(message).toHaveText("启动请求已提交，正在等节点上线…");
  await expect.poll(async () => (await call<{ nodes: Array<{ lifecycle_state?: string }> }>("GET", `/api/nodes?node_id=${ids["dev-writer"]}`)).nodes[0].lifecycle_state).toBe("starting");
  // The daemon brings it up; the next read of the page sees it online.
  await nodeFields("dev-writer", { lifecycle_state: "running" });
  await expect(message).toHaveText("节点已上线。", { timeout: 15000 });
  await expect(message).toHaveAttribute("data-tone", "success");

  await page.getByTestId("node-delete").click();
  await expect(confirm).toBeDisabled();
  await page.getByTestId("node-delete-confirm-input").fill("dev-write");
  await expect(confirm).toBeDisabled();
  await page.getByTestId("node-delete-confirm-input").fill("dev-writer");
  await expect(confirm).toBeEnabled();
  await page.getByTestId("node-lifecycle-confirm").getByRole("button", { name: "返回" }).click();
  await expect(page.getByTestId("node-lifecycle-confirm")).toHaveCount(0);
});

test("the node page overview at 1080 and 700 wide", async () => {
  await page.getByTestId("node-section-overview").click();
  const mask = () => [page.getByTestId("node-diagnostic"), page.getByTestId("node-facts").locator("dd").nth(0), page.getByTestId("node-facts").locator("dd").nth(2)];
  try {
    for (const width of [1080, 700]) {
      await page.setViewportSize({ width, height: 800 });
      await expect(page.getByTestId(width < 860 ? "phone-layout" : "desktop-shell")).toBeVisible();
      await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", "ready");
      await page.mouse.move(width - 5, 795);
      await expect(page).toHaveScreenshot(`node-page-overview-${width}.png`, { mask: mask() });
    }
  } finally {
    await page.setViewportSize({ width: 1200, height: 800 });
  }
});

test("drafts on the node page survive the window crossing into the narrow layout and back", async () => {
  const typed = "负责：还没写完的职责";
  const input = page.getByTestId("node-description-input");
  const machine = page.getByTestId("node-machine-alias").locator("input");
  await page.getByTestId("node-description-edit").click();
  await input.fill(typed);
  await machine.fill("未保存的别名");
  try {
    for (const width of [700, 1200]) {
      await page.setViewportSize({ width, height: 800 });
      await expect(page.getByTestId(width < 860 ? "phone-layout" : "desktop-shell")).toBeVisible();
      await expect(input).toHaveValue(typed);
      await expect(machine).toHaveValue("未保存的别名");
    }
  } finally {
    await page.setViewportSize({ width: 1200, height: 800 });
  }
  // Closed and opened again, the editor starts from the stored text.
  await page.getByTestId("node-description").getByRole("button", { name: "取消" }).click();
  await page.getByTestId("node-description-edit").click();
  await expect(input).toHaveValue(/不做：Hub 改动/);
  await page.getByTestId("node-description").getByRole("button", { name: "取消" }).click();
  await machine.fill("");

  // Unsaved rules cross as well, over the read the new view starts with.
  await row("dev-helper").click({ button: "right" });
  await page.getByTestId("conversation-row-menu").locator('[data-item="detail"]').click();
  await page.getByTestId("node-section-rules").click();
  const rules = page.getByTestId("node-rules-editor");
  await expect(rules).toHaveValue(/House rules/);
  const original = await rules.inputValue();
  await rules.fill(`${original}An unsaved rule.\n`);
  try {
    await page.setViewportSize({ width: 700, height: 800 });
    await expect(page.getByTestId("phone-layout").getByTestId("node-page")).toHaveAttribute("data-section", "rules");
    await expect(page.getByTestId("node-rules-status")).toHaveCount(0);
  } finally {
    await page.setViewportSize({ width: 1200, height: 800 });
  }
  await expect(page.getByTestId("desktop-shell").getByTestId("node-page")).toHaveAttribute("data-section", "rules");
  await expect(page.getByTestId("node-rules-status")).toHaveCount(0);
  await expect(rules).toHaveValue(`${original}An unsaved rule.\n`);
  await rules.fill(original);
  await openNodePage("dev-writer");
});

test("the node-info view a conversation opens offers restart and stop only", async () => {
  await page.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "nodeInfo", alias: "dev-writer" }));
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-state", "ready");
  await page.getByTestId("node-section-danger").click();
  await expect(page.getByTestId("node-restart")).toBeVisible();
  await expect(page.getByTestId("node-stop")).toBeVisible();
  await expect(page.getByTestId("node-delete")).toHaveCount(0);
  await expect(page.getByTestId("node-start")).toHaveCount(0);
});

test("a node page asked to open at the rules opens there", async () => {
  await page.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "nodeDetail", alias: "ops-deploy", focusRules: true }));
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-section", "rules");
});

test("agent rows carry their runtime quotas and token usage, read once for the whole list", async () => {
  const observed = new Date(Date.now() - 60_000).toISOString();
  const inHours = (h: number) => new Date(Date.now() + h * 3_600_000).toISOString();
  await session("dev-writer", "working", {
    runtime: "codex",
    model: "gpt-5-codex",
    version: "2.5.0",
    hostname: "studio-mac",
    project_dir: "/home/ann/src/app",
    codex_quota: { observed_at: observed, plan: "plus", windows: [{ window_minutes: 300, remaining_pct: 3, resets_at: inHours(2) }, { window_minutes: 10080, remaining_pct: 64, resets_at: inHours(72) }] },
  });
  await session("dev-reviewer", "idle", { runtime: "antigravity", model: "gemini-3-pro", version: "2.5.0", hostname: "studio-mac", agy_quota: { status: "ok", observed_at: observed, weekly_remaining_pct: 18, weekly_reset_at: inHours(50), groups: [] } });
  const usage = (alias: string, hours_ago: number, input_tokens: number, output_tokens: number) => ({ node_id: ids[alias], alias, model: "m", hours_ago, input_tokens, output_tokens });
  await call("POST", "/api/standin/token-usage", {
    network_id: ann.network,
    rows: [usage("dev-writer", 2, 900_000, 340_000), usage("dev-writer", 60, 2_000_000, 500_000), usage("ops-deploy", 3, 12_000, 3_400), usage("dev-reviewer", 3, 50_000, 1_000)],
  });
  await page.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "agents" }));
  await call("DELETE", "/api/standin/requests");
  // A fresh page: the list and its usage index read from scratch.
  await reloadWithHooks(page);
  await expect(page.getByTestId("agents-list")).toHaveAttribute("data-loaded", "1");
  const quota = row("dev-writer").getByTestId("agent-row-quota-codex");
  await expect(quota).toHaveText("剩余 3%");
  await expect(quota).toHaveAttribute("data-tone", "warning");
  await expect(quota).toHaveAttribute("title", "Codex · 5h 3% · 本周 64% · Plus");
  await expect(row("dev-writer").getByTestId("agent-row-usage")).toHaveText("7d 3.7M");
  await expect(row("dev-writer").getByTestId("agent-row-usage")).toHaveAttribute("title", "Token 用量 · 24h 1.2M · 7d 3.7M");
  await expect(row("ops-deploy").getByTestId("agent-row-usage")).toHaveText("7d 15.4K");
  // Antigravity's own quota replaces both the Codex numbers and the token count.
  await expect(row("dev-reviewer").getByTestId("agent-row-quota-agy")).toHaveText("周余 18%");
  await expect(row("dev-reviewer").getByTestId("agent-row-usage")).toHaveCount(0);
  await expect(row("ops-monitor").getByTestId("agent-row-usage")).toHaveCount(0);
  const { requests } = await call<{ requests: unknown[] }>("GET", "/api/standin/requests?path=%2Fapi%2Ftoken-usage");
  expect(requests.length).toBeGreaterThan(0);
  expect(requests.length).toBeLessThanOrEqual(2);
  await page.mouse.move(1190, 790);
  await expect(page.getByTestId("workspace-sidebar")).toHaveScreenshot("agents-list-badges.png");

  // The Codex badge opens the node's runtime section, not its chat.
  await quota.focus();
  await page.keyboard.press(" ");
  await expect(page.getByTestId("node-page")).toHaveAttribute("data-section", "model");
});
