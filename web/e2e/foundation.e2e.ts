// The interface foundation in a real browser against the real native core
// (ravo_e2e_server) and the stand-in Hub: nothing here re-implements a
// native command.
import { createHash } from "node:crypto";
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { reloadWithHooks, rootScreen, settleUpdateCheck } from "./harness/e2ePage";
import { hubRequest } from "./harness/hubAccounts";
import { haveNativeStack, startHub, type Core, type Hub, type NativeCall } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let aliceToken: string;
const password = "correct-horse-9";

const calls = () => core.test<NativeCall[]>("GET", "/__test/calls");
const windows = () => core.test<{ windows: Record<string, { zoom: number; always_on_top: boolean }> }>("GET", "/__test/windows");
// The stand-in Hub's test API, called as alice.
const standin = async (method: string, path: string, body?: unknown) => (await hubRequest(hub, aliceToken, method, path, body)).body;

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser));
  aliceToken = await hub.register("alice", password);
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

let main: Page;

test("the page boots in the shell's shape and reaches a native command", async () => {
  main = await core.openWindow(context, "main");
  expect(await settleUpdateCheck(main)).toBe("unsupported");
  // The root restored nothing: no account, so the sign-in or first-run screen.
  await expect(rootScreen(main)).toHaveAttribute("data-screen", "login");
  await expect(main.getByTestId("app-loading")).toHaveCount(0);
  const seen = await main.evaluate(async () => {
    const shell = (window as unknown as { __RAVO_SHELL__: { label: string; platform: string } }).__RAVO_SHELL__;
    const { profiles } = await window.__RAVO_E2E__.platform();
    return { label: shell.label, platform: shell.platform, list: await profiles.listHubProfiles() };
  });
  expect(seen).toMatchObject({ label: "main", platform: "linux", list: { active_profile_id: null, profiles: [] } });
});

test("a sign-in through the pooled path is saved natively, listed after a reload and loaded in a second window", async () => {
  const before = (await calls()).length;
  const saved = await main.evaluate(
    async ([origin, pw]) => {
      const { login } = await window.__RAVO_E2E__.hub();
      const { profiles } = await window.__RAVO_E2E__.platform();
      const result = await login(origin, "alice", pw, "e2e");
      if (!result.ok) return result;
      return { ok: true, saved: await profiles.saveConfig(result.cfg) };
    },
    [hub.origin, password] as const,
  );
  expect(saved).toMatchObject({ ok: true, saved: { serverUrl: hub.origin, username: "alice" } });
  const config = (saved as { saved: { profileId: string; networkId?: string } }).saved;
  expect(config.profileId).toBeTruthy();
  expect(config.networkId).toBeTruthy();
  expect((await calls()).slice(before).map((c) => c.name)).not.toContain("plugin:http|fetch");

  await reloadWithHooks(main);
  await settleUpdateCheck(main);
  const listed = await main.evaluate(async () => (await (await window.__RAVO_E2E__.platform()).profiles.listHubProfiles()));
  expect(listed.active_profile_id).toBe(config.profileId);
  expect(listed.profiles.map((p: { username: string }) => p.username)).toEqual(["alice"]);

  const second = await core.openWindow(context, "settings", "/?window=settings");
  const loaded = await second.evaluate(async () => (await window.__RAVO_E2E__.platform()).profiles.loadConfig());
  expect(loaded).toMatchObject({ profileId: config.profileId, username: "alice", serverUrl: hub.origin });

  // Desktop windows keep tokens in the native registry only.
  const keys = await second.evaluate(() => Object.keys(localStorage));
  expect(keys.filter((k) => k.startsWith("hub_session_") || k === "hub_sessions_v2")).toEqual([]);

  // A malformed per-profile file written natively loads as empty.
  const windowsFile = await second.evaluate(async (profileId) => {
    const p = await window.__RAVO_E2E__.platform();
    await p.nativeInvoke("write_desktop_profile_file", { profileId, relativePath: "windows.json", contents: "{not json" });
    const junk = await p.profileFiles.loadDetachedChatWindows(profileId);
    await p.profileFiles.saveDetachedChatWindows([{ alias: " " }, { alias: "a", context: 1 }], profileId);
    return [junk, await p.profileFiles.loadDetachedChatWindows(profileId)];
  }, config.profileId);
  expect(windowsFile).toEqual([[], [{ alias: "a", context: 1 }]]);
  await second.close();
});

