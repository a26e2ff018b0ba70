import { isAutoRetryableSendError, isDefiniteSendRejection, sendFailureReason, type SendFailureReason } from "#/hub/send/classify";
import { dashboardRequestIdForLocalId } from "#/hub/send/requestId";
import type { SendReply } from "#/hub/send/sendTask";
import type { OutboxEntry, UploadedFile } from "./entry";
import type { Outbox } from "./outbox";

export const SEND_AUTO_RETRY_DELAYS_MS = [1000, 2000] as const;
export const UPLOAD_CONCURRENCY = 3;

export interface UploadFailure {
  index: number;
  name: string;
  error: string;
}

export interface Uploader {
  // The live image of attachment index; null when it is no longer here.
  upload(entry: OutboxEntry, index: number, live: unknown): Promise<{ name: string; mime: string; up: UploadedFile }>;
}

export type SendOutcome =
  | { kind: "delivered"; reply: SendReply; away: boolean }
  | { kind: "confirmed" }
  | { kind: "failed"; reason: SendFailureReason; definite: boolean }
  | { kind: "uploadFailed"; failures: UploadFailure[] }
  | { kind: "gone" }
  | { kind: "busy" };

export interface SendDeps {
  outbox: Outbox;
  send(entry: OutboxEntry, requestId: string, text: string, uploaded: UploadedFile[]): Promise<SendReply>;
  // Fetches the newest page and removes what it confirms; null when the Hub
  // could not be asked. Bounded by the caller.
  reconcile(entry: OutboxEntry): Promise<string[] | null>;
  // Still showing the conversation the send started in.
  stillHere(): boolean;
  sleep(ms: number): Promise<void>;
  uploader?: Uploader;
  // Each attachment's upload as it goes, for the row's cards.
  onUploadState?(id: string, index: number, state: "queued" | "uploading" | "done" | "failed"): void;
  textHints?(entry: OutboxEntry): string;
  onRetrying?(id: string, retrying: boolean): void;
  // Keeps other windows from treating the entry as orphaned while it runs.
  holdingSend?<T>(id: string, fn: () => Promise<T>): Promise<T>;
}

export const NOT_LOCAL_IMAGE = "notLocal";

async function uploadAll(deps: SendDeps, entry: OutboxEntry): Promise<{ uploaded: UploadedFile[]; failures: UploadFailure[] }> {
  const live = deps.outbox.liveImages(entry.id);
  const uploaded: UploadedFile[] = new Array(entry.attachments.length);
  const failures: UploadFailure[] = [];
  const mark = (index: number, state: "queued" | "uploading" | "done" | "failed") => deps.onUploadState?.(entry.id, index, state);
  entry.attachments.forEach((_, index) => mark(index, deps.outbox.uploadedAt(entry.id, index) ? "done" : "queued"));
  let next = 0;
  const worker = async () => {
    while (next < entry.attachments.length) {
      const index = next++;
      const attachment = entry.attachments[index];
      const done = deps.outbox.uploadedAt(entry.id, index);
      if (done) {
        uploaded[index] = done.up;
        continue;
      }
      const image = live[index] ?? null;
      if (image === null || !deps.uploader) {
        failures.push({ index, name: attachment.fileName, error: NOT_LOCAL_IMAGE });
        mark(index, "failed");
        continue;
      }
      mark(index, "uploading");
      try {
        const result = await deps.uploader.upload(entry, index, image);
        deps.outbox.recordUpload(entry.id, index, result.name, result.mime, result.up);
        uploaded[index] = result.up;
        mark(index, "done");
      } catch (error) {
        failures.push({ index, name: attachment.fileName, error: error instanceof Error ? error.message : String(error ?? "") });
        mark(index, "failed");
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(UPLOAD_CONCURRENCY, entry.attachments.length) }, worker));
  failures.sort((a, b) => a.index - b.index);
  return { uploaded, failures };
}

type Attempt = { ok: true; reply: SendReply } | { ok: false; error: unknown } | { ok: false; gone: true };

async function sendWithAutoRetry(deps: SendDeps, id: string, attempt: () => Promise<SendReply>): Promise<Attempt> {
  for (let i = 0; ; i++) {
    try {
      return { ok: true, reply: await attempt() };
    } catch (error) {
      if (!isAutoRetryableSendError(error) || i >= SEND_AUTO_RETRY_DELAYS_MS.length) return { ok: false, error };
      deps.onRetrying?.(id, true);
      await deps.sleep(SEND_AUTO_RETRY_DELAYS_MS[i]);
      deps.onRetrying?.(id, false);
      // Deleted by the user while waiting: nothing more is sent.
      if (!deps.outbox.entry(id)) return { ok: false, gone: true };
    }
  }
}

function fail(deps: SendDeps, id: string, reason: SendFailureReason): void {
  deps.outbox.markFailed(id);
  if (reason !== "none") deps.outbox.setFailReason(id, reason);
}

// One send of an outbox entry; every attempt carries the same request id, so
// the Hub can answer a repeat as a duplicate. A failure that may hide a
// delivery is shown only after the Hub was asked.
export async function runOutboxSend(deps: SendDeps, id: string): Promise<SendOutcome> {
  if (!deps.outbox.entry(id)) return { kind: "gone" };
  if (!deps.outbox.beginSend(id)) return { kind: "busy" };
  try {
    const run = () => sendOnce(deps, id);
    return await (deps.holdingSend ? deps.holdingSend(id, run) : run());
  } finally {
    deps.outbox.endSend(id);
  }
}

async function sendOnce(deps: SendDeps, id: string): Promise<SendOutcome> {
  const entry = deps.outbox.entry(id);
  if (!entry) return { kind: "gone" };
  let uploaded: UploadedFile[] = [];
  if (entry.attachments.length) {
    const result = await uploadAll(deps, entry);
    if (result.failures.length) {
      deps.outbox.markFailed(id);
      return { kind: "uploadFailed", failures: result.failures };
    }
    uploaded = result.uploaded;
  }
  const hints = deps.textHints?.(entry) ?? "";
  const text = entry.content + hints;
  const requestId = dashboardRequestIdForLocalId(entry.id);
  const attempt = await sendWithAutoRetry(deps, id, () => deps.send(entry, requestId, text, uploaded));
  if (attempt.ok) {
    deps.outbox.remove(id);
    const away = !deps.stillHere();
    if (away) await deps.reconcile(entry);
    return { kind: "delivered", reply: attempt.reply, away };
  }
  if ("gone" in attempt) return { kind: "gone" };
  const reason = sendFailureReason(attempt.error);
  if (isDefiniteSendRejection(attempt.error)) {
    fail(deps, id, reason);
    return { kind: "failed", reason, definite: true };
  }
  await deps.reconcile(entry);
  if (!deps.outbox.entry(id)) return { kind: "confirmed" };
  fail(deps, id, reason);
  return { kind: "failed", reason, definite: false };
}
