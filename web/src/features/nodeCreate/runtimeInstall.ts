// The Hub's one-click install of Codex on a daemon's machine: start it,
// read it, ask for a re-check. Every answer is read into one of a few
// outcomes; a start whose answer was lost is "unconfirmed" and is never
// sent again.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { withAbortTimer } from "#/hub/timers";
import { t } from "#/i18n/translate";
import "./texts";

export const INSTALLABLE_CODEX_RUNTIME_ID = "codex-app-server";
export const INSTALLABLE_CODEX_WIRE_RUNTIME = "codex";
export const RUNTIME_INSTALL_REQUEST_TIMEOUT_MS = 15000;
export const RUNTIME_INSTALL_POLL_MS = 1000;
export const RUNTIME_INSTALL_MAX_POLLS = 180;

export type InstallState = "installing" | "verifying" | "succeeded" | "failed";
const STATES: readonly string[] = ["installing", "verifying", "succeeded", "failed"];

export type InstallAnswer =
  | { kind: "ok"; requestId: string; state: InstallState; stage: string; version: string; errorCode: string }
  | { kind: "unconfirmed" }
  | { kind: "forbidden" }
  | { kind: "unsupported" }
  | { kind: "error"; errorCode: string };

type Row = Record<string, unknown>;
const isRow = (v: unknown): v is Row => typeof v === "object" && v !== null && !Array.isArray(v);
const REQUEST_ID = /^[A-Za-z0-9_.:-]{2,128}$/;
const VERSION = /^[A-Za-z0-9._+-]{1,40}$/;
const ERROR_CODE = /^[A-Za-z0-9_.:-]{1,64}$/;

// Tested as written, lowered only after: the pattern is the Hub's.
export const sanitizeErrorCode = (v: unknown): string => (typeof v === "string" && ERROR_CODE.test(v.trim()) ? v.trim().toLowerCase() : "");

export function readInstallReply(status: number, body: string, contentType: string): InstallAnswer {
  if (status === 401 || status === 403) return { kind: "forbidden" };
  if (status === 404 || status === 501) return { kind: "unsupported" };
  let reply: Row | null = null;
  if (body.trim()) {
    try {
      const parsed: unknown = JSON.parse(body);
      if (isRow(parsed)) reply = parsed;
    } catch {
      reply = null;
    }
  }
  if (status >= 500) return reply ? { kind: "error", errorCode: sanitizeErrorCode(reply.error_code) || sanitizeErrorCode(reply.error) } : { kind: "unconfirmed" };
  if (status < 200 || status >= 300) return reply ? { kind: "error", errorCode: sanitizeErrorCode(reply.error_code) || sanitizeErrorCode(reply.error) } : { kind: "error", errorCode: "" };
  if (!reply || (contentType && !/json/i.test(contentType))) return { kind: "unsupported" };
  if (reply.ok === false) return { kind: "error", errorCode: sanitizeErrorCode(reply.error_code) || sanitizeErrorCode(reply.error) };
  const requestId = typeof reply.request_id === "string" && REQUEST_ID.test(reply.request_id) ? reply.request_id : "";
  if (!requestId) return { kind: "unconfirmed" };
  const state = (STATES.includes(String(reply.state)) ? reply.state : "installing") as InstallState;
  const version = typeof reply.version === "string" && VERSION.test(reply.version) ? reply.version : "";
  return { kind: "ok", requestId, state, stage: typeof reply.stage === "string" ? reply.stage : "", version, errorCode: sanitizeErrorCode(reply.error_code) };
}

export interface InstallTarget {
  daemonId: string;
  runtime: string;
}

function installUrl(cfg: HubConfig, daemonId: string, requestId?: string): string {
  const segments = ["api", "nodes", daemonId, "runtime-install", ...(requestId ? [requestId] : [])];
  return cfg.serverUrl.replace(/\/+$/, "") + hubPath(segments, { network_id: cfg.networkId?.trim() || undefined });
}

async function send(cfg: HubConfig, url: string, init: RequestInit): Promise<InstallAnswer> {
  const timer = withAbortTimer(RUNTIME_INSTALL_REQUEST_TIMEOUT_MS);
  try {
    // The pooled connection gives up at the same bound, else an abandoned
    // call would hold it for minutes.
    const response = await appFetch(url, { ...init, headers: hubHeaders(cfg), signal: timer.signal, timeoutMs: RUNTIME_INSTALL_REQUEST_TIMEOUT_MS });
    return readInstallReply(response.status, await response.text(), response.headers.get("content-type") ?? "");
  } catch {
    // Aborted, a network error, or a pooled send that may have gone out.
    return { kind: "unconfirmed" };
  } finally {
    timer.done();
  }
}

export async function startRuntimeInstall(cfg: HubConfig, target: InstallTarget): Promise<InstallAnswer> {
  if (target.runtime !== INSTALLABLE_CODEX_WIRE_RUNTIME || !target.daemonId.trim()) return { kind: "error", errorCode: "unsupported_runtime" };
  return send(cfg, installUrl(cfg, target.daemonId), { method: "POST", body: JSON.stringify({ action: "start", runtime: INSTALLABLE_CODEX_WIRE_RUNTIME }) });
}

export async function readRuntimeInstall(cfg: HubConfig, daemonId: string, requestId: string): Promise<InstallAnswer> {
  const answer = await send(cfg, installUrl(cfg, daemonId, requestId), { method: "GET" });
  // Another request's answer is not this one's.
  if (answer.kind === "ok" && answer.requestId !== requestId) return { kind: "unconfirmed" };
  return answer;
}

export const triggerRuntimeRecheck = (cfg: HubConfig, daemonId: string): Promise<InstallAnswer> =>
  send(cfg, installUrl(cfg, daemonId), { method: "POST", body: JSON.stringify({ action: "recheck" }) });

const ERROR_TEXTS: ReadonlyArray<[readonly string[], string]> = [
  [["network_error", "download_failed", "registry_unreachable", "etimedout", "econnreset", "enotfound", "no_network"], "install.error.network"],
  [["npm_not_found", "node_not_found", "missing_npm"], "install.error.npm"],
  [["permission_denied", "eacces", "eperm"], "install.error.permission"],
  [["disk_full", "enospc"], "install.error.disk"],
  [["verify_failed", "version_check_failed"], "install.error.verify"],
  [["busy", "already_running", "install_in_progress"], "install.error.busy"],
  [["timeout", "install_timeout"], "install.error.timeout"],
  [["forbidden", "unauthorized", "not_allowed"], "install.error.forbidden"],
  [["unsupported_runtime", "not_allowlisted"], "install.error.unsupported"],
  [["daemon_offline", "node_offline"], "install.error.offline"],
];

export function installErrorText(code: string): string {
  const found = ERROR_TEXTS.find(([codes]) => codes.includes(code));
  return t(found ? found[1] : "install.error.other");
}
