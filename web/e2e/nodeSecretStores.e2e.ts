// A node's own secret store in a real page against the real native core and
// the stand-in Hub: a value typed for a node is written once and afterwards
// exists only as its key name, nowhere in the Hub's request log, the page's
// console, the page's storage or the core's call log; a node answering with
// the old revision, or never answering, leaves the write unconfirmed.
import { expect, test, type Page } from "@playwright/test";
import { signInAndSave } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack, type SpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- untyped: the page, not this file, runs these modules
type Modules = { platform: () => Promise<any>; nodeSecrets: () => Promise<any> };
type E2eWindow = Window & { __RAVO_E2E__: Modules };

const password = "correct-horse-9";
const typedValue = "ghp_e2eTypedSecret7Qx2Lw9Zr4";

let stack: SpecStack;
let alice: HubAccount;
let nodeId: string;
let page: Page;
const consoleTexts: string[] = [];

test.beforeAll(async ({ browser }) => {
  stack = await startSpecStack(browser);
  alice = await registerAccount(stack.hub, "alice", password);
  ({ node_id: nodeId } = await hubCall<{ node_id: string }>(stack.hub, alice.token, "POST", "/api/auth/node-token", { network_id: alice.network, node_name: "worker" }));
  page = await stack.core.openWindow(stack.context, "main");
  page.on("console", (m) => consoleTexts.push(m.text()));
  await signInAndSave(page, stack.hub.origin, "alice", password);
});

test.afterAll(async () => {
  await stopSpecStack(stack ?? {});
});

test.afterEach(() => {
  expect(stack.core.violations).toEqual([]);
});

// One store operation on the node's store, run in the page.
function operate(operation: Record<string, unknown>) {
  return page.evaluate(
    async ([nodeId, operation]) => {
      const w = window as unknown as E2eWindow;
      const { profiles } = await w.__RAVO_E2E__.platform();
      const { scopedSecrets } = await w.__RAVO_E2E__.nodeSecrets();
      const cfg = await profiles.loadConfig();
      return scopedSecrets(cfg, { networkId: cfg.networkId, nodeId }, null, operation);
    },
    [nodeId, operation] as const,
  );
}

test("a value typed for a node is confirmed at the next revision and afterwards exists only as its key name", async () => {
  const listed = await operate({ op: "list" });
  expect(listed).toMatchObject({ kind: "ready", snapshot: { revision: 0, keys: [] } });

  const put = await operate({ op: "put", key: "GH_TOKEN", revision: 0, value: typedValue });
  expect(put).toEqual({
    kind: "ready",
    pending: [],
    snapshot: { network_id: alice.network, daemon_node_id: null, node_id: nodeId, revision: 1, activation: "next_start", keys: [{ key: "GH_TOKEN", source: "node" }] },
  });
  const again = await operate({ op: "list" });
  expect(again).toMatchObject({ kind: "ready", snapshot: { revision: 1, keys: [{ key: "GH_TOKEN", source: "node" }] } });
  expect(JSON.stringify(again)).not.toContain(typedValue);

  // Nothing kept the value: not the Hub's log of what reached it, not the
  // page's console or storage, not the core's record of the page's calls.
  const log = await hubCall(stack.hub, alice.token, "GET", "/api/standin/requests");
  expect(JSON.stringify(log)).not.toContain(typedValue);
  expect(JSON.stringify(log)).toContain('"/mcp"');
  expect(consoleTexts.filter((t) => t.includes(typedValue))).toEqual([]);
  const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
  expect(stored).not.toContain(typedValue);
  expect(JSON.stringify(await stack.core.test("GET", "/__test/calls"))).not.toContain(typedValue);
});

test("a node answering with the old revision, or refusing a stale one, leaves the write unconfirmed", async () => {
  await hubCall(stack.hub, alice.token, "POST", "/api/standin/responder", { kind: "secret", override: { revision: 1 } });
  expect(await operate({ op: "put", key: "NPM_TOKEN", revision: 1, value: "npm_value_1" })).toEqual({ kind: "unconfirmed" });
  // The node did store it (revision 2); a write based on the revision the
  // page last believed is refused by the node and stays unconfirmed.
  expect(await operate({ op: "delete", key: "NPM_TOKEN", revision: 1 })).toEqual({ kind: "unconfirmed" });
  expect(await operate({ op: "delete", key: "NPM_TOKEN", revision: 2 })).toMatchObject({
    kind: "ready",
    snapshot: { revision: 3, keys: [{ key: "GH_TOKEN", source: "node" }] },
  });
});

test("a value over 8 KB is refused in the page without a request", async () => {
  const before = ((await hubCall<{ requests: unknown[] }>(stack.hub, alice.token, "GET", "/api/standin/requests?path=/mcp")).requests ?? []).length;
  expect(await operate({ op: "put", key: "BIG", revision: 3, value: "é".repeat(4096) + "x" })).toEqual({ kind: "invalid" });
  const after = (await hubCall<{ requests: unknown[] }>(stack.hub, alice.token, "GET", "/api/standin/requests?path=/mcp")).requests.length;
  expect(after).toBe(before);
});

test("a node that never answers leaves the write unconfirmed within the operation's 20 s", async () => {
  test.slow();
  await hubCall(stack.hub, alice.token, "POST", "/api/standin/responder", { kind: "secret", stay_pending: true });
  const started = Date.now();
  expect(await operate({ op: "put", key: "SLOW_KEY", revision: 3, value: "slow-value" })).toEqual({ kind: "unconfirmed" });
  const elapsed = Date.now() - started;
  expect(elapsed).toBeGreaterThanOrEqual(19000);
  expect(elapsed).toBeLessThan(23000);
  // The busy node changed nothing.
  expect(await operate({ op: "list" })).toMatchObject({ kind: "ready", snapshot: { revision: 3 } });
});
