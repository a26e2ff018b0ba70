// Local Hub fixtures of the test server, seen through the real local Hub
// and daemon commands of a page: older local data that needs a migration,
// and a self-test mode core whose daemon installation cannot download.
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { haveNativeStack, startCore, startFirstRunCore, type Core } from "./harness/nativeStack";

test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

// The command's answer, parsed as the interface parses it, or its rejection.
type Outcome = { ok: true; value: Record<string, unknown>; ms: number } | { ok: false; error: string; ms: number };
const invoke = (page: Page, command: string, args: Record<string, unknown> = {}) =>
  page.evaluate(
    async ([command, args]) => {
      const p = await window.__RAVO_E2E__.platform();
      const started = Date.now();
      try {
        const raw = await p.nativeInvoke(command, args);
        return { ok: true, value: typeof raw === "string" ? JSON.parse(raw) : raw, ms: Date.now() - started };
      } catch (e) {
        return { ok: false, error: String((e as Error)?.message ?? e), ms: Date.now() - started };
      }
    },
    [command, args] as const,
  ) as Promise<Outcome>;

let core: Core | undefined;
let context: BrowserContext | undefined;

test.afterEach(async () => {
  if (context && core) {
    // The local Hub outlives the program by design: stop it before the core.
    const page = context.pages()[0];
    if (page) await invoke(page, "stop_local_hub");
  }
  await context?.close();
  await core?.stop();
  context = core = undefined;
});

const seed = (c: Core, body: unknown, key = c.testKey) =>
  fetch(c.origin + "/__test/local-hub/seed", {
    method: "POST",
    headers: { "X-Ravo-Test-Key": key, "Content-Type": "application/json" },
    body: JSON.stringify(body),
  }).then(async (r) => ({ status: r.status, body: await r.text() }));

test("seeded older local data needs a migration, and the start migrates it with the stored password", async ({ browser }) => {
  core = await startCore();
  context = await browser.newContext();
  const main = await core.openWindow(context, "main");

  const fresh = await invoke(main, "local_hub_status");
  expect(fresh).toMatchObject({ ok: true, value: { state: "not_provisioned", requiresMigration: false } });
  const pinned = fresh.ok ? fresh.value.expectedHubVersion : undefined;
  expect(pinned).not.toBe("0.9.0-preview.127");

  expect((await seed(core, { hubVersion: "0.9.0-preview.127" }, "wrong-key")).status).toBe(403);
  expect((await seed(core, { hubVersion: 127 })).status).toBe(400);
  expect(await seed(core, { hubVersion: "0.9.0-preview.127" })).toEqual({ status: 200, body: "{}" });
  // A second seed would mix two fixtures' data.
  expect(await seed(core, { hubVersion: "0.9.0-preview.127" })).toMatchObject({ status: 400, body: expect.stringContaining("exists already") });

  expect(await invoke(main, "local_hub_status")).toMatchObject({
    ok: true,
    value: { state: "stopped", hubVersion: "0.9.0-preview.127", expectedHubVersion: pinned, requiresMigration: true },
  });

  const started = await invoke(main, "start_local_hub");
  expect(started).toMatchObject({ ok: true, value: { state: "running", hubVersion: pinned, requiresMigration: false } });
  expect(started.ok && (started.value.session as Record<string, unknown> | null)?.profileId).toBe("local-workspace");
  // The migration's snapshot and nothing else: without the admin password
  // the seed stored, the start would have run a credential recovery, which
  // leaves a backup of its own.
  expect(readdirSync(join(core.home, ".ravo/app/backups"))).toEqual([expect.stringMatching(new RegExp(`^local-hub-migration-0\\.9\\.0-preview\\.127-to-${String(pinned).replace(/\./g, "\\.")}-`))]);
});

test("in self-test mode the daemon installation fails at once: every download address is a closed port", async ({ browser }) => {
  core = await startFirstRunCore();
  context = await browser.newContext();
  const main = await core.openWindow(context, "main");
  const started = await invoke(main, "start_local_hub");
  expect(started).toMatchObject({ ok: true, value: { state: "running" } });

  // The command answers a failed outcome (not a rejection), at the download
  // step, naming only the closed port: nothing went to a real address.
  const install = await invoke(main, "local_daemon_install");
  expect(install).toMatchObject({ ok: true, value: { ok: false, nodeId: null } });
  const outcome = install.ok ? (install.value as { steps: Array<{ ok: boolean; output: string }>; error: string }) : undefined;
  const failed = outcome?.steps.filter((s) => !s.ok) ?? [];
  expect(failed).toHaveLength(1);
  expect(failed[0].output).toContain("http://127.0.0.1:9/dist");
  expect(failed[0].output).toContain("http://127.0.0.1:9/mirror");
  expect(outcome?.error).toContain("127.0.0.1:9");
  expect(install.ms).toBeLessThan(10000);
});
