// The clients of a node on this machine in a real page: the live channel over
// the node's private socket, its workspace files and staged attachments,
// against the real native core, the stand-in Hub and the stand-in node.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { createHash } from "node:crypto";
import { appendFileSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { signInAndSave } from "./harness/e2ePage";
import { binDir, haveNativeStack, startCore, startHub, type Core, type Hub } from "./harness/nativeStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- untyped: the page, not this file, runs these modules
type Modules = { local: () => Promise<any>; hub: () => Promise<any>; platform: () => Promise<any> };
interface Probe {
  events: Array<{ kind: string; seq: number; taskId: string | null; data: Record<string, unknown> }>;
  states: string[];
  off(): void;
}
type E2eWindow = Window & { __RAVO_E2E__: Modules; probe: Probe; cfg: Record<string, unknown> };

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
let node: ChildProcessWithoutNullStreams;
let nodeOut = "";
let nodeId: string;
let offlineId: string;
let workdir: string;
const password = "correct-horse-9";

async function register(username: string): Promise<{ token: string; network: string }> {
  const r = await fetch(`${hub.origin}/api/auth/register`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ username, password }),
  });
  const body = (await r.json()) as { token: string; network_id: string };
  return { token: body.token, network: body.network_id };
}

async function waitFor(check: () => boolean, what: string): Promise<void> {
  const deadline = Date.now() + 10000;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}: ${nodeOut}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

