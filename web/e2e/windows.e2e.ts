// Opening windows by label through the real native core: the same task
// brought forward instead of duplicated, its newer payload delivered, and
// the hand-over to a window that is still loading.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { settleUpdateCheck } from "./harness/e2ePage";
import { haveNativeStack, startCore, type Core, type NativeCall } from "./harness/nativeStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

interface Windows {
  created: Array<{ label: string; url: string; title: string; width: number; height: number }>;
  windows: Record<string, { visible: boolean; focused: boolean; title: string }>;
}

let core: Core;
let context: BrowserContext;
let main: Page;
const calls = () => core.test<NativeCall[]>("GET", "/__test/calls");
const windows = () => core.test<Windows>("GET", "/__test/windows");

test.beforeAll(async ({ browser }) => {
  core = await startCore();
  context = await browser.newContext();
  main = await core.openWindow(context, "main");
  await settleUpdateCheck(main);
});

test.afterAll(async () => {
  await context?.close();
  await core?.stop();
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

const openTask = (page: Page, taskId: string, profileId: string, title: string) =>
  page.evaluate(
    async ([taskId, profileId, title]) => {
      const w = await window.__RAVO_E2E__.windows();
      return w.openTaskWindow({ taskId, profileId, title, serverUrl: "https://hub.example.com", at: Date.now() });
    },
    [taskId, profileId, title] as const,
  );

const labelOf = (page: Page, taskId: string, profileId: string) =>
  page.evaluate(async ([t, p]) => (await window.__RAVO_E2E__.windows()).taskWindowLabel(t, p), [taskId, profileId] as const);

// The new window's page: its root subscribes as the task window start does,
// and shows the newest payload's title.
const openTaskPage = (label: string, url: string): Promise<Page> => core.openWindow(context, label, url);
const shownTitle = (page: Page) => page.getByTestId("task-window-task").getAttribute("data-task-title");

test("the same task opened twice is one window, brought forward with the newer payload", async () => {
  expect(await openTask(main, "T-1", "p-1", "first")).toBe(true);
  const label = await labelOf(main, "T-1", "p-1");
  const made = (await windows()).created.filter((c) => c.label === label);
  expect(made).toMatchObject([{ url: "/?taskWindow=1", title: "first · Ravo", width: 880, height: 860 }]);

  // The page loads after the opener stored the payload; its ready event fetches it.
  const taskPage = await openTaskPage(label, made[0].url);
  // Three bridge round trips after the page's own start: a loaded machine
  // takes more than the default five seconds for them.
  await expect.poll(() => shownTitle(taskPage), { timeout: 15_000 }).toBe("first");

  const before = (await calls()).length;
  expect(await openTask(main, "T-1", "p-1", "second")).toBe(true);
  await expect.poll(() => shownTitle(taskPage), { timeout: 15_000 }).toBe("second");
  const fromMain = (await calls()).slice(before).filter((c) => c.label === "main");
  expect(fromMain.map((c) => `${c.name} ${String(c.args.label ?? c.args.target ?? "")}`.trim())).toEqual([
    "plugin:webview|get_all_webviews",
    `plugin:event|emit_to ${label}`,
    `plugin:window|unminimize ${label}`,
    `plugin:window|show ${label}`,
    `plugin:window|set_focus ${label}`,
  ]);
  expect((await windows()).created.filter((c) => c.label === label)).toHaveLength(1);
  expect((await windows()).windows[label]).toMatchObject({ visible: true, focused: true });

  await taskPage.evaluate(async () => (await window.__RAVO_E2E__.windows()).setTaskWindowTitle("  renamed "));
  expect((await windows()).windows[label].title).toBe("renamed · Ravo");
  await taskPage.close();
});

test("the same task id under another profile opens a second window", async () => {
  const [first, second] = [await labelOf(main, "T-1", "p-1"), await labelOf(main, "T-1", "p-2")];
  expect(second).not.toBe(first);
  expect(await openTask(main, "T-1", "p-2", "other account")).toBe(true);
  const labels = (await windows()).created.map((c) => c.label);
  expect(labels.filter((l) => l === first)).toHaveLength(1);
  expect(labels.filter((l) => l === second)).toHaveLength(1);
});

test("two fast opens of a new task make one window; a second creation under its label is refused", async () => {
  const label = await labelOf(main, "T-race", "p-1");
  const before = (await calls()).length;
  const answers = await main.evaluate(async () => {
    const w = await window.__RAVO_E2E__.windows();
    const payload = { taskId: "T-race", profileId: "p-1", title: "race", serverUrl: "https://hub.example.com", at: Date.now() };
    return Promise.all([w.openTaskWindow(payload), w.openTaskWindow(payload)]);
  });
  expect(answers).toEqual([true, true]);
  // Whether the second open's lookup ran before or after the first creation
  // landed is up to the server's threads; either way one window, focused once.
  const mine = (await calls()).slice(before).filter((c) => c.label === "main");
  expect(mine.filter((c) => c.name === "plugin:window|set_focus").map((c) => c.args.label)).toEqual([label]);
  expect((await windows()).created.filter((c) => c.label === label)).toHaveLength(1);

  const refused = await main.evaluate(async (label) => {
    const { invoke, FrameworkCommand } = await window.__RAVO_E2E__.platform();
    return invoke(FrameworkCommand.createWebviewWindow, { options: { label, url: "/?taskWindow=1" } }).then(
      () => "created",
      (e: unknown) => String(e),
    );
  }, label);
  expect(refused).toBe(`window label \`${label}\` already exists`);
});
