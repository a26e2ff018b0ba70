// POST /api/auth/password: the signed-in user's password change. The Hub
// answers with a new token for this device and retires the others.
import { authProfileId, hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { withAbortTimer } from "#/hub/timers";
import { reportProfileAuthResponse } from "#/platform/credentials";

export const CHANGE_PASSWORD_TIMEOUT_MS = 15000;

export type ChangePasswordReply =
  | { ok: true; token?: string; revoked?: number }
  | { ok: false; status: number; message: string };

type Fetch = (input: string, init: RequestInit) => Promise<Response>;

const record = (v: unknown): Record<string, unknown> => (typeof v === "object" && v !== null ? (v as Record<string, unknown>) : {});

// The Hub's `error`, else its `message`, else the status.
function replyMessage(body: unknown, status: number): string {
  const b = record(body);
  if (typeof b.error === "string" && b.error) return b.error;
  if (typeof b.message === "string" && b.message) return b.message;
  return `HTTP ${status}`;
}

export const parseBody = (text: string): unknown => {
  if (text.trim() === "") return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
};

// Throws only when the request itself failed (no answer, or aborted).
export async function changeHubPassword(
  cfg: HubConfig,
  current: string,
  next: string,
  fetchImpl: Fetch = appFetch,
): Promise<ChangePasswordReply> {
  const timer = withAbortTimer(CHANGE_PASSWORD_TIMEOUT_MS);
  let status: number;
  let text: string;
  try {
    const response = await fetchImpl(cfg.serverUrl + hubPath(["api", "auth", "password"]), {
      method: "POST",
      headers: hubHeaders(cfg),
      body: JSON.stringify({ old_password: current, new_password: next }),
      signal: timer.signal,
    });
    status = response.status;
    text = await response.text();
  } finally {
    timer.done();
  }
  const body = parseBody(text);
  const b = record(body);
  if (status === 401) {
    reportProfileAuthResponse(status, authProfileId(cfg), b.error === "token_expired" ? "token_expired" : undefined, cfg.token);
  }
  if (status < 200 || status >= 300 || b.ok !== true) return { ok: false, status, message: replyMessage(body, status) };
  const reply: ChangePasswordReply = { ok: true };
  if (typeof b.token === "string" && b.token !== "") reply.token = b.token;
  if (typeof b.revoked === "number") reply.revoked = b.revoked;
  return reply;
}
