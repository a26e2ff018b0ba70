// The send path's time bounds in a real page, over the native pooled client,
// against a stand-in Hub that stalls: a file of its own because its waits are
// long, so the other files run beside it.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { signInAndSave } from "./harness/e2ePage";
import { hubRequest } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

interface Settled {
  error: string | null;
  elapsedMs: number;
}
type E2eWindow = Window & { sends: Record<string, Settled | undefined> };

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
let aliceToken: string;
const password = "correct-horse-9";

const standin = async <T = Record<string, unknown>>(method: string, path: string, body?: unknown): Promise<T> =>
  (await hubRequest<T>(hub, aliceToken, method, path, body)).body;
const taskPosts = async () =>
  (await standin<{ requests: Array<{ method: string; status: number | null }> }>("GET", "/api/standin/requests?path=/api/task")).requests.filter(
    (r) => r.method === "POST",
  );

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser));
  aliceToken = await hub.register("alice", password);
  main = await core.openWindow(context, "main");
  await signInAndSave(main, hub.origin, "alice", password);
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

// The pooled client hands the page a reply's headers together with its whole
// body, so a body that stalls keeps the headers from the page too: both
// stalls meet the 12 s bound, and the 15 s one (which needs headers without
// a body) can only be reached by a transport that streams.
//
// The body stall starts first and ends first: the headers stall's late
// status in the request log then says that the Hub has finished both.
const stalls = [
  { name: "body", rule: { body_delay_ms: 16000 }, hubDoneMs: 16000 },
  { name: "headers", rule: { delay_ms: 17000 }, hubDoneMs: 17000 },
];

test("a Hub that stalls before its headers or inside its body is given up on at the send bound, asked once", async () => {
  // The stalls run at the same time and end 17 s after they begin.
  test.setTimeout(45_000);
  await standin("DELETE", "/api/standin/requests");
  // Each rule is added once the send before it has taken its own.
  for (const [index, stall] of stalls.entries()) {
    await standin("POST", "/api/standin/faults", {
      method: "POST",
      path: "/api/task",
      status: 200,
      body_text: JSON.stringify({ ok: true, task_id: `late-${stall.name}` }),
      ...stall.rule,
    });
    await main.evaluate(async (name) => {
      const w = window as unknown as E2eWindow;
      const { profiles } = await w.__RAVO_E2E__.platform();
      const { sendTask } = await w.__RAVO_E2E__.domain();
      const cfg = await profiles.loadConfig();
      w.sends ??= {};
      const started = Date.now();
      const settle = (error: string | null) => (w.sends[name] = { error, elapsedMs: Date.now() - started });
      sendTask(cfg, "slowpoke", `stalled ${name}`).then(
        () => settle(null),
        (e: Error) => settle(e.message),
      );
    }, stall.name);
    await expect.poll(async () => (await taskPosts()).length).toBe(index + 1);
  }

  const settled = () => main.evaluate(() => (window as unknown as E2eWindow).sends);
  await expect.poll(async () => Object.keys(await settled()).length, { timeout: 20_000 }).toBe(stalls.length);
  const outcome = await settled();
  for (const stall of stalls) {
    const send = outcome[stall.name]!;
    expect(send.error, stall.name).toBe("Hub 12 秒内没有响应");
    expect(send.elapsedMs, stall.name).toBeGreaterThanOrEqual(12000);
    expect(send.elapsedMs, stall.name).toBeLessThan(stall.hubDoneMs);
  }
  // Once the Hub has finished both replies, late, the log still holds one
  // request per send: neither the page nor the native client asked again.
  await expect.poll(async () => (await taskPosts()).map((r) => r.status), { timeout: 15_000 }).toEqual([200, 200]);
  expect(await taskPosts()).toHaveLength(stalls.length);
});
