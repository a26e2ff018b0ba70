// Unread replies in the signed-in main window: a message from an agent raises
// the rail's badge and a notification through the native notifier, and
// reading the agent's conversation clears both the badge and the Hub's count.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { signInThroughSession } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

interface Posted {
  path: "chat" | "framework";
  alias?: string;
  title: string;
  body: string;
}

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
let ann: HubAccount;
const password = "unread-password-9";

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
const requests = async (path: string) => (await call<{ requests: Array<{ method: string; status: number | null; at: number }> }>("GET", `/api/standin/requests?path=${encodeURIComponent(path)}`)).requests;
const posted = () => core.test<Posted[]>("GET", "/__test/notifications");
const badge = () => main.getByTestId("rail-agents-badge");

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { context: { locale: "zh-CN" } }));
  ann = await registerAccount(hub, "ann", password);
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: "writer" });
  main = await core.openWindow(context, "main");
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("a reply raises the rail badge and a notification, and reading the chat clears it", async () => {
  // Headless pages always report the focus: this window has lost it.
  await main.evaluate(() => Object.defineProperty(document, "hasFocus", { value: () => false, configurable: true }));
  expect(await signInThroughSession(main, hub.origin, "ann", password)).toEqual({ ok: true });
  await expect(main.getByTestId("desktop-rail")).toBeVisible();
  // The first look at the messages (the reply inbox, then the person list) is
  // the baseline; the reply comes after both were answered.
  await expect.poll(async () => (await requests("/api/messages")).filter((r) => r.method === "GET" && r.status === 200).length).toBeGreaterThanOrEqual(2);
  await call("POST", "/api/standin/messages", {
    scope: "user",
    network_id: ann.network,
    rows: [{ message_id: "writer-1", from: "writer", title: "", content: "草稿写好了", created_at: new Date().toISOString() }],
  });
  await expect(badge()).toHaveText("1", { timeout: 15_000 });
  await expect.poll(posted).toEqual([expect.objectContaining({ path: "chat", title: "writer", body: "草稿写好了" })]);

  await main.evaluate(() => window.__RAVO_E2E__.session().setScreen({ name: "chat", alias: "writer" }));
  await expect(main.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
  await expect(badge()).toHaveCount(0);
  await expect.poll(async () => (await requests("/api/messages/ack")).filter((r) => r.method === "POST").length).toBe(1);
  // Read on the Hub too: the next look counts nothing for the agent.
  const { unread_by_agent: counts } = await call<{ unread_by_agent?: Record<string, number> }>("GET", `/api/messages?scope=user&network_id=${ann.network}`);
  expect(counts?.writer ?? 0).toBe(0);
  expect(await posted()).toHaveLength(1);
});
