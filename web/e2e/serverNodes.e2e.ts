// The server tab's node list: the overview's cards and the sidebar entry
// open the agents list in the content pane, narrowed to the card's state.
import { expect, test } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount as Account } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startCoreAndHub, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;

test.beforeAll(async () => {
  ({ core, hub } = await startCoreAndHub());
});

test.afterAll(() => stopSpecStack({ core, hub }));

test.afterEach(async () => {
  expect(core.violations).toEqual([]);
});

const call = <T = Record<string, unknown>>(who: Account, method: string, path: string, body?: unknown) => hubCall<T>(hub, who.token, method, path, body);
const cfgOf = (who: Account) => ({ serverUrl: hub.origin, token: who.token, networkId: who.network, username: who.username, profileId: `p-${who.username}` });

async function addNode(who: Account, alias: string, status: string): Promise<void> {
  await call(who, "POST", "/api/auth/node-token", { network_id: who.network, node_name: alias });
  const nodes = await call<{ nodes: Array<{ node_id: string }> }>(who, "GET", `/api/nodes?network_id=${encodeURIComponent(who.network)}&alias=${encodeURIComponent(alias)}`);
  await call(who, "POST", `/api/standin/nodes/${encodeURIComponent(nodes.nodes[0].node_id)}/fields`, { lifecycle_state: "active" });
  await call(who, "POST", "/api/standin/sessions", { network_id: who.network, alias, status, updated_at: new Date(Date.now() - 60000).toISOString() });
}

test("a status card opens the node list on its state; the sidebar entry shows every node and a row opens its chat", async ({ browser }) => {
  const ann = await registerAccount(hub, "nodes-ann", "server-password-9");
  await addNode(ann, "writer", "working");
  await addNode(ann, "reviewer", "idle");
  await addNode(ann, "ops-bot", "error");
  const context = await browser.newContext({ locale: "zh-CN", reducedMotion: "reduce", timezoneId: "Asia/Shanghai" });
  await context.addInitScript(() => {
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  });
  const page = await core.openWindow(context, "main");
  try {
    await mount(page, "shell", { cfg: cfgOf(ann), screen: { name: "server" } });
    await expect(page.getByTestId("server-card-error")).toContainText("1");
    await page.getByTestId("server-card-error").click();
    const list = page.getByTestId("server-nodes");
    await expect(list.getByTestId("agent-row-ops-bot")).toBeVisible();
    await expect(list.getByTestId("agent-row-writer")).toHaveCount(0);
    await expect(list.getByTestId("agent-row-reviewer")).toHaveCount(0);

    await page.getByTestId("hub-nav-serverNodes").click();
    for (const alias of ["writer", "reviewer", "ops-bot"]) await expect(list.getByTestId(`agent-row-${alias}`)).toBeVisible();
    // The server navigation stays beside the list.
    await expect(page.getByTestId("hub-nav-server")).toBeVisible();

    await list.getByTestId("agent-row-writer").click();
    await expect(page.getByTestId("server-nodes")).toHaveCount(0);
    await expect(page.getByTestId("hub-nav-server")).toHaveCount(0);
  } finally {
    await context.close();
  }
});
