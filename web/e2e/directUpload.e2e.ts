// Direct uploads in a real page against the real native core, the stand-in
// Hub and a loopback object store: the Hub signs, the page puts the bytes to
// the store with only the store's headers, the Hub checks the store's digest
// on complete, and the bytes come back through the direct download address.
// When the store refuses, a small file falls back to the Hub's own upload and
// leaves no file behind; a large one takes the alternative address.
import { expect, test, type Page } from "@playwright/test";
import { signInAndSave } from "./harness/e2ePage";
import { hubCall, hubRequest, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, type NativeCall } from "./harness/nativeStack";
import { startObjectStore, type ObjectStore } from "./harness/objectStore";
import { startSpecStack, stopSpecStack, type SpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- untyped: the page, not this file, runs these modules
type Modules = { platform: () => Promise<any>; hub: () => Promise<any>; nodeOps: () => Promise<any> };
type E2eWindow = Window & { __RAVO_E2E__: Modules };

const MiB = 1048576;
const password = "correct-horse-9";
const accessSecret = "store-secret-Kq8vR2xLm";

let stack: SpecStack;
let store: ObjectStore;
let alice: HubAccount;
let page: Page;

interface UploadRow {
  file_id: string;
  size: number;
  sha256: string;
  completed: boolean;
}

const uploads = async () => (await hubCall<{ uploads: UploadRow[] }>(stack.hub, alice.token, "GET", "/api/standin/uploads")).uploads;
const calls = () => stack.core.test<NativeCall[]>("GET", "/__test/calls");

test.beforeAll(async ({ browser }) => {
  [stack, store] = await Promise.all([startSpecStack(browser), startObjectStore()]);
  alice = await registerAccount(stack.hub, "alice", password);
  await hubCall(stack.hub, alice.token, "PUT", "/api/storage/config", {
    network_id: alice.network,
    enabled: true,
    provider: "s3",
    bucket: store.bucket,
    region: "us-east-1",
    endpoint: store.endpoint,
    prefix: "/ravo-files/",
    public_base_url: "",
    max_file_bytes: 100 * MiB,
    access_key_id: "AKIAE2ESTORE0001",
    access_key_secret: accessSecret,
  });
  page = await stack.core.openWindow(stack.context, "main");
  await signInAndSave(page, stack.hub.origin, "alice", password);
});

test.afterAll(async () => {
  await Promise.all([stopSpecStack(stack ?? {}), store?.stop()]);
});

test.afterEach(() => {
  expect(stack.core.violations).toEqual([]);
});

// Uploads `size` bytes made in the page from `seed`: the outcome and the
// digest the page computed of what it sent.
function uploadInPage(size: number, seed: number) {
  return page.evaluate(
    async ([size, seed]) => {
      const w = window as unknown as E2eWindow;
      const { profiles } = await w.__RAVO_E2E__.platform();
      const { tryDirectUploadBytes } = await w.__RAVO_E2E__.nodeOps();
      const cfg = await profiles.loadConfig();
      // A xorshift stream: bytes no compression or zero-run could fake.
      const bytes = new Uint8Array(size);
      let x = seed >>> 0 || 1;
      for (let i = 0; i < size; i++) {
        x ^= x << 13;
        x ^= x >>> 17;
        x ^= x << 5;
        bytes[i] = x & 0xff;
      }
      const digest = Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)), (b) => b.toString(16).padStart(2, "0")).join("");
      const outcome = await tryDirectUploadBytes({
        serverUrl: cfg.serverUrl,
        token: cfg.token,
        networkId: cfg.networkId,
        bytes,
        name: `sample-${seed}.bin`,
        mime: "application/octet-stream",
        isPlainBrowser: false,
      });
      return { outcome, digest };
    },
    [size, seed] as const,
  );
}

test("a 20 MB file goes up by the direct path and comes back byte for byte", async () => {
  const before = (await calls()).length;
  const { outcome, digest } = await uploadInPage(20 * 1000 * 1000, 20);
  expect(outcome).toMatchObject({ kind: "uploaded", file: { size: 20000000, mime: "application/octet-stream", storage_provider: "s3" } });
  const fileId = outcome.file.file_id as string;
  expect(outcome.file.url).toBe(`/api/files/${fileId}`);

  // One PUT to the signed address with only the store's headers: nothing
  // of the Hub's credential, no content type the address was not signed with.
  expect(store.puts).toHaveLength(1);
  expect(store.puts[0]).toMatchObject({ alt: false, sha256: digest, size: 20000000, authorization: false, cookie: false, status: 200 });
  expect(store.puts[0].headerNames).not.toContain("content-type");
  expect(await uploads()).toEqual([{ file_id: fileId, name: "sample-20.bin", size: 20000000, sha256: digest, completed: true }]);
  // Above 4 MiB the bytes cross the bridge raw, never through the http module.
  expect((await calls()).slice(before).filter((c) => c.name.startsWith("plugin:http|"))).toEqual([]);

  const back = await page.evaluate(async (fileUrl) => {
    const w = window as unknown as E2eWindow;
    const { profiles } = await w.__RAVO_E2E__.platform();
    const { resolveDirectDownloadTarget } = await w.__RAVO_E2E__.nodeOps();
    const { appFetch } = await w.__RAVO_E2E__.hub();
    const cfg = await profiles.loadConfig();
    const target = await resolveDirectDownloadTarget({ fileUrl: cfg.serverUrl + fileUrl, token: cfg.token, isPlainBrowser: false });
    if (target.kind !== "direct") return { target };
    const response: Response = await appFetch(target.url, { headers: target.headers });
    const bytes = new Uint8Array(await response.arrayBuffer());
    const digest = Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)), (b) => b.toString(16).padStart(2, "0")).join("");
    return { target, status: response.status, size: bytes.length, digest };
  }, outcome.file.url as string);
  expect(back).toEqual({
    target: { kind: "direct", url: `${store.endpoint}/${store.bucket}/ravo-files/${fileId}/blob`, headers: {}, provider: "s3" },
    status: 200,
    size: 20000000,
    digest,
  });
});

