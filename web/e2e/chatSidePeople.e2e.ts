// Side questions, people and groups, and the needs-you panel in a real page
// over the native core and the stand-in Hub: a side question answered in its
// drawer and never in the main thread (a write whose answer was lost is
// reconciled, not sent again), a group and a direct conversation reached from
// the conversation list, and needs-you items opening their screens.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { mount, reloadWithHooks } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let page: Page;
let alice: HubAccount;
let bob: HubAccount;
let network: string;
let groupId: string;

interface LoggedRequest {
  method: string;
  path: string;
  query?: string;
  status: number | null;
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the Hub's answers, read as each call needs
const call = (who: HubAccount, method: string, path: string, body?: unknown) => hubCall<any>(hub, who.token, method, path, body);
const requests = async (path: string, method: string) =>
  ((await call(alice, "GET", `/api/standin/requests?path=${encodeURIComponent(path)}`)).requests as LoggedRequest[]).filter((r) => r.method === method);
const cfg = () => ({ serverUrl: hub.origin, token: alice.token, networkId: network, username: alice.username, profileId: "p-alice" });
const sideThreads = async () => (await call(alice, "GET", `/api/side-threads?alias=codex&networkId=${network}`)).sideThreads as Array<{ sideThreadId: string; question: string }>;
const drawer = () => page.getByTestId("side-thread-drawer");
const cards = () => drawer().getByTestId("side-thread-card");
const screenOf = async () => JSON.parse((await page.getByTestId("shell-screen").textContent()) ?? "null") as { name: string; alias?: string };

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { hubEnv: { TESSIVA_STANDIN_CAPABILITIES: '["chat_groups"]' }, context: { locale: "zh-CN" } }));
  alice = await registerAccount(hub, "alice", "alice-password-9");
  bob = await registerAccount(hub, "bob", "bob-password-9");
  ({ network_id: network } = await call(alice, "POST", "/api/standin/networks", { members: [{ username: "bob" }] }));
  for (const alias of ["codex", "plain"]) {
    await call(alice, "POST", "/api/auth/node-token", { network_id: network, node_name: alias });
    await call(alice, "POST", "/api/standin/sessions", { network_id: network, alias, status: "online" });
  }
  await call(alice, "POST", "/api/standin/tasks", {
    network_id: network,
    rows: [
      { from_name: "alice", to_name: "codex", content: "检查一下部署", result: "部署正常，三个服务都在运行。", status: "replied", thread_id: "th-main", turn_id: "turn-1" },
      { from_name: "alice", to_name: "plain", content: "你好", result: "你好！", status: "replied" },
    ],
  });
  page = await core.openWindow(context, "main");
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.beforeEach(async () => {
  await call(alice, "DELETE", "/api/standin/faults");
  await call(alice, "DELETE", "/api/standin/requests");
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("a side question is answered in its drawer, never in the main thread, and can be brought back", async () => {
  await mount(page, "chat", { cfg: cfg(), alias: "codex", networkId: network });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
  await page.getByTestId("chat-composer").fill("/btw 为什么部署这么慢？");
  await page.getByTestId("chat-composer").press("Enter");
  await expect(drawer()).toHaveAttribute("data-phase", "ready");
  await expect(cards()).toHaveCount(1);
  await expect(cards().first()).toHaveAttribute("data-state", "running");
  await expect(cards().first().getByTestId("side-thread-state")).toHaveText("旁路处理中");

  const [thread] = await sideThreads();
  expect(thread.question).toBe("为什么部署这么慢？");
  await call(alice, "POST", `/api/standin/side-threads/${encodeURIComponent(thread.sideThreadId)}/advance`, { state: "completed", result: "镜像缓存未命中，**首次构建**要拉取全部依赖。" });
  await expect(cards().first()).toHaveAttribute("data-state", "succeeded");
  await expect(cards().first().getByTestId("side-thread-state")).toHaveText("已完成");
  await expect(cards().first().getByTestId("side-thread-answer")).toContainText("首次构建");
  await expect(drawer()).toHaveScreenshot("side-question-drawer.png");

  // Nothing of it reached the conversation or the task queue.
  await expect(page.getByTestId("chat-row").filter({ hasText: "为什么部署这么慢" })).toHaveCount(0);
  await expect(page.getByTestId("chat-row").filter({ hasText: "镜像缓存未命中" })).toHaveCount(0);
  expect(await requests("/api/task", "POST")).toHaveLength(0);

  await cards().first().getByTestId("side-thread-bring-back").click();
  await expect(page.getByTestId("chat-row").filter({ hasText: "镜像缓存未命中" })).toHaveCount(1);
  await expect(cards().first().getByTestId("side-thread-bring-back")).toHaveCount(0);
  expect(await requests("/api/task", "POST")).toHaveLength(0);
});

test("a create whose answer is lost turns reconciling and becomes the Hub's record, written once", async () => {
  await call(alice, "POST", "/api/standin/faults", { path: "/api/side-threads", method: "POST", after_route: true, drop: "after_headers", times: 1 });
  await drawer().getByTestId("side-thread-input").fill("日志在哪里？");
  await drawer().getByTestId("side-thread-ask").click();
  const asked = cards().filter({ hasText: "日志在哪里？" });
  await expect(asked).toHaveAttribute("data-state", "reconciling");
  await expect(asked.getByTestId("side-thread-note")).toContainText("不要重复提交");
  // The next list carries the record the Hub did store.
  await expect(asked).toHaveAttribute("data-state", "running", { timeout: 10_000 });
  expect(await requests("/api/side-threads", "POST")).toHaveLength(1);
  expect((await sideThreads()).filter((s) => s.question === "日志在哪里？")).toHaveLength(1);
  expect(await requests("/api/task", "POST")).toHaveLength(0);
});

test("a conversation without a thread boundary says so and asks the Hub nothing", async () => {
  await mount(page, "chat", { cfg: cfg(), alias: "plain", networkId: network });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
  await page.getByTestId("chat-composer").fill("/btw 这个呢？");
  await page.getByTestId("chat-composer").press("Enter");
  await expect(drawer()).toHaveAttribute("data-phase", "noBoundary");
  await expect(drawer().getByTestId("side-thread-blocked")).toContainText("当前会话没有精确旁路边界");
  expect(await requests("/api/side-threads", "GET")).toHaveLength(0);
  expect(await requests("/api/side-threads", "POST")).toHaveLength(0);
  expect(await requests("/api/task", "POST")).toHaveLength(0);
});

test("a group and a direct conversation are opened from the list and carry both sides' messages", async () => {
  const created = await call(bob, "POST", `/api/networks/${network}/chat-groups`, { name: "发布小组", member_user_ids: [alice.userId] });
  groupId = created.group.group_id;
  await call(bob, "POST", `/api/networks/${network}/chat-groups/${groupId}/messages`, { message: "今晚八点发布，大家确认一下清单。", client_request_id: "dmc_seed_1" });
  await call(bob, "POST", "/api/dm", { network_id: network, to_user_id: alice.userId, message: "合同看了吗？", client_request_id: "dmc_seed_2" });

  // The window shows the signed-in view alone.
  await reloadWithHooks(page);
  await mount(page, "signedIn", { cfg: cfg(), screen: { name: "agents" } });
  await page.getByTestId("people-group-row").filter({ hasText: "发布小组" }).click();
  const chat = page.getByTestId("people-chat");
  await expect(chat).toHaveAttribute("data-kind", "group");
  await expect(page.getByTestId("people-chat-subtitle")).toHaveText("群聊 · 2 人");
  await expect(chat.getByTestId("people-message")).toHaveText(["今晚八点发布，大家确认一下清单。"]);
  await expect(chat).toContainText("bob");
  await page.getByTestId("people-input").fill("收到，清单没问题");
  await page.getByTestId("people-input").press("Enter");
  await expect(chat.getByTestId("people-message").last()).toHaveAttribute("data-state", "sent");
  const seen = await call(bob, "GET", `/api/networks/${network}/chat-groups/${groupId}/messages`);
  expect((seen.messages as Array<{ message: string }>).map((m) => m.message)).toContain("收到，清单没问题");
  // The group was read up to its newest message.
  await expect.poll(async () => (await requests(`/api/networks/${network}/chat-groups/${groupId}/read`, "POST")).length).toBeGreaterThan(0);
  await page.getByTestId("people-input").blur();
  await expect(chat).toHaveScreenshot("group-chat.png", { mask: [chat.getByTestId("people-time")] });

  await page.getByTestId("people-person-row").filter({ hasText: "bob" }).click();
  await expect(chat).toHaveAttribute("data-kind", "dm");
  await expect(page.getByTestId("people-chat-subtitle")).toHaveText("私信 · bob");
  await expect(chat.getByTestId("people-message")).toHaveText(["合同看了吗？"]);
  await page.getByTestId("people-input").fill("看了，下午回你");
  await page.getByTestId("people-input").press("Enter");
  await expect(chat.getByTestId("people-message").last()).toHaveAttribute("data-state", "sent");
  const dms = await call(bob, "GET", `/api/dm?network_id=${network}&with=${alice.userId}`);
  expect((dms.messages as Array<{ message: string }>).map((m) => m.message)).toContain("看了，下午回你");
  // Bob's message was acknowledged once.
  await expect.poll(async () => (await requests("/api/messages/ack", "POST")).length).toBe(1);

  // A file goes up before the message, which carries its id.
  const png = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64");
  await page.getByTestId("people-file-input").setInputFiles({ name: "截图.png", mimeType: "image/png", buffer: png });
  await page.getByTestId("people-input").fill("截图在这里");
  await page.getByTestId("people-send").click();
  const sent = chat.getByTestId("people-message").last();
  await expect(sent).toHaveAttribute("data-state", "sent");
  await expect(sent.getByTestId("people-attachment")).toHaveText("截图.png");
  const withFile = (await call(bob, "GET", `/api/dm?network_id=${network}&with=${alice.userId}`)).messages as Array<{ message: string; meta_json?: string }>;
  const stored = withFile.find((m) => m.message === "截图在这里");
  expect(JSON.parse(stored?.meta_json ?? "{}").attachments).toEqual([expect.objectContaining({ name: "截图.png", file_id: expect.any(String) })]);
});

test("needs-you items open the agent's conversation and the node page", async () => {
  await call(alice, "POST", "/api/standin/needs-you", {
    network_id: network,
    items: [
      { kind: "reply", id: "r1", title: "codex 回复了你", preview: "部署正常，三个服务都在运行。", alias: "codex", at: "2027-01-01T08:00:00Z" },
      { kind: "alerts", id: "a1", title: "codex 磁盘快满了", preview: "剩余 3%", alias: "codex", action_target: { type: "node", alias: "codex", reason: "disk" } },
    ],
    counts: { replies: 1, alerts: 1 },
  });
  await mount(page, "signedIn", { cfg: cfg(), screen: { name: "agents" } });
  const panel = page.getByTestId("needs-you");
  await expect(panel.getByTestId("needs-you-item")).toHaveCount(2);
  await expect(panel.getByTestId("needs-you-total")).toHaveText("2");
  await panel.getByTestId("needs-you-filter-alert").click();
  await expect(panel.getByTestId("needs-you-item")).toHaveText([/codex 磁盘快满了/]);
  await panel.getByTestId("needs-you-item").click();
  await expect.poll(screenOf).toEqual({ name: "nodeInfo", alias: "codex" });
  await panel.getByTestId("needs-you-filter-all").click();
  await panel.getByTestId("needs-you-item").filter({ hasText: "codex 回复了你" }).click();
  await expect.poll(screenOf).toEqual({ name: "chat", alias: "codex", networkId: network });
  await expect(page.getByTestId("chat-screen")).toBeVisible();
});

test("a reply is quoted into the draft, and a queued own message is recalled and taken back", async () => {
  const seeded = await call(alice, "POST", "/api/standin/tasks", { network_id: network, rows: [{ from_name: "alice", to_name: "codex", content: "请整理本周周报", status: "queued" }] });
  const queuedId = seeded.task_ids[0] as string;
  await reloadWithHooks(page);
  await mount(page, "chat", { cfg: cfg(), alias: "codex", networkId: network });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
  const composer = page.getByTestId("chat-composer");

  await page.getByTestId("chat-answer").filter({ hasText: "部署正常" }).click({ button: "right" });
  await page.getByTestId("message-menu-quote").click();
  await expect(composer).toHaveValue("「@codex: 部署正常，三个服务都在运行。」\n");

  // A replied message offers no recall.
  await page.getByTestId("chat-question").filter({ hasText: "检查一下部署" }).click({ button: "right" });
  await expect(page.getByTestId("message-menu-copy")).toBeVisible();
  await expect(page.getByTestId("message-menu-recall")).toHaveCount(0);
  await page.keyboard.press("Escape");
  await expect(page.getByTestId("message-menu")).toHaveCount(0);

  const queued = page.locator(`[data-testid="chat-row"][data-task-id="${queuedId}"]`);
  await queued.getByTestId("chat-question").click({ button: "right" });
  await page.getByTestId("message-menu-recall").click();
  await expect(queued.getByTestId("chat-recalled")).toHaveText(/你撤回了一条消息/);
  expect(await requests(`/api/tasks/${queuedId}/recall`, "POST")).toHaveLength(1);
  await queued.getByTestId("chat-reedit").click();
  await expect(page.getByTestId("chat-composer")).toHaveValue("请整理本周周报");
});

test("find reads older pages until the word turns up, at most five per query", async () => {
  await call(alice, "POST", "/api/standin/sessions", { network_id: network, alias: "archive", status: "online" });
  const base = Date.parse("2026-12-01T00:00:00Z");
  const rows = Array.from({ length: 70 }, (_, i) => ({
    from_name: "alice",
    to_name: "archive",
    content: i === 0 ? "去年冬天的冰川照片整理好了吗" : `第 ${i} 条日常记录`,
    result: "好的",
    status: "replied",
    created_at: new Date(base + i * 60_000).toISOString(),
  }));
  await call(alice, "POST", "/api/standin/tasks", { network_id: network, rows });
  await reloadWithHooks(page);
  await mount(page, "chat", { cfg: cfg(), alias: "archive", networkId: network });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
  await call(alice, "DELETE", "/api/standin/requests");
  await page.getByTestId("chat-find-open").click();
  await page.getByTestId("chat-find-input").fill("冰川");
  await expect(page.getByTestId("chat-find-count")).toHaveText("1/1");
  await expect(page.getByTestId("chat-find-snippet")).toContainText("冰川照片");
  const older = (await requests("/api/tasks", "GET")).filter((r) => (r.query ?? "").includes("before="));
  expect(older.length).toBeGreaterThan(0);
  expect(older.length).toBeLessThanOrEqual(5);
  // A word that is nowhere spends its five pages and stops.
  await page.getByTestId("chat-find-input").fill("不存在的词");
  await expect(page.getByTestId("chat-find-count")).toHaveText("0 条");
});

test("focusing a task grows the newest page until its row is loaded; a task that is nowhere says so", async () => {
  await call(alice, "POST", "/api/standin/sessions", { network_id: network, alias: "ledger", status: "online" });
  const base = Date.parse("2026-11-01T00:00:00Z");
  const rows = Array.from({ length: 150 }, (_, i) => ({ from_name: "alice", to_name: "ledger", content: i === 0 ? "最早的一条：年度预算草案" : `账目 ${i}`, result: "已记下", status: "replied", created_at: new Date(base + i * 60_000).toISOString() }));
  const seeded = await call(alice, "POST", "/api/standin/tasks", { network_id: network, rows });
  const oldest = seeded.task_ids[0] as string;
  // The conversation's pages, not the agent's own sends read beside them.
  const limits = async () =>
    (await requests("/api/tasks", "GET"))
      .map((r) => new URLSearchParams(r.query ?? ""))
      .filter((q) => q.get("from_name") === null)
      .map((q) => q.get("limit"))
      .filter((l) => l === "130" || l === "200");

  await reloadWithHooks(page);
  await call(alice, "DELETE", "/api/standin/requests");
  await mount(page, "chat", { cfg: cfg(), alias: "ledger", networkId: network, focusTaskId: oldest });
  const row = page.locator(`[data-testid="chat-row"][data-task-id="${oldest}"]`);
  await expect(row).toBeInViewport({ timeout: 15_000 });
  await expect(row).toContainText("年度预算草案");
  // 30 rows first, then 100 more, then the most a focus may load.
  expect(await limits()).toEqual(["130", "200"]);

  await reloadWithHooks(page);
  await mount(page, "chat", { cfg: cfg(), alias: "ledger", networkId: network, focusTaskId: "task-that-is-nowhere" });
  await expect(page.getByTestId("chat-focus-missing")).toHaveText("没找到那条消息(可能太早或已删除),已停在最新", { timeout: 15_000 });
  await expect(page.getByTestId("chat-focus-missing")).toHaveCount(0, { timeout: 5_000 });
});

// The drawer and the group as the earlier cases left them, in the dark scheme and with the English texts.
test("with the decision assistant's group scene on, a group message asks for a node to answer it; its name is copied, nothing is forwarded", async () => {
  const settings = `/api/plugins/decisions?network_id=${encodeURIComponent(network)}`;
  await call(alice, "PUT", settings, { action: "install", revision: null });
  await call(alice, "PUT", settings, { action: "toggle", enabled: true, revision: "1" });
  await call(alice, "PUT", settings, { action: "toggle", enabled: true, scene: "group", revision: "2" });
  try {
    await reloadWithHooks(page);
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(page.url()).origin });
    await mount(page, "signedIn", { cfg: cfg(), screen: { name: "agents" } });
    await page.getByTestId("people-group-row").filter({ hasText: "发布小组" }).click();
    const chat = page.getByTestId("people-chat");
    await expect(chat.getByTestId("people-message")).toHaveCount(2);
    // One button under each delivered message.
    await expect(chat.getByTestId("dec-action-group")).toHaveCount(2);
    await call(alice, "POST", `/api/standin/decisions/next-advice?network_id=${encodeURIComponent(network)}`, {
      ok: true,
      network_id: network,
      revision: "3",
      scene: "group",
      count: 1,
      candidate: { id: "n-codex", label: "codex", detail: "负责发布" },
    });
    await chat.getByTestId("dec-action-group").first().click();
    const sheet = page.getByTestId("dec-sheet");
    await expect(sheet.getByTestId("dec-sheet-text")).toHaveValue("今晚八点发布，大家确认一下清单。");
    await sheet.getByTestId("dec-sheet-ask").click();
    await expect(sheet.getByTestId("dec-sheet-candidate")).toHaveText("codex");
    await expect(sheet).toContainText("群消息不会自动转发。");
    await sheet.getByTestId("dec-sheet-use").click();
    await expect(sheet.getByTestId("dec-sheet-use")).toHaveText("已复制");
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("codex");
    expect(await requests(`/api/networks/${network}/chat-groups/${groupId}/messages`, "POST")).toHaveLength(0);
    expect(await requests("/api/task", "POST")).toHaveLength(0);
  } finally {
    await call(alice, "PUT", settings, { action: "uninstall", revision: "3" });
  }
});

