// Codex and Grok device sign-ins: a command ("start" or "cancel") goes to the
// Hub, which relays it to the node; a pending answer is followed by long-poll
// reads of its request until the node's answer, which is checked before any
// of it is shown. Only a challenge naming the provider's fixed page, with a
// well-formed code and expiry, reaches the screen.
import { redactSecrets } from "#/platform/redact";
import { maskAccount } from "./account";
import { CODEX_DEVICE_VERIFICATION_URL, GROK_DEVICE_VERIFICATION_BASE_URL, LOGIN_READ_GAP_MS } from "./constants";
import { CODEX_LOGIN_MAX_POLL_STEPS, CODEX_LOGIN_READ_WAIT_MS, CODEX_LOGIN_START_WAIT_MS, CODEX_USER_CODE_RE, isAllowedCodexVerificationUrl, VALID_GROK_DEVICE_CODE_RE } from "./login";

export type DeviceRuntime = "codex" | "grok";
export type LoginStatus = "idle" | "starting" | "awaiting_user" | "authenticated" | "cancelled" | "failed" | "expired";
const STATUSES: readonly string[] = ["idle", "starting", "awaiting_user", "authenticated", "cancelled", "failed", "expired"];

export const isCodexRuntime = (runtime: unknown): boolean => typeof runtime === "string" && runtime.includes("codex");
export const isGrokRuntime = (runtime: unknown): boolean => typeof runtime === "string" && /^grok(?:$|[\s_-])/.test(runtime);
export const isGrokAcpRuntime = (runtime: unknown): boolean => runtime === "grok-acp" || runtime === "grok-build-acp";

export interface Challenge {
  loginId: string;
  verificationUrl: string;
  userCode: string;
  expiresAt: number;
}

export interface LoginView {
  loginId: string;
  status: LoginStatus;
  challenge: Challenge | null;
  error: string;
  account: string | null;
}

const LOGIN_ID: Record<DeviceRuntime, RegExp> = { codex: /^[A-Za-z0-9._-]{4,80}$/, grok: /^[A-Za-z0-9._-]{1,128}$/ };
const CODE: Record<DeviceRuntime, RegExp> = { codex: CODEX_USER_CODE_RE, grok: VALID_GROK_DEVICE_CODE_RE };
const ERROR_MAX = 120;
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

// https on the fixed host and path, nothing else in the address but at most
// the one user_code the challenge itself carries.
export function sanitizeGrokVerificationUrl(raw: unknown, userCode: string): string | null {
  if (typeof raw !== "string" || raw.includes("#")) return null;
  let url: URL;
  let page: URL;
  try {
    url = new URL(raw);
    page = new URL(GROK_DEVICE_VERIFICATION_BASE_URL);
  } catch {
    return null;
  }
  if (url.protocol !== "https:" || url.hostname !== page.hostname || url.port !== "" || url.username !== "" || url.password !== "" || url.pathname !== page.pathname) return null;
  if (raw.includes("?")) {
    const keys = [...url.searchParams.keys()];
    const code = url.searchParams.get("user_code");
    if (keys.length !== 1 || keys[0] !== "user_code" || code === null || !VALID_GROK_DEVICE_CODE_RE.test(code) || code !== userCode) return null;
  }
  return raw;
}

function challengeOf(raw: unknown, runtime: DeviceRuntime, loginId: string): Challenge | null {
  if (!isRecord(raw)) return null;
  const userCode = typeof raw.userCode === "string" ? raw.userCode : "";
  if (!CODE[runtime].test(userCode)) return null;
  const expiresAt = raw.expiresAt;
  if (typeof expiresAt !== "number" || !Number.isFinite(expiresAt) || expiresAt <= 0) return null;
  const url = runtime === "codex" ? (isAllowedCodexVerificationUrl(raw.verificationUrl, CODEX_DEVICE_VERIFICATION_URL) ? (raw.verificationUrl as string) : null) : sanitizeGrokVerificationUrl(raw.verificationUrl, userCode);
  if (!url) return null;
  const own = typeof raw.loginId === "string" && raw.loginId ? raw.loginId : loginId;
  if (own !== loginId) return null;
  return { loginId, verificationUrl: url, userCode, expiresAt };
}

// Redacted before it is cut, so no cut leaves the start of a secret behind.
function errorText(v: unknown): string {
  if (typeof v !== "string") return "";
  // eslint-disable-next-line no-control-regex
  const text = redactSecrets(v.replace(/[\u0000-\u001f\u007f]+/g, " ")).trim();
  const chars = Array.from(text);
  return chars.length > ERROR_MAX ? chars.slice(0, ERROR_MAX).join("") : text;
}

export function sanitizeDeviceLoginView(raw: unknown, runtime: DeviceRuntime): LoginView | null {
  if (!isRecord(raw)) return null;
  const loginId = typeof raw.loginId === "string" ? raw.loginId : "";
  if (!LOGIN_ID[runtime].test(loginId) || typeof raw.status !== "string" || !STATUSES.includes(raw.status)) return null;
  const status = raw.status as LoginStatus;
  const challenge = raw.challenge === undefined || raw.challenge === null ? null : challengeOf(raw.challenge, runtime, loginId);
  // A challenge that fails its checks is not shown, and a wait for the user
  // without one has nothing to show.
  if ((raw.challenge !== undefined && raw.challenge !== null && !challenge) || (status === "awaiting_user" && !challenge)) return null;
  return { loginId, status, challenge, error: errorText(raw.error), account: maskAccount(raw.account, runtime) };
}

