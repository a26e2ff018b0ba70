// The tray and chat notifications of the main window over the real core's
// tray commands and headless tray and notifier, with the stand-in Hub's
// person messages: counts reach the tray and its panel, the panel's choices
// reach the main window, "dismiss all" acknowledges on the Hub (also on Hubs
// that refuse or do not know parts of it), and new messages raise
// notifications.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { hubCall as callAs, registerAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

interface Tray {
  tooltip: string;
  title: string;
  menu: Array<{ id: string; label: string; enabled: boolean }>;
}
interface NativeWindows {
  native: { windows: Record<string, { visible: boolean; focused: boolean }>; calls: string[] };
}
interface Posted {
  seq: number;
  path: "chat" | "framework";
  alias?: string;
  title: string;
  body: string;
}

let core: Core;
let hub: Hub;
let context: BrowserContext;
let token: string;
let network: string;
const username = "lin";

const hubCall = (method: string, path: string, body?: unknown) => callAs(hub, token, method, path, body);

const hubTime = (msAgo = 0) => new Date(Date.now() - msAgo).toISOString();
let seq = 0;
// Person messages from `from`, newest last; each a second apart so that
// their order is known.
const seed = (from: string, n: number, msAgo = 0) =>
  hubCall("POST", "/api/standin/messages", {
    scope: "user",
    network_id: network,
    rows: Array.from({ length: n }, (_, i) => ({ message_id: `${from}-${++seq}`, from, title: "", content: `${from} 的消息 ${seq}`, created_at: hubTime(msAgo + (n - i) * 1000) })),
  }) as Promise<{ ids: string[] }>;

const tray = () => core.test<Tray>("GET", "/__test/tray");
const windows = () => core.test<NativeWindows>("GET", "/__test/windows");
const posted = () => core.test<Posted[]>("GET", "/__test/notifications");
const ackRequests = async () =>
  ((await hubCall("GET", "/api/standin/requests?path=/api/messages/ack")) as { requests: Array<{ method: string }> }).requests.filter((r) => r.method === "POST").length;

const cfg = () => ({ serverUrl: hub.origin, token, networkId: network, username });

async function openMain(): Promise<Page> {
  const page = await core.openWindow(context, "main");
  await mount(page, "trayAccount", { cfg: cfg(), username, intervalMs: 300 });
  return page;
}

async function openPanel(): Promise<Page> {
  await core.test("POST", "/__test/tray/click", { button: "left" });
  await expect.poll(async () => (await windows()).native.windows["tray-panel"]?.visible).toBe(true);
  const panel = await core.openWindow(context, "tray-panel", "/?tray=1");
  return panel;
}

const rowAliases = (panel: Page) => panel.getByTestId("tray-panel-row").evaluateAll((rows) => rows.map((r) => r.getAttribute("data-alias")));

test.beforeEach(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { context: { locale: "zh-CN" } }));
  ({ token, network } = await registerAccount(hub, username, "lin-password-9"));
});

test.afterEach(async () => {
  // Stopped first, so that a refusal found below leaves no process behind.
  await stopSpecStack({ context, core, hub });
  expect(core.violations).toEqual([]);
});

test("unread counts reach the tray and its panel, and the panel's and the menu's choices open the chat in the main window", async () => {
  await seed("b", 2);
  await seed("a", 2);
  await seed("c", 5);
  const main = await openMain();
  await expect.poll(tray).toMatchObject({ tooltip: "Ravo · 9 条未读", title: "9" });
  expect((await tray()).menu.slice(0, 3).map((e) => e.label)).toEqual(["5  c", "2  a", "2  b"]);

  const panel = await openPanel();
  await expect.poll(() => rowAliases(panel)).toEqual(["c", "a", "b"]);
  await expect(panel.getByTestId("tray-panel-row").first()).toHaveAccessibleName("打开与 c 的会话，5 条未读消息");
  // A new message replaces the rows through the shell's event, without a reload.
  await seed("b", 1);
  await expect.poll(() => rowAliases(panel)).toEqual(["c", "b", "a"]);

  await panel.getByTestId("tray-panel-row").filter({ hasText: "a" }).click();
  await expect(main.getByTestId("e2e-opened")).toHaveText("chat:a");
  const after = (await windows()).native.windows;
  expect(after["tray-panel"].visible).toBe(false);
  expect(after.main).toMatchObject({ visible: true, focused: true });

  await core.test("POST", "/__test/tray/menu", { id: "tray-chat:c" });
  await expect(main.getByTestId("e2e-opened")).toHaveText("chat:c");

  const hides = async () => (await windows()).native.calls.filter((c) => c === "hide tray-panel").length;
  const before = await hides();
  await panel.keyboard.press("Escape");
  await expect.poll(hides).toBe(before + 1);
});