test("a Hub read goes through pooled_fetch_bin to the stand-in Hub, the second one answered 304", async () => {
  const before = (await calls()).length;
  const reads = await main.evaluate(async () => {
    const { profiles } = await window.__RAVO_E2E__.platform();
    const { hubRead, fetchServerVersion, fetchHubHealthCapabilities } = await window.__RAVO_E2E__.hub();
    const cfg = await profiles.loadConfig();
    const probes = [await fetchServerVersion(cfg), await fetchHubHealthCapabilities(cfg)];
    let reused = 0;
    const reuseParsed = (v: unknown) => {
      reused++;
      return v;
    };
    const first = await hubRead(cfg, "/api/auth/me", { reuseParsed });
    const afterFirst = reused;
    const second = await hubRead(cfg, "/api/auth/me", { reuseParsed });
    return { first, same: first === second, afterFirst, reused, probes };
  });
  expect(reads.first).toMatchObject({ ok: true });
  expect(JSON.stringify(reads.first)).toContain("alice");
  // Only a 304 answer reuses the value parsed the first time.
  expect(reads).toMatchObject({ same: true, afterFirst: 0, reused: 1, probes: ["0.9.0-preview.128", []] });
  expect((await calls()).slice(before).map((c) => c.name)).toEqual([]);
});

