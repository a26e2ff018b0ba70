// The sign-in screen in the main window against the real native core and the
// stand-in Hub, as a user types: the failures it shows (and which of them
// never reach the Hub), a sign-in that a reload restores, registering a
// Chinese user name, and a revoked token that leads to the re-authentication
// screen until a fresh sign-in clears it.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { reloadWithHooks, rootScreen as screenOf, sessionState as state } from "./harness/e2ePage";
import { hubCall } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
// The test's own token for the stand-in's test API and the token list.
let ownToken: string;
const password = "correct-horse-9";

const call = (token: string, method: string, path: string) => hubCall(hub, token, method, path);

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { context: { locale: "zh-CN" } }));
  ownToken = await hub.register("ravo", password);
  main = await core.openWindow(context, "main");
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

// What the Hub was asked since the log was last cleared (its test routes
// are not logged).
const hubSaw = async () => ((await call(ownToken, "GET", "/api/standin/requests")) as { requests: Array<{ path: string }> }).requests.map((r) => r.path);

async function fill(page: Page, fields: { address?: string; username?: string; password?: string }) {
  if (fields.address !== undefined) await page.getByTestId("entry-address").fill(fields.address);
  if (fields.username !== undefined) await page.getByTestId("entry-username").fill(fields.username);
  if (fields.password !== undefined) await page.getByTestId("entry-password").fill(fields.password);
}

test("the sign-in form's failures, then a sign-in that lands on the agents and survives a reload", async () => {
  await expect(main.getByTestId("first-run")).toBeVisible();
  await main.getByTestId("entry-remote").click();
  const error = main.getByTestId("entry-error");

  await test.step("blanks only leave the submit disabled", async () => {
    await fill(main, { address: hub.origin, username: "   ", password: "x" });
    await expect(main.getByTestId("entry-submit")).toBeDisabled();
  });

  await test.step("an address that does not normalise fails without a request", async () => {
    await call(ownToken, "DELETE", "/api/standin/requests");
    await fill(main, { address: "hub .com", username: "ravo", password });
    await main.getByTestId("entry-submit").click();
    await expect(error).toContainText("Hub 地址格式不对");
    expect(await hubSaw()).toEqual([]);
  });

  await test.step("editing a field clears the failure; a wrong password is its own failure", async () => {
    await fill(main, { address: hub.origin });
    await expect(error).toHaveCount(0);
    await fill(main, { password: "wrong-pw" });
    await main.getByTestId("entry-submit").click();
    await expect(error).toContainText("用户名或密码不对");
    // The same log holds the attempt that did go out.
    expect(await hubSaw()).toEqual(["/api/auth/login"]);
  });

  await test.step("a closed port cannot be reached, and its address is masked in the detail", async () => {
    await fill(main, { address: "http://127.0.0.1:9", password });
    await main.getByTestId("entry-submit").click();
    await expect(error).toContainText("连不上 Hub");
    await expect(main.getByTestId("entry-error-detail")).toContainText("127.***.***.1");
    expect(await error.textContent()).not.toContain("127.0.0.1");
    expect(await main.getByTestId("entry-error-detail").getAttribute("title")).not.toContain("127.0.0.1");
  });

  await fill(main, { address: hub.origin });
  await main.getByTestId("entry-submit").click();
  await expect(screenOf(main)).toHaveAttribute("data-screen", "agents");
  const signedIn = (await state(main)).account;
  expect(signedIn).toMatchObject({ serverUrl: hub.origin });
  expect(signedIn.profileId).toBeTruthy();
  // The desktop keeps the token in the native profile registry only.
  const leaked = await main.evaluate(async () => {
    const cfg = await (await window.__RAVO_E2E__.platform()).profiles.loadConfig();
    return Object.keys(localStorage).filter((k) => (localStorage.getItem(k) ?? "").includes(cfg.token));
  });
  expect(leaked).toEqual([]);

  await reloadWithHooks(main);
  await expect(screenOf(main)).toHaveAttribute("data-screen", "agents");
  expect(await state(main)).toMatchObject({ restoring: false, account: signedIn });
});