test.beforeAll(async ({ browser }) => {
  [core, hub] = await Promise.all([startCore(), startHub()]);
  const alice = await register("alice");
  const mint = async (name: string) => {
    const r = await fetch(`${hub.origin}/api/auth/node-token`, {
      method: "POST",
      headers: { Authorization: `Bearer ${alice.token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ network_id: alice.network, node_name: name }),
    });
    return ((await r.json()) as { node_id: string }).node_id;
  };
  nodeId = await mint("helper");
  // Alice's too, but never started on this machine.
  offlineId = await mint("elsewhere");
  workdir = join(core.home, "w");
  mkdirSync(workdir, { recursive: true, mode: 0o700 });
  writeFileSync(join(workdir, "AGENTS.md"), "# House rules\n", { mode: 0o600 });
  writeFileSync(join(workdir, "notes.txt"), "remember\n", { mode: 0o600 });
  writeFileSync(join(workdir, "run.sh"), "echo hi\n", { mode: 0o600 });
  writeFileSync(join(workdir, ".env"), "SECRET=1\n", { mode: 0o600 });
  // The Hub address exactly as the session holds it: another host text for
  // the same Hub is another Hub to the node's access check.
  node = spawn(join(binDir, "ravo-standin-node"), ["--home", core.home, "--node-id", nodeId, "--hub", hub.origin, "--network", alice.network, "--workdir", workdir], {
    env: { PATH: process.env.PATH ?? "/usr/bin:/bin", HOME: core.home },
  });
  node.stdout.on("data", (d) => (nodeOut += String(d)));
  node.stderr.on("data", (d) => (nodeOut += String(d)));
  await waitFor(() => nodeOut.includes("record:"), "the stand-in node");

  context = await browser.newContext();
  main = await core.openWindow(context, "main");
  const saved = await signInAndSave(main, hub.origin, "alice", password);
  await main.evaluate((cfg) => {
    (window as unknown as E2eWindow).cfg = cfg;
  }, saved);
});

test.afterAll(async () => {
  if (node && node.exitCode === null) {
    const ended = new Promise((r) => node.once("exit", r));
    node.kill("SIGTERM");
    await ended;
  }
  await context?.close();
  await Promise.all([core?.stop(), hub?.stop()]);
});

const send = (line: string) => node.stdin.write(`${line}\n`);

test("the live channel: connect, a whole turn in node order, its reply file, interrupt and a closed socket", async () => {
  const connected = await main.evaluate(async (id) => {
    const w = window as unknown as E2eWindow;
    const local = await w.__RAVO_E2E__.local();
    const r = await local.connectLocalIpc(w.cfg, id, 0);
    if (!r.ok) return r;
    w.probe = { events: [], states: [], off: () => {} };
    w.probe.off = local.subscribeLocalIpcEvents({
      nodeId: r.nodeId,
      scope: r.scope,
      connId: r.connId,
      onEvent: (e: Probe["events"][number], ids: { scope: string }) => {
        w.probe.events.push(e);
        if (e.kind === "task_completed") {
          const found = local.extractLocalIpcTaskCompletedAttachments(e, r.nodeId);
          if (found) local.recordLocalIpcReplyAttachments(ids.scope, found.taskId, found.attachments);
        }
      },
      onState: (s: { state: string }) => w.probe.states.push(s.state),
    });
    return r;
  }, nodeId);
  expect(connected).toMatchObject({ ok: true, matched: true, nodeId, capabilities: { interrupt: true, localAttachments: true } });
  expect(connected.runtime).toBeTruthy();

  const idle = await main.evaluate(async (id) => {
    const w = window as unknown as E2eWindow;
    return (await w.__RAVO_E2E__.local()).interruptLocalIpc(w.cfg, id);
  }, nodeId);
  expect(idle).toMatchObject({ ok: false, code: "no_active_turn", error: "当前没有正在执行的轮次" });

  send("turn");
  await main.waitForFunction(() => (window as unknown as E2eWindow).probe.events.some((e) => e.kind === "task_completed"));
  const events = await main.evaluate(() => (window as unknown as E2eWindow).probe.events);
  const seqs = events.map((e) => e.seq);
  expect(seqs).toEqual([...seqs].sort((a, b) => a - b));
  expect(new Set(events.map((e) => e.kind))).toEqual(new Set(["phase", "thinking", "tool_start", "tool_end", "text_delta", "stdout", "turn_state", "dropped", "task_completed"]));

  const reply = await main.evaluate(async () => {
    const w = window as unknown as E2eWindow;
    const local = await w.__RAVO_E2E__.local();
    const done = w.probe.events.find((e) => e.kind === "task_completed")!;
    const [file] = local.getLocalIpcReplyAttachments(done.taskId ?? String(done.data.task_id));
    const read = await local.readLocalNodeBinary(w.cfg, file.localNodeId, file.localRelPath);
    return { file, text: read.ok ? new TextDecoder().decode(read.bytes) : read };
  });
  expect(reply.file).toMatchObject({ localRelPath: "reply.txt", localOnly: true });
  expect(reply.text).toBe(readFileSync(join(workdir, "reply.txt"), "utf8"));

  send("close");
  await main.waitForFunction(() => (window as unknown as E2eWindow).probe.states.includes("disconnected"));
  const status = await main.evaluate(async (id) => {
    const w = window as unknown as E2eWindow;
    return (await w.__RAVO_E2E__.local()).getLocalIpcStatus(w.cfg, id);
  }, nodeId);
  expect(status).toMatchObject({ ok: true, state: "idle" });
});

test("a node that is not running here, one of nobody's, and an account switch that silences the old subscription", async () => {
  const [away, foreign] = await main.evaluate(async (id) => {
    const w = window as unknown as E2eWindow;
    const local = await w.__RAVO_E2E__.local();
    return [await local.connectLocalIpc(w.cfg, id), await local.connectLocalIpc(w.cfg, "node-of-nobody")];
  }, offlineId);
  expect(away).toMatchObject({ ok: false, matched: false, error: "目标节点未在本机开启私有 IPC，已回退 Hub 通道" });
  expect(foreign).toMatchObject({ ok: false, code: "unauthorized", error: "当前账号无权访问该本机节点" });

  await main.evaluate(async (id) => {
    const w = window as unknown as E2eWindow;
    const local = await w.__RAVO_E2E__.local();
    w.probe.off();
    const r = await local.connectLocalIpc(w.cfg, id);
    w.probe = { events: [], states: [], off: () => {} };
    w.probe.off = local.subscribeLocalIpcEvents({ nodeId: r.nodeId, onEvent: (e: Probe["events"][number]) => w.probe.events.push(e) });
  }, nodeId);
  send('event stdout {"text":"before"}');
  await main.waitForFunction(() => (window as unknown as E2eWindow).probe.events.length === 1);
  // Bob's session becomes active (every native connection closes), then
  // alice connects again: a subscription made before either change hears
  // nothing more, one made after hears the next event.
  await main.evaluate(async (id) => {
    const w = window as unknown as E2eWindow;
    const local = await w.__RAVO_E2E__.local();
    await local.activateLocalIpcScope({ ...w.cfg, username: "bob", token: "utsv_another_account_token" });
    const r = await local.connectLocalIpc(w.cfg, id);
    (w as unknown as { later: string[] }).later = [];
    local.subscribeLocalIpcEvents({ nodeId: r.nodeId, connId: r.connId, onEvent: (e: Probe["events"][number]) => (w as unknown as { later: string[] }).later.push(String(e.data.text)) });
  }, nodeId);
  send('event stdout {"text":"after"}');
  await main.waitForFunction(() => (window as unknown as { later: string[] }).later.includes("after"));
  expect(await main.evaluate(() => (window as unknown as E2eWindow).probe.events.map((e) => e.data.text))).toEqual(["before"]);
});

test("workspace files: rules, a listing and the secret refusal", async () => {
  const got = await main.evaluate(async (id) => {
    const w = window as unknown as E2eWindow;
    const local = await w.__RAVO_E2E__.local();
    return {
      rules: await local.readLocalNodeRules(w.cfg, id),
      listing: await local.listLocalNodeFiles(w.cfg, id, ""),
      secret: await local.readLocalNodeFile(w.cfg, id, ".env"),
    };
  }, nodeId);
  expect(got.rules).toMatchObject({ matched: true, ok: true, fileName: "AGENTS.md", exists: true, content: "# House rules\n" });
  expect(got.listing.listing.entries.map((e: { name: string }) => e.name)).toEqual(expect.arrayContaining(["AGENTS.md", "notes.txt", "run.sh"]));
  expect(got.secret).toMatchObject({ matched: true });
  expect(JSON.stringify(got.secret)).not.toContain("SECRET=1");
});

test("a 9 MiB attachment is staged in chunks, private and whole; an executable is not opened", async () => {
  const staged = await main.evaluate(async (id) => {
    const w = window as unknown as E2eWindow;
    const local = await w.__RAVO_E2E__.local();
    const bytes = new Uint8Array(9 * 1024 * 1024);
    for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 31) & 0xff;
    const r = await local.stageLocalNodeAttachment(w.cfg, id, { fileName: "big.bin", mime: "application/octet-stream", blob: new Blob([bytes]) });
    const open = await local.openLocalNodeFile(w.cfg, id, "run.sh");
    return { r, open, blocked: local.LOCAL_OPEN_BLOCKED_MESSAGE };
  }, nodeId);
  expect(staged.r).toMatchObject({ matched: true, ok: true, size: 9 * 1024 * 1024 });
  expect(staged.r.localRelPath).toMatch(/^\.ravo\/local-attachments\/[^/]+\/.+/);
  const onDisk = join(workdir, staged.r.localRelPath);
  expect(createHash("sha256").update(readFileSync(onDisk)).digest("hex")).toBe(staged.r.sha256);
  expect(statSync(onDisk).mode & 0o777).toBe(0o600);
  expect(readdirSync(join(workdir, ".ravo", "local-attachments")).length).toBe(1);
  expect(staged.open).toMatchObject({ matched: true, ok: false, blockedReason: "executable", message: staged.blocked });
});

test("node logs: pages back through two files, a watch follows appends and hears nothing once stopped", async () => {
  const logs = join(core.home, ".ravo", "nodes", nodeId, "logs");
  mkdirSync(logs, { recursive: true, mode: 0o700 });
  const older = join(logs, "2027-01-01.log");
  const newer = join(logs, "2027-01-02.log");
  writeFileSync(older, "", { mode: 0o600 });
  writeFileSync(newer, "", { mode: 0o600 });
  for (let i = 0; i < 300; i++) appendFileSync(older, `[10:00:00] [INFO] old line ${i}\n`);
  for (let i = 0; i < 400; i++) appendFileSync(newer, `[11:00:00] [${i % 50 === 0 ? "ERROR" : "INFO"}] new line ${i}\n`);

  const paged = await main.evaluate(async (id) => {
    const w = window as unknown as E2eWindow;
    const local = await w.__RAVO_E2E__.local();
    const keys: string[] = [];
    let cursor: number | null = null;
    for (let round = 0; round < 10; round++) {
      const r: { ok: boolean; page: { matched: boolean; hasMore: boolean; nextCursor: number | null; tail: { lines: Array<{ key: string }> } } } = await local.readNodeLogDirect({ cfg: w.cfg, nodeId: id, lines: 250, cursor });
      if (!r.ok || !r.page.matched) return { failed: r };
      keys.push(...r.page.tail.lines.map((l: { key: string }) => l.key));
      if (!r.page.hasMore) return { keys, rounds: round + 1 };
      cursor = r.page.nextCursor;
    }
    return { keys, rounds: 10 };
  }, nodeId);
  expect(paged.failed).toBeUndefined();
  expect(paged.keys).toHaveLength(700);
  expect(new Set(paged.keys).size).toBe(700);
  expect(paged.rounds).toBeGreaterThan(1);

  const authorized = await main.evaluate(async () => {
    const w = window as unknown as E2eWindow;
    return (await w.__RAVO_E2E__.local()).listAuthorizedLocalNodes(w.cfg, { refresh: true });
  });
  expect(authorized.map((n: { nodeId: string }) => n.nodeId)).toContain(nodeId);

  type Watching = { first: string[]; second: string[]; stopFirst(): void };
  const watch = async (slot: "first" | "second") =>
    main.evaluate(
      async ([id, which]) => {
        const w = window as unknown as E2eWindow & { watching: Watching };
        const local = await w.__RAVO_E2E__.local();
        w.watching ??= { first: [], second: [], stopFirst: () => {} };
        const stop = local.watchLocalNodeLogs({
          cfg: w.cfg,
          nodeId: id,
          onLines: (lines: Array<{ text: string }>) => w.watching[which as "first"].push(...lines.map((l) => l.text)),
          onError: (m: string) => w.watching[which as "first"].push(`error: ${m}`),
        });
        if (which === "first") w.watching.stopFirst = stop;
      },
      [nodeId, slot] as const,
    );
  const seen = (slot: "first" | "second", text: string) =>
    main.waitForFunction(([which, t]) => (window as unknown as { watching: Watching }).watching[which as "first"].some((x) => x.includes(t)), [slot, text] as const);

  await watch("first");
  // The watch is live once an append reaches it; until then append again.
  for (let i = 0; !(await main.evaluate(() => (window as unknown as { watching: Watching }).watching.first.length > 0)); i++) {
    appendFileSync(newer, `[12:00:00] [INFO] live ${i}\n`);
    await main.waitForTimeout(100);
  }
  await main.evaluate(() => (window as unknown as { watching: Watching }).watching.stopFirst());
  appendFileSync(newer, "[12:00:01] [INFO] after stop\n");
  await watch("second");
  for (let i = 0; !(await main.evaluate(() => (window as unknown as { watching: Watching }).watching.second.some((x) => x.includes("marker")))); i++) {
    appendFileSync(newer, `[12:00:02] [INFO] marker ${i}\n`);
    await main.waitForTimeout(100);
  }
  await seen("second", "marker");
  const first = await main.evaluate(() => (window as unknown as { watching: Watching }).watching.first);
  expect(first.join("\n")).not.toContain("after stop");
  expect(first.join("\n")).not.toContain("marker");
});

test("opening and revealing go to the system opener once each; an executable and an opener failure do not", async () => {
  const before = await core.test<{ open: string[]; reveal: string[] }>("GET", "/__test/opener");
  const results = await main.evaluate(async (id) => {
    const w = window as unknown as E2eWindow;
    const local = await w.__RAVO_E2E__.local();
    return {
      blocked: await local.openLocalNodeFile(w.cfg, id, "run.sh"),
      opened: await local.openLocalNodeFile(w.cfg, id, "notes.txt"),
      revealed: await local.revealLocalNodeFile(w.cfg, id, ""),
    };
  }, nodeId);
  expect(results.blocked).toMatchObject({ ok: false, blockedReason: "executable" });
  expect(results.opened).toEqual({ matched: true, ok: true });
  expect(results.revealed).toEqual({ matched: true, ok: true });
  const after = await core.test<{ open: string[]; reveal: string[] }>("GET", "/__test/opener");
  expect(after.open.slice(before.open.length)).toEqual([join(workdir, "notes.txt")]);
  expect(after.reveal.slice(before.reveal.length)).toEqual([workdir]);

  await core.test("POST", "/__test/opener/faults", { op: "open_path", error: "no application for text files" });
  try {
    const failed = await main.evaluate(async (id) => {
      const w = window as unknown as E2eWindow;
      return (await w.__RAVO_E2E__.local()).openLocalNodeFile(w.cfg, id, "notes.txt");
    }, nodeId);
    expect(failed).toMatchObject({ matched: true, ok: false, blockedReason: null, message: "无法用系统应用打开该文件：no application for text files" });
  } finally {
    await core.test("DELETE", "/__test/opener/faults");
  }
});

test("the reply-attachment index the node wrote is read back for its tasks", async () => {
  const dir = join(workdir, ".ravo", "local-attachments");
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const index = { version: 1, node_id: nodeId, tasks: { "t-7": { attachments: [{ local_node_id: nodeId, local_rel_path: "notes.txt", name: "notes.txt", mime: "text/plain" }] } } };
  writeFileSync(join(dir, "reply-index.json"), JSON.stringify(index), { mode: 0o600 });
  const got = await main.evaluate(async (id) => {
    const w = window as unknown as E2eWindow;
    return (await w.__RAVO_E2E__.local()).readLocalNodeReplyAttachments(w.cfg, id, ["t-7", "t-8"]);
  }, nodeId);
  expect(got).toMatchObject({ matched: true, ok: true, tasks: { "t-7": [{ localRelPath: "notes.txt", localNodeId: nodeId, name: "notes.txt", mime: "text/plain" }] } });
  expect(Object.keys(got.tasks)).toEqual(["t-7"]);
});

test("a profile marked for re-authentication reads no local log page", async () => {
  const page = await main.evaluate(async (id) => {
    const w = window as unknown as E2eWindow;
    const { profiles } = await w.__RAVO_E2E__.platform();
    const local = await w.__RAVO_E2E__.local();
    await profiles.markHubProfileRequiresReauth(w.cfg.profileId, true);
    try {
      return await local.readNodeLogDirect({ cfg: w.cfg, nodeId: id });
    } finally {
      await profiles.markHubProfileRequiresReauth(w.cfg.profileId, false);
    }
  }, nodeId);
  expect(page).toEqual({ ok: true, page: { matched: false, tail: { files: [], lines: [], truncated: false, matched: 0, now_ts: null }, hasMore: false, nextCursor: null } });
});
