// The usage read of one network (and optionally one node), checked strictly.
// Failures come as a reason the screen turns into text: the Hub refusing
// the account, a Hub without usage, and anything else.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { withAbortTimer } from "#/hub/timers";
import { readTokenUsageReply, type UsageAsk, type UsageReply } from "#/features/usage/usageReply";

export const USAGE_READ_MS = 12000;
export const USAGE_PERIODS = [24, 168, 720] as const;

export type UsageFailure = "denied" | "unsupported" | "failed";

export class UsageReadError extends Error {
  readonly reason: UsageFailure;
  constructor(reason: UsageFailure, detail: string) {
    super(detail);
    this.name = "UsageReadError";
    this.reason = reason;
  }
}

export interface UsageRequest extends UsageAsk {
  breakdown?: boolean;
  windows?: boolean;
  series?: boolean;
}

export function tokenUsagePath(ask: UsageRequest): string {
  return hubPath(["api", "token-usage"], {
    network_id: ask.networkId,
    since_hours: ask.sinceHours,
    node_id: ask.nodeId || undefined,
    include_breakdown: ask.nodeId && ask.breakdown ? 1 : undefined,
    include_windows: ask.windows ? 1 : undefined,
    include_series: ask.series ? 1 : undefined,
  });
}

export async function fetchTokenUsage(cfg: HubConfig, ask: UsageRequest, signal?: AbortSignal): Promise<UsageReply> {
  const timer = withAbortTimer(USAGE_READ_MS, signal);
  let status: number;
  let text: string;
  try {
    const response = await appFetch(cfg.serverUrl + tokenUsagePath(ask), { headers: hubHeaders(cfg), signal: timer.signal });
    status = response.status;
    text = await response.text();
  } catch (error) {
    throw new UsageReadError("failed", error instanceof Error ? error.message : String(error));
  } finally {
    timer.done();
  }
  if (status === 401 || status === 403) throw new UsageReadError("denied", `HTTP ${status}`);
  if (status === 404) throw new UsageReadError("unsupported", `HTTP ${status}`);
  if (status < 200 || status >= 300) throw new UsageReadError("failed", `HTTP ${status}`);
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch {
    throw new UsageReadError("failed", "unreadable reply");
  }
  const read = readTokenUsageReply(body, ask);
  if (!read) throw new UsageReadError("failed", "reply failed its checks");
  return read;
}
