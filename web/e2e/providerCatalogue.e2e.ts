// Hub providers in a real page against the real native core and the stand-in
// Hub: a provider saved with a typed key is read back from the catalogue at
// its next revision without the key, which appears nowhere the Hub logs or
// the page keeps; a save based on a stale revision is not claimed, and its
// lost answer is decided against the catalogue.
import { expect, test, type Page } from "@playwright/test";
import { signInAndSave } from "./harness/e2ePage";
import { hubCall, registerAccount } from "./harness/hubAccounts";
import { haveNativeStack, type NativeCall } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack, type SpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- untyped: the page, not this file, runs these modules
type Modules = { platform: () => Promise<any>; providers: () => Promise<any> };
type E2eWindow = Window & { __RAVO_E2E__: Modules };

const password = "correct-horse-9";
const typedKey = "sk-e2e-provider-Hq73Lw0Xv";
const form = { id: "team-gpt", label: "Team GPT", baseUrl: "https://api.example/v1", models: "gpt-5, gpt-5-mini", key: typedKey, enabled: true, protocol: "openai-responses", revision: 0 };

let stack: SpecStack;
let page: Page;
let token: string;
let network: string;
const consoleTexts: string[] = [];

test.beforeAll(async ({ browser }) => {
  stack = await startSpecStack(browser);
  ({ token, network } = await registerAccount(stack.hub, "alice", password));
  page = await stack.core.openWindow(stack.context, "main");
  page.on("console", (m) => consoleTexts.push(m.text()));
  await signInAndSave(page, stack.hub.origin, "alice", password);
});

test.afterAll(async () => {
  await stopSpecStack(stack ?? {});
});

test.afterEach(() => {
  expect(stack.core.violations).toEqual([]);
});

test("a provider saved with a typed key is read back at its next revision, and the key is kept nowhere", async () => {
  const before = (await stack.core.test<NativeCall[]>("GET", "/__test/calls")).length;
  const result = await page.evaluate(async (form) => {
    const w = window as unknown as E2eWindow;
    const { profiles } = await w.__RAVO_E2E__.platform();
    const { saveHubProviderConfig, readHubProviderCatalogInfo } = await w.__RAVO_E2E__.providers();
    const cfg = await profiles.loadConfig();
    const saved = await saveHubProviderConfig(cfg, form, null);
    const catalogue = await readHubProviderCatalogInfo(cfg, null);
    return { saved, catalogue };
  }, form);
  expect(result.saved).toMatchObject({ id: "team-gpt", revision: 1, credential_present: true, models: ["gpt-5", "gpt-5-mini"], compatible_runtimes: ["codex-tui"] });
  expect(result.catalogue).toMatchObject({ secretReferences: true, providers: [{ id: "team-gpt", revision: 1 }] });

  // Only the write took the http module (which follows no redirect); the
  // catalogue read did not.
  const names = (await stack.core.test<NativeCall[]>("GET", "/__test/calls")).slice(before).map((c) => c.name);
  expect(names.filter((n) => n === "plugin:http|fetch")).toHaveLength(1);

  expect(JSON.stringify(result)).not.toContain(typedKey);
  expect(JSON.stringify(await hubCall(stack.hub, token, "GET", "/api/standin/requests"))).not.toContain(typedKey);
  expect(consoleTexts.filter((t) => t.includes(typedKey))).toEqual([]);
  expect(await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }))).not.toContain(typedKey);
});

test("a save from a stale revision is not claimed, and its lost answer reconciles against the catalogue", async () => {
  const outcome = await page.evaluate(async (form) => {
    const w = window as unknown as E2eWindow;
    const { profiles } = await w.__RAVO_E2E__.platform();
    const { saveHubProviderConfig, readHubProviderCatalog, buildHubProviderPendingSaveIntent, reconcileUnconfirmedHubProviderSave } = await w.__RAVO_E2E__.providers();
    const cfg = await profiles.loadConfig();
    // Another screen saved revision 1 meanwhile; this one still edits 0.
    const stale = { ...form, label: "Renamed", revision: 0 };
    const staleSaved = await saveHubProviderConfig(cfg, stale, null);
    const staleIntent = buildHubProviderPendingSaveIntent(stale, "save");
    // An edit of revision 1 without a new key, whose answer the screen never saw.
    const edit = { ...form, key: "", label: "Renamed", revision: 1 };
    const editIntent = buildHubProviderPendingSaveIntent(edit, "save");
    const beforeEdit = reconcileUnconfirmedHubProviderSave(editIntent, await readHubProviderCatalog(cfg, null));
    await saveHubProviderConfig(cfg, edit, null);
    const catalogue = await readHubProviderCatalog(cfg, null);
    return {
      staleSaved,
      stale: reconcileUnconfirmedHubProviderSave(staleIntent, catalogue),
      beforeEdit,
      afterEdit: reconcileUnconfirmedHubProviderSave(editIntent, catalogue),
      revision: catalogue?.[0]?.revision,
    };
  }, form);
  expect(outcome).toEqual({ staleSaved: null, stale: "conflict", beforeEdit: "not_committed", afterEdit: "committed", revision: 2 });
});

test("a saved provider bound into a machine's snapshot is verified there, then reported and pushed by the Hub", async () => {
  const { daemon_node_id: daemonId } = await hubCall<{ daemon_node_id: string }>(stack.hub, token, "POST", "/api/host-supervisors/register", { name: "box", network_id: network });
  const before = (await stack.core.test<NativeCall[]>("GET", "/__test/calls")).length;
  const outcome = await page.evaluate(async (daemonId) => {
    const w = window as unknown as E2eWindow;
    const { profiles } = await w.__RAVO_E2E__.platform();
    const { readHubProviderCatalog, bindHubProviderConfig, readManagedProviders, readHubProviderBindings, syncHubProviderBindings } = await w.__RAVO_E2E__.providers();
    const cfg = await profiles.loadConfig();
    const [provider] = await readHubProviderCatalog(cfg, null);
    const bound = await bindHubProviderConfig(cfg, provider, daemonId, null);
    const snapshot = await readManagedProviders(cfg, daemonId, null);
    return {
      bound,
      labels: snapshot?.providers.map((p: { label: string }) => p.label),
      bindings: await readHubProviderBindings(cfg, provider.id, null),
      sync: await syncHubProviderBindings(cfg, provider.id, { force: true }, null),
    };
  }, daemonId);
  expect(outcome).toMatchObject({
    bound: true,
    labels: ["Hub · Renamed"],
    bindings: { kind: "ok", data: { bindings: [{ target_id: daemonId, drift: "in_sync" }] } },
    sync: { kind: "ok", data: { results: [{ ok: true, targetId: daemonId, targetKind: "daemon" }] } },
  });
  // The bind and both provider routes took the http module, which follows no redirect.
  const names = (await stack.core.test<NativeCall[]>("GET", "/__test/calls")).slice(before).map((c) => c.name);
  expect(names.filter((n) => n === "plugin:http|fetch")).toHaveLength(3);
  expect(JSON.stringify(outcome)).not.toContain(typedKey);
});
