// A board larger than the Hub's list cap on a Hub without its own search, in
// a real page over the real core and the stand-in Hub: the board is marked
// truncated, so it never trusts a changes read, and its search says it only
// looked through the newest 500 tasks.
import { expect, test } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { hubCall, registerAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startCoreAndHub, stopSpecStack } from "./harness/specStack";

test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;

test.beforeAll(async () => {
  // Every capability but the Hub's own search.
  const capabilities = ["list_summary", "changes", "archived", "tags", "tag_ops", "tag_tree", "due_datetime", "start_date", "sub_requirements", "stats", "events", "requirement_seq", "priority_lowest", "column_abandoned"];
  ({ core, hub } = await startCoreAndHub({ TESSIVA_STANDIN_REQ_CAPABILITIES: JSON.stringify(capabilities) }));
});

test.afterAll(() => stopSpecStack({ core, hub }));

test("1,000 tasks over a 500-row list mark the board truncated: full reads only, and the search says how far it looked", async ({ browser }) => {
  test.setTimeout(60_000);
  const uma = await registerAccount(hub, "uma", "limits-password-9");
  const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, uma.token, method, path, body);
  await call("POST", "/api/standin/requirements/bulk", { network_id: uma.network, count: 1000, prefix: "批量任务" });
  const context = await browser.newContext({ locale: "zh-CN", timezoneId: "Asia/Shanghai" });
  try {
    const page = await core.openWindow(context, "main");
    await page.clock.install();
    await mount(page, "tasks", { cfg: { serverUrl: hub.origin, token: uma.token, networkId: uma.network, username: uma.username } });
    await expect(page.getByTestId("tasks-screen")).toHaveAttribute("data-state", "ready", { timeout: 20_000 });

    await call("DELETE", "/api/standin/requests");
    await page.clock.runFor(16_000);
    const reads = async () => (await call<{ requests: Array<{ method: string; query: string; status: number | null }> }>("GET", "/api/standin/requests?path=/api/requirements")).requests.filter((r) => r.method === "GET" && r.status === 200);
    await expect.poll(async () => (await reads()).length).toBeGreaterThan(0);
    expect((await reads()).map((r) => r.query)).not.toContainEqual(expect.stringContaining("changes=1"));

    await page.getByTestId("task-search").fill("批量任务 99");
    await expect(page.getByTestId("task-search-truncated")).toHaveText("只搜了最近的 500 个任务(这个 Hub 版本不支持在 Hub 上搜更早的)");
  } finally {
    await context.close();
  }
});
