// Voice credentials across two windows of one program, against the real
// native core and its secret store: a save in the main window is read again
// by the settings window, which had cached the older value, a clear reaches
// both, and nothing of them is ever in page storage or the change event.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { haveNativeStack, startCore, type Core, type NativeCall } from "./harness/nativeStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let context: BrowserContext;

test.beforeAll(async ({ browser }) => {
  core = await startCore();
  context = await browser.newContext();
});

test.afterAll(async () => {
  await context?.close();
  await core?.stop();
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

// The window's store, subscribed so that it hears the other window, and
// whether it was told of a change since `since`.
async function subscribe(page: Page) {
  await page.evaluate(async () => {
    const { subscribeVoiceCredentials } = await window.__RAVO_E2E__.platform();
    const w = window as unknown as { __voiceTold: number };
    w.__voiceTold = 0;
    subscribeVoiceCredentials(() => (w.__voiceTold += 1));
  });
}
const load = (page: Page) => page.evaluate(async () => (await window.__RAVO_E2E__.platform()).loadVoiceCredentials());
const told = (page: Page) => page.evaluate(() => (window as unknown as { __voiceTold: number }).__voiceTold);

test("a save in one window is read again in another, and a clear reaches both", async () => {
  const token = "voice-access-token-Zk29Qp";
  const main = await core.openWindow(context, "main");
  const settings = await core.openWindow(context, "settings", "/?window=settings");
  await Promise.all([subscribe(main), subscribe(settings)]);
  expect(await main.evaluate(async () => (await window.__RAVO_E2E__.platform()).voiceStorageKind())).toBe("keychain");

  expect(await main.evaluate(async (accessToken) => (await window.__RAVO_E2E__.platform()).saveVoiceCredentials({ accessToken, appId: "app-1" }), token)).toEqual({ ok: true });
  expect(await load(settings)).toEqual({ accessToken: token, appId: "app-1" });

  // The settings window now holds the value in its cache; a second save in
  // the main window must reach it all the same.
  await main.evaluate(async () => (await window.__RAVO_E2E__.platform()).saveVoiceCredentials({ accessToken: "second", appId: "app-1" }));
  await expect.poll(() => told(settings)).toBeGreaterThanOrEqual(2);
  expect(await load(settings)).toEqual({ accessToken: "second", appId: "app-1" });

  expect(await settings.evaluate(async () => (await window.__RAVO_E2E__.platform()).clearVoiceCredentials())).toEqual({ ok: true });
  await expect.poll(() => told(main)).toBeGreaterThanOrEqual(3);
  expect(await Promise.all([load(main), load(settings)])).toEqual([null, null]);

  // Only the Secret Service held them: not page storage, and the change
  // event's payload is the page's origin alone.
  for (const page of [main, settings]) {
    const stored = await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    expect(stored).not.toContain(token);
    expect(stored).not.toMatch(/voice/i);
  }
  const emits = (await core.test<NativeCall[]>("GET", "/__test/calls")).filter((c) => c.name === "plugin:event|emit");
  expect(emits.length).toBeGreaterThanOrEqual(3);
  for (const call of emits) {
    expect(call.args).toEqual({ event: "ravo-voice-credentials-changed", payload: { origin: expect.stringMatching(/^[0-9a-f-]{36}$/) } });
  }
  await Promise.all([main.close(), settings.close()]);
});