test("a POST that may have reached the Hub is never repeated; a request that never left falls back", async () => {
  await standin("DELETE", "/api/standin/requests");
  await standin("POST", "/api/standin/faults", { method: "POST", path: "/mcp", drop: "after_headers" });
  const before = (await calls()).length;
  const outcome = await main.evaluate(async () => {
    const { profiles } = await window.__RAVO_E2E__.platform();
    const { appFetch } = await window.__RAVO_E2E__.hub();
    const cfg = await profiles.loadConfig();
    const post = appFetch(cfg.serverUrl + "/mcp", {
      method: "POST",
      headers: { Authorization: `Bearer ${cfg.token}`, "Content-Type": "application/json" },
      body: JSON.stringify({ jsonrpc: "2.0", id: 1, method: "tools/list" }),
    }).then(
      () => "answered",
      (e: Error) => e.message,
    );
    const closed = appFetch("http://127.0.0.1:1/health").then(
      () => "answered",
      (e: unknown) => String((e as Error)?.message ?? e),
    );
    return { post: await post, closed: await closed };
  });
  expect(outcome.post).not.toBe("answered");
  expect(outcome.post).not.toMatch(/^pooled_fetch\//);
  expect(outcome.post).toMatch(/^\[/);
  const sent = (await standin("GET", "/api/standin/requests?path=/mcp")) as { requests: unknown[] };
  expect(sent.requests).toHaveLength(1);
  // The request that never left is made again by the framework's http
  // module, which fails it as unreachable and is released.
  await expect
    .poll(async () => (await calls()).slice(before).map((c) => c.name))
    .toEqual(["plugin:http|fetch", "plugin:http|fetch_send", "plugin:http|fetch_cancel"]);
  expect(outcome.closed).not.toBe("answered");
  expect(outcome.closed).toContain("http://127.0.0.1:1/health");
});

test("a large upload takes the pooled path with the switch off, and a redirect to another origin drops the token", async () => {
  const size = 5 * 1024 * 1024;
  const expected = createHash("sha256")
    .update(Uint8Array.from({ length: size }, (_, i) => i % 251))
    .digest("hex");
  const second = await startHub();
  try {
    const before = (await calls()).length;
    const result = await main.evaluate(
      async ([hubOrigin, otherOrigin, n]) => {
        const { profiles } = await window.__RAVO_E2E__.platform();
        const { appFetch, setPooledHttpEnabled } = await window.__RAVO_E2E__.hub();
        const cfg = await profiles.loadConfig();
        const body = Uint8Array.from({ length: n }, (_, i) => i % 251);
        setPooledHttpEnabled(false);
        let upload: unknown;
        try {
          upload = await (await appFetch(hubOrigin + "/api/standin/echo", { method: "POST", body })).json();
        } finally {
          setPooledHttpEnabled(true);
        }
        {
          const target = encodeURIComponent(otherOrigin + "/api/standin/echo");
          const redirected = await appFetch(`${hubOrigin}/api/standin/echo?redirect=${target}&code=307`, {
            method: "POST",
            headers: { Authorization: `Bearer ${cfg.token}`, Cookie: "session=1" },
            body: new Uint8Array([1, 2, 3]),
          });
          return { upload, redirected: [redirected.status, await redirected.json()] };
        }
      },
      [hub.origin, second.origin, size] as const,
    );
    expect(result.upload).toMatchObject({ ok: true, bytes: size, sha256: expected });
    // Neither request needed the framework's HTTP service. The signed-in
    // window's own reads may take it while the switch is off: only the two
    // requests here count.
    const ours = (await calls()).slice(before).filter((c) => c.name === "plugin:http|fetch" && JSON.stringify(c.args).includes("/api/standin/echo"));
    expect(ours).toEqual([]);
    expect(result.redirected).toEqual([200, expect.objectContaining({ authorization: "absent", bytes: 3 })]);
  } finally {
    await second.stop();
  }
});

test("events reach the pages that listen, through the native emitter", async () => {
  const other = await core.openWindow(context, "chat-3", "/?window=chat");
  await other.evaluate(async () => {
    const { event } = await window.__RAVO_E2E__.platform();
    const seen: unknown[] = [];
    (window as unknown as { seen: unknown[] }).seen = seen;
    await event.listen("ping", (e: { payload: unknown }) => seen.push(e.payload));
  });
  await main.evaluate(async () => {
    const { event } = await window.__RAVO_E2E__.platform();
    await event.emit("ping", { n: 1, text: "</script>\u2028" });
    await event.emitTo("chat-3", "ping", 2);
    await event.emitTo("main", "ping", 3);
  });
  await expect
    .poll(() => other.evaluate(() => (window as unknown as { seen: unknown[] }).seen))
    .toEqual([{ n: 1, text: "</script>\u2028" }, 2]);
  await other.close();
});

test("a theme change in one page is applied in a second page of the same context", async () => {
  const other = await core.openWindow(context, "chat-1", "/?window=chat");
  await other.evaluate(async () => {
    const p = await window.__RAVO_E2E__.platform();
    p.theme.setThemePreference("dark");
    p.followDesktopThemeStorage();
  });
  await main.evaluate(async () => {
    const p = await window.__RAVO_E2E__.platform();
    p.saveThemeMode("light");
    p.saveThemeStyle("dusk");
  });
  await expect
    .poll(() => other.evaluate(async () => (await window.__RAVO_E2E__.platform()).theme.themeVisualKey()))
    .toBe("light:dusk");
  await other.close();
});

test("zoom keys apply to the web view, are saved, follow in another window and revert on failure", async () => {
  const other = await core.openWindow(context, "chat-2", "/?window=chat");
  for (const page of [main, other]) {
    await page.evaluate(async () => {
      (await window.__RAVO_E2E__.platform()).connectZoom(false);
    });
  }
  await main.bringToFront();
  await main.keyboard.press("Control+Equal");
  await expect.poll(async () => (await windows()).windows.main?.zoom).toBe(1.1);
  // Saved once the native side confirmed the apply.
  await expect.poll(() => main.evaluate(() => localStorage.getItem("ravo_desktop_zoom_v1"))).toBe("110");
  await expect.poll(async () => (await windows()).windows["chat-2"]?.zoom).toBe(1.1);

  await core.test("POST", "/__test/faults", { call: "plugin:webview|set_webview_zoom", error: "zoom refused", times: 1 });
  await main.keyboard.press("Control+Equal");
  await expect
    .poll(() => main.evaluate(async () => (await window.__RAVO_E2E__.platform()).desktopZoom.snapshot()))
    .toMatchObject({ percent: 110, error: "apply" });
  expect((await windows()).windows.main.zoom).toBe(1.1);
  await other.close();
});

test("the window pin starts unpinned and a double press changes it once", async () => {
  const before = (await calls()).length;
  const state = await main.evaluate(async () => {
    const p = await window.__RAVO_E2E__.platform();
    localStorage.setItem("ravo_window_always_on_top_v1:main", "true");
    const pin = new p.WindowPin("main", (value: boolean) =>
      p.nativeInvoke("plugin:window|set_always_on_top", { label: "main", value }),
    );
    await pin.restore();
    const stored = localStorage.getItem("ravo_window_always_on_top_v1:main");
    await Promise.all([pin.toggle(), pin.toggle()]);
    return { stored, pinned: pin.snapshot().pinned };
  });
  expect(state).toEqual({ stored: "false", pinned: true });
  const pinCalls = (await calls()).slice(before).filter((c) => c.name === "plugin:window|set_always_on_top");
  expect(pinCalls.map((c) => c.args.value)).toEqual([false, true]);
  expect((await windows()).windows.main.always_on_top).toBe(true);
});

test("the reply inbox reads incrementally from the newest row minus a minute and takes edited rows", async () => {
  const cfg = await main.evaluate(async () => (await window.__RAVO_E2E__.platform()).profiles.loadConfig());
  const at = (minutesAgo: number) => new Date(Date.now() - minutesAgo * 60000).toISOString().replace("T", " ").slice(0, 19);
  const newest = at(5);
  await standin("POST", "/api/standin/messages", {
    scope: "agent",
    network_id: cfg.networkId,
    rows: [
      { message_id: "r1", from: "bot", content: "first", created_at: at(30) },
      { message_id: "r2", from: "bot", content: "second", created_at: newest },
    ],
  });
  await standin("DELETE", "/api/standin/requests");
  const first = await main.evaluate(async (c) => (await (await window.__RAVO_E2E__.hub()).fetchReplyInbox(c)).messages, cfg);
  expect(first.map((m: { id: string }) => m.id)).toEqual(["r2", "r1"]);
  await standin("POST", "/api/standin/messages", {
    scope: "agent",
    network_id: cfg.networkId,
    rows: [{ message_id: "r2", from: "bot", content: "second, edited", created_at: newest }],
  });
  const second = await main.evaluate(async (c) => (await (await window.__RAVO_E2E__.hub()).fetchReplyInbox(c)).messages, cfg);
  expect(second.map((m: { id: string; content: string }) => [m.id, m.content])).toEqual([
    ["r2", "second, edited"],
    ["r1", "first"],
  ]);
  const { requests } = (await standin("GET", "/api/standin/requests?path=/api/messages")) as {
    requests: Array<{ query: string }>;
  };
  const sinces = requests.map((r) => new URLSearchParams(r.query).get("since"));
  const cursor = new Date(Date.parse(newest.replace(" ", "T") + "Z") - 60000).toISOString().replace("T", " ").slice(0, 19);
  expect(sinces).toHaveLength(2);
  expect(sinces[1]).toBe(cursor);

  await standin("POST", "/api/standin/faults", { method: "POST", path: "/api/messages/ack", status: 400 });
  const ack = await main.evaluate(async (c) => (await window.__RAVO_E2E__.hub()).ackAgentMessages(c, "bot"), cfg);
  expect(ack).toEqual({ supported: false, acked: 0 });
  const acked = await main.evaluate(async (c) => (await window.__RAVO_E2E__.hub()).ackAgentMessages(c, "bot"), cfg);
  expect(acked).toEqual({ supported: true, acked: 2 });
});

test("gateway failures count against connectivity, refusals do not, and a revoked token flags the profile once", async () => {
  await standin("POST", "/api/standin/faults", { method: "GET", path: "/api/auth/me", status: 503 });
  await standin("POST", "/api/standin/faults", { method: "GET", path: "/api/auth/me", status: 404 });
  const counted = await main.evaluate(async () => {
    const { profiles } = await window.__RAVO_E2E__.platform();
    const { hubRead, connectivityState } = await window.__RAVO_E2E__.hub();
    const cfg = await profiles.loadConfig();
    const read = () => hubRead(cfg, "/api/auth/me").then(() => "ok", (e: Error) => e.message);
    const start = connectivityState().consecutiveFailures;
    const unreachable = await read();
    const afterUnreachable = connectivityState().consecutiveFailures - start;
    const missing = await read();
    const afterMissing = connectivityState().consecutiveFailures - start;
    return { unreachable, afterUnreachable, missing, afterMissing };
  });
  expect(counted).toEqual({ unreachable: "HTTP 503", afterUnreachable: 1, missing: "HTTP 404", afterMissing: 1 });

  const { tokens } = (await standin("GET", "/api/auth/tokens")) as { tokens: Array<{ token_id: string; name: string }> };
  const login = tokens.filter((t) => t.name === "user-login").at(-1);
  expect(login).toBeTruthy();
  await standin("DELETE", `/api/auth/tokens/${login!.token_id}`);
  const flagged = await main.evaluate(async () => {
    const { profiles, onProfileUnauthorized } = await window.__RAVO_E2E__.platform();
    const { hubRead } = await window.__RAVO_E2E__.hub();
    const cfg = await profiles.loadConfig();
    const heard: unknown[] = [];
    const off = onProfileUnauthorized((id: string, reason?: string) => heard.push([id === cfg.profileId, reason]));
    const outcomes = [];
    for (let i = 0; i < 2; i++) outcomes.push(await hubRead(cfg, "/api/auth/me").then(() => "ok", (e: Error) => e.message));
    off();
    return { outcomes, heard };
  });
  expect(flagged).toEqual({ outcomes: ["HTTP 401", "HTTP 401"], heard: [[true, "token_expired"]] });
});

test("the page's entry registers the chat texts: no chat key shows its name before a chat screen loads", async () => {
  // One key of each table the entry registers; the chat screens themselves are not loaded here.
  const keys = ["chat.failReason.timeout", "chat.onlyMe.label", "call.start", "speech.listen"];
  const looked = await main.evaluate(async (names) => {
    const { translate } = await window.__RAVO_E2E__.i18n();
    return names.map((key) => [key, translate(key, undefined, "zh"), translate(key, undefined, "en")]);
  }, keys);
  for (const [key, zh, en] of looked) {
    expect([zh, en]).not.toContain(key);
    expect(zh).not.toBe(en);
  }
});
