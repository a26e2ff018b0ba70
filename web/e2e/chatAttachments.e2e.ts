// Attachments end to end over the native core and the stand-in Hub: an
// image and a PDF sent together come back as an image and a file card, a
// card saves through the native download command into Downloads under a free
// name or through the save dialog to the place picked, the image opens in the
// viewer window and copies from there, and the annotator's export keeps its
// marks where they were drawn.
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { mount, signInAndSave } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

interface NativeCall {
  label: string;
  name: string;
  args: Record<string, unknown> | null;
}

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
let ann: HubAccount;
let profileId: string;
const password = "attach-password-9";
const PDF = Buffer.from("%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(hub, ann.token, method, path, body);
const requests = async (path: string) =>
  (await call<{ requests: Array<{ method: string; path: string; status: number | null }> }>("GET", `/api/standin/requests?path=${encodeURIComponent(path)}`)).requests;
const calls = () => core.test<NativeCall[]>("GET", "/__test/calls");
const downloads = () => readdirSync(join(core.home, "Downloads")).sort();

async function openChat(page: Page, alias: string) {
  await mount(page, "chat", { cfg: { serverUrl: hub.origin, token: ann.token, networkId: ann.network, profileId, username: ann.username }, alias });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
}

// A picture drawn in the page, so its pixels are known.
async function picture(page: Page, width: number, height: number): Promise<Buffer> {
  const b64 = await page.evaluate(
    ([w, h]) => {
      const canvas = document.createElement("canvas");
      canvas.width = w;
      canvas.height = h;
      const ctx = canvas.getContext("2d") as CanvasRenderingContext2D;
      const sky = ctx.createLinearGradient(0, 0, 0, h);
      sky.addColorStop(0, "#93C5FD");
      sky.addColorStop(1, "#E0F2FE");
      ctx.fillStyle = sky;
      ctx.fillRect(0, 0, w, h);
      ctx.fillStyle = "#15803D";
      ctx.beginPath();
      ctx.moveTo(0, h);
      ctx.lineTo(w * 0.35, h * 0.45);
      ctx.lineTo(w * 0.6, h * 0.7);
      ctx.lineTo(w * 0.8, h * 0.5);
      ctx.lineTo(w, h);
      ctx.fill();
      ctx.fillStyle = "#FBBF24";
      ctx.beginPath();
      ctx.arc(w * 0.78, h * 0.24, h * 0.1, 0, Math.PI * 2);
      ctx.fill();
      return canvas.toDataURL("image/png").split(",")[1];
    },
    [width, height] as const,
  );
  return Buffer.from(b64, "base64");
}

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { context: { viewport: { width: 1200, height: 800 }, locale: "zh-CN", timezoneId: "Asia/Shanghai" } }));
  await context.addInitScript(() => localStorage.setItem("ravo.language.v1", "zh"));
  ann = await registerAccount(hub, "ann", password);
  main = await core.openWindow(context, "main");
  ({ profileId } = await signInAndSave(main, hub.origin, "ann", password));
  await call("POST", "/api/standin/sessions", { network_id: ann.network, alias: "designer" });
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("an image and a PDF sent together come back as an image and a file card", async () => {
  await openChat(main, "designer");
  await main.getByTestId("chat-file-input").setInputFiles([
    { name: "landscape.png", mimeType: "image/png", buffer: await picture(main, 640, 400) },
    { name: "季度报告.pdf", mimeType: "application/pdf", buffer: PDF },
  ]);
  await expect(main.getByTestId("chat-draft-image")).toHaveAttribute("data-name", "landscape.png");
  await expect(main.getByTestId("chat-draft-file")).toHaveAttribute("data-name", "季度报告.pdf");
  await main.getByTestId("chat-composer").fill("两份材料，请看");
  await main.getByTestId("chat-send").click();

  const row = main.locator('[data-testid="chat-row"][data-task-id]:not([data-task-id=""])').filter({ hasText: "两份材料，请看" });
  await expect(row).toHaveCount(1);
  await expect(row.getByTestId("chat-image")).toHaveAttribute("data-loaded", "1");
  await expect(row.getByTestId("chat-file-card")).toHaveAttribute("data-name", "季度报告.pdf");
  await expect(row.getByTestId("chat-file-badge")).toHaveText("PDF");
  // The hint lines the message carries for the agent are not repeated under the cards.
  await expect(row.getByTestId("chat-question")).toHaveText("两份材料，请看");
  expect((await requests("/api/files")).filter((r) => r.method === "POST" && r.status === 200)).toHaveLength(2);
  await main.mouse.move(0, 0);
  await main.getByTestId("chat-composer").blur();
  // The time header says when the test ran.
  await expect(main.getByTestId("chat-screen")).toHaveScreenshot("chat-file-cards.png", { animations: "disabled", mask: [main.getByTestId("chat-time-header")] });
});

