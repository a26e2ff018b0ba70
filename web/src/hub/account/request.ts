import type { HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { ABORT_TIMER_MS, withAbortTimer } from "#/hub/timers";

// A failed account call: the Hub's own error text and the HTTP status (0 when
// the failure was found before the request or in a receipt).
export class HubRequestError extends Error {
  readonly status: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = "HubRequestError";
    this.status = status;
  }
}

export interface AccountRequest {
  method?: string;
  token?: string;
  body?: unknown;
}

const failureText = (body: unknown, status: number): string => {
  const b = (typeof body === "object" && body !== null ? body : {}) as Record<string, unknown>;
  if (typeof b.error === "string" && b.error) return b.error;
  if (typeof b.message === "string" && b.message) return b.message;
  return `HTTP ${status}`;
};

// `path` comes from hubPath. The time-out aborts the fetch, whose own error
// then surfaces unchanged.
export async function accountRequest<T = Record<string, unknown>>(
  serverUrl: string,
  path: string,
  request: AccountRequest = {},
): Promise<T> {
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (request.token) headers.Authorization = `Bearer ${request.token}`;
  const init: RequestInit = { method: request.method ?? "GET", headers };
  if (request.body !== undefined) init.body = JSON.stringify(request.body);
  const timer = withAbortTimer(ABORT_TIMER_MS);
  let status: number;
  let text: string;
  try {
    const response = await appFetch(serverUrl + path, { ...init, signal: timer.signal });
    status = response.status;
    text = await response.text();
  } finally {
    timer.done();
  }
  let body: unknown = null;
  if (text.trim() !== "") {
    try {
      body = JSON.parse(text);
    } catch {
      body = null;
    }
  }
  const okFalse = typeof body === "object" && body !== null && (body as { ok?: unknown }).ok === false;
  if (status < 200 || status >= 300 || okFalse) throw new HubRequestError(failureText(body, status), status);
  return body as T;
}

export const accountCall = <T = Record<string, unknown>>(cfg: Pick<HubConfig, "serverUrl" | "token">, path: string, request: Omit<AccountRequest, "token"> = {}) =>
  accountRequest<T>(cfg.serverUrl, path, { ...request, token: cfg.token });