test("the same bytes again are not sent to the store a second time", async () => {
  const { outcome, digest } = await uploadInPage(20 * 1000 * 1000, 20);
  expect(outcome.kind).toBe("uploaded");
  expect(store.puts).toHaveLength(1);
  const rows = await uploads();
  expect(rows.map((r) => [r.sha256, r.completed])).toEqual([
    [digest, true],
    [digest, true],
  ]);
});

test("a file above the Hub's own upload limit takes the alternative address when the store refuses the first", async () => {
  store.puts.length = 0;
  store.fault({ fault: { kind: "status", status: 403 }, target: "primary", times: 1 });
  const before = (await calls()).length;
  const { outcome, digest } = await uploadInPage(13 * MiB, 13);
  expect(outcome).toMatchObject({ kind: "uploaded", file: { size: 13 * MiB } });
  expect(store.puts.map((p) => [p.alt, p.status, p.sha256, p.authorization])).toEqual([
    [false, 403, digest, false],
    [true, 200, digest, false],
  ]);
  const row = (await uploads()).find((r) => r.file_id === outcome.file.file_id);
  expect(row).toMatchObject({ sha256: digest, completed: true });
  expect((await calls()).slice(before).filter((c) => c.name.startsWith("plugin:http|"))).toEqual([]);
});

// Both addresses refused: a small file falls back to the Hub's own upload,
// a large one cannot and fails with the store's status. Either way the Hub
// serves no file for the abandoned presign, and the store holds nothing new.
for (const [size, expected] of [
  [1 * MiB, { kind: "fallback_hub", degradedFallback: true }],
  [13 * MiB, { kind: "error", error: "storage_put_403" }],
] as const) {
  test(`a ${size / MiB} MiB file both of whose addresses are refused ends as ${expected.kind} without a file on the Hub`, async () => {
    store.puts.length = 0;
    const objectsBefore = store.objects.size;
    store.fault({ fault: { kind: "status", status: 403 }, target: "any", times: 2 });
    const { outcome, digest } = await uploadInPage(size, size + 7);
    expect(outcome).toMatchObject(expected);
    expect(store.puts.map((p) => [p.alt, p.status])).toEqual([
      [false, 403],
      [true, 403],
    ]);
    expect(store.objects.size).toBe(objectsBefore);
    const abandoned = (await uploads()).filter((r) => r.sha256 === digest);
    expect(abandoned.map((r) => r.completed)).toEqual([false]);
    const direct = await hubRequest(stack.hub, alice.token, "GET", `/api/files/${abandoned[0].file_id}/direct`);
    expect(direct.status).toBe(404);
  });
}

test("a store that answers 200 but reports failure in its body is a failure, and complete checks the store's own digest", async () => {
  store.puts.length = 0;
  store.fault({ fault: { kind: "json", body: { Code: 403, Message: "quota exceeded" } }, target: "any", times: 2 });
  const refused = await uploadInPage(13 * MiB, 99);
  expect(refused.outcome).toEqual({ kind: "error", error: "storage_put_rejected", message: "quota exceeded" });

  // A presign for bytes the store never received: complete is refused by
  // the Hub, whatever the client claims.
  const presign = await hubCall<{ file_id: string }>(stack.hub, alice.token, "POST", "/api/uploads/presign", {
    name: "never-sent.bin",
    mime: "application/octet-stream",
    size: 3,
    sha256: "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
    network_id: alice.network,
  });
  const complete = await hubRequest(stack.hub, alice.token, "POST", "/api/uploads/complete", { file_id: presign.file_id });
  expect(complete).toEqual({ status: 409, body: expect.objectContaining({ error: "object_missing" }) });
});

test("the storage settings never give back the access key, and a file above their limit is refused with it", async () => {
  const snapshot = await hubCall<Record<string, unknown>>(stack.hub, alice.token, "GET", `/api/storage/config?network_id=${encodeURIComponent(alice.network)}`);
  expect(snapshot).toMatchObject({ ok: true, configured: true, enabled: true, source: "network", provider: "s3", prefix: "ravo-files", key_hint: "0001", can_manage: true });
  expect(JSON.stringify(snapshot)).not.toContain(accessSecret);
  expect(JSON.stringify(snapshot)).not.toContain("AKIAE2ESTORE0001");

  const limited = await hubRequest(stack.hub, alice.token, "POST", "/api/uploads/presign", {
    name: "big.bin",
    mime: "application/octet-stream",
    size: 100 * MiB + 1,
    sha256: "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
    network_id: alice.network,
  });
  expect(limited).toEqual({ status: 413, body: expect.objectContaining({ error: "file_too_large", limit_bytes: 100 * MiB }) });
});