test("Alt-click saves a file card into Downloads under a free name, without a dialog", async () => {
  const card = main.getByTestId("chat-file-card").filter({ hasText: "季度报告.pdf" });
  for (let i = 0; i < 2; i++) {
    await card.getByTestId("chat-file-save").click({ modifiers: ["Alt"] });
    await expect(card.getByTestId("chat-file-status")).toHaveText("已保存");
    await expect(card.getByTestId("chat-file-reveal")).toBeVisible();
  }
  expect(downloads().filter((n) => n.endsWith(".pdf"))).toEqual(["季度报告 (2).pdf", "季度报告.pdf"]);
  expect(readFileSync(join(core.home, "Downloads", "季度报告.pdf"))).toEqual(PDF);
  const mine = (await calls()).filter((c) => c.label === "main");
  expect(mine.filter((c) => c.name === "plugin:dialog|save")).toHaveLength(0);

  await card.getByTestId("chat-file-reveal").click();
  await expect
    .poll(async () => (await calls()).filter((c) => c.name === "plugin:opener|reveal_item_in_dir").map((c) => String(c.args?.path)))
    .toContain(join(core.home, "Downloads", "季度报告 (2).pdf"));
});

test("保存 writes where the dialog points, replacing the picked file, and a cancelled dialog writes nothing", async () => {
  const card = main.getByTestId("chat-file-card").filter({ hasText: "季度报告.pdf" });
  const picked = join(core.home, "Documents", "季度", "报告副本.pdf");
  mkdirSync(join(core.home, "Documents", "季度"), { recursive: true });
  // The dialog already asked whether to replace it.
  writeFileSync(picked, "an older draft");
  const before = (await core.test<{ save: unknown[] }>("GET", "/__test/dialogs")).save.length;
  await core.test("POST", "/__test/dialogs", { save: picked });
  await card.getByTestId("chat-file-save").click();
  await expect(card.getByTestId("chat-file-status")).toHaveText("已保存");
  expect(readFileSync(picked)).toEqual(PDF);

  await card.getByTestId("chat-file-reveal").click();
  await expect.poll(async () => (await calls()).filter((c) => c.name === "plugin:opener|reveal_item_in_dir").map((c) => String(c.args?.path))).toContain(picked);

  // The next dialog starts in the folder used last; cancelling it leaves the folder as it was.
  await core.test("POST", "/__test/dialogs", { save: null });
  await card.getByTestId("chat-file-save").click();
  await expect.poll(async () => (await core.test<{ save: unknown[] }>("GET", "/__test/dialogs")).save.length).toBe(before + 2);
  const asked = (await core.test<{ save: Array<{ title: string; defaultPath: string | null }> }>("GET", "/__test/dialogs")).save.slice(before);
  expect(asked.map((d) => d.defaultPath)).toEqual([join(core.home, "Downloads", "季度报告.pdf"), join(core.home, "Documents", "季度", "季度报告.pdf")]);
  await expect(card.getByTestId("chat-file-reveal")).toHaveCount(0);
  expect(readdirSync(join(core.home, "Documents", "季度"))).toEqual(["报告副本.pdf"]);
});

