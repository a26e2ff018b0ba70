// The real native core and the stand-in Hub for the browser tests: both
// started from RAVO_BIN_DIR (build/bin by default) on loopback port 0, each
// with a fresh home, and stopped by their own pids.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { BrowserContext, Page } from "@playwright/test";
import { waitForHooks } from "./e2ePage";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const binDir = process.env.RAVO_BIN_DIR ?? join(web, "..", "build", "bin");
export const haveNativeStack = () => existsSync(join(binDir, "ravo_e2e_server")) && existsSync(join(binDir, "tessiva"));

interface Running {
  child: ChildProcess;
  dir: string;
  ready: Record<string, unknown>;
  stop(): Promise<void>;
}

async function startProcess(binary: string, args: string[], env: Record<string, string>, readyFile: string, dir: string): Promise<Running> {
  const child = spawn(join(binDir, binary), args, { env: { PATH: process.env.PATH ?? "/usr/bin:/bin", ...env }, stdio: ["ignore", "ignore", "pipe"] });
  let log = "";
  child.stderr?.on("data", (d) => (log += String(d)));
  const deadline = Date.now() + 15000;
  while (!existsSync(readyFile)) {
    if (child.exitCode !== null) throw new Error(`${binary} exited with ${child.exitCode}: ${log}`);
    if (Date.now() > deadline) throw new Error(`${binary} did not become ready: ${log}`);
    await new Promise((r) => setTimeout(r, 50));
  }
  const ready = JSON.parse(readFileSync(readyFile, "utf8"));
  return {
    child,
    dir,
    ready,
    async stop() {
      if (child.exitCode === null) {
        const ended = new Promise((r) => child.once("exit", r));
        child.kill("SIGTERM");
        await Promise.race([ended, new Promise((r) => setTimeout(r, 5000))]);
        if (child.exitCode === null) child.kill("SIGKILL");
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

export interface Hub {
  origin: string;
  stop(): Promise<void>;
  register(username: string, password: string): Promise<string>;
}

export async function startHub(extraEnv: Record<string, string> = {}, args: string[] = []): Promise<Hub> {
  const dir = mkdtempSync(join(tmpdir(), "ravo-e2e-hub-"));
  const readyFile = join(dir, "ready.json");
  const running = await startProcess(
    "tessiva",
    args,
    {
      HOST: "127.0.0.1",
      PORT: "0",
      TESSIVA_DB: join(dir, "hub.db"),
      TESSIVA_STANDIN_TEST_API: "1",
      TESSIVA_STANDIN_READY_FILE: readyFile,
      ...extraEnv,
    },
    readyFile,
    dir,
  );
  const origin = `http://127.0.0.1:${running.ready.port}`;
  return {
    origin,
    stop: () => running.stop(),
    async register(username, password) {
      const r = await fetch(`${origin}/api/auth/register`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ username, password }),
      });
      const body = (await r.json()) as { token?: string };
      if (!r.ok || !body.token) throw new Error(`register failed: HTTP ${r.status}`);
      return body.token;
    },
  };
}

// One command a page sent to the core, as its test route lists them.
export interface NativeCall {
  label: string;
  name: string;
  args: Record<string, unknown>;
}

export interface Core {
  origin: string;
  testKey: string;
  // The core's HOME: what it writes there is what a user's home would hold.
  home: string;
  stop(): Promise<void>;
  test<T>(method: string, path: string, body?: unknown): Promise<T>;
  openWindow(context: BrowserContext, label: string, url?: string): Promise<Page>;
  violations: string[];
}

// `extraEnv` goes over the fresh home and the locale, as for startHub;
// `extraArgs` follow the port and ready file (the updater's test flags).
export async function startCore(extraEnv: Record<string, string> = {}, extraArgs: string[] = []): Promise<Core> {
  const dir = mkdtempSync(join(tmpdir(), "ravo-e2e-core-"));
  const readyFile = join(dir, "ready.json");
  const running = await startProcess(
    "ravo_e2e_server",
    ["--port", "0", "--ready-file", readyFile, ...extraArgs],
    {
      HOME: join(dir, "home"),
      XDG_DATA_HOME: join(dir, "data"),
      XDG_CONFIG_HOME: join(dir, "config"),
      XDG_CACHE_HOME: join(dir, "cache"),
      XDG_STATE_HOME: join(dir, "state"),
      LANG: "C.UTF-8",
      ...extraEnv,
    },
    readyFile,
    dir,
  );
  const origin = String(running.ready.origin);
  const testKey = String(running.ready.test_key);
  const violations: string[] = [];
  const core: Core = {
    origin,
    testKey,
    home: join(dir, "home"),
    violations,
    stop: () => running.stop(),
    async test<T>(method: string, path: string, body?: unknown) {
      const r = await fetch(origin + path, {
        method,
        headers: { "X-Ravo-Test-Key": testKey, "Content-Type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      if (!r.ok) throw new Error(`${method} ${path}: HTTP ${r.status}`);
      return (await r.json()) as T;
    },
    // A page of the browser context as one window of the program: the
    // shell's bridge object injected into the top frame only, as the shell
    // does, and every policy refusal collected.
    async openWindow(context, label, url = "/") {
      const { init } = await core.test<{ token: string; init: string }>("POST", "/__test/pages", { label });
      const page = await context.newPage();
      await page.addInitScript({ content: `if (window.top === window) {${init}}` });
      page.on("console", (m) => {
        if (m.text().startsWith("Refused to")) violations.push(`${label}: ${m.text()}`);
      });
      await page.goto(origin + url);
      // A loaded machine can take well over ten seconds to start a page.
      await waitForHooks(page, 20000).catch(() => {
        throw new Error("no test hooks after 20 s: the machine is overloaded, or the e2e server embeds a web build without them (run `npm run build:e2e` before the native build)");
      });
      return page;
    },
  };
  return core;
}

// Port 9 (discard) on loopback is closed: a request sent there fails at once.
const closed = "http://127.0.0.1:9";

// The core in self-test mode, for first-run tests: its data root is a folder
// of its own, and every address the local daemon's installation downloads
// from (the Node.js distribution and its mirror, the npm registries) is the
// closed port, with npm's proxies there too in case anything still reaches
// past them, so the installation fails at once and the same way on every
// machine, online or not.
export async function startFirstRunCore(extraEnv: Record<string, string> = {}): Promise<Core> {
  const root = mkdtempSync(join(tmpdir(), "ravo-e2e-smoke-"));
  try {
    const core = await startCore({
      RAVO_PACKAGED_SMOKE: "1",
      RAVO_PACKAGED_SMOKE_ROOT: root,
      RAVO_SMOKE_NODE_DIST_BASE: `${closed}/dist`,
      RAVO_SMOKE_NODE_DIST_MIRROR: `${closed}/mirror`,
      RAVO_SMOKE_NPM_MIRROR: `${closed}/npm-mirror`,
      npm_config_registry: `${closed}/`,
      npm_config_fetch_retries: "0",
      npm_config_audit: "false",
      npm_config_fund: "false",
      npm_config_update_notifier: "false",
      npm_config_proxy: `${closed}/`,
      npm_config_https_proxy: `${closed}/`,
      npm_config_noproxy: "127.0.0.1,localhost,::1",
      ...extraEnv,
    });
    const stop = core.stop;
    core.stop = async () => {
      await stop();
      rmSync(root, { recursive: true, force: true });
    };
    return core;
  } catch (e) {
    rmSync(root, { recursive: true, force: true });
    throw e;
  }
}
