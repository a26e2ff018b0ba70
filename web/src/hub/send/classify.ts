export const ACCESS_DENIED_TO_NETWORK = "access denied to requested network";

export class SendTaskError extends Error {
  readonly status: number | null;
  readonly code?: string;
  readonly networkId?: string;

  constructor(message: string, status: number | null, code?: string, networkId?: string) {
    super(message);
    this.name = "SendTaskError";
    this.status = status;
    if (code !== undefined) this.code = code;
    if (networkId !== undefined) this.networkId = networkId;
  }
}

export type SendFailureReason =
  | "unauthorized"
  | "aliasNotFound"
  | "notGranted"
  | "network"
  | "attachment"
  | "targetUnresponsive"
  | "targetNotRunning"
  | "timeout"
  | "none";

const isSendTaskError = (e: unknown): e is SendTaskError => e instanceof SendTaskError;

// The Hub says the agent lives in another network: the only failure that is
// tried again elsewhere (with the same request id).
export function isNetworkScopedSendFailure(error: unknown): boolean {
  if (!isSendTaskError(error)) return false;
  return (
    (error.status === 404 && error.code === "alias_not_found") ||
    (error.status === 400 && error.code === "network_id_required") ||
    (error.status === 403 && error.code === ACCESS_DENIED_TO_NETWORK)
  );
}

const TRANSIENT_TEXT =
  /秒内没有响应|秒内没有返回完整响应|network request failed|failed to fetch|request cancelled|time out|timeout|timed out|econnreset|econnrefused|etimedout|socket|connection|load failed/i;

// The request may not have arrived: the outbox may send it again with the
// same request id, and the Hub answers a repeat as a duplicate.
export function isAutoRetryableSendError(error: unknown): boolean {
  if (isSendTaskError(error)) {
    if (error.status === null && (error.code === "timeout" || error.code === "network_error")) return true;
  }
  const name = (error as { name?: unknown } | null)?.name;
  if (name === "AbortError" || error instanceof TypeError) return true;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" && TRANSIENT_TEXT.test(message);
}

export function isDefiniteSendRejection(error: unknown): boolean {
  if (!isSendTaskError(error) || error.status === null) return false;
  return error.status >= 400 && error.status <= 499 && error.status !== 408 && error.status !== 429;
}

const CODE_REASONS: Array<[ReadonlyArray<string>, SendFailureReason]> = [
  [["unauthorized", "token_expired"], "unauthorized"],
  [["alias_not_found"], "aliasNotFound"],
  [["agent_not_granted", "permission_denied", "inbox_not_allowed", "inbox_denied"], "notGranted"],
  [["network_id_required", ACCESS_DENIED_TO_NETWORK], "network"],
  [["attachment_not_accessible"], "attachment"],
  [["target_never_consumes", "node_degraded"], "targetUnresponsive"],
  [["node_not_active", "node_stopped"], "targetNotRunning"],
];

export function sendFailureReason(error: unknown): SendFailureReason {
  if (!isSendTaskError(error)) return isAutoRetryableSendError(error) ? "timeout" : "none";
  if (error.status === 401) return "unauthorized";
  for (const [codes, reason] of CODE_REASONS) if (error.code !== undefined && codes.includes(error.code)) return reason;
  if (error.status !== null && [408, 502, 503, 504].includes(error.status)) return "timeout";
  return "none";
}

export const isRetryableSendFailure = (reason: SendFailureReason): boolean => reason !== "unauthorized";
