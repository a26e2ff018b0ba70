// Device logins of runtimes and the Antigravity code exchange: which pages
// may be shown and opened, the countdown, and what a failure means to the
// user. The provider pages are fixed: nothing a reply says can point the
// user elsewhere.
export const CODEX_LOGIN_POLL_INTERVAL_MS = 2000;
export const CODEX_LOGIN_START_WAIT_MS = 15000;
export const CODEX_LOGIN_READ_WAIT_MS = 8000;
export const CODEX_LOGIN_MAX_POLL_STEPS = 20;
export const AGY_RESULT_INTERVAL_MS = 1500;
export const AGY_RESULT_MAX_WAIT_MS = 60000;
export const AGY_SUBMIT_OP = "agy_login_submit";

// Codex counts the code's letters and digits together (3 to 8, in 2 to 4
// groups); Grok bounds each group (4 to 8).
export const CODEX_USER_CODE_RE = /^(?=(?:-?[A-Z0-9]){3,8}$)[A-Z0-9]+(?:-[A-Z0-9]+){1,3}$/;
export const VALID_GROK_DEVICE_CODE_RE = /^[A-Z0-9]{4,8}(?:-[A-Z0-9]{4,8}){1,3}$/;

// Compared as raw text: a parsed URL would already have folded case and slashes.
export const isAllowedCodexVerificationUrl = (url: unknown, allowed: string): boolean => typeof url === "string" && url === allowed;

export function formatCodexCountdown(expiresAt: number, now: number): string {
  const left = Math.floor(Math.max(0, expiresAt - now) / 1000);
  return `${String(Math.floor(left / 60)).padStart(2, "0")}:${String(left % 60).padStart(2, "0")}`;
}

export interface AgyLoginSession {
  url: string;
  loginId: string;
  expiresAt: number | null;
}

// The login page must be the Google accounts site over https.
export function parseAgyLoginSession(content: unknown): AgyLoginSession | null {
  let raw: unknown = content;
  if (typeof content === "string") {
    try {
      raw = JSON.parse(content);
    } catch {
      return null;
    }
  }
  if (typeof raw !== "object" || raw === null) return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.url !== "string" || typeof r.login_id !== "string" || !r.login_id.trim()) return null;
  let url: URL;
  try {
    url = new URL(r.url);
  } catch {
    return null;
  }
  if (url.protocol !== "https:" || url.hostname !== "accounts.google.com") return null;
  const expires = typeof r.expires_at === "number" ? r.expires_at : typeof r.expires_at === "string" ? Date.parse(r.expires_at) : NaN;
  return { url: r.url, loginId: r.login_id.trim(), expiresAt: Number.isFinite(expires) && expires > 0 ? expires : null };
}

export type AgyProblem = "hub" | "permission" | "expired" | "invalidCode" | "busy" | "unconfirmed" | "unavailable" | "offline" | "timeout" | "generic";

const has = (text: string, words: readonly string[]) => words.some((w) => text.includes(w));

// The first rule that matches the error text decides.
export function agyLoginProblem(error: string, phase: "start" | "submit"): AgyProblem {
  const e = error.toLowerCase();
  if (phase === "submit" && e.includes("alias is not defined")) return "hub";
  if (has(e, ["permission", "forbidden", "unauthorized", "401", "403", "not_granted", "cross_network_node", "权限不足", "无权"])) return "permission";
  if (has(e, ["login_request_not_found", "expired", "cancelled", "已过期", "已失效"])) return "expired";
  if (has(e, ["invalid_login_code_payload", "invalid_code", "invalid code"])) return "invalidCode";
  if (e.includes("request_in_flight")) return "busy";
  if (e === "unconfirmed") return "unconfirmed";
  if (has(e, ["unknown tool", "not supported", "http 404", "http 501", "不支持节点规则文件", "未返回兼容的响应", "升级 hub"])) return "unavailable";
  if (phase === "submit") return "unconfirmed";
  if (has(e, ["offline", "离线"])) return "offline";
  if (has(e, ["timeout", "timed out", "超时"])) return "timeout";
  return "generic";
}

export type AgyRecovery = "hub" | "permission" | "newLink" | "checkNode" | "retry";
export function agyLoginRecovery(p: AgyProblem): AgyRecovery {
  switch (p) {
    case "hub":
    case "unavailable":
      return "hub";
    case "permission":
      return "permission";
    case "expired":
    case "invalidCode":
      return "newLink";
    case "busy":
    case "unconfirmed":
      return "checkNode";
    default:
      return "retry";
  }
}

export interface AgyResult {
  ok?: unknown;
  request_id?: unknown;
  op?: unknown;
  status?: unknown;
  error?: unknown;
  content?: unknown;
}

// A submit counts only when its own request finished without an error.
export function agySubmitConfirmed(result: AgyResult, requestId: string): boolean {
  if (result.ok === false || result.status !== "done" || (typeof result.error === "string" && result.error)) return false;
  if (result.request_id !== undefined && result.request_id !== requestId) return false;
  return result.op === undefined || result.op === AGY_SUBMIT_OP;
}
