// One attachment to the Hub: the direct path when the network stores files
// outside the Hub or the file is too big for the Hub's own upload, else (or
// when the direct path hands back) a multipart form to POST /api/files.
import type { HubConfig } from "#/hub/config";
import { appFetch, type AppFetchInit } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { computeUploadDeadlineMs } from "#/hub/uploads/deadline";
import { HUB_LOCAL_FALLBACK_MAX_BYTES, tryDirectUploadBytes, type DirectUploadOutcome, type DirectUploadRequest, type UploadedFile } from "#/hub/uploads/direct";
import { getHubStorageSnapshot, storageScopeKey } from "#/hub/uploads/storageConfig";
import { limitMb } from "./draft";

export const HUB_UPLOAD_SEGMENTS = ["api", "files"] as const;
export const UPLOAD_DEADLINE_MS = 120000;

export interface UploadDeps {
  fetch?: (url: string, init: AppFetchInit) => Promise<Response>;
  direct?: (request: DirectUploadRequest) => Promise<DirectUploadOutcome>;
  // Whether the network's storage settings turn the direct path on; null when not known yet.
  directStorageEnabled?: () => boolean | null;
  deadlineMs?: (size: number) => number;
  setTimer?: (fn: () => void, ms: number) => () => void;
  // What the file is for, told to the presign step (the Hub's own upload takes none).
  purpose?: string;
}

export const deadlineText = (ms: number) => `上传 ${Math.ceil(ms / 1000)} 秒内没有完成`;

export function uploadErrorText(code: string | undefined, status: number, limitBytes?: number): string {
  switch (code) {
    case "payload_too_large":
      return `文件超过 ${typeof limitBytes === "number" && limitBytes > 0 ? limitMb(limitBytes) : 12}MB 上限`;
    case "rate_limited":
      return "上传太频繁，稍后再试";
    case "unauthorized":
      return "登录已失效，请重新登录";
    default:
      return code || `HTTP ${status}`;
  }
}

function storageEnabledFor(cfg: HubConfig): boolean | null {
  const snap = getHubStorageSnapshot();
  if (!snap.loaded || snap.scopeKey !== storageScopeKey(cfg)) return null;
  return snap.enabled && snap.configured;
}

const defaultTimer = (fn: () => void, ms: number) => {
  const id = setTimeout(fn, ms);
  return () => clearTimeout(id);
};

async function hubUpload(cfg: HubConfig, bytes: Uint8Array, name: string, mime: string, fetchImpl: NonNullable<UploadDeps["fetch"]>): Promise<UploadedFile> {
  const form = new FormData();
  form.append("file", new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mime }), name);
  const url = cfg.serverUrl.replace(/\/+$/, "") + hubPath([...HUB_UPLOAD_SEGMENTS], { network_id: cfg.networkId || undefined });
  let response: Response;
  try {
    // No Content-Type of our own: the form's boundary header must stay.
    response = await fetchImpl(url, { method: "POST", headers: { Authorization: `Bearer ${cfg.token}` }, body: form, timeoutMs: UPLOAD_DEADLINE_MS });
  } catch (error) {
    if (error instanceof Error && /timeout|timed out|abort/i.test(error.name + " " + error.message)) throw new Error(deadlineText(UPLOAD_DEADLINE_MS));
    throw error instanceof Error ? error : new Error(String(error));
  }
  let body: Record<string, unknown> = {};
  try {
    const parsed: unknown = JSON.parse(await response.text());
    if (parsed && typeof parsed === "object") body = parsed as Record<string, unknown>;
  } catch {
    // not JSON: the status speaks
  }
  if (body.ok !== true || typeof body.file_id !== "string") {
    const code = typeof body.error === "string" ? body.error : undefined;
    throw new Error(uploadErrorText(code, response.status, typeof body.limit_bytes === "number" ? body.limit_bytes : undefined));
  }
  const id = body.file_id;
  return {
    file_id: id,
    path: typeof body.path === "string" ? body.path : "",
    url: typeof body.url === "string" ? body.url : hubPath(["api", "files", id]),
    size: typeof body.size === "number" ? body.size : bytes.byteLength,
    mime: typeof body.mime === "string" && body.mime ? body.mime : mime,
  };
}

export async function uploadAttachment(cfg: HubConfig, file: { bytes: Uint8Array; name: string; mime: string }, deps: UploadDeps = {}): Promise<UploadedFile> {
  const fetchImpl = deps.fetch ?? appFetch;
  const big = file.bytes.byteLength > HUB_LOCAL_FALLBACK_MAX_BYTES;
  const enabled = (deps.directStorageEnabled ?? (() => storageEnabledFor(cfg)))();
  if (big || enabled !== false) {
    const direct = deps.direct ?? tryDirectUploadBytes;
    const ms = (deps.deadlineMs ?? computeUploadDeadlineMs)(file.bytes.byteLength);
    const controller = new AbortController();
    let fired = false;
    const stop = (deps.setTimer ?? defaultTimer)(() => {
      fired = true;
      controller.abort();
    }, ms);
    let outcome: DirectUploadOutcome;
    try {
      outcome = await direct({ serverUrl: cfg.serverUrl, token: cfg.token, networkId: cfg.networkId || undefined, bytes: file.bytes, name: file.name, mime: file.mime, isPlainBrowser: false, signal: controller.signal, timeoutMs: ms, ...(deps.purpose ? { purpose: deps.purpose } : null) });
    } catch {
      outcome = { kind: "fallback_hub" };
    } finally {
      stop();
    }
    // Past our own deadline the outcome's text does not count.
    if (fired) {
      if (big) throw new Error(deadlineText(ms));
    } else if (outcome.kind === "uploaded") {
      return outcome.file;
    } else if (outcome.kind === "error") {
      throw new Error(outcome.error === "payload_too_large" ? uploadErrorText(outcome.error, 413, outcome.limitBytes) : outcome.message || uploadErrorText(outcome.error, 0));
    }
    if (big) throw new Error(uploadErrorText("payload_too_large", 413));
  }
  return hubUpload(cfg, file.bytes, file.name, file.mime, fetchImpl);
}
