import { beforeEach, describe, expect, it } from "vitest";
import { SendTaskError } from "#/hub/send/classify";
import { HEADERS_TIMEOUT_TEXT, type SendReply } from "#/hub/send/sendTask";
import { setLanguagePreference } from "#/i18n/translate";
import type { OutboxEntry, UploadedFile } from "./entry";
import { createOutbox } from "./outbox";
import { runOutboxSend, type SendDeps } from "./pipeline";
import { planResend } from "./resend";
import { reconcileOutboxForSend, withDeadlineLabel } from "./reconcile";
import { cleanRecipientField, sendConfirmationFromResponse, sendNoticeFor, uploadFailureSummary } from "./notice";

const ID = "dreq_0123456789abcdef0123456789abcdef";
const base = (extra: Partial<OutboxEntry> = {}): OutboxEntry => ({
  id: ID,
  alias: "bot",
  content: "hello",
  createdAt: 1000,
  state: "pending",
  hadImage: false,
  attachments: [],
  priority: "normal",
  original: false,
  ...extra,
});

// What the send path throws when the Hub does not answer in time.
const timeout = () => new Error(HEADERS_TIMEOUT_TEXT);
const http = (status: number, code?: string) => new SendTaskError(`HTTP ${status}`, status, code);

type Step = SendReply | Error;

function harness(steps: Step[], options: { entry?: OutboxEntry; stillHere?: boolean; reconcile?: (box: ReturnType<typeof createOutbox>) => string[] | null } = {}) {
  const box = createOutbox(() => {});
  box.init([options.entry ?? base()], null);
  const log = { requestIds: [] as string[], sleeps: [] as number[], reconciles: 0, failedMarks: 0, texts: [] as string[] };
  const markFailed = box.markFailed;
  box.markFailed = (id: string) => {
    log.failedMarks++;
    return markFailed(id);
  };
  const deps: SendDeps = {
    outbox: box,
    async send(_entry, requestId, text) {
      log.requestIds.push(requestId);
      log.texts.push(text);
      const step = steps.shift();
      if (!step) throw new Error("no more steps");
      if (step instanceof Error) throw step;
      return step;
    },
    async reconcile() {
      log.reconciles++;
      return options.reconcile ? options.reconcile(box) : [];
    },
    stillHere: () => options.stillHere ?? true,
    async sleep(ms) {
      log.sleeps.push(ms);
    },
  };
  return { box, deps, log };
}

