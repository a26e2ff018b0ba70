import { credentials } from "#/platform/credentials";
import { conditionalReads } from "./conditional";
import { authProfileId, hubHeaders, type HubConfig } from "./config";
import { connectivity, readStatusCountsAsFailure } from "./connectivity";
import { bodyBytes, friendlyNetworkErrorText, isAbortOrCancelError, parseJsonOrFriendly } from "./errors";
import { appFetch } from "./http";
import { READ_DEADLINE_MS, withDeadline } from "./timers";

export interface HubReadOptions<T> {
  // Given: a 304 reuses the value parsed last time instead of parsing again.
  reuseParsed?: (value: unknown) => T;
  signal?: AbortSignal;
}

class CountedFailure extends Error {}
class DeadlinePassed extends Error {}

async function readBody(cfg: HubConfig, path: string, controller: AbortController) {
  const response = await appFetch(cfg.serverUrl + path, {
    headers: { ...hubHeaders(cfg), ...conditionalReads.headers(cfg, path) },
    signal: controller.signal,
  });
  if (response.status === 401) {
    let reason: string | undefined;
    try {
      const body = (await response.clone().json()) as { error?: unknown };
      if (body?.error === "token_expired") reason = "token_expired";
    } catch {
      // A 401 without a JSON body carries no reason.
    }
    credentials.reportProfileAuthResponse(401, authProfileId(cfg), reason, cfg.token);
  }
  const ok = (response.status >= 200 && response.status < 300) || response.status === 304;
  const text = ok ? await conditionalReads.readText(cfg, path, response) : null;
  return { response, text };
}

// Every JSON GET of the Hub client; throws a text fit to show.
export async function hubRead<T = unknown>(cfg: HubConfig, path: string, options: HubReadOptions<T> = {}): Promise<T> {
  const started = Date.now();
  const epoch = connectivity.readEpoch();
  const controller = new AbortController();
  const onOuter = () => controller.abort(options.signal?.reason);
  options.signal?.addEventListener("abort", onOuter, { once: true });
  let counted = false;
  try {
    const { response, text } = await withDeadline(readBody(cfg, path, controller), READ_DEADLINE_MS, () => {
      controller.abort();
      throw new DeadlinePassed(`Hub ${Math.round(READ_DEADLINE_MS / 1000)} 秒内没有返回完整响应`);
    });
    if (text === null) {
      // Only a gateway's "unreachable" counts against connectivity; any
      // other status is an answer from a reachable Hub.
      if (readStatusCountsAsFailure(response.status)) connectivity.reportReadFailure(Date.now());
      counted = true;
      throw new CountedFailure(`HTTP ${response.status}`);
    }
    let value: T;
    const previous = response.status === 304 ? conditionalReads.getParsed(cfg, path) : undefined;
    if (options.reuseParsed && previous) {
      value = options.reuseParsed(previous.value);
    } else {
      value = parseJsonOrFriendly(text, response.status, response.headers.get("content-type")) as T;
      if (options.reuseParsed) conditionalReads.setParsed(cfg, path, value);
    }
    connectivity.reportReadSuccess(Date.now(), Date.now() - started, { path, bytes: bodyBytes(response), epoch });
    return value;
  } catch (error) {
    if (!counted) connectivity.reportReadFailure(Date.now());
    if (error instanceof CountedFailure || error instanceof DeadlinePassed) throw new Error(error.message);
    if (isAbortOrCancelError(error)) throw new Error(friendlyNetworkErrorText(error));
    throw error;
  } finally {
    options.signal?.removeEventListener("abort", onOuter);
  }
}
