import { t } from "#/i18n/translate";
import { hubHeaders } from "#/hub/config";
import { appFetch, type AppFetchInit } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { directFileDescriptorUrl } from "./addresses";
import { computeUploadDeadlineMs } from "./deadline";
import { computeSha256Hex } from "./sha256";
import "./texts";

// Files up to this size may still go through the Hub's own upload when the
// direct way fails; above it a failure is an error.
export const HUB_LOCAL_FALLBACK_MAX_BYTES = 12582912;

export type UploadFetch = (url: string, init: AppFetchInit) => Promise<Response>;

export interface UploadedFile {
  file_id: string;
  path: string;
  url: string;
  size: number;
  mime: string;
  storage_provider?: string;
}

export type DirectUploadOutcome =
  | { kind: "uploaded"; file: UploadedFile }
  | { kind: "fallback_hub"; corsFallback?: true; degradedFallback?: true }
  | { kind: "error"; error: string; message: string; limitBytes?: number };

export interface UploadTarget {
  url: string;
  method: string;
  headers: Record<string, string>;
}

export interface DirectUploadRequest {
  serverUrl: string;
  token: string;
  networkId?: string;
  purpose?: string;
  bytes: Uint8Array;
  name: string;
  mime: string;
  isPlainBrowser: boolean;
  fetchImpl?: UploadFetch;
  signal?: AbortSignal;
  timeoutMs?: number;
}

type Reply = Record<string, unknown>;
const isObject = (v: unknown): v is Reply => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);