test("an image opens in the viewer window with the account, not the token", async () => {
  const before = (await calls()).length;
  await main.getByTestId("chat-image").first().click();
  await expect.poll(async () => (await calls()).slice(before).some((c) => c.name === "plugin:webview|create_webview_window")).toBe(true);
  const created = (await calls()).slice(before).find((c) => c.name === "plugin:webview|create_webview_window") as NativeCall;
  expect(JSON.stringify(created.args)).toContain("/?imageViewer=1");
  const viewer = await core.openWindow(context, "image-viewer", "/?imageViewer=1");
  await expect(viewer.getByTestId("image-viewer")).toHaveAttribute("data-state", "ready");
  await expect(viewer.getByTestId("image-viewer-name")).toHaveText("landscape.png");
  await expect(viewer.getByTestId("image-viewer-zoom")).toHaveText("100%");
  // Everything handed to the window: the account and the file address, never the token.
  const handed = (await calls()).filter((c) => c.name.startsWith("plugin:event|emit"));
  expect(JSON.stringify(handed)).not.toContain(ann.token);
  await expect(viewer).toHaveScreenshot("image-viewer-window.png");

  // Ctrl+C puts the picture on the clipboard at its natural size, not the fitted one.
  const copied = (await calls()).length;
  await viewer.keyboard.press("Control+c");
  await expect(viewer.getByText("已复制图片")).toBeVisible();
  expect((await calls()).slice(copied).filter((c) => c.name === "plugin:clipboard-manager|write_image")).toHaveLength(1);
  expect(await core.test("GET", "/__test/clipboard")).toEqual([{ width: 640, height: 400 }]);
  await viewer.keyboard.press("Escape");
  await expect.poll(async () => (await calls()).slice(copied).some((c) => c.name === "plugin:window|close" && c.label === "image-viewer")).toBe(true);
  await viewer.close();
});

test("the annotator's export keeps a rectangle's red edge where it was drawn", async () => {
  await main.getByTestId("chat-file-input").setInputFiles([{ name: "annotated-annotated-shot 1?.png", mimeType: "image/png", buffer: await picture(main, 400, 300) }]);
  await main.getByTestId("chat-draft-edit").click();
  const stage = main.getByTestId("annotator-stage");
  await expect(stage.locator("img")).toBeVisible();
  await main.getByTestId("annotator-tool-rect").click();
  await main.getByRole("button", { name: "粗", exact: true }).click();
  const box = (await stage.locator("img").boundingBox()) as { x: number; y: number; width: number; height: number };
  await main.mouse.move(box.x + box.width * 0.25, box.y + box.height * 0.25);
  await main.mouse.down();
  await main.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5, { steps: 4 });
  await main.mouse.move(box.x + box.width * 0.75, box.y + box.height * 0.75, { steps: 4 });
  await main.mouse.up();
  await main.getByTestId("annotator-tool-mosaic").click();
  await main.mouse.move(box.x + box.width * 0.82, box.y + box.height * 0.2);
  await main.mouse.down();
  await main.mouse.move(box.x + box.width * 0.7, box.y + box.height * 0.3, { steps: 6 });
  await main.mouse.up();
  await main.mouse.move(0, 0);
  await expect(main.getByTestId("annotator")).toHaveScreenshot("annotator.png");
  await main.getByTestId("annotator-done").click();
  await expect(main.getByTestId("annotator")).toHaveCount(0);

  const draft = main.getByTestId("chat-draft-image");
  await expect(draft).toHaveAttribute("data-name", "annotated-shot_1_.png");
  // The exported file at natural size: the left edge of the rectangle at 25 %
  // of 400 px is red (4.5 px wide, so whole pixels around x = 100); the
  // inside stays the picture. Pixel-for-fraction faults move the edge away.
  const pixels = await draft.locator("img").evaluate(async (img: HTMLImageElement) => {
    await img.decode();
    const canvas = document.createElement("canvas");
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const ctx = canvas.getContext("2d") as CanvasRenderingContext2D;
    ctx.drawImage(img, 0, 0);
    const at = (x: number, y: number) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3));
    return { size: [img.naturalWidth, img.naturalHeight], edge: at(100, 150), inside: at(200, 120) };
  });
  expect(pixels.size).toEqual([400, 300]);
  const [r, g, b] = pixels.edge;
  expect(Math.abs(r - 0xef) + Math.abs(g - 0x44) + Math.abs(b - 0x44)).toBeLessThan(12);
  expect(pixels.inside).not.toEqual([0xef, 0x44, 0x44]);
});

