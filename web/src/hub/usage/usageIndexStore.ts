// One shared usage index per server, account and network, read by every
// view that shows usage beside agents. Entries live in memory only: their
// keys carry the token's tail.
import { useEffect, useMemo, useSyncExternalStore } from "react";
import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { withAbortTimer } from "#/hub/timers";
import { indexNetworks, mergeUsageIndex, replyHasBothWindows, usageIndexKey, type IndexRow, type UsageIndex } from "./usageIndex";

export const INDEX_FRESH_MS = 60000;
export const INDEX_REFRESH_MS = 120000;
export const INDEX_READ_MS = 10000;

interface Entry {
  index: IndexRow[];
  listeners: Set<() => void>;
  inFlight: Promise<void> | null;
  fetchedAt: number;
}

const entries = new Map<string, Entry>();
let interval: ReturnType<typeof setInterval> | null = null;
const configs = new Map<string, { cfg: HubConfig; networkId: string }>();

function entryOf(key: string): Entry {
  let entry = entries.get(key);
  if (!entry) {
    entry = { index: [], listeners: new Set(), inFlight: null, fetchedAt: 0 };
    entries.set(key, entry);
  }
  return entry;
}

// A non-2xx, unreadable or ok:false reply counts as none.
async function readUsage(cfg: HubConfig, networkId: string, sinceHours: number): Promise<unknown> {
  const timer = withAbortTimer(INDEX_READ_MS);
  try {
    const path = hubPath(["api", "token-usage"], { since_hours: sinceHours, network_id: networkId || undefined, include_windows: 1 });
    const response = await appFetch(cfg.serverUrl + path, { headers: hubHeaders(cfg), signal: timer.signal });
    if (response.status < 200 || response.status >= 300) return null;
    const body: unknown = await response.json();
    return typeof body === "object" && body !== null && (body as { ok?: unknown }).ok !== false ? body : null;
  } catch {
    return null;
  } finally {
    timer.done();
  }
}

// The 24-hour read serves both windows when it carries them; otherwise a
// 168-hour read gives the week. With neither the index stays as it was.
export async function fetchAndMergeTokenUsage(cfg: HubConfig, networkId: string, index: UsageIndex): Promise<IndexRow[]> {
  const day = await readUsage(cfg, networkId, 24);
  let merged = day ? mergeUsageIndex(index, day, networkId, "h24") : [...index];
  if (!day || !replyHasBothWindows(day)) {
    const week = await readUsage(cfg, networkId, 168);
    if (week) merged = mergeUsageIndex(merged, week, networkId, "d7");
  }
  return merged;
}

function refresh(key: string, force: boolean, now = Date.now()): void {
  const entry = entryOf(key);
  const known = configs.get(key);
  if (!known || entry.inFlight || (!force && now - entry.fetchedAt < INDEX_FRESH_MS)) return;
  entry.inFlight = fetchAndMergeTokenUsage(known.cfg, known.networkId, entry.index).then((index) => {
    entry.index = index;
    entry.fetchedAt = Date.now();
    entry.inFlight = null;
    for (const listener of entry.listeners) listener();
  });
}

function anyListener(): boolean {
  for (const entry of entries.values()) if (entry.listeners.size) return true;
  return false;
}

function subscribe(key: string, listener: () => void): () => void {
  entryOf(key).listeners.add(listener);
  if (!interval) interval = setInterval(() => entries.forEach((e, k) => e.listeners.size && refresh(k, true)), INDEX_REFRESH_MS);
  return () => {
    entryOf(key).listeners.delete(listener);
    if (!anyListener() && interval) {
      clearInterval(interval);
      interval = null;
    }
  };
}

// The merge of the networks' indexes; refreshed on mount unless younger
// than a minute, and every two minutes while anything listens.
export function useTokenUsageIndex(cfg: HubConfig | null, enabled: boolean, furtherNetworks: readonly string[] = []): UsageIndex {
  const furtherKey = furtherNetworks.join("\u0000");
  const keys = useMemo(() => {
    if (!cfg || !enabled) return [];
    return indexNetworks(cfg.networkId, furtherKey ? furtherKey.split("\u0000") : []).map((networkId) => {
      const key = usageIndexKey(cfg.serverUrl, cfg.token, networkId);
      configs.set(key, { cfg, networkId });
      return key;
    });
  }, [cfg, enabled, furtherKey]);
  const snapshot = useSyncExternalStore(
    (listener) => {
      const stops = keys.map((key) => subscribe(key, listener));
      return () => stops.forEach((stop) => stop());
    },
    () => keys.map((key) => entryOf(key).fetchedAt).join("|"),
  );
  useEffect(() => {
    for (const key of keys) refresh(key, false);
  }, [keys]);
  return useMemo(() => {
    void snapshot;
    return keys.flatMap((key) => entryOf(key).index);
  }, [keys, snapshot]);
}
