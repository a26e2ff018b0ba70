// Reply progress in a real page over the real core, the stand-in Hub and the
// stand-in node: a turn of a node on this machine shows its steps as they
// stream and Stop ends it through the node's own socket; a queued reply
// shows its receipt, cancels once, and a stale receipt changes nothing; a
// failed reply that is a provider's refusal gets its card; a turn the Hub
// reports stops through the Hub, confirmed by its answer or by polling; an
// agent falling idle offers back the messages it never started.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { join } from "node:path";
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { mount, signInAndSave } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { binDir, haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";
import { CODEX_PREFIX, IDLE_SHORT_END, IDLE_SHORT_MID } from "../src/features/chat/progress/waitReports";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let alice: HubAccount;
let profileId: string;
let node: ChildProcessWithoutNullStreams;
let nodeOut = "";
const password = "chat-progress-password-9";
const RECEIPT = "0b9f5b8e-2c1d-4f3a-9e8d-7c6b5a4f3e2d";
const CLOCK = new Date("2026-03-12T10:00:05+08:00");
const hubTime = (ms: number) => new Date(ms).toISOString().slice(0, 19).replace("T", " ");

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, alice.token, method, path, body);
const seedTasks = (rows: Array<Record<string, unknown>>) => call("POST", "/api/standin/tasks", { network_id: alice.network, rows });
const cfg = () => ({ serverUrl: hub.origin, token: alice.token, networkId: alice.network, profileId, username: alice.username });
const send = (line: string) => node.stdin.write(`${line}\n`);

async function waitForNode(text: string): Promise<void> {
  await expect.poll(() => nodeOut.includes(text), { message: `the stand-in node: ${text}` }).toBe(true);
}

async function schemeContext(browser: Browser, scheme: "light" | "dark"): Promise<BrowserContext> {
  const ctx = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai" });
  await ctx.addInitScript((mode) => {
    localStorage.setItem("theme_mode_v1", mode);
    localStorage.setItem("ravo.language.v1", "zh");
  }, scheme);
  return ctx;
}

async function openChat(page: Page, alias: string) {
  await mount(page, "chat", { cfg: cfg(), alias });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
}

test.beforeAll(async ({ browser }) => {
  // The turn tools let a Hub-side stop reach the stand-in's send_message.
  ({ core, hub, context } = await startSpecStack(browser, { hubEnv: { TESSIVA_STANDIN_TURN_TOOLS: "1" } }));
  alice = await registerAccount(hub, "alice", password);
  const minted = await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: alice.network, node_name: "helper" });
  node = spawn(join(binDir, "ravo-standin-node"), ["--home", core.home, "--node-id", minted.node_id, "--hub", hub.origin, "--network", alice.network], {
    env: { PATH: process.env.PATH ?? "/usr/bin:/bin", HOME: core.home },
  });
  node.stdout.on("data", (d) => (nodeOut += String(d)));
  node.stderr.on("data", (d) => (nodeOut += String(d)));
  await waitForNode("record:");
  const main = await core.openWindow(context, "main");
  ({ profileId } = await signInAndSave(main, hub.origin, "alice", password));
  await main.close();
});