test("a pasted picture and a dropped file show their own upload state, and a refused upload resends the whole message once", async () => {
  await openChat(main, "designer");
  const png = (await picture(main, 320, 200)).toString("base64");
  await main.getByTestId("chat-composer").evaluate((el, b64) => {
    const bytes = Uint8Array.from(atob(b64), (ch) => ch.charCodeAt(0));
    const data = new DataTransfer();
    // A screenshot from another program: bytes and a type, no name.
    data.items.add(new File([bytes], "", { type: "image/png" }));
    el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, png);
  await main.getByTestId("chat-composer-bar").evaluate((el) => {
    const data = new DataTransfer();
    data.items.add(new File(["第一行\n"], "notes.txt", { type: "text/plain" }));
    el.dispatchEvent(new DragEvent("dragover", { dataTransfer: data, bubbles: true, cancelable: true }));
    el.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true }));
  });
  await expect(main.getByTestId("chat-draft-image")).toHaveAttribute("data-name", "pasted-image.png");
  await expect(main.getByTestId("chat-draft-file")).toHaveAttribute("data-name", "notes.txt");

  const before = (await requests("/api/files")).length;
  const tasksBefore = (await requests("/api/task")).length;
  await call("POST", "/api/standin/faults", { method: "POST", path: "/api/files", status: 429, body_text: '{"ok":false,"error":"rate_limited"}', delay_ms: 1500, times: 2 });
  await main.getByTestId("chat-composer").fill("截图和笔记");
  await main.getByTestId("chat-send").click();
  const local = main.locator('[data-testid="chat-row"]').filter({ hasText: "截图和笔记" });
  await expect(local.getByTestId("chat-image")).toHaveAttribute("data-upload", "uploading");
  await expect(local.getByTestId("chat-file-card")).toHaveAttribute("data-upload", "uploading");
  await expect(local.getByTestId("chat-image")).toHaveAttribute("data-upload", "failed");
  await expect(local.getByTestId("chat-file-card")).toHaveAttribute("data-upload", "failed");
  await expect(main.getByTestId("chat-upload-error")).toContainText("上传太频繁，稍后再试");

  await local.getByTestId("chat-retry-whole").click();
  const sent = main.locator('[data-testid="chat-row"][data-task-id]:not([data-task-id=""])').filter({ hasText: "截图和笔记" });
  await expect(sent.getByTestId("chat-image")).toHaveAttribute("data-loaded", "1");
  await expect(sent.getByTestId("chat-file-card")).toHaveAttribute("data-name", "notes.txt");
  const posts = (await requests("/api/files")).slice(before).filter((r) => r.method === "POST");
  expect(posts.map((r) => r.status).sort()).toEqual([200, 200, 429, 429]);
  expect((await requests("/api/task")).slice(tasksBefore).filter((r) => r.method === "POST" && r.status === 200)).toHaveLength(1);
});

test("the conversation's search finds its files, pictures and links and shows a file's message", async () => {
  await main.getByTestId("chat-composer").fill("参考 https://www.Example.com/spec/v2）。");
  await main.getByTestId("chat-send").click();
  await expect(main.locator('[data-testid="chat-row"][data-task-id]:not([data-task-id=""])').filter({ hasText: "参考" })).toHaveCount(1);

  await main.getByTestId("chat-search-open").click();
  const view = main.getByTestId("chat-search");
  await expect(view.getByTestId("chat-search-file")).toHaveCount(2);
  await expect(view.getByTestId("chat-search-file").first()).toHaveAttribute("data-name", "notes.txt");
  await view.getByTestId("chat-search-type").selectOption("pdf");
  await expect(view.getByTestId("chat-search-file")).toHaveCount(1);
  await expect(view.getByTestId("chat-search-file")).toHaveAttribute("data-name", "季度报告.pdf");
  await view.getByTestId("chat-search-input").fill("季度 xlsx");
  await expect(view.getByTestId("chat-search-empty")).toHaveText("没有符合条件的文件");
  await view.getByTestId("chat-search-reset").click();
  await expect(view.getByTestId("chat-search-file")).toHaveCount(2);
  await main.mouse.move(0, 0);
  // The result lines carry the day the test ran.
  await expect(main.getByTestId("chat-screen")).toHaveScreenshot("chat-search-files.png", { animations: "disabled", mask: [main.getByTestId("chat-time-header"), view.getByTestId("chat-search-sub")], maskColor: "#E7E3DA" });

  await view.getByTestId("chat-search-tab-media").click();
  await expect(view.getByTestId("chat-search-media")).toHaveCount(2);
  await view.getByTestId("chat-search-tab-links").click();
  await expect(view.getByTestId("chat-search-link")).toHaveCount(1);
  await expect(view.getByTestId("chat-search-link")).toContainText("example.com");
  await expect(view.getByTestId("chat-search-link")).toContainText("https://www.Example.com/spec/v2");

  await view.getByTestId("chat-search-tab-files").click();
  await view.getByTestId("chat-search-file").filter({ hasText: "季度报告.pdf" }).getByTestId("chat-search-locate").click();
  await expect(view).toHaveCount(0);
  await expect(main.locator('[data-testid="chat-row"][data-find-hit="1"]')).toContainText("两份材料，请看");
});