test("registering a Chinese user name signs in on the network who-am-I names", async () => {
  await main.evaluate(() => window.__RAVO_E2E__.session().signOut());
  await expect(main.getByTestId("first-run")).toBeVisible();
  await main.getByTestId("entry-remote").click();
  await main.getByTestId("entry-mode-toggle").click();
  await expect(main.getByTestId("entry-heading")).toContainText("注册新账号");
  await fill(main, { address: hub.origin, username: "张三", password: "zhang-san-pw" });
  await main.getByTestId("entry-display-name").fill("张三丰");
  await main.getByTestId("entry-submit").click();
  await expect(screenOf(main)).toHaveAttribute("data-screen", "agents");

  const login = await fetch(hub.origin + "/api/auth/login", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ username: "张三", password: "zhang-san-pw" }),
  }).then((r) => r.json() as Promise<{ token: string }>);
  const me = (await call(login.token, "GET", "/api/auth/me")) as { username: string; display_name: string; current_network: { network_id: string } | string };
  expect(me).toMatchObject({ username: "张三", display_name: "张三丰" });
  const network = typeof me.current_network === "string" ? me.current_network : me.current_network.network_id;
  expect((await state(main)).account).toMatchObject({ serverUrl: hub.origin, networkId: network });
});

test("a revoked token leads to the expired sign-in; with no other account the way out says so; signing in again clears it", async () => {
  // Back to "ravo", whose tokens the test can list with its own.
  await main.evaluate(() => window.__RAVO_E2E__.session().signOut());
  await main.getByTestId("entry-remote").click();
  await fill(main, { address: hub.origin, username: "ravo", password });
  await main.getByTestId("entry-submit").click();
  await expect(screenOf(main)).toHaveAttribute("data-screen", "agents");
  const profileId = (await state(main)).account.profileId as string;

  // The register token came first; every later one is a page's sign-in.
  const { tokens } = (await call(ownToken, "GET", "/api/auth/tokens")) as { tokens: Array<{ token_id: string }> };
  for (const t of tokens.slice(1)) await call(ownToken, "DELETE", `/api/auth/tokens/${t.token_id}`);

  const read = await main.evaluate(async () => {
    const { hubRead } = await window.__RAVO_E2E__.hub();
    const cfg = await (await window.__RAVO_E2E__.platform()).profiles.loadConfig();
    return hubRead(cfg, "/api/auth/me").then(
      () => "read",
      (e: unknown) => String(e),
    );
  });
  expect(read).not.toBe("read");
  await expect(screenOf(main)).toHaveAttribute("data-screen", "login");
  await expect(main.getByTestId("entry-heading")).toHaveAttribute("data-variant", "expired");
  await expect(main.getByTestId("entry-heading")).toContainText("登录已过期，请重新登录");
  await expect(main.getByTestId("entry-mode-toggle")).toHaveCount(0);
  await expect(main.getByTestId("entry-address")).toHaveValue(hub.origin);
  await expect(main.getByTestId("entry-username")).toHaveValue("ravo");
  expect(await state(main)).toMatchObject({ reauthProfileId: profileId });

  await main.getByTestId("entry-switch-account").click();
  await expect(main.getByTestId("entry-error")).toHaveText("没有其他可用账号，请重新验证当前账号");

  await fill(main, { password });
  await main.getByTestId("entry-submit").click();
  await expect(screenOf(main)).toHaveAttribute("data-screen", "agents");
  expect(await state(main)).toMatchObject({ reauthProfileId: null, account: { profileId } });
  const saved = await main.evaluate(async () => (await window.__RAVO_E2E__.platform()).profiles.listHubProfiles());
  expect(saved.profiles.filter((p: { profileId: string }) => p.profileId === profileId)).toEqual([expect.objectContaining({ requiresReauth: false })]);
  // The fresh token reads again.
  const again = await main.evaluate(async () => {
    const { hubRead } = await window.__RAVO_E2E__.hub();
    const cfg = await (await window.__RAVO_E2E__.platform()).profiles.loadConfig();
    return hubRead(cfg, "/api/auth/me").then((me: { username: string }) => me.username);
  });
  expect(again).toBe("ravo");
});