test.afterAll(async () => {
  if (node && node.exitCode === null) {
    const ended = new Promise((r) => node.once("exit", r));
    node.kill("SIGTERM");
    await ended;
  }
  await stopSpecStack({ context, core, hub });
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

const turnView = (page: Page) => page.getByTestId("chat-process");
const steps = (page: Page) => page.getByTestId("chat-process-step");

test("a turn of the node on this machine shows its steps live (light baseline)", async ({ browser }) => {
  await seedTasks([{ task_id: "t-live", from_name: alice.username, to_name: "helper", content: "看看项目里有哪些文件", status: "running", created_at: hubTime(CLOCK.getTime() - 60_000) }]);
  send("begin t-live");
  await waitForNode("turn t-live running");
  const ctx = await schemeContext(browser, "light");
  try {
    const page = await core.openWindow(ctx, "main");
    await page.clock.install({ time: CLOCK });
    await openChat(page, "helper");
    await expect(turnView(page)).toHaveAttribute("data-status", "running");
    await expect(turnView(page)).toHaveAttribute("data-source", "local_ipc");
    await expect(steps(page).filter({ hasText: "命令输出" })).toBeVisible();
    // A step the node reports now arrives while the page is open.
    send('event tool_start {"tool":"read_file","call_id":"c-9","path":"src/app.ts"}');
    await expect(steps(page).filter({ hasText: "正在读取文件 app.ts" })).toHaveAttribute("data-status", "running");
    await expect(steps(page)).toHaveCount(3);
    await page.getByTestId("chat-composer").blur();
    await expect(page).toHaveScreenshot("chat-process-running-zh-light.png");
  } finally {
    await ctx.close();
  }
});

test("Stop ends the turn through the node's socket, not the Hub (dark baseline)", async ({ browser }) => {
  await call("DELETE", "/api/standin/mcp-messages");
  const ctx = await schemeContext(browser, "dark");
  try {
    const page = await core.openWindow(ctx, "main");
    await page.clock.install({ time: CLOCK });
    await openChat(page, "helper");
    await expect(steps(page).filter({ hasText: "正在读取文件 app.ts" })).toBeVisible();
    await page.getByTestId("chat-composer").blur();
    await expect(page).toHaveScreenshot("chat-process-running-zh-dark.png");
    await page.getByTestId("chat-process-stop").click();
    await expect(turnView(page)).toHaveAttribute("data-status", "interrupted");
    await expect(page.getByTestId("chat-process-note")).toHaveText("已停止");
    await expect(page.getByTestId("chat-process-summary")).toContainText("已停止");
    const hubControls = (await call<{ messages: Array<{ control: string | null }> }>("GET", "/api/standin/mcp-messages")).messages.filter((m) => m.control);
    expect(hubControls).toEqual([]);
  } finally {
    await ctx.close();
  }
});

test("a queued reply shows its receipt and cancels once; a stale receipt changes nothing; a provider refusal gets its card", async () => {
  const now = Date.now();
  const receipt = (id: string) => ({ version: 1, phase: "waiting", queued_at: hubTime(now - 180_000), reported_at: hubTime(now - 60_000), deadline_at: hubTime(now + 1_800_000), receipt_id: id, guarded: true, waiting_ahead: 2 });
  await seedTasks([
    { task_id: "q-1", from_name: alice.username, to_name: "worker", content: "整理一下本周的周报", status: "queued", queue: receipt(RECEIPT), created_at: hubTime(now - 180_000) },
    { task_id: "q-2", from_name: alice.username, to_name: "worker", content: "再查一下发布清单", status: "queued", queue: receipt(RECEIPT.replace("0b9f", "1c0a")), created_at: hubTime(now - 170_000) },
    { task_id: "e-1", from_name: alice.username, to_name: "worker", content: "翻译这段话", status: "failed", result: "Error: invalid_api_key (provider rejected the key)", created_at: hubTime(now - 160_000) },
  ]);
  await call("DELETE", "/api/standin/requests");
  const page = await core.openWindow(context, "main");
  await openChat(page, "worker");
  const notice = (id: string) => page.locator(`[data-testid="chat-row"][data-task-id="${id}"] [data-testid="chat-queue-notice"]`);
  await expect(notice("q-1")).toHaveAttribute("data-headline", "chat.queue.waiting");
  await expect(notice("q-1")).toContainText("2 ahead at the last update");

  await notice("q-1").getByTestId("chat-queue-cancel").click();
  const yes = notice("q-1").getByTestId("chat-queue-yes");
  // A double click is one request: the button is disabled while it runs.
  await yes.dblclick();
  await expect(notice("q-1").getByTestId("chat-queue-result")).toHaveAttribute("data-result", "cancelled");
  const cancels = (await call<{ requests: Array<{ method: string }> }>("GET", `/api/standin/requests?path=${encodeURIComponent("/api/tasks/q-1/queue/cancel")}`)).requests.filter((r) => r.method === "POST");
  expect(cancels).toHaveLength(1);
  expect(((await call<{ task: { status: string } }>("GET", "/api/tasks/q-1")).task).status).toBe("cancelled");

  // The node moved the delivery meanwhile: the Hub refuses the old receipt.
  await call("POST", "/api/standin/faults", { path: "/api/tasks/q-2/queue/cancel", method: "POST", status: 409, body_text: JSON.stringify({ ok: false, error: "receipt_mismatch" }), times: 1 });
  await notice("q-2").getByTestId("chat-queue-cancel").click();
  await notice("q-2").getByTestId("chat-queue-yes").click();
  await expect(notice("q-2").getByTestId("chat-queue-result")).toHaveText("The status changed. No action taken.");
  expect(((await call<{ task: { status: string } }>("GET", "/api/tasks/q-2")).task).status).toBe("queued");

  const card = page.locator('[data-testid="chat-row"][data-task-id="e-1"] [data-testid="chat-provider-error"]');
  await expect(card).toHaveAttribute("data-kind", "auth_invalid");
  await expect(card).toContainText("Key rejected");
  await page.close();
});

test("a runtime's timeout report for this task reads as a notice; the same report naming another task stays as written", async () => {
  const now = Date.now();
  const report = (id: string) => `${CODEX_PREFIX}任务 ${id}${IDLE_SHORT_MID}900${IDLE_SHORT_END}`;
  await seedTasks([
    { task_id: "w-1", from_name: alice.username, to_name: "coder", content: "重构登录模块", status: "failed", result: report("w-1"), created_at: hubTime(now - 120_000) },
    { task_id: "w-2", from_name: alice.username, to_name: "coder", content: "补上单元测试", status: "failed", result: report("w-1"), created_at: hubTime(now - 60_000) },
  ]);
  const page = await core.openWindow(context, "main");
  await openChat(page, "coder");
  const answer = (id: string) => page.locator(`[data-testid="chat-row"][data-task-id="${id}"] [data-testid="chat-answer"]`);
  const notice = answer("w-1").getByTestId("chat-wait-notice");
  await expect(notice).toHaveAttribute("data-kind", "idle");
  await expect(notice).toContainText("Reply timed out");
  await expect(notice).toContainText("No update from Codex for 15 min.");
  await expect(answer("w-1")).not.toContainText(IDLE_SHORT_END);
  await notice.getByTestId("chat-wait-notice-toggle").click();
  await expect(answer("w-1")).toContainText(IDLE_SHORT_END);
  await expect(answer("w-2").getByTestId("chat-wait-notice")).toHaveCount(0);
  await expect(answer("w-2")).toContainText(IDLE_SHORT_END);
  await page.close();
});

test("a task a node handed to another shows the receiving node's progress", async () => {
  const now = Date.now();
  await seedTasks([
    {
      task_id: "p-1",
      from_name: alice.username,
      from_node_id: "node-planner",
      to_name: "reviewer",
      content: "审一下登录模块的改动",
      status: "running",
      stage: "tool",
      detail: "Edit src/login/app.ts",
      created_at: hubTime(now - 90_000),
      started_at: hubTime(now - 80_000),
      stage_updated_at: hubTime(now - 5_000),
    },
  ]);
  const page = await core.openWindow(context, "main");
  await openChat(page, "reviewer");
  const card = page.locator('[data-testid="chat-row"][data-task-id="p-1"] [data-testid="chat-peer-card"]');
  await expect(card).toHaveAttribute("data-activity", "tool");
  await expect(card.getByTestId("chat-peer-activity")).toHaveText("Using a tool · Edit file · app.ts");
  await expect(card).toHaveScreenshot("peer-card.png");
  await card.getByTestId("chat-peer-toggle").click();
  await expect(card.getByTestId("chat-peer-timeline").locator("li")).toHaveText([/Created$/, /Started$/, /Latest update$/]);
  await page.close();
});

test("a waiting message moves to an idle node of the network, once", async () => {
  const now = Date.now();
  const second = await call<{ node_id: string }>("POST", "/api/auth/node-token", { network_id: alice.network, node_name: "second" });
  await call("POST", "/api/standin/sessions", { network_id: alice.network, alias: "second", status: "idle", node_id: second.node_id });
  const receipt = { version: 1, phase: "attention", actions: ["transfer"], queued_at: hubTime(now - 240_000), reported_at: hubTime(now - 30_000), deadline_at: hubTime(now + 1_200_000), receipt_id: RECEIPT.replace("0b9f", "2d1b"), guarded: true };
  await seedTasks([{ task_id: "m-1", from_name: alice.username, to_name: "mover", content: "把报表发给财务", status: "queued", queue: receipt, created_at: hubTime(now - 240_000) }]);
  const page = await core.openWindow(context, "main");
  await openChat(page, "mover");
  const notice = page.locator('[data-testid="chat-row"][data-task-id="m-1"] [data-testid="chat-queue-notice"]');
  await notice.getByTestId("chat-queue-transfer").click();
  await notice.locator(`[data-testid="chat-transfer-node"][data-node-id="${second.node_id}"]`).click();
  await expect(notice.getByTestId("chat-transfer")).toContainText("Send to second?");
  await notice.getByTestId("chat-transfer-confirm").dblclick();
  await expect(notice.getByTestId("chat-queue-result")).toHaveAttribute("data-result", "transferred");
  const moves = (await call<{ requests: Array<{ method: string }> }>("GET", `/api/standin/requests?path=${encodeURIComponent("/api/tasks/m-1/queue/transfer")}`)).requests.filter((r) => r.method === "POST");
  expect(moves).toHaveLength(1);
  expect(((await call<{ task: { status: string } }>("GET", "/api/tasks/m-1")).task).status).toBe("transferred");
  await page.close();
});

test("a turn only the Hub reports stops through the Hub: confirmed by the answer, or by the status polled after it", async () => {
  const now = Date.now();
  const running = (taskId: string, to: string) => ({ task_id: taskId, from_name: alice.username, to_name: to, content: "跑一遍完整的回归测试", status: "running", stage: "thinking", created_at: hubTime(now - 30_000), started_at: hubTime(now - 25_000), stage_updated_at: hubTime(now - 2_000) });
  const session = (alias: string, status: string) => call("POST", "/api/standin/sessions", { network_id: alice.network, alias, status, turn_interrupt_capable: true, turn_interrupt: true });
  await session("remote-ack", "working");
  await session("remote-poll", "working");
  await seedTasks([running("h-1", "remote-ack"), running("h-2", "remote-poll")]);
  const controls = async (alias: string) => (await call<{ messages: Array<{ alias: string; control: string | null }> }>("GET", "/api/standin/mcp-messages")).messages.filter((m) => m.alias === alias && m.control === "interrupt");

  await call("POST", "/api/standin/interrupt", { mode: "ack" });
  const page = await core.openWindow(context, "main");
  await openChat(page, "remote-ack");
  await expect(turnView(page)).toHaveAttribute("data-source", "remote_stage");
  await page.getByTestId("chat-process-stop").dblclick();
  // Confirmed by the answer itself: the turn leaves the dock at once (the
  // Hub's row still says running) and the control went out once.
  await expect(turnView(page)).toHaveCount(0);
  expect(await controls("remote-ack")).toHaveLength(1);

  await call("POST", "/api/standin/interrupt", { mode: "noack" });
  await openChat(page, "remote-poll");
  await expect(turnView(page)).toHaveAttribute("data-task-id", "h-2");
  await page.getByTestId("chat-process-stop").click();
  await expect(page.getByTestId("chat-process-stop")).toBeDisabled();
  await expect.poll(async () => (await controls("remote-poll")).length).toBe(1);
  // No acknowledgement: the stop counts once the session leaves working.
  await session("remote-poll", "idle");
  await expect(turnView(page)).toHaveCount(0);
  await page.close();
});

test("an agent falling idle offers back the messages it never started, for a while", async ({ browser }) => {
  const now = Date.now();
  const held = (id: string) => ({ version: 1, phase: "not_started", queued_at: hubTime(now - 300_000), reported_at: hubTime(now - 60_000), deadline_at: hubTime(now + 1_800_000), receipt_id: id, guarded: true, actions: ["retry"] });
  await call("POST", "/api/standin/sessions", { network_id: alice.network, alias: "idler", status: "working" });
  await seedTasks([
    { task_id: "i-1", from_name: alice.username, to_name: "idler", content: "先把测试环境准备好", status: "failed", queue: held(RECEIPT.replace("0b9f", "3e2c")), created_at: hubTime(now - 300_000) },
    { task_id: "i-2", from_name: alice.username, to_name: "idler", content: "然后跑一遍冒烟测试", status: "failed", queue: held(RECEIPT.replace("0b9f", "4f3d")), created_at: hubTime(now - 290_000) },
  ]);
  await call("DELETE", "/api/standin/requests");
  const ctx = await schemeContext(browser, "light");
  try {
    const page = await core.openWindow(ctx, "main");
    await openChat(page, "idler");
    const statusReads = async () => (await call<{ requests: Array<{ query: string }> }>("GET", `/api/standin/requests?path=${encodeURIComponent("/api/status")}`)).requests.filter((r) => r.query.includes("alias=idler")).length;
    // The agent was seen working before it fell idle.
    await expect.poll(statusReads).toBeGreaterThan(0);
    const bar = page.getByTestId("chat-idle-returns");
    await expect(bar).toHaveCount(0);
    await call("POST", "/api/standin/sessions", { network_id: alice.network, alias: "idler", status: "idle" });
    // The next status read sees it; a loaded machine stretches the 5 s poll.
    await expect(bar).toHaveAttribute("data-count", "2", { timeout: 20_000 });
    await expect(bar).toContainText("节点已空闲，2 条任务未开工");
    await page.getByTestId("chat-composer").blur();
    await expect(bar).toHaveScreenshot("idle-returns-reminder.png");
    await bar.getByTestId("chat-idle-locate").click();
    await expect(page.locator('[data-testid="chat-row"][data-task-id="i-2"]')).toBeInViewport();
    await bar.getByTestId("chat-idle-dismiss").click();
    await expect(bar).toHaveCount(0);
  } finally {
    await ctx.close();
  }
});

test("a turn slow to start shows the hint after 5 s, and the Hub's thinking stage turns it into steps", async () => {
  const started = CLOCK.getTime() - 2_000;
  await seedTasks([{ task_id: "slow-1", from_name: alice.username, to_name: "slowpoke", content: "帮我起草一封邮件", status: "running", stage: "starting", started_at: hubTime(started), created_at: hubTime(started - 1_000) }]);
  const page = await core.openWindow(context, "main");
  await page.clock.install({ time: CLOCK });
  await openChat(page, "slowpoke");
  await expect(turnView(page)).toHaveAttribute("data-task-id", "slow-1");
  await expect(page.getByTestId("chat-process-hint")).toHaveCount(0);
  await page.clock.runFor(4_000);
  await expect(page.getByTestId("chat-process-hint")).toHaveText("This AI can take 10–30 seconds to start");

  await call("POST", "/api/standin/events", {
    stream: "network",
    network_id: alice.network,
    event: { type: "task_stage", task_id: "slow-1", to: "slowpoke", from: alice.username, status: "running", stage: "thinking", detail: "正在阅读收件人列表", stage_updated_at: hubTime(CLOCK.getTime() + 4_000) },
  });
  await expect(steps(page).filter({ hasText: "正在阅读收件人列表" })).toHaveAttribute("data-status", "running");
  await expect(page.getByTestId("chat-process-hint")).toHaveCount(0);
  await page.close();
});
