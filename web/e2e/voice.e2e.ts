// Dictation and voice calls in a page over the native core and the stand-in
// Hub, with Chromium's fake microphone playing a WAV of tone bursts and the
// loopback speech service standing in for the outside recognition. The
// speech key goes only into the header the service reads.
import { writeFileSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { mount, signInAndSave } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub, type NativeCall } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";
import { startSpeechStandin, toneWav, TTS_PATH, type SpeechStandin } from "./harness/speechStandin";
import { startRealtimeStandin } from "./harness/realtimeStandin";

const micFile = join(mkdtempSync(join(tmpdir(), "ravo-voice-")), "mic.wav");
writeFileSync(micFile, toneWav(8));

test.use({
  launchOptions: {
    executablePath: process.env.RAVO_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--use-fake-ui-for-media-stream", "--use-fake-device-for-media-stream", `--use-file-for-fake-audio-capture=${micFile}`, "--autoplay-policy=no-user-gesture-required"],
  },
});
test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
let speech: SpeechStandin;
let ann: HubAccount;
let profileId: string;
const password = "voice-password-9";
const speechKey = "speech-key-Zq81Lm";

const cfg = () => ({ serverUrl: hub.origin, token: ann.token, networkId: ann.network, profileId, username: ann.username });

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { context: { locale: "zh-CN", permissions: ["microphone"] } }));
  speech = await startSpeechStandin();
  ann = await registerAccount(hub, "ann", password);
  main = await core.openWindow(context, "main");
  ({ profileId } = await signInAndSave(main, hub.origin, "ann", password));
  await hubCall(hub, ann.token, "POST", "/api/standin/sessions", { network_id: ann.network, alias: "writer" });
  // A call is made only to an agent the Hub knows on exactly one node.
  await hubCall(hub, ann.token, "POST", "/api/auth/node-token", { network_id: ann.network, node_name: "writer" });
});

test.afterAll(async () => {
  await speech?.close();
  await stopSpecStack({ context, core, hub });
});

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

async function hold(page: Page, until: () => Promise<void>) {
  const button = page.getByTestId("voice-hold");
  // Hovering waits until the control has stopped moving (the chat above it
  // may still be settling), so the press lands on it.
  await button.hover();
  await page.mouse.down();
  await until();
  await page.mouse.up();
}

