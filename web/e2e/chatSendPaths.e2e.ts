// The ways a message leaves a conversation besides a plain send, against a
// stand-in Hub of the older kind that keeps no request ids: two identical
// short messages where only the text can confirm, an inject into the
// agent's running turn, an interrupt-then-send, and forwarding.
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
let page: Page;
let ann: HubAccount;
let profileId: string;
const password = "paths-password-9";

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
const mcpMessages = async () => (await call<{ messages: Array<{ alias: string; message: string; steer: boolean; control: string | null }> }>("GET", "/api/standin/mcp-messages")).messages;
const session = (alias: string, fields: Record<string, unknown>) => call("POST", "/api/standin/sessions", { network_id: ann.network, alias, ...fields });

async function openChat(alias: string) {
  await mount(page, "chat", {
    cfg: { serverUrl: hub.origin, token: ann.token, networkId: ann.network, profileId, username: ann.username },
    alias,
  });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
}

const forwardStates = async () =>
  (await page.evaluate(async (id) => (await window.__RAVO_E2E__.platform()).profileFiles.loadForwardOperations(id) as Promise<Array<{ state: string }>>, profileId)).map((o) => o.state);
const composer = () => page.getByTestId("chat-composer");
const note = () => page.getByTestId("chat-composer-note");

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { hubEnv: { TESSIVA_STANDIN_TASK_META: "drop", TESSIVA_STANDIN_TURN_TOOLS: "1" } }));
  ann = await registerAccount(hub, "ann", password);
  page = await core.openWindow(context, "main");
  ({ profileId } = await signInAndSave(page, hub.origin, "ann", password));
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.beforeEach(async () => {
  await call("DELETE", "/api/standin/faults");
  await call("DELETE", "/api/standin/requests");
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("on a Hub without request ids a repeated short message that failed stays failed", async () => {
  await session("writer", {});
  await openChat("writer");
  await composer().fill("ok");
  await composer().press("Enter");
  await expect.poll(async () => (await tasksTo("writer")).filter((t) => t.content === "ok").length).toBe(1);
  const [first] = await tasksTo("writer");
  expect(first.meta_json).toBeNull();
  await expect(page.locator(`[data-testid="chat-row"][data-task-id="${first.task_id}"]`)).toHaveCount(1);

  await call("POST", "/api/standin/faults", { path: "/api/task", method: "POST", status: 503, body_text: JSON.stringify({ ok: false, error: "busy" }) });
  await composer().fill("ok");
  await composer().press("Enter");
  const failed = page.locator('[data-testid="chat-row"][data-state="failed"]').filter({ hasText: "ok" });
  await expect(failed).toHaveCount(1, { timeout: 20_000 });
  await expect(failed.getByTestId("chat-resend")).toBeVisible();
  // Two more rounds of the task list, and the Hub's one "ok" (the first
  // send's) still does not pass for the second.
  const shownAt = Date.now();
  await expect.poll(async () => (await requests("/api/tasks")).filter((r) => r.method === "GET" && r.at > shownAt).length, { timeout: 15_000 }).toBeGreaterThanOrEqual(2);
  await expect(failed).toHaveCount(1);
  expect((await tasksTo("writer")).filter((t) => t.content === "ok")).toHaveLength(1);
});

test("an inject goes into the running turn and is confirmed by the node's answer", async () => {
  await session("runner", { status: "working", turn_steer: true, turn_steer_capable: true });
  await call("DELETE", "/api/standin/mcp-messages");
  await openChat("runner");
  await composer().fill("also check the tests");
  await page.getByTestId("chat-inject").click();
  await expect(note()).toHaveAttribute("data-key", "chat.inject.waiting");
  await expect.poll(async () => (await mcpMessages()).map((m) => [m.alias, m.message, m.steer])).toEqual([["runner", "also check the tests", true]]);
  // The draft stays until the node says the turn took it.
  await expect(composer()).toHaveValue("also check the tests");
  await call("POST", "/api/standin/tasks", {
    network_id: ann.network,
    rows: [{ from_name: ann.username, to_name: "runner", content: "also check the tests", result: 'steer {"ok": true, "delivered": "steer"}', status: "completed" }],
  });
  await expect(note()).toHaveAttribute("data-key", "chat.inject.deliveredExcerpt", { timeout: 12_000 });
  await expect(note()).toContainText("also check the tests");
  await expect(composer()).toHaveValue("");
  expect((await requests("/api/task")).filter((r) => r.method === "POST")).toHaveLength(0);
});

test("interrupt-then-send waits for the turn to stop, then sends the message", async () => {
  await session("stopper", { status: "busy", turn_interrupt: true, turn_interrupt_capable: true });
  await call("DELETE", "/api/standin/mcp-messages");
  await openChat("stopper");
  await composer().fill("do this instead");
  await page.getByTestId("chat-interrupt-send").click();
  await expect(note()).toHaveAttribute("data-key", "chat.steer.interrupting");
  await expect.poll(async () => (await mcpMessages()).map((m) => [m.alias, m.control])).toEqual([["stopper", "interrupt"]]);
  expect((await requests("/api/task")).filter((r) => r.method === "POST")).toHaveLength(0);
  await session("stopper", { status: "online", turn_interrupt: true, turn_interrupt_capable: true });
  await expect.poll(async () => (await tasksTo("stopper")).map((t) => t.content), { timeout: 12_000 }).toEqual(["do this instead"]);
  await expect(note()).toHaveAttribute("data-key", "chat.steer.interrupted");
  await expect(composer()).toHaveValue("");
});

test("a forward reaches the other agent, and an uncertain one is never sent twice", async () => {
  await session("source", {});
  await session("target", {});
  await call("POST", "/api/standin/tasks", {
    network_id: ann.network,
    rows: [{ from_name: ann.username, to_name: "source", content: "summarise", result: "the build is green", status: "completed" }],
  });
  await openChat("source");
  const answer = page.getByTestId("chat-row").filter({ hasText: "the build is green" });
  const picker = page.getByTestId("chat-forward-picker");
  const target = picker.locator('[data-testid="chat-forward-target"][data-target="target"]');
  const posts = async () => (await requests("/api/task")).filter((r) => r.method === "POST").length;

  // Round trip: the reply arrives in the target's conversation.
  await answer.getByTestId("chat-forward").click();
  await expect(picker.locator('[data-testid="chat-forward-target"][data-target="source"]')).toHaveCount(0);
  await target.click();
  await expect(picker).toHaveCount(0);
  await expect.poll(async () => (await tasksTo("target")).map((t) => t.content)).toEqual(["the build is green"]);

  // The same forward once more: the Hub fails it, so whether it arrived is unknown.
  await call("POST", "/api/standin/faults", { path: "/api/task", method: "POST", status: 500, body_text: JSON.stringify({ ok: false, error: "boom" }), times: 1 });
  await answer.getByTestId("chat-forward").click();
  await target.click();
  await expect(page.getByTestId("chat-forward-alert")).toBeVisible();
  await expect(target).toHaveAttribute("data-state", "uncertain");
  const sent = await posts();
  await expect.poll(forwardStates).toEqual(["ambiguous"]);
  await page.getByTestId("chat-forward-close").click();

  // Forwarding again offers no send, only clearing the mark, which sends nothing.
  await answer.getByTestId("chat-forward").click();
  await expect(target).toHaveAttribute("data-state", "uncertain");
  await target.getByTestId("chat-forward-clear").click();
  await target.getByTestId("chat-forward-clear-only").click();
  await expect(target).toHaveAttribute("data-state", "ready");
  expect(await posts()).toBe(sent);
  await expect.poll(forwardStates).toEqual([]);
});
