// The test hooks the end-to-end build puts on every window
// (`window.__RAVO_E2E__`, see src/platform/e2eHooks.ts) and the few ways
// the specs reach them from outside the page.
import { expect, type Locator, type Page } from "@playwright/test";

// The modules are the page's, not this file's: their values stay untyped here.
// eslint-disable-next-line @typescript-eslint/no-explicit-any -- see above
type Modules = Promise<any>;
export interface E2eHooks {
  domain(): Modules;
  platform(): Modules;
  windows(): Modules;
  hub(): Modules;
  i18n(): Modules;
  // What the settings window saves for the other windows.
  preferences(): Modules;
  // This window's update store.
  update(): Modules;
  // The window's session controller, or null where the window has none.
  // eslint-disable-next-line @typescript-eslint/no-explicit-any -- see above
  session(): any;
  mount(name: string, props?: Record<string, unknown>): Promise<void>;
}

declare global {
  interface Window {
    __RAVO_E2E__: E2eHooks;
  }
}

// The hooks come up after the first paint: a page just loaded or reloaded
// has to wait for them before it is driven through them.
export async function waitForHooks(page: Page, timeout?: number): Promise<void> {
  await page.waitForFunction(() => "__RAVO_E2E__" in window, undefined, { timeout });
}

export async function reloadWithHooks(page: Page): Promise<void> {
  await page.reload();
  await waitForHooks(page);
}

// The screen the application root shows.
export const rootScreen = (page: Page) => page.locator("#root > [data-screen]");

// The session controller's snapshot of the window (no token in it).
export const sessionState = (page: Page) => page.evaluate(() => window.__RAVO_E2E__.session().state());

// Renders a screen the application root does not show yet, under the root's own.
export const mount = (page: Page, name: string, props: Record<string, unknown> = {}) =>
  page.evaluate(([n, p]) => window.__RAVO_E2E__.mount(n, p), [name, props] as const);

// A sign-in over the pooled path handed to the window's session controller,
// as the sign-in form hands it: `{ ok: true }`, or the failed sign-in's result.
export const signInThroughSession = (page: Page, origin: string, username: string, password: string) =>
  page.evaluate(
    async ([origin, username, password]) => {
      const { login } = await window.__RAVO_E2E__.hub();
      const result = await login(origin, username, password, "e2e");
      if (!result.ok) return result;
      await window.__RAVO_E2E__.session().signIn(result.cfg);
      return { ok: true };
    },
    [origin, username, password] as const,
  );

// A sign-in over the pooled path saved straight into the native profile
// registry, without a session controller: the saved profile.
export const signInAndSave = (page: Page, origin: string, username: string, password: string) =>
  page.evaluate(
    async ([origin, username, password]) => {
      const { login } = await window.__RAVO_E2E__.hub();
      const { profiles } = await window.__RAVO_E2E__.platform();
      const result = await login(origin, username, password, "e2e");
      if (!result.ok) throw new Error(`sign-in failed: ${JSON.stringify(result)}`);
      return (await profiles.saveConfig(result.cfg)) as { profileId: string; networkId: string; serverUrl: string; username: string };
    },
    [origin, username, password] as const,
  );

// A frame window checks for an update by itself 2.5 s after it opens. A test
// that counts a window's framework calls, or photographs its update row,
// lets that one check happen first: in a build that cannot update itself it
// is the only call the updater ever gets, and the row stays as it then is.
export const settleUpdateCheck = (page: Page) =>
  page.evaluate(async () => (await (await window.__RAVO_E2E__.update()).desktopUpdates.check()).kind as string);

// Where an element sits once it has stopped moving. A bare boundingBox() can
// come back null when the element it found is swapped for a new one between
// the lookup and the measure (a card re-rendered as the Hub answers), and a
// drag started from a box still sliding into place misses its target.
export async function settledBox(target: Locator): Promise<{ x: number; y: number; width: number; height: number }> {
  let last: { x: number; y: number; width: number; height: number } | null = null;
  await expect
    .poll(async () => {
      const box = await target.boundingBox();
      const same = box !== null && last !== null && box.x === last.x && box.y === last.y && box.width === last.width && box.height === last.height;
      last = box;
      return same;
    }, { intervals: [50, 50, 100] })
    .toBe(true);
  return last!;
}