test("a Markdown file previews rendered or as source; an HTML file only as source", async () => {
  await openChat(main, "designer");
  await main.getByTestId("chat-file-input").setInputFiles([
    { name: "发布说明.md", mimeType: "text/markdown", buffer: Buffer.from("# 三月版本\n\n- 修复登录\n- **新增**导出\n") },
    { name: "page.html", mimeType: "text/html", buffer: Buffer.from('<h1>标题</h1><img src=x onerror="document.title=\'ran\'">\n') },
  ]);
  await main.getByTestId("chat-composer").fill("两份说明");
  await main.getByTestId("chat-send").click();
  const row = main.locator('[data-testid="chat-row"][data-task-id]:not([data-task-id=""])').filter({ hasText: "两份说明" });
  const md = row.getByTestId("chat-file-card").filter({ hasText: "发布说明.md" });
  await md.getByTestId("chat-file-preview").click();
  await expect(md.getByTestId("chat-file-preview-rendered").locator("strong")).toHaveText("新增");
  await expect(md.getByTestId("chat-file-preview-rendered")).not.toContainText("# ");
  await md.getByTestId("chat-file-preview-mode").click();
  await expect(md.getByTestId("chat-file-preview-source")).toContainText("# 三月版本");

  const html = row.getByTestId("chat-file-card").filter({ hasText: "page.html" });
  await html.getByTestId("chat-file-preview").click();
  await expect(html.getByTestId("chat-file-preview-source")).toContainText('<img src=x onerror="document.title=\'ran\'">');
  await expect(html.getByTestId("chat-file-preview-mode")).toHaveCount(0);
  await expect(html.locator("img")).toHaveCount(0);
  expect(await main.title()).not.toBe("ran");
});

test("a large photo is sent as a 2048-pixel JPEG", async () => {
  await openChat(main, "designer");
  // Noise keeps the PNG big, as a camera picture is.
  const b64 = await main.evaluate(() => {
    const canvas = document.createElement("canvas");
    canvas.width = 3000;
    canvas.height = 2000;
    const ctx = canvas.getContext("2d") as CanvasRenderingContext2D;
    const img = ctx.createImageData(3000, 2000);
    let seed = 7;
    for (let i = 0; i < img.data.length; i += 4) {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      img.data[i] = seed & 255;
      img.data[i + 1] = (seed >> 8) & 255;
      img.data[i + 2] = (seed >> 16) & 255;
      img.data[i + 3] = 255;
    }
    ctx.putImageData(img, 0, 0);
    return canvas.toDataURL("image/png").split(",")[1];
  });
  await main.getByTestId("chat-file-input").setInputFiles([{ name: "camera.png", mimeType: "image/png", buffer: Buffer.from(b64, "base64") }]);
  await main.getByTestId("chat-composer").fill("现场照片");
  await main.getByTestId("chat-send").click();
  const row = main.locator('[data-testid="chat-row"][data-task-id]:not([data-task-id=""])').filter({ hasText: "现场照片" });
  await expect(row.getByTestId("chat-image")).toHaveAttribute("data-loaded", "1");
  const taskId = (await row.getAttribute("data-task-id")) as string;
  const task = (await call<{ tasks: Array<Record<string, unknown>> }>("GET", `/api/tasks?network_id=${ann.network}&task_id=${taskId}`)).tasks[0];
  const [stored] = JSON.parse(String(task.meta_json)).attachments as Array<{ file_id: string; name: string; mime: string }>;
  expect(stored).toMatchObject({ name: "camera.jpg", mime: "image/jpeg" });
  const file = await fetch(`${hub.origin}/api/files/${stored.file_id}?network_id=${ann.network}`, { headers: { Authorization: `Bearer ${ann.token}` } });
  expect(file.headers.get("content-type")).toBe("image/jpeg");
  const size = await main.evaluate(async (bytes64) => {
    const bytes = Uint8Array.from(atob(bytes64), (ch) => ch.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/jpeg" }));
    return [bitmap.width, bitmap.height];
  }, Buffer.from(await file.arrayBuffer()).toString("base64"));
  expect(size).toEqual([2048, 1365]);
});