test("own credentials saved in the settings; a dictation is inserted at the frozen cursor", async () => {
  await mount(main, "voiceSettings", { cfg: cfg() });
  await main.getByTestId("voice-mode-api-key").check();
  await main.getByTestId("voice-secret").fill(speechKey);
  await main.getByTestId("voice-endpoint").fill(speech.flashUrl);
  await main.getByTestId("voice-save").click();
  await expect(main.getByTestId("voice-credentials-status")).toContainText(speechKey.slice(-4));
  // The form forgets the secret once saved.
  await expect(main.getByTestId("voice-secret")).toHaveValue("");

  speech.script({ text: "你好 world" });
  await mount(main, "chat", { cfg: cfg(), alias: "writer" });
  await expect(main.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
  const composer = main.getByTestId("chat-composer");
  await composer.fill("前文ok后文");
  await composer.evaluate((el: HTMLTextAreaElement) => el.setSelectionRange(4, 4));
  await hold(main, async () => {
    await expect(main.getByTestId("voice-recording")).toBeVisible();
    await expect(main.getByTestId("voice-elapsed")).toHaveText("00:01");
  });
  // "ok" meets "你好": no blank; "world" meets "后": none either.
  await expect(composer).toHaveValue("前文ok你好 world后文");
  expect(await composer.evaluate((el: HTMLTextAreaElement) => el.selectionStart)).toBe(4 + "你好 world".length);

  expect(speech.requests.map((r) => [r.path, r.problems])).toEqual([["/api/v3/auc/bigmodel/recognize/flash", []]]);
  // In the shell the request went through the native http module, which
  // answers a redirect itself.
  const calls = await core.test<NativeCall[]>("GET", "/__test/calls");
  expect(calls.some((c) => c.name === "plugin:http|fetch")).toBe(true);
  // The key only in the header the service needs; never in page storage.
  for (const r of speech.requests) {
    const carriers = Object.entries(r.headers).filter(([, v]) => v.includes(speechKey)).map(([n]) => n);
    expect(carriers).toEqual(["x-api-key"]);
    expect(r.body.includes(speechKey) || r.path.includes(speechKey)).toBe(false);
  }
  const stored = await main.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
  expect(stored).not.toContain(speechKey);
});

test("a redirect from the recognition service is refused and never followed", async () => {
  const elsewhere = await startSpeechStandin();
  try {
    speech.script({ redirect: elsewhere.flashUrl });
    const composer = main.getByTestId("chat-composer");
    await composer.fill("keep me");
    await hold(main, () => expect(main.getByTestId("voice-elapsed")).toHaveText("00:01"));
    await expect(main.getByTestId("voice-notice")).toContainText("302");
    await expect(composer).toHaveValue("keep me");
    expect(elsewhere.requests).toEqual([]);
  } finally {
    await elsewhere.close();
  }
});

interface TaskRow {
  task_id: string;
  content: string;
  status: string;
  meta_json: string | null;
}
const tasksTo = async (alias: string) => (await hubCall<{ tasks: TaskRow[] }>(hub, ann.token, "GET", `/api/tasks?network_id=${ann.network}&to_name=${alias}`)).tasks;

async function openChat(label: string) {
  const page = await core.openWindow(context, label);
  await mount(page, "chat", { cfg: cfg(), alias: "writer" });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
  return page;
}

test("a call dispatches a task, a second window cannot call meanwhile, and the hang-up leaves the outcome in the chat", async () => {
  // One instruction, then silence heard as no speech.
  speech.script({ code: "20000003", text: "" });
  speech.queue({ text: "请帮我看一下日志。" });
  // The reply is read with the user's own key through the loopback synthesis
  // service, whose newer engine refuses so the older one is tried next.
  await main.evaluate((base) => localStorage.setItem("ravo_e2e_voice_hosts_v1", JSON.stringify({ ttsBase: base })), speech.origin);
  speech.tts({ "seed-tts-2.0": { answer: "retry" } });
  // A chat window of its own (the window families the native core lets use the http module).
  const caller = await openChat("chat-caller");
  await caller.getByTestId("call-entry").click();
  await expect(caller.getByTestId("call-panel")).toHaveAttribute("data-stage", "ready");
  await caller.getByTestId("call-start").click();
  await expect(caller.getByTestId("call-live")).toBeVisible();

  // The other window sees the call and cannot start its own.
  await main.getByTestId("call-entry").scrollIntoViewIfNeeded();
  await main.getByTestId("call-entry").click();
  await expect(main.getByTestId("call-panel")).toHaveAttribute("data-stage", "ready");
  await main.getByTestId("call-start").click();
  await expect(main.getByTestId("call-panel")).toHaveAttribute("data-stage", "inUse");

  // Heard, held for the grace time, then sent as a voice task.
  await expect(caller.getByTestId("call-task")).toHaveAttribute("data-delivery", /submitted|working/, { timeout: 15_000 });
  const [task] = (await tasksTo("writer")).filter((t) => t.content === "请帮我看一下日志。");
  expect(task).toBeDefined();
  const meta = JSON.parse(task.meta_json ?? "{}");
  expect(meta.voice_target_id).toMatch(/^call-/);
  expect(meta.client_request_id).toMatch(/^dreq_[0-9a-f]{32}$/);

  await hubCall(hub, ann.token, "POST", `/api/standin/tasks/${task.task_id}`, { status: "completed", result: "日志一切正常。" });
  await expect(caller.getByTestId("call-task")).toHaveAttribute("data-delivery", "reply");
  await expect.poll(() => speech.requests.filter((r) => r.path === TTS_PATH).length).toBe(2);
  const synthesis = speech.requests.filter((r) => r.path === TTS_PATH);
  expect(synthesis.map((r) => [r.headers["x-api-resource-id"], JSON.parse(r.body).req_params.speaker, r.problems])).toEqual([
    ["seed-tts-2.0", "zh_female_vv_uranus_bigtts", []],
    ["volc.service_type.10029", "zh_female_cancan_mars_bigtts", []],
  ]);
  expect(JSON.parse(synthesis[0].body).req_params.text).toBe("日志一切正常。");
  await main.evaluate(() => localStorage.removeItem("ravo_e2e_voice_hosts_v1"));
  // The state line follows the reading of the reply: masked, like what is heard.
  const moving = [caller.getByTestId("call-state"), caller.getByTestId("call-dot"), caller.getByTestId("call-level"), caller.getByTestId("call-playback-error")];
  await expect(caller.getByTestId("call-panel")).toHaveScreenshot("call-in-progress.png", { mask: moving, maskColor: "#eeeae4" });

  await caller.getByTestId("call-hangup").click();
  await expect(caller.getByTestId("call-panel")).toHaveCount(0);
  await expect(caller.getByTestId("chat-call-outcome")).toHaveAttribute("data-key", "call.outcome.reply");
  await expect(caller.getByTestId("chat-call-outcome")).toContainText("已挂断，回复已收到");
  // The notice offers the reply: its row is brought into view and marked.
  await caller.getByTestId("chat-call-outcome-jump").click();
  await expect(caller.locator(`[data-testid="chat-row"][data-task-id="${task.task_id}"]`)).toHaveAttribute("data-focused", "1");
  await expect(caller.locator(`[data-testid="chat-row"][data-task-id="${task.task_id}"]`)).toBeInViewport();
  // Sent once: the Hub holds one task for it.
  expect((await tasksTo("writer")).filter((t) => t.content === "请帮我看一下日志。").length).toBe(1);

  // The lock is free again: the other window may call now.
  await main.getByTestId("call-retry").click();
  await expect(main.getByTestId("call-panel")).toHaveAttribute("data-stage", "ready");
  await main.getByTestId("call-start").click();
  await expect(main.getByTestId("call-live")).toBeVisible();
  await main.getByTestId("call-hangup").click();
  await caller.close();

  // No speech key anywhere but in the header the service reads.
  for (const r of speech.requests) {
    const carriers = Object.entries(r.headers).filter(([, v]) => v.includes(speechKey)).map(([n]) => n);
    expect(carriers).toEqual(["x-api-key"]);
    expect(r.body.includes(speechKey)).toBe(false);
  }
});

test("with the Hub's realtime voice the instruction goes to its endpoint, the dispatched task is tracked and a tap stops it", async () => {
  await hubCall(hub, ann.token, "POST", "/api/standin/voice", { network_id: ann.network, voice_realtime_v1: true });
  await hubCall(hub, ann.token, "DELETE", "/api/standin/requests");
  try {
    speech.script({ code: "20000003", text: "" });
    speech.queue({ text: "整理本周的周报。" });
    const caller = await openChat("chat-realtime");
    await caller.getByTestId("call-entry").click();
    await expect(caller.getByTestId("call-panel")).toHaveAttribute("data-stage", "ready");
    await caller.getByTestId("call-start").click();
    await expect(caller.getByTestId("call-task")).toHaveAttribute("data-delivery", /submitted|working/, { timeout: 15_000 });

    // The Hub's endpoint dispatched it, once, under the call's request id.
    const [task, ...more] = (await tasksTo("writer")).filter((t) => t.content === "整理本周的周报。");
    expect(more).toEqual([]);
    const meta = JSON.parse(task.meta_json ?? "{}");
    expect(meta).toMatchObject({ source: "voice_realtime", client_request_id: expect.stringMatching(/^dreq_[0-9a-f]{32}$/) });
    const logged = async (path: string) =>
      (await hubCall<{ requests: Array<{ method: string; status: number | null }> }>(hub, ann.token, "GET", `/api/standin/requests?path=${encodeURIComponent(path)}`)).requests.filter((r) => r.method === "POST");
    expect((await logged("/api/voice/realtime")).map((r) => r.status)).toEqual([200]);
    expect(await logged("/api/voice/tasks")).toEqual([]);

    // The agent starts its turn; stopping it is offered, and only the tap sends it.
    await hubCall(hub, ann.token, "POST", `/api/standin/tasks/${task.task_id}`, { status: "running", consumed_at: "2027-01-01 09:00:00", thread_id: "th-call", turn_id: "tu-call" });
    await caller.getByTestId("call-stop-task").click();
    await expect(caller.getByTestId("call-stop-review")).toBeVisible();
    expect(await logged("/api/voice/control")).toEqual([]);
    await caller.getByTestId("call-stop-confirm").click();
    await expect(caller.getByTestId("call-notice")).toHaveAttribute("data-key", "call.stopAck");
    expect((await logged("/api/voice/control")).map((r) => r.status)).toEqual([200]);

    await caller.getByTestId("call-hangup").click();
    await expect(caller.getByTestId("chat-call-outcome")).toHaveAttribute("data-key", "call.outcome.working");
    await caller.close();
  } finally {
    await hubCall(hub, ann.token, "POST", "/api/standin/voice", { network_id: ann.network, voice_realtime_v1: false });
  }
});

test("the voice settings page of an administrator", async ({ browser }) => {
  const settings = await core.openWindow(context, "settings", "/?settings=1&category=voice");
  await expect(settings.getByTestId("voice-hub")).toBeVisible();
  await expect(settings.getByTestId("voice-credentials-status")).toContainText(speechKey.slice(-4));
  await expect(settings.getByTestId("voice-mic-select")).toContainText("Fake Audio Input 1");
  await expect(settings).toHaveScreenshot("voice-settings.png", { mask: [settings.getByTestId("voice-endpoint")], maskColor: "#eeeae4" });
  await settings.close();

  const dark = await browser.newContext({ locale: "zh-CN", colorScheme: "dark", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", permissions: ["microphone"] });
  await dark.addInitScript(() => localStorage.setItem("theme_mode_v1", "dark"));
  try {
    const shot = await core.openWindow(dark, "settings", "/?settings=1&category=voice");
    await expect(shot.getByTestId("voice-credentials-status")).toContainText(speechKey.slice(-4));
    await expect(shot.getByTestId("voice-mic-select")).toContainText("Fake Audio Input 1");
    await expect(shot).toHaveScreenshot("voice-settings-dark.png", { mask: [shot.getByTestId("voice-endpoint")], maskColor: "#2a2a2e" });
  } finally {
    await dark.close();
  }
});

// The talk control held, with the targets that pop up above it.
async function talkControlShot(page: Page, name: string, maskColor = "#eeeae4") {
  const zones = await page.getByTestId("voice-zones").boundingBox();
  const input = await page.getByTestId("voice-input").boundingBox();
  if (!zones || !input) throw new Error("the talk control is not shown");
  const x = Math.min(zones.x, input.x) - 8;
  const y = zones.y - 8;
  const clip = { x, y, width: Math.max(zones.x + zones.width, input.x + input.width) + 8 - x, height: input.y + input.height + 8 - y };
  await expect(page).toHaveScreenshot(name, { clip, mask: [page.getByTestId("voice-elapsed"), page.getByTestId("voice-level")], maskColor });
}

test("a reply is read aloud through the Hub's read-aloud model when the account holds that grant", async () => {
  const grant = { available: true, revision: "tts-r1", model: "tts-model", label: "Hub 朗读", host: "speech.test" };
  await hubCall(hub, ann.token, "POST", "/api/standin/voice", {
    network_id: ann.network,
    speech: { network_id: ann.network, asr: { available: false }, tts: grant, grok: { available: false } },
  });
  await hubCall(hub, ann.token, "POST", "/api/standin/tasks", {
    network_id: ann.network,
    rows: [{ from_name: ann.username, to_name: "writer", content: "总结一下今天的日志", result: "今天一切正常，没有报错。", status: "completed" }],
  });
  await hubCall(hub, ann.token, "DELETE", "/api/standin/requests");
  const page = await core.openWindow(context, "main");
  await mount(page, "chat", { cfg: cfg(), alias: "writer" });
  await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
  const row = page.getByTestId("chat-row").filter({ hasText: "今天一切正常" });
  await row.hover();
  const reader = row.getByTestId("read-aloud");
  await expect(reader.getByTestId("read-aloud-line")).toHaveText("AI 合成 · 点击后文本经 Hub 发送至 speech.test");
  await reader.getByTestId("read-aloud-button").click();
  // The silent clip plays through and the button is "朗读" again.
  await expect.poll(async () => (await hubCall<{ requests: Array<{ method: string; status: number | null }> }>(hub, ann.token, "GET", `/api/standin/requests?path=${encodeURIComponent("/api/voice/models")}`)).requests.filter((r) => r.method === "POST" && r.status === 200).length).toBe(1);
  await expect(reader).toHaveAttribute("data-phase", "idle", { timeout: 15_000 });
  await expect(reader.getByTestId("read-aloud-button")).toHaveText("朗读");
  // The reading view of the same reply offers it too.
  await row.getByTestId("chat-answer").click({ button: "right" });
  await page.getByTestId("message-menu-expand").click();
  const view = page.getByTestId("chat-reading-view");
  await expect(view.getByTestId("read-aloud-button")).toHaveText("朗读");
  await expect(view.getByTestId("read-aloud-line")).toHaveText("AI 合成 · 点击后文本经 Hub 发送至 speech.test");
  await page.close();
});

test("an administrator saves a voice model in server administration and reads it back", async ({ browser }) => {
  await hubCall(hub, ann.token, "POST", "/api/admin/users", { username: "bea", password: "member-pass-9", display_name: "贝雅", role: "member", network_id: ann.network });
  const page = await core.openWindow(context, "main");
  await mount(page, "shell", { cfg: cfg(), screen: { name: "server" } });
  await page.getByTestId("server-nav-hubVoice").click();
  const asr = (k: string) => page.getByTestId(`voice-model-asr-${k}`);
  await expect(asr("state")).toHaveText("未启用");
  await asr("model").selectOption({ label: "豆包 · 极速版" });
  await asr("doubao-key").fill("  doubao-key-5150 ");
  await asr("member-贝雅").check();
  await asr("enabled").check();
  await asr("save").click();
  await expect(asr("line")).toHaveAttribute("data-key", "hubVoice.editor.saved");
  await expect(asr("state")).toHaveText("已启用");

  // Read back from the Hub in a fresh screen: saved as chosen, the key only as its hint.
  await page.getByTestId("voice-model-refresh").click();
  await expect(asr("model")).toHaveValue("doubao-flash\nbigmodel-flash");
  await expect(asr("member-贝雅")).toBeChecked();
  await expect(asr("doubao-key")).toHaveValue("");
  await expect(asr("doubao-key")).toHaveAttribute("placeholder", "留空沿用原密钥（…5150）");
  const stored = await hubCall<{ features: { asr: { enabled: boolean; model: string } } }>(hub, ann.token, "GET", `/api/voice/models?network_id=${ann.network}`);
  expect(stored.features.asr).toMatchObject({ enabled: true, model: "bigmodel-flash" });
  expect(JSON.stringify(stored)).not.toContain("doubao-key-5150");
  await expect(page.getByTestId("voice-model-editor")).toHaveScreenshot("voice-model-editor-light.png");
  await page.close();

  const dark = await browser.newContext({ locale: "zh-CN", colorScheme: "dark", timezoneId: "Asia/Shanghai", reducedMotion: "reduce" });
  await dark.addInitScript(() => localStorage.setItem("theme_mode_v1", "dark"));
  try {
    const shot = await core.openWindow(dark, "main");
    await mount(shot, "shell", { cfg: cfg(), screen: { name: "hubVoice" } });
    await expect(shot.getByTestId("voice-model-asr-state")).toHaveText("已启用");
    await expect(shot.getByTestId("voice-model-editor")).toHaveScreenshot("voice-model-editor-dark.png");
  } finally {
    await dark.close();
  }
});

test("a call on the Hub's realtime voice model: the model's draft waits for a tap, and only the tap sends it", async ({ browser }) => {
  const model = await startRealtimeStandin();
  const host = new URL(model.origin.replace(/^ws/, "http")).host;
  const grok = { available: true, revision: "grok-r1", model: "grok-voice-latest", label: "Grok", host };
  await hubCall(hub, ann.token, "POST", "/api/standin/voice", {
    network_id: ann.network,
    voice_tasks_v1: true,
    speech: { network_id: ann.network, asr: { available: false }, tts: { available: false }, grok },
  });
  // The e2e build alone reads the model's loopback address from page storage.
  await main.evaluate((origin) => localStorage.setItem("ravo_e2e_voice_hosts_v1", JSON.stringify({ grokOrigin: origin })), model.origin);
  model.script({ heard: "帮我看一下部署日志", reply: "好的，已放到屏幕上。", tool: { name: "draft_instruction", arguments: JSON.stringify({ text: "请帮我看一下部署日志" }) } });
  try {
    const caller = await openChat("chat-grok");
    await caller.getByTestId("call-entry").click();
    await expect(caller.getByTestId("call-panel")).toHaveAttribute("data-stage", "ready");
    await caller.getByTestId("call-source-grok").click();
    await expect(caller.getByTestId("call-start")).toHaveText("接通 Grok");
    await expect(caller.getByTestId("call-labels")).toContainText("识别 · Grok Voice");
    await expect(caller.getByTestId("call-panel")).toHaveScreenshot("call-stage-ready-light.png");
    await caller.getByTestId("call-start").click();
    await expect(caller.getByTestId("call-live")).toBeVisible();

    // The model heard the caller and drafted; the draft waits on screen.
    await expect(caller.getByTestId("call-pending")).toContainText("请帮我看一下部署日志", { timeout: 15_000 });
    await expect(caller.getByTestId("call-heard")).toContainText("帮我看一下部署日志");
    const drafted = () => tasksTo("writer").then((rows) => rows.filter((t) => t.content === "请帮我看一下部署日志"));
    // It is answered only once the reply has played, and then read back as our own receipt.
    await expect.poll(() => model.events.some((e) => e.type === "conversation.item.create"), { timeout: 15_000 }).toBe(true);
    const output = model.events.find((e) => e.type === "conversation.item.create")!.body.item as { output: string };
    expect(JSON.parse(output.output)).toEqual({ status: "awaiting_tap" });
    expect(await drafted()).toEqual([]);

    await caller.getByTestId("call-send").click();
    await expect(caller.getByTestId("call-task")).toHaveAttribute("data-delivery", /submitted|working/);
    expect((await drafted()).length).toBe(1);
    // The next utterance drafts again: an instruction under review beside the running task.
    model.script({ heard: "再查一下昨天的", reply: "好的。", tool: { name: "draft_instruction", arguments: JSON.stringify({ text: "再查一下昨天的部署日志" }) } });
    await expect(caller.getByTestId("call-pending")).toContainText("再查一下昨天的部署日志", { timeout: 20_000 });
    await expect(caller.getByTestId("call-live")).toHaveAttribute("data-layout", "wide");
    // What the microphone hears right now is masked: the fake one loops.
    const live = [caller.getByTestId("call-state"), caller.getByTestId("call-dot"), caller.getByTestId("call-level"), caller.getByTestId("call-heard"), caller.getByTestId("call-notice")];
    await expect(caller.getByTestId("call-panel")).toHaveScreenshot("call-live-model-light.png", { mask: live, maskColor: "#eeeae4" });
    // A small window: the surface goes narrow and compact, the draft above the task.
    const full = caller.viewportSize()!;
    await caller.setViewportSize({ width: 440, height: 460 });
    await expect(caller.getByTestId("call-live")).toHaveAttribute("data-layout", "narrow");
    await expect(caller.getByTestId("call-live")).toHaveAttribute("data-compact", "1");
    await expect(caller.getByTestId("call-panel")).toHaveScreenshot("call-live-model-narrow.png", { mask: live, maskColor: "#eeeae4" });
    await caller.setViewportSize(full);
    expect((await drafted()).length).toBe(1);

    // The link opened with the Hub's fresh secret as its sub-protocol, the
    // model named in the path, and the secret nowhere else.
    const [shake] = model.handshakes;
    expect(shake.path).toBe("/v1/realtime?model=grok-voice-latest");
    expect(shake.secret).toMatch(/^ek_[0-9a-f]{48}$/);
    const elsewhere = Object.entries(shake.headers).filter(([n, v]) => n !== "sec-websocket-protocol" && v.includes(shake.secret!));
    expect(elsewhere).toEqual([]);
    expect(JSON.stringify(model.events)).not.toContain(shake.secret!);
    const stored = await caller.evaluate(() => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }));
    expect(stored).not.toContain(shake.secret!);

    // The link dropping leaves the call on its lost stage, not a silent panel.
    await model.close();
    await expect(caller.getByTestId("call-panel")).toHaveAttribute("data-stage", "grokLost");
    await expect(caller.getByTestId("call-stage-text")).toHaveText("Grok 语音连接已断开");
    // The instruction still under review is not lost with the link.
    await expect(caller.getByTestId("call-leftover")).toContainText("再查一下昨天的部署日志");
    await caller.getByTestId("call-leftover-to-draft").click();
    await expect(caller.getByTestId("chat-composer")).toHaveValue("再查一下昨天的部署日志");
    expect(await drafted()).toHaveLength(1);
    await caller.close();

    const dark = await browser.newContext({ locale: "zh-CN", colorScheme: "dark", timezoneId: "Asia/Shanghai", reducedMotion: "reduce" });
    await dark.addInitScript((origin) => {
      localStorage.setItem("theme_mode_v1", "dark");
      localStorage.setItem("ravo_e2e_voice_hosts_v1", JSON.stringify({ grokOrigin: origin }));
    }, model.origin);
    try {
      const shot = await core.openWindow(dark, "main");
      await mount(shot, "chat", { cfg: cfg(), alias: "writer" });
      await expect(shot.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
      await shot.getByTestId("call-entry").click();
      await expect(shot.getByTestId("call-panel")).toHaveAttribute("data-stage", "ready");
      await shot.getByTestId("call-source-grok").click();
      await expect(shot.getByTestId("call-panel")).toHaveScreenshot("call-stage-ready-dark.png");
    } finally {
      await dark.close();
    }
  } finally {
    await model.close().catch(() => {});
    await main.evaluate(() => localStorage.removeItem("ravo_e2e_voice_hosts_v1"));
    await hubCall(hub, ann.token, "POST", "/api/standin/voice", { network_id: ann.network, speech: { network_id: ann.network, asr: { available: false }, tts: { available: false }, grok: { available: false } } });
  }
});

test("a recording granted to the Hub's model goes to its speech models; a grant changed meanwhile ends it with a notice", async ({ browser }) => {
  // Without own credentials the Hub's recognition grant comes first.
  expect(await main.evaluate(async () => (await window.__RAVO_E2E__.platform()).clearVoiceCredentials())).toEqual({ ok: true });
  const asr = (revision: string) => ({ available: true, revision, model: "bigmodel-flash", label: "团队识别", host: "speech.test" });
  const grants = (revision: string) => ({ network_id: ann.network, asr: asr(revision), tts: { available: false }, grok: { available: false } });
  await hubCall(hub, ann.token, "POST", "/api/standin/voice", { network_id: ann.network, transcript: "来自 Hub 的识别", speech: grants("asr-r1") });
  await hubCall(hub, ann.token, "DELETE", "/api/standin/requests");
  const before = speech.requests.length;
  const page = await core.openWindow(context, "main");
  try {
    await mount(page, "chat", { cfg: cfg(), alias: "writer" });
    await expect(page.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
    const composer = page.getByTestId("chat-composer");
    await composer.fill("");
    await hold(page, async () => {
      await expect(page.getByTestId("voice-source")).toHaveText("Hub · 团队识别 · 松手识别");
      await expect(page.getByTestId("voice-elapsed")).toHaveText("00:01");
      // The talk control while recording; the clock and the level move.
      await expect(page.getByTestId("voice-input")).toHaveScreenshot("talk-control-recording.png", {
        mask: [page.getByTestId("voice-elapsed"), page.getByTestId("voice-level")],
        maskColor: "#eeeae4",
      });
    });
    await expect(composer).toHaveValue("来自 Hub 的识别");
    // Moved onto the cancel target right beside the control, it cancels.
    await composer.fill("");
    await hold(page, async () => {
      await expect(page.getByTestId("voice-elapsed")).toHaveText("00:01");
      await talkControlShot(page, "talk-control-targets-light.png");
      await page.getByTestId("voice-zone-cancel").hover();
      await expect(page.getByTestId("voice-zone-cancel")).toHaveAttribute("data-armed", "1");
      await expect(page.getByTestId("voice-hold")).toHaveText("松开 取消");
    });
    await expect(page.getByTestId("voice-notice")).toHaveText("已取消");
    await expect(composer).toHaveValue("");
    await composer.fill("来自 Hub 的识别");
    await expect(composer).toHaveValue("来自 Hub 的识别");
    const models = async () =>
      (await hubCall<{ requests: Array<{ method: string; status: number | null }> }>(hub, ann.token, "GET", `/api/standin/requests?path=${encodeURIComponent("/api/voice/models")}`)).requests.filter((r) => r.method === "POST");
    expect((await models()).map((r) => r.status)).toEqual([200]);
    // The recording never went to the outside service.
    expect(speech.requests.length).toBe(before);

    const dark = await browser.newContext({ locale: "zh-CN", colorScheme: "dark", timezoneId: "Asia/Shanghai", reducedMotion: "reduce", permissions: ["microphone"] });
    await dark.addInitScript(() => localStorage.setItem("theme_mode_v1", "dark"));
    try {
      const shot = await core.openWindow(dark, "main");
      await mount(shot, "chat", { cfg: cfg(), alias: "writer" });
      await expect(shot.getByTestId("chat-screen")).toHaveAttribute("data-loaded", "1");
      await hold(shot, async () => {
        await expect(shot.getByTestId("voice-elapsed")).toHaveText("00:01");
        await talkControlShot(shot, "talk-control-targets-dark.png", "#2a2a2e");
        await shot.getByTestId("voice-zone-cancel").hover();
      });
      await expect(shot.getByTestId("voice-notice")).toHaveText("已取消");
    } finally {
      await dark.close();
    }

    // The administrator changes the grant while the user is still speaking.
    await composer.fill("keep me");
    await hold(page, async () => {
      await expect(page.getByTestId("voice-elapsed")).toHaveText("00:01");
      await hubCall(hub, ann.token, "POST", "/api/standin/voice", { network_id: ann.network, speech: grants("asr-r2") });
    });
    await expect(page.getByTestId("voice-notice")).toContainText("语音授权已变化，请重新检查设置");
    await expect(composer).toHaveValue("keep me");

    // With neither own credentials nor any grant, a call has no way to hear.
    await hubCall(hub, ann.token, "POST", "/api/standin/voice", { network_id: ann.network, speech: { network_id: ann.network, asr: { available: false }, tts: { available: false }, grok: { available: false } } });
    await page.getByTestId("call-entry").click();
    await expect(page.getByTestId("call-panel")).toHaveAttribute("data-stage", "needAsr");
    await expect(page.getByTestId("call-panel")).toHaveScreenshot("call-stage-need-asr.png");
  } finally {
    await page.close();
    await hubCall(hub, ann.token, "POST", "/api/standin/voice", { network_id: ann.network, speech: { network_id: ann.network, asr: { available: false }, tts: { available: false }, grok: { available: false } } });
  }
});
