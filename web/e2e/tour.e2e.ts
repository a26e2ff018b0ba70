// The desktop tour in the main window against the real native core and the
// stand-in Hub: a new user who signs in lands on the agents list with the tour
// open, walks it with the keys and the buttons, and after a reload is not
// offered it again; before sign-in the entry screens open their own tour, its
// card beside the field it explains. Baselines of both cards in light and dark.
import { expect, test, type Browser, type Page } from "@playwright/test";
import { reloadWithHooks, rootScreen, settleUpdateCheck } from "./harness/e2ePage";
import { haveNativeStack, startCore, startHub, type Core, type Hub } from "./harness/nativeStack";

test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

// One Hub per worker; a core per test, since a signed-in profile would be
// restored by the next test's window.
let hub: Hub;
let core: Core | undefined;

test.beforeAll(async () => {
  hub = await startHub();
});

test.afterAll(async () => {
  await hub?.stop();
});

test.beforeEach(async () => {
  core = await startCore();
});

test.afterEach(async () => {
  const violations = core?.violations ?? [];
  await core?.stop();
  core = undefined;
  expect(violations).toEqual([]);
});

async function openMain(browser: Browser, scheme: "light" | "dark" = "light") {
  const context = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, reducedMotion: "reduce" });
  await context.addInitScript((mode) => localStorage.setItem("theme_mode_v1", mode), scheme);
  return { context, page: await core!.openWindow(context, "main") };
}

async function signIn(page: Page, username: string, password: string) {
  await page.getByTestId("entry-remote").click();
  await page.getByTestId("entry-address").fill(hub.origin);
  await page.getByTestId("entry-username").fill(username);
  await page.getByTestId("entry-password").fill(password);
  await page.getByTestId("entry-submit").click();
}