describe("send pipeline", () => {
  it("retries transient failures with the same request id", async () => {
    const { deps, log, box } = harness([timeout(), timeout(), { ok: true, task_id: "t1" }]);
    expect(await runOutboxSend(deps, ID)).toMatchObject({ kind: "delivered", away: false });
    expect(log.requestIds).toEqual([ID, ID, ID]);
    expect(log.sleeps).toEqual([1000, 2000]);
    expect(box.entry(ID)).toBeUndefined();
    expect(log.reconciles).toBe(0);
  });

  it("three timeouts that the Hub received are confirmed, never failed", async () => {
    const { deps, log } = harness([timeout(), timeout(), timeout()], {
      reconcile: (box) => {
        box.remove(ID);
        return [ID];
      },
    });
    expect(await runOutboxSend(deps, ID)).toEqual({ kind: "confirmed" });
    expect(log.failedMarks).toBe(0);
    expect(log.requestIds).toHaveLength(3);
  });

  it.each([
    ["the Hub did not get it", () => []],
    ["the Hub could not be asked", () => null],
  ])("three timeouts: failure shown after asking (%s)", async (_n, reconcile) => {
    const { deps, log, box } = harness([timeout(), timeout(), timeout()], { reconcile });
    expect(await runOutboxSend(deps, ID)).toEqual({ kind: "failed", reason: "timeout", definite: false });
    expect(log.reconciles).toBe(1);
    expect(box.entry(ID)).toMatchObject({ state: "failed", failReason: "timeout" });
  });

  it.each([
    [403, "agent_not_granted", "notGranted"],
    [404, "alias_not_found", "aliasNotFound"],
    [401, undefined, "unauthorized"],
  ])("a definite rejection %i shows at once without asking the Hub", async (status, code, reason) => {
    const { deps, log, box } = harness([http(status, code)]);
    expect(await runOutboxSend(deps, ID)).toEqual({ kind: "failed", reason, definite: true });
    expect(log.reconciles).toBe(0);
    expect(log.requestIds).toHaveLength(1);
    expect(box.entry(ID)?.state).toBe("failed");
  });

  it.each([
    [503, "timeout"],
    [429, "none"],
  ])("HTTP %i is not definite: reconciled first", async (status, reason) => {
    const { deps, log } = harness([http(status)]);
    expect(await runOutboxSend(deps, ID)).toMatchObject({ kind: "failed", reason, definite: false });
    expect(log.reconciles).toBe(1);
  });

  it("an entry deleted during the wait is not sent again", async () => {
    const { deps, log, box } = harness([timeout(), { ok: true }]);
    deps.sleep = async () => box.remove(ID);
    expect(await runOutboxSend(deps, ID)).toEqual({ kind: "gone" });
    expect(log.requestIds).toHaveLength(1);
  });

  it("after leaving the conversation a success only refreshes once", async () => {
    const { deps, log } = harness([{ ok: true, task_id: "t1" }], { stillHere: false });
    expect(await runOutboxSend(deps, ID)).toMatchObject({ kind: "delivered", away: true });
    expect(log.reconciles).toBe(1);
  });

  it("one send per entry at a time", async () => {
    let release!: () => void;
    const { deps, log } = harness([{ ok: true }]);
    const send = deps.send;
    deps.send = async (...args) => {
      await new Promise<void>((r) => (release = r));
      return send(...args);
    };
    const first = runOutboxSend(deps, ID);
    expect(await runOutboxSend(deps, ID)).toEqual({ kind: "busy" });
    while (!release) await Promise.resolve();
    release();
    await first;
    expect(log.requestIds).toHaveLength(1);
  });

  it("a finished upload is not repeated and a missing image fails the entry", async () => {
    const up: UploadedFile = { file_id: "f1", path: "p", url: "u", size: 1, mime: "image/png" };
    const entry = base({
      hadImage: true,
      attachments: [
        { fileName: "a.png", mimeType: "image/png", uploaded: { name: "a.png", mime: "image/png", up } },
        { fileName: "b.png", mimeType: "image/png" },
      ],
    });
    const uploads: number[] = [];
    const ok = harness([{ ok: true }], { entry });
    ok.box.add(entry, [null, "live-b"]);
    ok.deps.uploader = {
      async upload(_e, index) {
        uploads.push(index);
        return { name: "b.png", mime: "image/png", up: { ...up, file_id: "f2" } };
      },
    };
    expect(await runOutboxSend(ok.deps, ID)).toMatchObject({ kind: "delivered" });
    expect(uploads).toEqual([1]);

    const lost = harness([{ ok: true }], { entry });
    lost.deps.uploader = ok.deps.uploader;
    const outcome = await runOutboxSend(lost.deps, ID);
    expect(outcome).toEqual({ kind: "uploadFailed", failures: [{ index: 1, name: "b.png", error: "notLocal" }] });
    expect(lost.log.requestIds).toEqual([]);
    expect(lost.box.entry(ID)?.state).toBe("failed");
  });

  it("uploads run three at a time", async () => {
    const attachments = Array.from({ length: 7 }, (_, i) => ({ fileName: `f${i}`, mimeType: "image/png" }));
    const entry = base({ hadImage: true, attachments });
    const { box, deps } = harness([{ ok: true }], { entry });
    box.add(entry, attachments.map((_, i) => `live-${i}`));
    let running = 0;
    let peak = 0;
    deps.uploader = {
      async upload() {
        running++;
        peak = Math.max(peak, running);
        await new Promise((r) => setTimeout(r, 1));
        running--;
        return { name: "x", mime: "image/png", up: { path: "p", url: "u", size: 1, mime: "image/png" } };
      },
    };
    await runOutboxSend(deps, ID);
    expect(peak).toBe(3);
  });
});

describe("reconcile", () => {
  it("removes what the newest page confirms and leaves the rest", async () => {
    const box = createOutbox(() => {});
    const other = "dreq_fedcba9876543210fedcba9876543210";
    box.init([base(), base({ id: other, content: "second" })], null);
    const removed = await reconcileOutboxForSend({
      outbox: box,
      alias: "bot",
      echo: {},
      fetchNewest: async () => [{ task_id: "t1", content: "x", created_at: "2025-01-01 00:00:00", meta_json: JSON.stringify({ client_request_id: ID }) }],
    });
    expect(removed).toEqual([ID]);
    expect(box.all().map((e) => e.id)).toEqual([other]);
  });

  it("a stalled Hub counts as not asked", async () => {
    const fired: Array<() => void> = [];
    const timers = { setTimeout: (fn: () => void) => fired.push(fn), clearTimeout: () => {} };
    const box = createOutbox(() => {});
    box.init([base()], null);
    const pending = reconcileOutboxForSend({ outbox: box, alias: "bot", echo: {}, fetchNewest: () => new Promise(() => {}), timers });
    fired.forEach((f) => f());
    expect(await pending).toBeNull();
    expect(box.entry(ID)).toBeDefined();
  });

  it("the deadline names its label", async () => {
    const timers = { setTimeout: (fn: () => void) => fn(), clearTimeout: () => {} };
    await expect(withDeadlineLabel(new Promise(() => {}), 15000, "chat tasks", timers)).rejects.toThrow("chat tasks exceeded 15s");
  });
});

