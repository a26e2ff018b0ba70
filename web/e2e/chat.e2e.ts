// A conversation in a real page over the native core and the stand-in Hub:
// a send and its reply, a send whose answer is lost after the Hub stored it,
// and a definite refusal. The outbox file of the profile is read through the
// page's own profile storage.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { mount, signInAndSave } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
let ann: HubAccount;
let profileId: string;
const password = "chat-password-9";

interface LoggedRequest {
  method: string;
  path: string;
  status: number | null;
  at: number;
}

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
const requests = async (path: string) => (await call<{ requests: LoggedRequest[] }>("GET", `/api/standin/requests?path=${encodeURIComponent(path)}`)).requests;
const tasksTo = async (alias: string) =>
  (await call<{ tasks: Array<{ task_id: string; content: string; meta_json: string | null }> }>("GET", `/api/tasks?network_id=${ann.network}&to_name=${alias}`)).tasks;
const requestIdOf = (row: { meta_json: string | null }) => (row.meta_json ? (JSON.parse(row.meta_json).client_request_id as string) : "");
const outboxFile = (page: Page) =>
  page.evaluate(async (id) => (await window.__RAVO_E2E__.platform()).profileFiles.loadOutbox(id) as Promise<Array<{ id: string; content: string }>>, profileId);

const rows = (page: Page) => page.getByTestId("chat-row");
const ownRow = (page: Page, text: string) => rows(page).filter({ hasText: text });

async function openChat(page: Page, alias: string, timeout?: number) {
  await mount(page, "chat", {
    cfg: { serverUrl: hub.origin, token: ann.token, networkId: ann.network, profileId, username: ann.username },
    alias,
  });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1", { timeout });
}

