// The avatar settings page, mounted on its own in the main window, against
// the real native core and the stand-in Hub: an uploaded photo arrives on the
// Hub scaled down to a PNG and shows again after a reload, a preset is stored
// as its pool path, refused inputs never reach the Hub, and an upload receipt
// for someone else leaves the shown avatar as it was, and the page's start
// tells a Hub without avatars from a failed read. Baselines of the preset
// grid at ten and five columns, light and dark.
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { mount, reloadWithHooks } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, startCore, startHub, type Core, type Hub } from "./harness/nativeStack";

test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;

test.beforeAll(async () => {
  [core, hub] = await Promise.all([startCore(), startHub()]);
});

test.afterAll(async () => {
  await Promise.all([core?.stop(), hub?.stop()]);
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

let serial = 0;
const newAccount = () => registerAccount(hub, `avatar-${process.pid}-${(serial += 1)}`, "avatar-pass-123");

async function openPage(browser: Browser, who: HubAccount, scheme: "light" | "dark" = "light", width = 1200): Promise<[BrowserContext, Page]> {
  const context = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, reducedMotion: "reduce", viewport: { width, height: 800 } });
  await context.addInitScript((mode) => localStorage.setItem("theme_mode_v1", mode), scheme);
  const page = await core.openWindow(context, "main");
  await showAvatarPage(page, who);
  return [context, page];
}

async function showAvatarPage(page: Page, who: HubAccount) {
  await mount(page, "avatar", { cfg: { serverUrl: hub.origin, token: who.token, username: who.username } });
  await expect(page.getByTestId("avatar-preset-01")).toBeEnabled();
}

const storedAvatar = async (who: HubAccount) => ((await hubCall<{ user: { avatar_url: string | null } }>(hub, who.token, "GET", "/api/auth/me")).user.avatar_url);

// What the page sent to the Hub since the log was cleared.
const clearHubLog = (who: HubAccount) => hubCall(hub, who.token, "DELETE", "/api/standin/requests");
const hubSaw = async (who: HubAccount) =>
  ((await hubCall(hub, who.token, "GET", "/api/standin/requests")) as { requests: Array<{ method: string; path: string }> }).requests
    .filter((r) => r.path !== "/api/auth/me")
    .map((r) => `${r.method} ${r.path}`);

// A photo drawn in the page's own engine, as a camera would hand it over.
async function jpegOf(page: Page, width: number, height: number): Promise<Buffer> {
  const base64 = await page.evaluate(
    ([w, h]) =>
      new Promise<string>((resolve) => {
        const canvas = document.createElement("canvas");
        canvas.width = w;
        canvas.height = h;
        const g = canvas.getContext("2d")!;
        const grad = g.createLinearGradient(0, 0, w, h);
        grad.addColorStop(0, "#2a6");
        grad.addColorStop(1, "#a26");
        g.fillStyle = grad;
        g.fillRect(0, 0, w, h);
        canvas.toBlob((blob) => {
          const reader = new FileReader();
          reader.onload = () => resolve((reader.result as string).split(",")[1]);
          reader.readAsDataURL(blob!);
        }, "image/jpeg");
      }),
    [width, height] as const,
  );
  return Buffer.from(base64, "base64");
}

async function pick(page: Page, file: { name: string; mimeType: string; buffer: Buffer }) {
  const chooser = page.waitForEvent("filechooser");
  await page.getByTestId("avatar-upload").click();
  await (await chooser).setFiles(file);
}

test("an uploaded 3000 × 2000 photo is stored as a 512 × 341 PNG and shows again after a reload", async ({ browser }) => {
  const who = await newAccount();
  const [context, page] = await openPage(browser, who);
  try {
    await pick(page, { name: "photo.jpg", mimeType: "image/jpeg", buffer: await jpegOf(page, 3000, 2000) });
    await expect(page.getByTestId("avatar-saved")).toHaveText("已保存到 Hub");
    const stored = await storedAvatar(who);
    expect(stored).toMatch(new RegExp(`^/api/users/${who.userId}/avatar/[A-Za-z0-9_-]+\\.png$`));

    const picture = await fetch(hub.origin + stored, { headers: { Authorization: `Bearer ${who.token}` } });
    expect(picture.headers.get("content-type")).toBe("image/png");
    const png = Buffer.from(await picture.arrayBuffer());
    expect(png.subarray(12, 16).toString("latin1")).toBe("IHDR");
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([512, 341]);

    await reloadWithHooks(page);
    await showAvatarPage(page, who);
    const preview = page.getByTestId("avatar-preview");
    await expect(preview).toHaveAttribute("data-kind", "uploaded");
    await expect(preview).toHaveAttribute("data-loaded", "true");
  } finally {
    await context.close();
  }
});