export type CommandOutcome =
  | { kind: "view"; view: LoginView; cancelled: boolean }
  | { kind: "unsupported" }
  | { kind: "forbidden"; error: string }
  | { kind: "error"; error: string };

export type ReplyStep = { kind: "pending"; requestId: string } | CommandOutcome;

// One answer of the Hub, a command's or a read's.
export function classifyLoginReply(status: number, bodyText: string, runtime: DeviceRuntime, action: "start" | "cancel"): ReplyStep {
  if (status === 404 || status === 501) return { kind: "unsupported" };
  let body: unknown;
  try {
    body = JSON.parse(bodyText);
  } catch {
    body = undefined;
  }
  const ok2xx = status >= 200 && status < 300;
  const reply = isRecord(body) ? body : null;
  if (status === 403) return { kind: "forbidden", error: errorText(reply?.error) };
  if (!reply) return ok2xx ? { kind: "unsupported" } : { kind: "error", error: `HTTP ${status}` };
  const requestId = typeof reply.request_id === "string" && reply.request_id ? reply.request_id : "";
  if (requestId && ((status === 409) || (ok2xx && reply.pending === true))) return { kind: "pending", requestId };
  if (!ok2xx) return { kind: "error", error: errorText(reply.error) || `HTTP ${status}` };
  if (reply.ok !== true) return { kind: "error", error: errorText(reply.error) || errorText(reply.status) || `${runtime}_login_failed` };
  if (reply.result === undefined && reply.status === undefined) return { kind: "unsupported" };
  const view = sanitizeDeviceLoginView(reply.result, runtime);
  if (!view) return { kind: "error", error: "invalid_challenge" };
  return { kind: "view", view, cancelled: action === "cancel" && (reply.cancelled === true || view.status === "cancelled") };
}

export interface LoginTransport {
  // One request; its answer's status and text. A throw is a lost answer.
  send(method: "POST" | "GET", path: string, body: unknown, waitMs: number, signal?: AbortSignal): Promise<{ status: number; text: string }>;
  sleep(ms: number, signal?: AbortSignal): Promise<void>;
}

export interface LoginTarget {
  runtime: DeviceRuntime;
  nodeId: string;
  networkId?: string;
}

export const loginCommandSegments = (t: LoginTarget, requestId?: string): string[] => ["api", "nodes", t.nodeId, `${t.runtime}-login`, ...(requestId ? [requestId] : [])];

export async function runLoginCommand(
  t: LoginTarget,
  action: "start" | "cancel",
  options: { loginId?: string; waitMs?: number },
  io: LoginTransport,
  path: (segments: string[], query: Record<string, string | number | undefined>) => string,
  signal?: AbortSignal,
): Promise<CommandOutcome> {
  const waitMs = options.waitMs ?? (action === "start" ? CODEX_LOGIN_START_WAIT_MS : CODEX_LOGIN_READ_WAIT_MS);
  const body: Record<string, unknown> = { action };
  if (options.loginId) body.login_id = options.loginId;
  let step: ReplyStep;
  try {
    const answer = await io.send("POST", path(loginCommandSegments(t), { network_id: t.networkId, wait_ms: waitMs }), body, waitMs, signal);
    step = classifyLoginReply(answer.status, answer.text, t.runtime, action);
  } catch (e) {
    return { kind: "error", error: errorText(e instanceof Error ? e.message : String(e)) || "network" };
  }
  for (let reads = 0; step.kind === "pending"; reads++) {
    if (reads >= CODEX_LOGIN_MAX_POLL_STEPS) return { kind: "error", error: "timeout" };
    await io.sleep(LOGIN_READ_GAP_MS, signal);
    if (signal?.aborted) return { kind: "error", error: "cancelled" };
    try {
      const answer = await io.send("GET", path(loginCommandSegments(t, step.requestId), { network_id: t.networkId, wait_ms: CODEX_LOGIN_READ_WAIT_MS }), undefined, CODEX_LOGIN_READ_WAIT_MS, signal);
      step = classifyLoginReply(answer.status, answer.text, t.runtime, action);
    } catch (e) {
      return { kind: "error", error: errorText(e instanceof Error ? e.message : String(e)) || "network" };
    }
  }
  return step;
}

// What the dialog does with a view of a login it is following.
export type LoginPhase = { kind: "awaiting"; challenge: Challenge } | { kind: "authenticated"; account: string | null } | { kind: "ended"; reason: "failed" | "cancelled" | "expired"; error: string } | { kind: "starting" };

export function phaseOf(view: LoginView, now: number): LoginPhase {
  switch (view.status) {
    case "awaiting_user":
      return view.challenge && view.challenge.expiresAt > now ? { kind: "awaiting", challenge: view.challenge } : { kind: "ended", reason: "expired", error: "" };
    case "authenticated":
      return { kind: "authenticated", account: view.account };
    case "cancelled":
    case "expired":
      return { kind: "ended", reason: view.status, error: view.error };
    case "failed":
      return { kind: "ended", reason: "failed", error: view.error };
    default:
      return { kind: "starting" };
  }
}
