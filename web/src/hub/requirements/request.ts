// The request layer of the task board: the board's headers, `network_id`
// last in the query, one 20 s deadline over the request and its body, the
// shared conditional cache for reads and the connectivity monitor's reports.
import { conditionalHeaders, readConditionalText } from "../conditional";
import { hubHeaders, type HubConfig } from "../config";
import { readStatusCountsAsFailure, readEpoch, reportReadFailure, reportReadSuccess } from "../connectivity";
import { bodyBytes, friendlyNetworkErrorText, isAbortOrCancelError, parseJsonOrFriendly } from "../errors";
import { appFetch } from "../http";
import { hubPath, type QueryValue } from "../path";
import { withAbortTimer } from "../timers";
import { RequirementsHubError } from "./errors";

export const REQUIREMENTS_DEADLINE_MS = 20000;
export const DEADLINE_TEXT = "Hub 20 秒内没有响应";
export const NO_BOARD_TEXT = "这个 Hub 还没有需求池";

export type Query = Record<string, QueryValue>;

export function reqPath(cfg: HubConfig, segments: ReadonlyArray<string | number>, query: Query = {}): string {
  const q: Query = { ...query };
  delete q.network_id;
  if (cfg.networkId) q.network_id = cfg.networkId;
  return hubPath(segments, q);
}

export function reqHeaders(cfg: HubConfig): Record<string, string> {
  return { ...hubHeaders(cfg), "X-Ravo-Accept-Columns": "abandoned" };
}

export interface Reply {
  status: number;
  body: unknown;
}

const isDeadline = (e: unknown, signal: AbortSignal) =>
  signal.aborted && (signal.reason as { name?: string } | undefined)?.name === "TimeoutError" && isAbortOrCancelError(e);

// A JSON GET; throws RequirementsHubError (404 "no board", other non-2xx
// "HTTP n", 0 for the deadline).
export async function reqRead(cfg: HubConfig, segments: ReadonlyArray<string | number>, query: Query = {}, outer?: AbortSignal): Promise<unknown> {
  const path = reqPath(cfg, segments, query);
  const started = Date.now();
  const epoch = readEpoch();
  const timer = withAbortTimer(REQUIREMENTS_DEADLINE_MS, outer);
  let response: Response;
  let text: string | null;
  try {
    response = await appFetch(cfg.serverUrl + path, { headers: { ...reqHeaders(cfg), ...conditionalHeaders(cfg, path) }, signal: timer.signal });
    const ok = (response.status >= 200 && response.status < 300) || response.status === 304;
    text = ok ? await readConditionalText(cfg, path, response) : null;
  } catch (e) {
    reportReadFailure(Date.now());
    if (isDeadline(e, timer.signal)) throw new RequirementsHubError(DEADLINE_TEXT, 0);
    throw new RequirementsHubError(friendlyNetworkErrorText(e), 0);
  } finally {
    timer.done();
  }
  if (text === null) {
    if (readStatusCountsAsFailure(response.status)) reportReadFailure(Date.now());
    if (response.status === 404) throw new RequirementsHubError(NO_BOARD_TEXT, 404);
    throw new RequirementsHubError(`HTTP ${response.status}`, response.status);
  }
  let value: unknown;
  try {
    value = parseJsonOrFriendly(text, response.status, response.headers.get("content-type"));
  } catch (e) {
    reportReadFailure(Date.now());
    throw new RequirementsHubError((e as Error).message, 502);
  }
  reportReadSuccess(Date.now(), Date.now() - started, { path, bytes: bodyBytes(response), epoch });
  return value;
}

// A write, sent once: its status and parsed body (null when not JSON).
// Throws only when no answer came (status 0).
export async function reqWrite(
  cfg: HubConfig,
  method: "POST" | "PATCH",
  segments: ReadonlyArray<string | number>,
  body: unknown,
  query: Query = {},
): Promise<Reply> {
  const path = reqPath(cfg, segments, query);
  const timer = withAbortTimer(REQUIREMENTS_DEADLINE_MS);
  try {
    const response = await appFetch(cfg.serverUrl + path, { method, headers: reqHeaders(cfg), body: JSON.stringify(body), signal: timer.signal });
    const text = await response.text();
    let parsed: unknown = null;
    try {
      parsed = text ? JSON.parse(text) : null;
    } catch {
      parsed = null;
    }
    return { status: response.status, body: parsed };
  } catch (e) {
    if (isDeadline(e, timer.signal)) throw new RequirementsHubError(DEADLINE_TEXT, 0);
    throw new RequirementsHubError(friendlyNetworkErrorText(e), 0);
  } finally {
    timer.done();
  }
}

export const replyError = (body: unknown): string => {
  const e = (body as { error?: unknown } | null)?.error;
  return typeof e === "string" ? e : "";
};
export const replyMessage = (body: unknown): string => {
  const m = (body as { message?: unknown } | null)?.message;
  return typeof m === "string" ? m.trim() : "";
};
