// Batch grants of vault keys in a real page against the real native core and
// the stand-in Hub: the preview against the grants in force, a job cut into
// requests of at most 200 cells, a chunk whose answer was lost checked
// against the grants the Hub holds instead of being resent or failed, and a
// Hub busy with another batch waited for. No vault value reaches the page.
import { expect, test, type Page } from "@playwright/test";
import { mount, signInAndSave } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack, type SpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

const password = "correct-horse-9";
const keys = ["ALPHA_KEY", "BETA_KEY", "GAMMA_KEY"];
const valueOf = (key: string) => `sk-e2e-${key.toLowerCase()}-Zq81vLw0`;

let stack: SpecStack;
let alice: HubAccount;
let nodeIds: string[];
let page: Page;
const consoleTexts: string[] = [];

type Logged = { requests: Array<{ method: string; path: string; status: number }> };
const batchRequests = async () => (await hubCall<Logged>(stack.hub, alice.token, "GET", "/api/standin/requests?path=/api/secrets/grants/batch")).requests;
const grantsInForce = async () =>
  (await hubCall<{ grants: unknown[] }>(stack.hub, alice.token, "GET", `/api/secrets/grants?network_id=${encodeURIComponent(alice.network)}`)).grants.length;
const fault = (rule: Record<string, unknown>) => hubCall(stack.hub, alice.token, "POST", "/api/standin/faults", { method: "POST", path: "/api/secrets/grants/batch", times: 1, ...rule });

test.beforeAll(async ({ browser }) => {
  stack = await startSpecStack(browser, { context: { locale: "zh-CN" } });
  alice = await registerAccount(stack.hub, "alice", password);
  for (const key of keys) await hubCall(stack.hub, alice.token, "POST", "/api/standin/vault", { network_id: alice.network, key, value: valueOf(key) });
  const aliases = Array.from({ length: 150 }, (_, i) => `worker-${String(i).padStart(3, "0")}`);
  ({ node_ids: nodeIds } = await hubCall<{ node_ids: string[] }>(stack.hub, alice.token, "POST", "/api/standin/grant-targets", { network_id: alice.network, aliases }));
  // Two cells are granted already and stay as they are.
  await hubCall(stack.hub, alice.token, "POST", `/api/secrets/grants/batch?network_id=${encodeURIComponent(alice.network)}`, {
    vault_keys: ["ALPHA_KEY"],
    targets: nodeIds.slice(0, 2).map((id) => ({ target_type: "node", target_id: id })),
  });
  page = await stack.core.openWindow(stack.context, "main");
  page.on("console", (m) => consoleTexts.push(m.text()));
  await signInAndSave(page, stack.hub.origin, "alice", password);
  const cfg = await page.evaluate(async () => (await window.__RAVO_E2E__.platform()).profiles.loadConfig());
  await mount(page, "batchGrants", { cfg, keys, targets: nodeIds.map((nodeId, i) => ({ nodeId, alias: `worker-${i}` })) });
});

test.afterAll(async () => {
  await stopSpecStack(stack ?? {});
});

test.afterEach(() => {
  expect(stack.core.violations).toEqual([]);
});

const preview = () => page.getByTestId("batch-preview");
const outcome = () => page.getByTestId("batch-outcome");
const summary = async () => JSON.parse((await page.getByTestId("batch-summary").textContent()) ?? "{}") as Record<string, number>;

test("3 keys × 150 nodes: the preview, then a first chunk whose answer is lost is checked against the Hub's grants", async () => {
  await expect(preview()).toHaveText("新增 448 项，已有 2 项不变（有效期和存储方式不改）");
  await fault({ after_route: true, drop: "after_headers" });
  await page.getByTestId("batch-apply").click();
  await expect(page.getByTestId("batch-phase")).toHaveText("failed");
  // The Hub stored the first 3 × 66 cells; they are found, not resent, and
  // the two chunks after the lost one were never sent.
  await expect(outcome()).toHaveAttribute("data-code", "reconciled_partial");
  await expect(outcome()).toContainText("刚才请求超时，已向服务端核对每项状态");
  expect(await summary()).toEqual({ total: 450, created: 0, unchanged: 0, conflicts: 0, failed: 0, not_attempted: 252, applied: 198 });
  expect((await batchRequests()).filter((r) => r.method === "POST")).toHaveLength(2);
  expect(await grantsInForce()).toBe(198);
  await expect(preview()).toHaveText("新增 252 项，已有 198 项不变（有效期和存储方式不改）");
});

test("the same batch again finishes the rest, waiting out a Hub busy with another batch", async () => {
  await fault({ status: 409, body_text: JSON.stringify({ ok: false, error: "batch_in_progress" }) });
  const before = (await batchRequests()).length;
  await page.getByTestId("batch-apply").click();
  await expect(page.getByTestId("batch-phase")).toHaveText("done", { timeout: 15_000 });
  await expect(outcome()).toHaveAttribute("data-code", "ok");
  expect(await summary()).toEqual({ total: 450, created: 252, unchanged: 198, conflicts: 0, failed: 0, not_attempted: 0 });
  // Three chunks, the first sent twice: once refused as busy, once after the wait.
  expect((await batchRequests()).slice(before).map((r) => r.status)).toEqual([409, 200, 200, 200]);
  expect(await grantsInForce()).toBe(450);
  await expect(preview()).toHaveText("已有 450 项不变（有效期和存储方式不改）");
});

test("no vault value reached the page, its console, its storage or the Hub's log", async () => {
  const seen = [
    JSON.stringify(await hubCall(stack.hub, alice.token, "GET", "/api/standin/requests")),
    consoleTexts.join("\n"),
    await page.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }) + document.body.innerText),
    JSON.stringify(await stack.core.test("GET", "/__test/calls")),
  ].join("\n");
  for (const key of keys) expect(seen).not.toContain(valueOf(key));
});