// Two frames: the offer waits one frame for the page's first paint.
const settle = (page: Page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

const card = (page: Page) => page.getByTestId("tour-card");
const counter = (page: Page) => page.getByTestId("tour-counter");

test("offered once to a new user on the agents list; keys and buttons walk it; not again after a reload", async ({ browser }) => {
  const password = "tour-pass-123";
  await hub.register("tourist", password);
  const { context, page } = await openMain(browser);
  try {
    await expect(page.getByTestId("first-run")).toBeVisible();
    await signIn(page, "tourist", password);
    await expect(page.getByTestId("desktop-rail")).toBeVisible();

    await test.step("it opens by itself on the first step, Next focused", async () => {
      await expect(card(page)).toBeVisible();
      await expect(counter(page)).toHaveText("第 1 / 7 步");
      await expect(card(page)).toContainText("从 Agent 开始");
      // The plan holds both Hub steps: the first card offers to jump there.
      await expect(card(page)).toContainText("直接了解");
      await expect(page.getByTestId("tour-hint")).toHaveCount(0);
      await expect(page.getByTestId("tour-back")).toHaveCount(0);
      await expect(page.getByTestId("tour-next")).toBeFocused();
      expect(await page.evaluate(() => localStorage.getItem("ravo.desktop.guide.v1"))).toBe("seen");
      // The frame sits round the rail's agents tab.
      const tab = (await page.getByTestId("rail-agents").boundingBox())!;
      const frame = (await page.getByTestId("tour-frame").boundingBox())!;
      expect(frame.x).toBeCloseTo(tab.x - 5, 0);
      expect(frame.width).toBeCloseTo(tab.width + 10, 0);
    });

    await test.step("arrows move, combinations and held keys pass", async () => {
      await page.keyboard.press("ArrowRight");
      await expect(counter(page)).toHaveText("第 2 / 7 步");
      // The agents list's filter tabs, then its plus button, then the tasks.
      await expect(card(page)).toContainText("跟进对话");
      await expect(page.getByTestId("tour-hint")).toHaveText("点左下角的「?」可重新查看当前页面的指南。");
      await page.keyboard.press("Control+ArrowRight");
      await page.keyboard.press("Alt+ArrowLeft");
      await expect(counter(page)).toHaveText("第 2 / 7 步");
      await page.keyboard.press("ArrowRight");
      await expect(card(page)).toContainText("添加自己的 Agent");
      await page.keyboard.press("ArrowRight");
      await expect(card(page)).toContainText("集中查看任务");
      await page.keyboard.press("ArrowLeft");
      await page.keyboard.press("ArrowLeft");
      await page.keyboard.press("ArrowLeft");
      await expect(counter(page)).toHaveText("第 1 / 7 步");
      // Already on the first step: Back goes nowhere.
      await page.keyboard.press("ArrowLeft");
      await expect(counter(page)).toHaveText("第 1 / 7 步");
    });

    await test.step("the Hub steps point at the server tab; the last step ends the tour", async () => {
      for (const n of [2, 3, 4, 5, 6]) {
        await page.getByTestId("tour-next").click();
        await expect(counter(page)).toHaveText(`第 ${n} / 7 步`);
        await expect(page.getByTestId("tour-next")).toBeFocused();
      }
      await expect(card(page)).toContainText("Provider 是模型服务商");
      await expect(card(page)).toContainText("服务器 › Hub › 模型服务商");
      // A registered user owns their own network: the section opens from here.
      await expect(page.getByTestId("tour-open-hubProviders")).toHaveText("打开模型服务商 →");
      await page.getByTestId("tour-next").click();
      await expect(card(page)).toContainText("密钥是访问服务的凭证");
      await expect(page.getByTestId("tour-open-hubTokens")).toHaveText("打开密钥库 →");
      await expect(page.getByTestId("tour-open-hubEnv")).toHaveText("打开密钥授权 →");
      await expect(page.getByTestId("tour-next")).toHaveText("完成");
      await page.getByTestId("tour-back").click();
      await expect(counter(page)).toHaveText("第 6 / 7 步");
      await page.keyboard.press("ArrowRight");
      await page.getByTestId("tour-next").click();
      await expect(page.getByTestId("tour-overlay")).toHaveCount(0);
    });

    await test.step("the help button opens it again; Escape closes it", async () => {
      await page.getByTestId("desktop-tour-help").click();
      await expect(counter(page)).toHaveText("第 1 / 7 步");
      await page.getByTestId("tour-jump-tokens").click();
      await expect(counter(page)).toHaveText("第 7 / 7 步");
      await page.keyboard.press("Escape");
      await expect(page.getByTestId("tour-overlay")).toHaveCount(0);
    });

    await test.step("an owner's section button closes the tour and opens the section", async () => {
      await page.getByTestId("desktop-tour-help").click();
      await page.getByTestId("tour-jump-tokens").click();
      await page.getByTestId("tour-open-hubEnv").click();
      await expect(page.getByTestId("tour-overlay")).toHaveCount(0);
      await expect(rootScreen(page)).toHaveAttribute("data-screen", "hubEnv");
      await page.getByTestId("rail-agents").click();
      await expect(rootScreen(page)).toHaveAttribute("data-screen", "agents");
    });

    await test.step("after a reload the account is restored and the tour is not offered", async () => {
      await reloadWithHooks(page);
      await expect(page.getByTestId("desktop-tour-help")).toBeVisible();
      await settle(page);
      await expect(page.getByTestId("tour-overlay")).toHaveCount(0);
    });
  } finally {
    await context.close();
  }
});

test("a restored account is not offered the tour even with its memory empty, and the memory is then written", async ({ browser }) => {
  const password = "tour-pass-456";
  await hub.register("regular", password);
  const { context, page } = await openMain(browser);
  try {
    await signIn(page, "regular", password);
    await expect(card(page)).toBeVisible();
    await page.keyboard.press("Escape");
    // An installation from before the tour: no memory, but the user is not new.
    await page.evaluate(() => localStorage.clear());
    await reloadWithHooks(page);
    await expect(page.getByTestId("desktop-tour-help")).toBeVisible();
    await settle(page);
    await expect(page.getByTestId("tour-overlay")).toHaveCount(0);
    expect(await page.evaluate(() => localStorage.getItem("ravo.desktop.guide.v1"))).toBe("seen");
  } finally {
    await context.close();
  }
});

for (const scheme of ["light", "dark"] as const) {
  test(`the entry screens' tour, ${scheme}: card beside the field, no replay hint`, async ({ browser }) => {
    const { context, page } = await openMain(browser, scheme);
    try {
      await expect(page.getByTestId("first-run")).toBeVisible();
      // The update row below the forms, as it stays in a build that cannot update itself.
      expect(await settleUpdateCheck(page)).toBe("unsupported");
      await page.getByTestId("entry-tour").click();
      await expect(counter(page)).toHaveText("第 1 / 2 步");
      await expect(card(page)).toContainText("第一次用，先在本机试试");
      await page.keyboard.press("Escape");

      await page.getByTestId("entry-remote").click();
      await page.getByTestId("entry-tour").click();
      await expect(counter(page)).toHaveText("第 1 / 3 步");
      await expect(card(page)).toContainText("先填工作区的地址");
      await expect(page.getByTestId("tour-hint")).toHaveCount(0);
      // Beside the address field, not in a corner.
      const field = (await page.getByTestId("entry-address").boundingBox())!;
      const box = (await card(page).boundingBox())!;
      expect(box.x + box.width).toBeLessThanOrEqual(field.x);
      expect(box.y).toBeGreaterThanOrEqual(field.y - 10);
      await expect(page).toHaveScreenshot(`tour-sign-in-${scheme}.png`);
      await page.keyboard.press("ArrowRight");
      await expect(card(page)).toContainText("使用这个 Hub 的账号");
      await page.keyboard.press("ArrowRight");
      await expect(card(page)).toContainText("登录后就能开始");
      await page.getByTestId("tour-next").click();
      await expect(page.getByTestId("tour-overlay")).toHaveCount(0);
    } finally {
      await context.close();
    }
  });

  test(`the tour card on the agents list, ${scheme}`, async ({ browser }) => {
    const password = "tour-shot-123";
    const name = `shot-${scheme}`;
    await hub.register(name, password);
    const { context, page } = await openMain(browser, scheme);
    try {
      await signIn(page, name, password);
      await expect(counter(page)).toHaveText("第 1 / 7 步");
      // The next step points at the list's tabs, which show once the list
      // has its first answer; a step whose target is absent is passed over.
      await expect(page.getByTestId("conversation-tabs")).toBeVisible();
      await page.keyboard.press("ArrowRight");
      await expect(counter(page)).toHaveText("第 2 / 7 步");
      await expect(page).toHaveScreenshot(`tour-agents-${scheme}.png`);
    } finally {
      await context.close();
    }
  });
}