test("a preset is stored as its pool path; a credential address and a 9 MB picture never reach the Hub", async ({ browser }) => {
  const who = await newAccount();
  const [context, page] = await openPage(browser, who);
  try {
    await test.step("without an avatar the pool picture of the user id shows", async () => {
      await expect(page.getByTestId("avatar-preview")).toHaveAttribute("data-kind", "pool");
      await expect(page.getByTestId("avatar-preview")).toHaveAttribute("data-loaded", "true");
    });

    await test.step("preset five", async () => {
      await page.getByTestId("avatar-preset-05").click();
      await expect(page.getByTestId("avatar-saved")).toBeVisible();
      expect(await storedAvatar(who)).toBe("/avatars/avatar-05.webp");
      await expect(page.getByTestId("avatar-preset-05")).toHaveAttribute("aria-pressed", "true");
    });

    await clearHubLog(who);
    await test.step("an address with credentials", async () => {
      await page.getByTestId("avatar-url-toggle").click();
      await page.getByTestId("avatar-url-input").fill("https://me:secret@pictures.example/me.png");
      await page.getByTestId("avatar-url-save").click();
      await expect(page.getByTestId("avatar-url-error")).toContainText("URL 不能含账号密码");
    });

    await test.step("a 9 MB PNG", async () => {
      const big = Buffer.alloc(9_000_000);
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(big);
      await pick(page, { name: "big.png", mimeType: "image/png", buffer: big });
      await expect(page.getByTestId("avatar-error")).toHaveText("图片须大于 0 且不超过 8 MiB，无法确认大小时请换一张。");
    });
    expect(await hubSaw(who)).toEqual([]);
    expect(await storedAvatar(who)).toBe("/avatars/avatar-05.webp");
  } finally {
    await context.close();
  }
});

test("an upload receipt for another user is refused and the shown avatar stays", async ({ browser }) => {
  const who = await newAccount();
  const [context, page] = await openPage(browser, who);
  try {
    await page.getByTestId("avatar-preset-07").click();
    await expect(page.getByTestId("avatar-saved")).toBeVisible();
    const preview = page.getByTestId("avatar-preview");
    const shown = await preview.locator("img").getAttribute("src");
    await hubCall(hub, who.token, "POST", "/api/standin/faults", {
      method: "POST",
      path: "/api/auth/me/avatar/upload",
      status: 200,
      body_text: JSON.stringify({ ok: true, user_id: "someone-else", avatar_url: "/api/users/someone-else/avatar/0123456789abcdef.png" }),
    });
    await pick(page, { name: "photo.jpg", mimeType: "image/jpeg", buffer: await jpegOf(page, 800, 600) });
    await expect(page.getByTestId("avatar-error")).toHaveText("暂时无法确认头像，请重试。未覆盖当前显示。");
    await expect(preview.locator("img")).toHaveAttribute("src", shown!);
    expect(await storedAvatar(who)).toBe("/avatars/avatar-07.webp");
  } finally {
    await context.close();
  }
});

test("a cancelled pick leaves the page ready, without a request", async ({ browser }) => {
  const who = await newAccount();
  const [context, page] = await openPage(browser, who);
  try {
    await clearHubLog(who);
    const chooser = page.waitForEvent("filechooser");
    await page.getByTestId("avatar-upload").click();
    await expect(page.getByTestId("avatar-busy")).toHaveText("正在选择图片…");
    await (await chooser).setFiles([]);
    await expect(page.getByTestId("avatar-busy")).toHaveCount(0);
    await expect(page.getByTestId("avatar-upload")).toBeEnabled();
    expect(await hubSaw(who)).toEqual([]);
  } finally {
    await context.close();
  }
});

test("page start: a Hub without user avatars says so; a failed read offers a retry that loads the page", async ({ browser }) => {
  const who = await newAccount();
  const context = await browser.newContext({ locale: "zh-CN" });
  try {
    const page = await core.openWindow(context, "main");
    const cfg = { serverUrl: hub.origin, token: who.token, username: who.username };
    const fault = (rule: Record<string, unknown>) => hubCall(hub, who.token, "POST", "/api/standin/faults", { method: "GET", path: "/api/auth/me", ...rule });

    await fault({ status: 200, body_text: JSON.stringify({ ok: true, user: { user_id: who.userId, username: who.username } }) });
    await mount(page, "avatar", { cfg });
    await expect(page.getByTestId("avatar-unsupported")).toHaveText("此 Hub 尚不支持用户头像，请升级 Hub。");
    await expect(page.getByTestId("avatar-grid")).toHaveCount(0);

    await fault({ status: 503 });
    await mount(page, "avatar", { cfg });
    await expect(page.getByTestId("avatar-load-failed")).toContainText("暂时无法确认头像，请重试。未覆盖当前显示。");
    await page.getByTestId("avatar-reload").click();
    await expect(page.getByTestId("avatar-preset-01")).toBeEnabled();
  } finally {
    await context.close();
  }
});

for (const scheme of ["light", "dark"] as const) {
  test(`preset grid baselines, ${scheme}: ten columns, then five`, async ({ browser }) => {
    const who = await newAccount();
    await hubCall(hub, who.token, "PUT", "/api/auth/me/avatar", { avatar_url: "/avatars/avatar-03.webp" });
    const [context, page] = await openPage(browser, who, scheme);
    try {
      await expect(page.getByTestId("avatar-page")).toHaveAttribute("data-columns", "10");
      await expect(page.getByTestId("avatar-preview")).toHaveAttribute("data-loaded", "true");
      await expect(page.getByTestId("avatar-preset-03")).toHaveAttribute("aria-pressed", "true");
      await page.evaluate(() => Promise.all(Array.from(document.images, (img) => img.decode().catch(() => {}))));
      await expect(page).toHaveScreenshot(`avatar-grid-10-${scheme}.png`);
      await page.setViewportSize({ width: 560, height: 800 });
      await expect(page.getByTestId("avatar-page")).toHaveAttribute("data-columns", "5");
      await page.getByTestId("avatar-url-toggle").click();
      await expect(page).toHaveScreenshot(`avatar-grid-5-${scheme}.png`);
    } finally {
      await context.close();
    }
  });
}
