// One node's usage trend for the conversation's usage popover: the last 24
// hours by hour and the last 7 days by day. Kept per node for a minute in
// module memory only (the key carries the token's tail); opening the
// popover twice at once makes one read.
import type { HubConfig } from "#/hub/config";
import { withAbortTimer } from "#/hub/timers";
import type { SeriesPoint } from "#/features/usage/usageReply";
import { fetchTokenUsage } from "./tokenUsage";
import { usageIndexKey } from "./usageIndex";

export const SERIES_FRESH_MS = 60000;
export const SERIES_READ_MS = 10000;

export interface NodeSeries {
  hourly: SeriesPoint[];
  daily: SeriesPoint[];
}

interface Entry {
  at: number;
  value: NodeSeries | null;
  reading: Promise<NodeSeries | null> | null;
}

const entries = new Map<string, Entry>();

export function forgetNodeSeries(): void {
  entries.clear();
}

// None when the read fails; a failure is not kept, the next opening asks again.
export function readNodeSeries(cfg: HubConfig, networkId: string, nodeId: string, now: () => number = Date.now): Promise<NodeSeries | null> {
  const key = usageIndexKey(cfg.serverUrl, cfg.token, networkId) + "|" + nodeId;
  const known = entries.get(key);
  if (known?.reading) return known.reading;
  if (known?.value && now() - known.at < SERIES_FRESH_MS) return Promise.resolve(known.value);
  const entry: Entry = known ?? { at: 0, value: null, reading: null };
  entries.set(key, entry);
  const timer = withAbortTimer(SERIES_READ_MS);
  const reading = fetchTokenUsage(cfg, { networkId, sinceHours: 24, nodeId, windows: true, series: true }, timer.signal)
    .then((reply) => {
      entry.value = { hourly: reply.hourly.slice(-24), daily: reply.daily.slice(-7) };
      entry.at = now();
      return entry.value;
    })
    .catch(() => null)
    .finally(() => {
      timer.done();
      entry.reading = null;
    });
  entry.reading = reading;
  return reading;
}
