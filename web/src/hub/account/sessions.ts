// The Hub's login sessions of the signed-in user (its user tokens and the
// clients holding them): list, sign out one, sign out all others.
import { authProfileId, hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { ABORT_TIMER_MS, withAbortTimer } from "#/hub/timers";
import { reportProfileAuthResponse } from "#/platform/credentials";
import { parseBody } from "./password";

export const SESSIONS_TIMEOUT_MS = ABORT_TIMER_MS;

export interface LoginSession {
  tokenId: string;
  name: string;
  createdAt: string;
  lastUsedAt: string | null;
  clientLabel: string | null;
  userAgent: string | null;
  isCurrent: boolean;
}

export type SessionsResult =
  | { kind: "ok"; sessions: LoginSession[]; idleTimeoutDays: number | null }
  | { kind: "unsupported" }
  | { kind: "error"; message: string };

export type RevokeResult = { ok: true; revoked?: number } | { ok: false; message: string };

type Fetch = (input: string, init: RequestInit) => Promise<Response>;

const record = (v: unknown): Record<string, unknown> => (typeof v === "object" && v !== null ? (v as Record<string, unknown>) : {});
const nonBlank = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v : null);

// The Hub's words first as its `message`, then its `error`.
const failureMessage = (body: unknown, status: number): string => {
  const b = record(body);
  if (typeof b.message === "string" && b.message) return b.message;
  if (typeof b.error === "string" && b.error) return b.error;
  return `HTTP ${status}`;
};

function readSession(value: unknown): LoginSession | null {
  const v = record(value);
  if (typeof v.token_id !== "string" || v.token_id === "") return null;
  return {
    tokenId: v.token_id,
    name: typeof v.name === "string" ? v.name : "",
    createdAt: typeof v.created_at === "string" ? v.created_at : "",
    lastUsedAt: nonBlank(v.last_used_at),
    clientLabel: nonBlank(v.client_label),
    userAgent: nonBlank(v.user_agent),
    isCurrent: v.is_current === true,
  };
}

export function interpretSessionsResponse(status: number, text: string): SessionsResult {
  if (status === 404 || status === 405) return { kind: "unsupported" };
  const body = parseBody(text);
  const b = record(body);
  if (status >= 200 && status < 300) {
    if (b.ok !== true || !Array.isArray(b.sessions)) return { kind: "unsupported" };
    const sessions = b.sessions.map(readSession).filter((s): s is LoginSession => s !== null);
    const idle = typeof b.idle_timeout_days === "number" && Number.isFinite(b.idle_timeout_days) ? b.idle_timeout_days : null;
    return { kind: "ok", sessions, idleTimeoutDays: idle };
  }
  return { kind: "error", message: failureMessage(body, status) };
}

export function interpretRevokeResponse(status: number, text: string): RevokeResult {
  const body = parseBody(text);
  const b = record(body);
  if (status >= 200 && status < 300 && b.ok === true) return typeof b.revoked === "number" ? { ok: true, revoked: b.revoked } : { ok: true };
  return { ok: false, message: failureMessage(body, status) };
}

async function send(cfg: HubConfig, path: string, init: RequestInit, fetchImpl: Fetch): Promise<{ status: number; text: string }> {
  const timer = withAbortTimer(SESSIONS_TIMEOUT_MS);
  try {
    const response = await fetchImpl(cfg.serverUrl + path, { ...init, headers: hubHeaders(cfg), signal: timer.signal });
    const text = await response.text();
    if (response.status === 401) {
      const reason = record(parseBody(text)).error === "token_expired" ? "token_expired" : undefined;
      reportProfileAuthResponse(401, authProfileId(cfg), reason, cfg.token);
    }
    return { status: response.status, text };
  } finally {
    timer.done();
  }
}

const errorText = (error: unknown): string => (error instanceof Error && error.message ? error.message : String(error));

export async function fetchLoginSessions(cfg: HubConfig, fetchImpl: Fetch = appFetch): Promise<SessionsResult> {
  try {
    const { status, text } = await send(cfg, hubPath(["api", "auth", "sessions"]), { method: "GET" }, fetchImpl);
    return interpretSessionsResponse(status, text);
  } catch (error) {
    return { kind: "error", message: errorText(error) };
  }
}

export async function revokeLoginSession(cfg: HubConfig, tokenId: string, fetchImpl: Fetch = appFetch): Promise<RevokeResult> {
  try {
    const { status, text } = await send(cfg, hubPath(["api", "auth", "sessions", tokenId]), { method: "DELETE" }, fetchImpl);
    return interpretRevokeResponse(status, text);
  } catch (error) {
    return { ok: false, message: errorText(error) };
  }
}

export async function revokeOtherLoginSessions(cfg: HubConfig, fetchImpl: Fetch = appFetch): Promise<RevokeResult> {
  try {
    const { status, text } = await send(cfg, hubPath(["api", "auth", "sessions", "revoke-others"]), { method: "POST", body: "{}" }, fetchImpl);
    return interpretRevokeResponse(status, text);
  } catch (error) {
    return { ok: false, message: errorText(error) };
  }
}