for (const look of [
  { scheme: "dark", language: "zh", name: "dark" },
  { scheme: "light", language: "en", name: "english" },
] as const) {
  test(`the side-question drawer and a group chat, pictured ${look.name}`, async ({ browser }) => {
    const ctx = await browser.newContext({ locale: look.language === "zh" ? "zh-CN" : "en-US", colorScheme: look.scheme, reducedMotion: "reduce", viewport: { width: 1200, height: 800 } });
    await ctx.addInitScript(
      ([mode, lang]) => {
        localStorage.setItem("theme_mode_v1", mode);
        localStorage.setItem("ravo.language.v1", lang);
      },
      [look.scheme, look.language] as const,
    );
    const view = await core.openWindow(ctx, "main");
    try {
      await mount(view, "chat", { cfg: cfg(), alias: "codex", networkId: network });
      await expect(view.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
      await view.getByTestId("chat-side-open").click();
      const side = view.getByTestId("side-thread-drawer");
      await expect(side).toHaveAttribute("data-phase", "ready");
      await expect(side.getByTestId("side-thread-card")).toHaveCount(2);
      await expect(side.getByTestId("side-thread-answer")).toContainText("首次构建");
      await expect(side).toHaveScreenshot(`side-question-drawer-${look.name}.png`);

      await reloadWithHooks(view);
      await mount(view, "signedIn", { cfg: cfg(), screen: { name: "agents" } });
      await view.getByTestId("people-group-row").filter({ hasText: "发布小组" }).click();
      const chat = view.getByTestId("people-chat");
      await expect(chat).toHaveAttribute("data-kind", "group");
      await expect(chat.getByTestId("people-message")).toHaveCount(2);
      await view.getByTestId("people-input").blur();
      await expect(chat).toHaveScreenshot(`group-chat-${look.name}.png`, { mask: [chat.getByTestId("people-time")] });
    } finally {
      await ctx.close();
    }
  });
}
