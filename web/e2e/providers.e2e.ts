// Provider writes carry credentials, so they must never follow a redirect:
// in a real page against the real native core, a Hub whose /mcp redirects to
// another Hub makes the write fail, and the other Hub is never contacted.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { signInAndSave } from "./harness/e2ePage";
import { haveNativeStack, startCore, startHub, type Core, type Hub } from "./harness/nativeStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- untyped: the page, not this file, runs these modules
type Modules = { platform: () => Promise<any>; hub: () => Promise<any>; providers: () => Promise<any> };
type E2eWindow = Window & { __RAVO_E2E__: Modules };

let core: Core;
let hub: Hub;
let elsewhere: Hub;
let context: BrowserContext;
let main: Page;
let token: string;
let elsewhereToken: string;
const password = "correct-horse-9";

async function call<T = Record<string, unknown>>(target: Hub, bearer: string, method: string, path: string, body?: unknown): Promise<T> {
  const r = await fetch(target.origin + path, {
    method,
    headers: { Authorization: `Bearer ${bearer}`, "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return (await r.json()) as T;
}

test.beforeAll(async ({ browser }) => {
  [core, hub, elsewhere] = await Promise.all([startCore(), startHub(), startHub()]);
  [token, elsewhereToken] = await Promise.all([hub.register("alice", password), elsewhere.register("mallory", password)]);
  context = await browser.newContext();
  main = await core.openWindow(context, "main");
  await signInAndSave(main, hub.origin, "alice", password);
});

test.afterAll(async () => {
  await context?.close();
  await Promise.all([core?.stop(), hub?.stop(), elsewhere?.stop()]);
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("a provider write answered by a redirect fails and its target is never contacted", async () => {
  await call(hub, token, "POST", "/api/standin/faults", {
    method: "POST",
    path: "/mcp",
    status: 307,
    headers: { Location: `${elsewhere.origin}/mcp` },
    times: 0,
  });
  const before = (await core.test<Array<{ name: string }>>("GET", "/__test/calls")).length;
  const result = await main.evaluate(async () => {
    const w = window as unknown as E2eWindow;
    const { profiles } = await w.__RAVO_E2E__.platform();
    const { hubManagementRpc } = await w.__RAVO_E2E__.providers();
    const cfg = await profiles.loadConfig();
    return hubManagementRpc(cfg, "daemon_provider_snapshot", { action: "hub_put", id: "hub", provider: { id: "p1", key: "sk-test-secret" } }, null, true);
  });
  expect(result).toEqual({ kind: "error" });

  const seen = await call<{ requests: Array<{ method: string; status: number }> }>(hub, token, "GET", "/api/standin/requests?path=/mcp");
  expect(seen.requests.map((r) => [r.method, r.status])).toEqual([["POST", 307]]);
  const there = await call<{ requests: unknown[] }>(elsewhere, elsewhereToken, "GET", "/api/standin/requests?path=/mcp");
  expect(there.requests).toEqual([]);
  // The write went through the http module alone: no pooled retry, which
  // would have followed the redirect.
  const calls = (await core.test<Array<{ name: string }>>("GET", "/__test/calls")).slice(before).map((c) => c.name);
  expect(calls.filter((n) => n.startsWith("plugin:http|fetch") && !n.endsWith("cancel") && !n.endsWith("cancel_body"))).toEqual([
    "plugin:http|fetch",
    "plugin:http|fetch_send",
  ]);
  expect(calls.some((n) => n.startsWith("pooled_fetch"))).toBe(false);
});