async function readJson(response: Response): Promise<Reply> {
  try {
    const parsed: unknown = JSON.parse(await response.text());
    return isObject(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

export function sanitizeTargetHeaders(value: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (!isObject(value)) return out;
  for (const [name, v] of Object.entries(value)) if (typeof v === "string") out[name] = v;
  return out;
}

export function uploadTargets(reply: Reply): UploadTarget[] {
  const out: UploadTarget[] = [];
  for (const entry of [reply.upload, reply.fallback_upload]) {
    if (!isObject(entry) || !text(entry.url)) continue;
    out.push({ url: entry.url as string, method: text(entry.method) ?? "PUT", headers: sanitizeTargetHeaders(entry.headers) });
  }
  return out;
}

const hasCookie = (headers: Record<string, string>) => Object.keys(headers).some((name) => name.toLowerCase() === "cookie");

const STOPPED = ["request cancelled", "aborted", "[timeout]", "timed out", "timeout"];
const LOCAL = ["out of memory", "allocation failed", "invalid array length", "invalid string length", "pooled_fetch_ipc", "ipc"];

export interface PutErrorClass {
  error: "storage_put_timeout" | "storage_put_local_ipc" | "storage_put_network";
  message: string;
  abortLoop: boolean;
}

// Native rejections arrive as plain strings, page errors as objects.
export function classifyDirectPutError(error: unknown, signal?: AbortSignal | null): PutErrorClass {
  const named = error as { name?: unknown; message?: unknown } | null;
  const raw = typeof error === "string" ? error : `${String(named?.name ?? "")}: ${String(named?.message ?? "")}`;
  const lower = raw.toLowerCase();
  const fired = signal?.aborted === true;
  if (fired || named?.name === "AbortError" || STOPPED.some((w) => lower.includes(w))) {
    return { error: "storage_put_timeout", message: t("uploads.putTimeout"), abortLoop: fired || lower.includes("request cancelled") };
  }
  if (error instanceof RangeError || LOCAL.some((w) => lower.includes(w))) {
    return { error: "storage_put_local_ipc", message: t("uploads.putLocalIpc"), abortLoop: true };
  }
  return { error: "storage_put_network", message: t("uploads.putNetwork"), abortLoop: false };
}

// A 2xx from a store that still reports failure in its JSON body.
function reportsFailure(body: Reply): string | null {
  const failed = (typeof body.Code === "number" && body.Code !== 200) || body.Success === false || body.success === false;
  if (!failed) return null;
  return text(body.Message) ?? t("uploads.putRejected");
}

const REFUSALS = new Set([401, 403, 413, 429]);

function hubError(status: number, reply: Reply): DirectUploadOutcome {
  const code = text(reply.error) ?? `HTTP ${status}`;
  const out: DirectUploadOutcome = { kind: "error", error: code, message: text(reply.message) ?? text(reply.error) ?? `HTTP ${status}` };
  if (typeof reply.limit_bytes === "number") out.limitBytes = reply.limit_bytes;
  return out;
}

export async function tryDirectUploadBytes(request: DirectUploadRequest): Promise<DirectUploadOutcome> {
  const fetchImpl = request.fetchImpl ?? appFetch;
  const base = request.serverUrl.replace(/\/+$/, "");
  const { bytes, signal } = request;
  const small = bytes.byteLength <= HUB_LOCAL_FALLBACK_MAX_BYTES;
  const sha256 = await computeSha256Hex(bytes);
  const credential = { ...hubHeaders({ token: request.token }), "Content-Type": "application/json" };

  const presignBody: Reply = { name: request.name, mime: request.mime, size: bytes.byteLength, sha256 };
  if (request.networkId) presignBody.network_id = request.networkId;
  if (request.purpose) presignBody.purpose = request.purpose;
  let presign: Response;
  try {
    presign = await fetchImpl(base + hubPath(["api", "uploads", "presign"]), { method: "POST", headers: credential, body: JSON.stringify(presignBody), signal });
  } catch {
    return { kind: "fallback_hub" };
  }
  if ([404, 405, 501].includes(presign.status)) return { kind: "fallback_hub" };
  const plan = await readJson(presign);
  if (!presign.ok) {
    if (small && !REFUSALS.has(presign.status)) return { kind: "fallback_hub" };
    return hubError(presign.status, plan);
  }
  if (plan.ok !== true || plan.mode !== "direct" || !text(plan.file_id)) return { kind: "fallback_hub" };
  const fileId = plan.file_id as string;

  if (plan.skip_upload !== true) {
    const targets = uploadTargets(plan);
    if (targets.length === 0) {
      return small ? { kind: "fallback_hub" } : { kind: "error", error: "storage_presign_bad_response", message: t("uploads.presignBadResponse") };
    }
    const timeoutMs = request.timeoutMs ?? computeUploadDeadlineMs(bytes.byteLength);
    let last: { error: string; message: string } = { error: "storage_put_network", message: t("uploads.putNetwork") };
    let sent = false;
    for (const target of targets) {
      if (request.isPlainBrowser && hasCookie(target.headers)) {
        if (small) return { kind: "fallback_hub", corsFallback: true };
        return { kind: "error", error: "browser_cookie_forbidden", message: t("uploads.browserCookieForbidden") };
      }
      try {
        // The bytes as they are: a typed Blob would add a content type the
        // address may not have been signed with. Only the target's headers
        // go to the store, never the Hub's credential.
        const put = await fetchImpl(target.url, { method: target.method, headers: target.headers, body: bytes as Uint8Array<ArrayBuffer>, signal, timeoutMs });
        if (!put.ok) {
          last = { error: `storage_put_${put.status}`, message: t("uploads.putFailed", { status: put.status }) };
          continue;
        }
        if ((put.headers.get("content-type") ?? "").toLowerCase().includes("json")) {
          const refused = reportsFailure(await readJson(put));
          if (refused !== null) {
            last = { error: "storage_put_rejected", message: refused };
            continue;
          }
        }
        sent = true;
        break;
      } catch (error) {
        const kind = classifyDirectPutError(error, signal);
        last = { error: kind.error, message: kind.message };
        if (kind.abortLoop) break;
      }
    }
    if (!sent) {
      if (small && !signal?.aborted) return request.isPlainBrowser ? { kind: "fallback_hub", corsFallback: true } : { kind: "fallback_hub", degradedFallback: true };
      return { kind: "error", ...last };
    }
  }

  let complete: Response;
  try {
    complete = await fetchImpl(base + hubPath(["api", "uploads", "complete"]), { method: "POST", headers: credential, body: JSON.stringify({ file_id: fileId }), signal });
  } catch {
    return small ? { kind: "fallback_hub", degradedFallback: true } : { kind: "error", error: "storage_complete_network", message: t("uploads.completeNetwork") };
  }
  const done = await readJson(complete);
  if (!complete.ok || done.ok !== true || !text(done.file_id)) {
    if (small && !REFUSALS.has(complete.status)) return { kind: "fallback_hub", degradedFallback: true };
    return hubError(complete.status, done);
  }
  const id = done.file_id as string;
  const file: UploadedFile = {
    file_id: id,
    path: text(done.path) ?? "",
    url: text(done.url) ?? hubPath(["api", "files", id]),
    size: typeof done.size === "number" ? done.size : bytes.byteLength,
    mime: text(done.mime) ?? request.mime,
  };
  const provider = text(done.storage_provider) ?? text(plan.provider);
  if (provider) file.storage_provider = provider;
  return { kind: "uploaded", file };
}

export type DownloadTarget =
  | { kind: "direct"; url: string; fallbackUrl?: string; headers: Record<string, string>; provider?: string }
  | { kind: "hub" };

export async function resolveDirectDownloadTarget(request: {
  fileUrl: string;
  token: string;
  isPlainBrowser: boolean;
  fetchImpl?: UploadFetch;
}): Promise<DownloadTarget> {
  const descriptor = directFileDescriptorUrl(request.fileUrl);
  if (!descriptor) return { kind: "hub" };
  try {
    const response = await (request.fetchImpl ?? appFetch)(descriptor, { headers: { Authorization: `Bearer ${request.token}` } });
    if (!response.ok || !(response.headers.get("content-type") ?? "").includes("application/json")) {
      await response.body?.cancel().catch(() => {});
      return { kind: "hub" };
    }
    const reply = await readJson(response);
    if (reply.ok !== true || reply.mode !== "direct" || !text(reply.url)) return { kind: "hub" };
    const headers = sanitizeTargetHeaders(reply.headers);
    if (request.isPlainBrowser && hasCookie(headers)) return { kind: "hub" };
    const target: DownloadTarget = { kind: "direct", url: reply.url as string, headers };
    if (text(reply.fallbackUrl ?? reply.fallback_url)) target.fallbackUrl = (reply.fallbackUrl ?? reply.fallback_url) as string;
    if (text(reply.provider)) target.provider = reply.provider as string;
    return target;
  } catch {
    return { kind: "hub" };
  }
}
