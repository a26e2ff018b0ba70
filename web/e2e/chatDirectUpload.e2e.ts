// A chat attachment above the Hub's own 12 MB upload limit, in a real page
// over the real core, the stand-in Hub and a loopback object store: with the
// network's storage on it goes straight to the store with only the store's
// headers; when the storage was turned off behind the page's back the send
// fails with the Hub's limit instead of hanging or sending a broken file.
import { createHash } from "node:crypto";
import { expect, test, type Page } from "@playwright/test";
import { mount, signInAndSave } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack } from "./harness/nativeStack";
import { startObjectStore, type ObjectStore } from "./harness/objectStore";
import { startSpecStack, stopSpecStack, type SpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

const MiB = 1048576;
const password = "chat-direct-password-9";
let stack: SpecStack;
let store: ObjectStore;
let kai: HubAccount;
let profileId: string;

const call = <T = Record<string, unknown>>(method: string, path: string, body?: unknown) => hubCall<T>(stack.hub, kai.token, method, path, body);
const hubUploads = async () =>
  (await call<{ requests: Array<{ method: string; status: number | null }> }>("GET", `/api/standin/requests?path=${encodeURIComponent("/api/files")}`)).requests.filter((r) => r.method === "POST");
const storage = (enabled: boolean) =>
  call("PUT", "/api/storage/config", {
    network_id: kai.network,
    enabled,
    provider: "s3",
    bucket: store.bucket,
    region: "us-east-1",
    endpoint: store.endpoint,
    prefix: "/ravo-files/",
    public_base_url: "",
    max_file_bytes: 100 * MiB,
    access_key_id: "AKIAE2ESTORE0002",
    access_key_secret: "store-secret-Zp4wN7",
  });

// Bytes no compression could shrink, the same for a seed.
function noise(size: number, seed: number): Buffer {
  const out = Buffer.alloc(size);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < size; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    out[i] = x & 0xff;
  }
  return out;
}

async function openChat(page: Page) {
  await mount(page, "chat", { cfg: { serverUrl: stack.hub.origin, token: kai.token, networkId: kai.network, profileId, username: kai.username }, alias: "analyst" });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
}

test.beforeAll(async ({ browser }) => {
  [stack, store] = await Promise.all([startSpecStack(browser, { context: { viewport: { width: 1200, height: 800 }, locale: "zh-CN", timezoneId: "Asia/Shanghai" } }), startObjectStore()]);
  await stack.context.addInitScript(() => localStorage.setItem("ravo.language.v1", "zh"));
  kai = await registerAccount(stack.hub, "kai", password);
  await storage(true);
  await call("POST", "/api/standin/sessions", { network_id: kai.network, alias: "analyst" });
  const main = await stack.core.openWindow(stack.context, "main");
  ({ profileId } = await signInAndSave(main, stack.hub.origin, "kai", password));
  await main.close();
});

test.afterAll(async () => {
  await Promise.all([stopSpecStack(stack ?? {}), store?.stop()]);
});

test.afterEach(() => {
  expect(stack.core.violations).toEqual([]);
});

test("a 13 MB attachment goes to the network's store, whole and without the Hub's token", async () => {
  const page = await stack.core.openWindow(stack.context, "main");
  const bytes = noise(13 * MiB, 11);
  await openChat(page);
  await page.getByTestId("chat-file-input").setInputFiles([{ name: "dataset.bin", mimeType: "application/octet-stream", buffer: bytes }]);
  await page.getByTestId("chat-composer").fill("这是原始数据");
  await page.getByTestId("chat-send").click();
  const row = page.locator('[data-testid="chat-row"][data-task-id]:not([data-task-id=""])').filter({ hasText: "这是原始数据" });
  await expect(row.getByTestId("chat-file-card")).toHaveAttribute("data-name", "dataset.bin", { timeout: 30_000 });
  const put = store.puts.find((p) => p.status === 200 && p.size === bytes.length);
  expect(put).toBeDefined();
  expect(put?.sha256).toBe(createHash("sha256").update(bytes).digest("hex"));
  expect(put?.authorization).toBe(false);
  expect(await hubUploads()).toHaveLength(0);
  await page.close();
});

test("with the storage turned off after the page read it, the send ends with the Hub's 12 MB limit", async () => {
  await call("DELETE", "/api/standin/requests");
  const page = await stack.core.openWindow(stack.context, "main");
  await openChat(page);
  await expect.poll(async () => (await call<{ requests: unknown[] }>("GET", `/api/standin/requests?path=${encodeURIComponent("/api/storage/config")}`)).requests.length).toBeGreaterThan(0);
  await storage(false);
  await page.getByTestId("chat-file-input").setInputFiles([{ name: "dataset-2.bin", mimeType: "application/octet-stream", buffer: noise(13 * MiB, 12) }]);
  await page.getByTestId("chat-composer").fill("第二份数据");
  await page.getByTestId("chat-send").click();
  await expect(page.getByTestId("chat-upload-error")).toContainText("文件超过 12MB 上限", { timeout: 30_000 });
  await page.close();
});
