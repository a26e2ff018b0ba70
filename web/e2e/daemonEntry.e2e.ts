// The daemon entry over the real core and the stand-in Hub: a lone daemon's
// management window opens once although the list is read again, and among
// several daemons the search finds one by the alias of a node it manages.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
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

const cfgOf = (who: Account) => ({ serverUrl: hub.origin, token: who.token, networkId: who.network, username: who.username, profileId: `p-${who.username}` });

async function open(context: BrowserContext): Promise<Page> {
  await context.addInitScript(() => {
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  });
  return core.openWindow(context, "main");
}

async function addDaemon(who: Account, name: string, fields: Record<string, unknown> = {}): Promise<string> {
  const { daemon_node_id: id } = await hubCall<{ daemon_node_id: string }>(hub, who.token, "POST", "/api/host-supervisors/register", { name, network_id: who.network, hostname: `${name}.lan`, version: "1.4.2" });
  if (Object.keys(fields).length) await hubCall(hub, who.token, "POST", `/api/standin/nodes/${encodeURIComponent(id)}/fields`, fields);
  return id;
}

const daemonWindows = async () => (await core.test<{ created: Array<{ label: string; url: string }> }>("GET", "/__test/windows")).created.filter((w) => w.label.startsWith("daemon-settings-"));

test("a lone daemon's window opens once per visit, not on every read", async ({ browser }) => {
  const who = await registerAccount(hub, "daemon-solo", "daemon-password-9");
  await addDaemon(who, "solo-box", { alias: "solo-box" });
  const context = await browser.newContext({ locale: "zh-CN" });
  try {
    const page = await open(context);
    const before = (await daemonWindows()).length;
    await page.clock.install();
    await mount(page, "shell", { cfg: cfgOf(who), screen: { name: "serverDaemon" } });
    await expect(page.getByTestId("daemon-entry-table")).toContainText("solo-box");
    await expect.poll(async () => (await daemonWindows()).length - before).toBe(1);
    const [made] = (await daemonWindows()).slice(before);
    expect(new URL(made.url, hub.origin).searchParams.get("daemonSettings")).toBe("solo-box");
    // Two more poll periods read the list again without reopening it.
    await page.clock.runFor(61000);
    await expect(page.getByTestId("daemon-entry-table")).toBeVisible();
    expect((await daemonWindows()).length - before).toBe(1);
  } finally {
    await context.close();
  }
});

test("among several daemons the search finds one by a managed node's alias", async ({ browser }) => {
  const who = await registerAccount(hub, "daemon-many", "daemon-password-9");
  const first = await addDaemon(who, "alpha-box");
  const second = await addDaemon(who, "beta-box");
  await hubCall(hub, who.token, "POST", "/api/auth/node-token", { network_id: who.network, node_name: "nightly-writer" });
  const nodes = await hubCall<{ nodes: Array<{ node_id: string }> }>(hub, who.token, "GET", `/api/nodes?network_id=${encodeURIComponent(who.network)}&alias=nightly-writer`);
  await hubCall(hub, who.token, "POST", `/api/standin/nodes/${encodeURIComponent(nodes.nodes[0].node_id)}/fields`, { lifecycle_daemon_node_id: second, lifecycle_state: "active" });
  const context = await browser.newContext({ locale: "zh-CN" });
  try {
    const page = await open(context);
    await mount(page, "shell", { cfg: cfgOf(who), screen: { name: "serverDaemon" } });
    await expect(page.getByTestId(`daemon-row-${first}`)).toBeVisible();
    await expect(page.getByTestId(`daemon-row-${second}`)).toContainText("1 个节点");
    await page.mouse.move(0, 0);
    await expect(page).toHaveScreenshot("daemon-list-light.png");
    await page.getByTestId("daemon-entry-search").fill("nightly");
    await expect(page.getByTestId(`daemon-row-${first}`)).toHaveCount(0);
    await expect(page.getByTestId(`daemon-row-${second}`)).toBeVisible();
    await page.getByTestId("daemon-entry-search").fill("nothing-like-it");
    await expect(page.getByTestId("daemon-entry-nomatch")).toHaveText("没有符合条件的服务器");
    await page.getByTestId("daemon-entry-clear").click();
    await expect(page.getByTestId("daemon-entry-search")).toHaveValue("");
    // Neither has sent a heartbeat: the online state holds none until the filter is reset.
    await expect(page.getByTestId("daemon-entry-state-online")).toHaveText("在线 0");
    await page.getByTestId("daemon-entry-state-online").click();
    await expect(page.getByTestId("daemon-entry-nomatch")).toBeVisible();
    await expect(page.getByTestId("daemon-entry-clear")).toHaveCount(0);
    await page.getByTestId("daemon-entry-reset").click();
    await expect(page.getByTestId(`daemon-row-${first}`)).toBeVisible();
    await expect(page.getByTestId(`daemon-row-${second}`)).toBeVisible();
  } finally {
    await context.close();
  }
});