describe("resend plan", () => {
  const up: UploadedFile = { file_id: "f 1", path: "p", url: "u", size: 1, mime: "image/png" };
  it.each<[string, Record<string, unknown>, Partial<OutboxEntry>, unknown[], unknown]>([
    ["no local id", {}, {}, [], { kind: "none" }],
    ["restored without images", { _localId: ID, _restoredNoImage: true }, {}, [], { kind: "imagesLost", id: ID }],
    ["images lost", { _localId: ID, _imagesLost: true }, {}, [], { kind: "imagesLost", id: ID }],
    [
      "an image with neither live copy, address nor upload",
      { _localId: ID },
      { attachments: [{ fileName: "a", mimeType: "image/png" }] },
      [],
      { kind: "imagesLost", id: ID },
    ],
    [
      "live image, stored address, finished upload",
      { _localId: ID },
      {
        attachments: [
          { fileName: "a", mimeType: "image/png" },
          { fileName: "b", mimeType: "image/png", uri: "file:///b" },
          { fileName: "c", mimeType: "image/png", uploaded: { name: "c", mime: "image/png", up } },
        ],
      },
      ["live-a"],
      { kind: "resend", id: ID, images: ["live-a", "file:///b", "https://h/api/files/f%201"] },
    ],
  ])("%s", (_n, row, entry, live, expected) => {
    expect(planResend(row, base(entry), live, "https://h")).toEqual(expected);
  });
});

describe("send notices", () => {
  beforeEach(() => setLanguagePreference("zh"));

  it.each([
    ["offline session", { queued: false, session_status: "offline", actual_to: { alias: "bot" } }, "bot", "queued", "bot 当前离线,消息会在它上线后送达"],
    ["queued without recipient", { queued: true }, "bot", "queued", "对方当前离线,消息会在其上线后送达"],
    ["delivered elsewhere", { actual_to: { alias: "bot-2\u0007 " } }, "bot", "rerouted", "你发给 bot,Hub 实际投递给 bot-2"],
    ["a credential as recipient is dropped", { queued: true, actual_to: { alias: "Bearer abcdefghijkl" } }, "bot", "queued", "对方当前离线,消息会在其上线后送达"],
  ])("%s", (_n, reply, typed, kind, body) => {
    expect(sendNoticeFor(typed, sendConfirmationFromResponse(reply))).toMatchObject({ kind, body });
  });

  it("the same recipient gives no notice", () => {
    expect(sendNoticeFor("bot", sendConfirmationFromResponse({ actual_to: { alias: "bot" } }))).toBeNull();
  });

  it("recipient fields are cut to 160 characters", () => {
    expect(cleanRecipientField("a".repeat(200))).toHaveLength(160);
    expect(cleanRecipientField(42)).toBe("");
  });

  it("summarises failed uploads", () => {
    expect(
      uploadFailureSummary([
        { index: 0, name: "a.png", error: "too big" },
        { index: 1, name: "", error: "" },
        { index: 2, name: "c.png", error: "notLocal" },
      ]),
    ).toBe("3 个附件上传失败：a.png（too big）、第 2 个（上传失败）、c.png（图片已不在本机）");
  });
});

describe("upload states per attachment", () => {
  it("each attachment goes from waiting through uploading to done or failed, and a finished one stays done", async () => {
    const up: UploadedFile = { file_id: "f1", path: "p", url: "u", size: 1, mime: "image/png" };
    const entry = base({
      hadImage: true,
      attachments: [
        { fileName: "a.png", mimeType: "image/png", uploaded: { name: "a.png", mime: "image/png", up } },
        { fileName: "b.png", mimeType: "image/png" },
        { fileName: "c.png", mimeType: "image/png" },
        { fileName: "d.png", mimeType: "image/png" },
      ],
    });
    const { box, deps } = harness([{ ok: true }], { entry });
    box.add(entry, [null, "live-b", "live-c", null]);
    deps.uploader = {
      async upload(_e, index) {
        if (index === 2) throw new Error("上传太频繁，稍后再试");
        return { name: "b.png", mime: "image/png", up: { ...up, file_id: "f2" } };
      },
    };
    const seen: string[][] = [[], [], [], []];
    deps.onUploadState = (id, index, state) => {
      expect(id).toBe(ID);
      seen[index].push(state);
    };
    expect(await runOutboxSend(deps, ID)).toMatchObject({ kind: "uploadFailed" });
    expect(seen).toEqual([["done"], ["queued", "uploading", "done"], ["queued", "uploading", "failed"], ["queued", "failed"]]);
  });
});