async function type(page: Page, text: string) {
  await page.getByTestId("chat-composer").fill(text);
  await page.getByTestId("chat-composer").press("Enter");
}

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser));
  ann = await registerAccount(hub, "ann", password);
  main = await core.openWindow(context, "main");
  ({ profileId } = await signInAndSave(main, hub.origin, "ann", password));
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: "writer" });
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.beforeEach(async () => {
  await call("DELETE", "/api/standin/faults");
  await call("DELETE", "/api/standin/requests");
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("a send carries its outbox id as the request id and the reply arrives on the stream", async () => {
  await openChat(main, "writer");
  await type(main, "draft the summary");
  const row = ownRow(main, "draft the summary");
  await expect(row).toHaveCount(1);
  await expect.poll(async () => (await tasksTo("writer")).filter((t) => t.content === "draft the summary").length).toBe(1);
  const [task] = (await tasksTo("writer")).filter((t) => t.content === "draft the summary");
  expect(requestIdOf(task)).toMatch(/^dreq_[0-9a-f]{32}$/);
  // The local row gives way to the Hub's row with the same request id.
  await expect(main.locator(`[data-testid="chat-row"][data-task-id="${task.task_id}"]`)).toHaveCount(1);
  await expect(rows(main).filter({ hasText: "draft the summary" })).toHaveCount(1);
  expect((await requests("/api/task")).filter((r) => r.method === "POST")).toHaveLength(1);

  // Only the stream can bring the answer sooner than the next poll.
  await expect.poll(async () => (await requests(`/events/network/${ann.network}`)).some((r) => r.status === 200)).toBe(true);
  const answeredAt = Date.now();
  await call("POST", `/api/standin/tasks/${task.task_id}`, { result: "here is the summary", status: "completed" });
  await expect(main.getByTestId("chat-answer").filter({ hasText: "here is the summary" })).toBeVisible({ timeout: 3000 });
  expect(Date.now() - answeredAt).toBeLessThan(3000);
});

test("a send whose answer is lost after the Hub stored it is confirmed, never failed", async () => {
  await call("POST", "/api/standin/faults", { path: "/api/task", method: "POST", after_route: true, drop: "after_headers", times: 1 });
  await openChat(main, "writer");
  await type(main, "lost answer");
  await expect.poll(async () => (await tasksTo("writer")).filter((t) => t.content === "lost answer").length).toBe(1);
  await expect.poll(async () => (await outboxFile(main)).filter((e) => e.content === "lost answer").length, { timeout: 20_000 }).toBe(0);
  await expect(main.locator('[data-testid="chat-row"][data-state="failed"]')).toHaveCount(0);
  await expect(rows(main).filter({ hasText: "lost answer" })).toHaveCount(1);
  const held = (await tasksTo("writer")).filter((t) => t.content === "lost answer");
  expect(held).toHaveLength(1);
  expect(requestIdOf(held[0])).toMatch(/^dreq_/);
});

test("a definite refusal shows at once with its reason and the Hub is not asked again", async () => {
  await call("POST", "/api/standin/faults", {
    path: "/api/task",
    method: "POST",
    status: 403,
    body_text: JSON.stringify({ ok: false, error: "agent_not_granted" }),
  });
  await openChat(main, "writer");
  await call("DELETE", "/api/standin/requests");
  await type(main, "not allowed");
  const failed = main.locator('[data-testid="chat-row"][data-state="failed"]').filter({ hasText: "not allowed" });
  await expect(failed).toHaveCount(1);
  const shownAt = Date.now();
  await expect(failed.getByTestId("chat-fail-reason")).toHaveAttribute("data-reason", "notGranted");
  await expect(failed.getByTestId("chat-resend")).toBeVisible();
  const posts = (await requests("/api/task")).filter((r) => r.method === "POST");
  expect(posts).toHaveLength(1);
  // No reconcile read of the task list between the refusal and its display
  // (the 5 s poll may read later).
  const reads = (await requests("/api/tasks")).filter((r) => r.method === "GET" && r.at >= posts[0].at && r.at <= shownAt);
  expect(reads).toHaveLength(0);
  await expect.poll(async () => (await outboxFile(main)).filter((e) => e.content === "not allowed").length).toBe(1);
});

// Closing the page mid-send: when the Hub never stored the message the entry
// comes back failed with a resend, which goes out under the same request id;
// when the Hub stored it, reopening finds it there and nothing is resent.
for (const variant of [
  { name: "the Hub never got it", rule: { delay_ms: 4000, status: 503 }, storedBeforeClose: false },
  { name: "the Hub stored it", rule: { after_route: true, delay_ms: 4000 }, storedBeforeClose: true },
]) {
  test(`a send cut off by closing the page (${variant.name})`, async () => {
    const text = `survives a restart: ${variant.name}`;
    await call("POST", "/api/standin/faults", { path: "/api/task", method: "POST", times: 1, ...variant.rule });
    const mine = async (page: Page) => (await outboxFile(page)).filter((e) => e.content === text);
    const held = async () => (await tasksTo("writer")).filter((t) => t.content === text);
    const first = await core.openWindow(context, "main");
    await openChat(first, "writer");
    await type(first, text);
    await expect.poll(async () => (await mine(first)).length).toBe(1);
    await expect.poll(async () => (await requests("/api/task")).some((r) => r.method === "POST")).toBe(true);
    if (variant.storedBeforeClose) await expect.poll(async () => (await held()).length).toBe(1);
    const [entry] = await mine(first);
    await first.close();

    const again = await core.openWindow(context, "main");
    await openChat(again, "writer");
    const local = again.locator(`[data-testid="chat-row"][data-local-id="${entry.id}"]`);
    if (!variant.storedBeforeClose) {
      await expect(local).toHaveAttribute("data-state", "failed");
      await local.getByTestId("chat-resend").click();
    }
    await expect(local).toHaveCount(0);
    await expect.poll(async () => (await mine(again)).length).toBe(0);
    expect((await held()).map(requestIdOf)).toEqual([entry.id]);
    await again.close();
  });
}

test("two windows of one profile keep both sends in the outbox file and never fail each other's", async () => {
  // Two tries wait at the Hub before it has stored anything (a stored one
  // would be confirmed from the task list by either window) past the page's
  // own wait for headers, so they time out and the sends go again and
  // succeed. The holds must outlast the second window's start on a loaded
  // machine, which can take a quarter of a minute, or the first send is done
  // before the second is written.
  test.setTimeout(90_000);
  await call("POST", "/api/standin/faults", {
    path: "/api/task",
    method: "POST",
    delay_ms: 25_000,
    status: 200,
    body_text: JSON.stringify({ ok: true, task_id: "t-held" }),
    times: 2,
  });
  const a = await core.openWindow(context, "main");
  const b = await core.openWindow(context, "main");
  const texts = ["from window A", "from window B"];
  const ours = async () => (await outboxFile(a)).filter((e) => texts.includes(e.content)) as Array<{ id: string; content: string; state: string }>;
  await openChat(a, "writer", 15_000);
  await type(a, texts[0]);
  await expect.poll(async () => (await ours()).length).toBe(1);
  // B opens while A's send is still running: A's entry is not B's orphan.
  await openChat(b, "writer", 15_000);
  await type(b, texts[1]);
  await expect.poll(async () => (await ours()).map((e) => e.content).sort()).toEqual(texts);
  expect((await ours()).map((e) => e.state)).toEqual(["pending", "pending"]);
  await expect(b.locator('[data-testid="chat-row"][data-state="failed"]').filter({ hasText: texts[0] })).toHaveCount(0);
  await expect.poll(async () => (await ours()).length, { timeout: 40_000 }).toBe(0);
  for (const page of [a, b]) await expect(page.locator('[data-testid="chat-row"][data-state="failed"]').filter({ hasText: "from window" })).toHaveCount(0);
  await a.close();
  await b.close();
});

test("an unsent draft survives a reload and a sent one is gone", async () => {
  const page = await core.openWindow(context, "main");
  await openChat(page, "writer");
  await page.getByTestId("chat-composer").fill("half a thought");
  await expect.poll(() => page.evaluate(() => localStorage.getItem("composer_drafts_v1") ?? "")).toContain("half a thought");
  await page.close();
  const again = await core.openWindow(context, "main");
  await openChat(again, "writer");
  await expect(again.getByTestId("chat-composer")).toHaveValue("half a thought");
  await again.getByTestId("chat-composer").press("Enter");
  await expect(again.getByTestId("chat-composer")).toHaveValue("");
  await expect.poll(() => again.evaluate(() => localStorage.getItem("composer_drafts_v1") ?? "")).not.toContain("half a thought");
  await again.close();
});
