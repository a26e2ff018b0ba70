// Node operations in a real page against the real native core and the
// stand-in Hub: a lifecycle request round-trips through the tool endpoint and
// leaves the Hub's record, refusals come back as values, and a Hub whose
// send_message takes no control is never sent an interrupt.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { haveNativeStack, startCore, startHub, type Core, type Hub } from "./harness/nativeStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- untyped: the page, not this file, runs these modules
type Modules = { platform: () => Promise<any>; hub: () => Promise<any>; nodeOps: () => Promise<any> };
type E2eWindow = Window & { __RAVO_E2E__: Modules };

let core: Core;
let hubs: Hub[];
let context: BrowserContext;
const password = "correct-horse-9";

async function hubCall<T = Record<string, unknown>>(hub: Hub, token: string, method: string, path: string, body?: unknown): Promise<T> {
  const r = await fetch(hub.origin + path, {
    method,
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return (await r.json()) as T;
}

test.beforeAll(async ({ browser }) => {
  // One Hub answering as JSON, one as an event stream: the client reads both.
  [core, ...hubs] = await Promise.all([startCore(), startHub(), startHub({ TESSIVA_STANDIN_MCP_REPLY: "sse" })]);
  context = await browser.newContext();
});

test.afterAll(async () => {
  await context?.close();
  await Promise.all([core?.stop(), ...(hubs ?? []).map((h) => h.stop())]);
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

for (const [index, form] of [[0, "JSON"] as const, [1, "an event stream"] as const]) {
  test(`a lifecycle request round-trips through the tool endpoint answering as ${form}`, async () => {
    const hub = hubs[index];
    const token = await hub.register(`alice${index}`, password);
    const page: Page = await core.openWindow(context, "main");
    const { networkId } = await page.evaluate(
      async ([origin, user, pw]) => {
        const w = window as unknown as E2eWindow;
        const { login } = await w.__RAVO_E2E__.hub();
        const { profiles } = await w.__RAVO_E2E__.platform();
        const result = await login(origin, user, pw, "e2e");
        if (!result.ok) throw new Error(`sign-in failed: ${JSON.stringify(result)}`);
        return { networkId: (await profiles.saveConfig(result.cfg)).networkId as string };
      },
      [hub.origin, `alice${index}`, password] as const,
    );
    const node = await hubCall<{ node_id: string }>(hub, token, "POST", "/api/auth/node-token", { network_id: networkId, node_name: "worker" });
    expect(node.node_id).toBeTruthy();

    const outcome = await page.evaluate(async (nodeId) => {
      const w = window as unknown as E2eWindow;
      const { profiles } = await w.__RAVO_E2E__.platform();
      const { runNodeLifecycleAction, interruptTurn } = await w.__RAVO_E2E__.nodeOps();
      const cfg = await profiles.loadConfig();
      return {
        start: await runNodeLifecycleAction(cfg, "start_node", { node_id: nodeId, lifecycle_daemon_node_id: "Not-A-Daemon" }),
        stop: await runNodeLifecycleAction(cfg, "stop_node", { node_id: nodeId }, { force: true }),
        unknown: await runNodeLifecycleAction(cfg, "restart_node", { node_id: "node_gone", managed: "daemon", adoption: null }),
        // Management not known: the light list decides, and it lists the node as the Hub's own.
        restart: await runNodeLifecycleAction(cfg, "restart_node", { node_id: nodeId }),
        interrupt: await interruptTurn(cfg, "worker"),
      };
    }, node.node_id);

    expect(outcome.start).toEqual({ ok: true, request_id: expect.stringMatching(/^lcr_[0-9a-f-]{36}$/), op: "start_node", node_id: node.node_id });
    expect(outcome.stop).toMatchObject({ ok: true, op: "stop_node" });
    expect(outcome.stop.request_id).not.toBe(outcome.start.request_id);
    expect(outcome.unknown).toEqual({ ok: false, error: "node_not_found" });
    expect(outcome.restart).toMatchObject({ ok: true, op: "restart_node" });
    // The page follows the browser's English.
    expect(outcome.interrupt).toEqual({ ok: false, unsupported: true, error: "This Hub version cannot stop the current turn yet" });

    const audit = await hubCall<{ audits: Array<{ action: string; actor: string }> }>(
      hub,
      token,
      "GET",
      `/api/nodes/${encodeURIComponent(node.node_id)}/lifecycle-audit?limit=10`,
    );
    expect(audit.audits.map((a) => a.action)).toEqual(["restart_node", "stop_node", "start_node"]);
    // Four lifecycle calls and one tool list reached the tool endpoint; the
    // interrupt was never sent.
    const log = await hubCall<{ requests: Array<{ method: string; status: number }> }>(hub, token, "GET", "/api/standin/requests?path=/mcp");
    expect(log.requests.filter((r) => r.method === "POST").map((r) => r.status)).toEqual([200, 200, 200, 200, 200]);
    await page.close();
  });
}