const dismissCases: Array<{ what: string; faults: object[]; acks: number }> = [
  { what: "by agent", faults: [], acks: 2 },
  { what: "by id where the Hub refuses acknowledging by agent", faults: [{ path: "/api/messages/ack", body_has_key: "agent", status: 400, times: 0 }], acks: 4 },
  { what: "from the ledger where the Hub sends no per-agent counts", faults: [{ path: "/api/messages", rename_keys: { unread_by_agent: "x_unread_by_agent" }, times: 0 }], acks: 2 },
];

for (const c of dismissCases) {
  test(`"dismiss all" in the panel acknowledges every unread agent, ${c.what}, and empties the tray`, async () => {
    for (const rule of c.faults) await hubCall("POST", "/api/standin/faults", rule);
    await seed("a", 1);
    await seed("b", 2);
    await openMain();
    await expect.poll(tray).toMatchObject({ tooltip: "Ravo · 3 条未读" });
    const panel = await openPanel();
    await expect.poll(() => rowAliases(panel)).toEqual(["b", "a"]);
    await hubCall("DELETE", "/api/standin/requests");

    await panel.getByRole("button", { name: "忽略全部未读" }).click();
    await expect(panel.getByTestId("tray-panel-empty")).toHaveText("没有未读消息");
    await expect(panel.getByTestId("tray-panel-dismiss-all")).toHaveCount(0);
    await expect.poll(async () => (await tray()).tooltip).toBe("Ravo");
    expect(await ackRequests()).toBe(c.acks);
  });
}

test("new messages raise one notification per agent; old ones, muted agents and the open chat do not", async () => {
  await seed("c", 1);
  const main = await core.openWindow(context, "main");
  await main.evaluate(() => {
    // Headless pages always report the focus: this window has lost it.
    Object.defineProperty(document, "hasFocus", { value: () => false, configurable: true });
    const w = window as unknown as { plays: number };
    w.plays = 0;
    HTMLMediaElement.prototype.play = function () {
      w.plays++;
      return Promise.resolve();
    };
  });
  await mount(main, "trayAccount", { cfg: cfg(), username, intervalMs: 300 });
  await expect.poll(async () => (await tray()).title).toBe("1");
  expect(await posted()).toEqual([]);

  const three = await seed("c", 3);
  await expect.poll(posted).toHaveLength(1);
  expect((await posted())[0]).toMatchObject({ path: "chat", title: "c(3 条新消息)", alias: `ravo-chat:c:${three.ids[2]}`, body: `c 的消息 ${seq}` });
  expect(await main.evaluate(() => (window as unknown as { plays: number }).plays)).toBe(1);

  // Created 11 minutes ago: counted, never announced.
  await seed("old", 1, 11 * 60 * 1000);
  await expect.poll(async () => (await tray()).menu.map((e) => e.label)).toContain("1  old");

  // A mute saved in another window reaches this one's driver.
  const settings = await core.openWindow(context, "settings");
  await settings.evaluate((key) => localStorage.setItem("notify_settings_v1", JSON.stringify({ mutedByProfile: { [key]: ["c"] } })), `${hub.origin}|${username}`);
  await seed("c", 1);
  await seed("d", 1);
  await expect.poll(posted).toHaveLength(2);
  expect((await posted())[1]).toMatchObject({ title: "d" });

  // Back to the window within a minute: to the chat of the notification.
  await main.evaluate(() => window.dispatchEvent(new Event("focus")));
  await expect(main.getByTestId("e2e-opened")).toHaveText("chat:d");

  // Posted while a dialog was open: no way back into a chat.
  await mount(main, "modal", { open: true, text: "对话框" });
  await seed("e", 1);
  await expect.poll(posted).toHaveLength(3);
  await mount(main, "modal", { open: false });
  await main.evaluate(() => window.dispatchEvent(new Event("focus")));
  await seed("f", 1);
  await expect.poll(posted).toHaveLength(4);
  await expect(main.getByTestId("e2e-opened")).toHaveText("chat:d");
});

for (const scheme of ["light", "dark"] as const) {
  test(`the tray panel, with rows and empty (${scheme})`, async ({ browser }) => {
    const shots = await browser.newContext({ locale: "zh-CN", viewport: { width: 300, height: 420 }, colorScheme: scheme, reducedMotion: "reduce" });
    try {
      const main = await core.openWindow(shots, "main");
      const update = (total: number, items: Array<{ alias: string; count: number }>) =>
        main.evaluate(async (args) => (await window.__RAVO_E2E__.platform()).invoke("tray_update", args), { total, items });
      await update(165, [
        { alias: "build-bot", count: 150 },
        { alias: "设计评审", count: 12 },
        { alias: "阿明", count: 3 },
      ]);
      const panel = await core.openWindow(shots, "tray-panel", "/?tray=1");
      await expect(panel.getByTestId("tray-panel-row")).toHaveCount(3);
      await expect(panel).toHaveScreenshot(`tray-panel-rows-${scheme}.png`);
      await update(0, []);
      await expect(panel.getByTestId("tray-panel-empty")).toBeVisible();
      await expect(panel).toHaveScreenshot(`tray-panel-empty-${scheme}.png`);
    } finally {
      await shots.close();
    }
  });
}
