// The working directories last sent for new nodes on a host, newest first,
// offered again when the next node is created there. Kept across runs; the
// scope is the server, the network and the daemon, never the sign-in.
import { pageStorage, readStoredJson, writeStored, type KeyValueStore } from "#/platform/storage";

export const RECENT_WORKDIRS_PREFIX = "ravo_quick_create_recent_workdirs_v1:";
export const RECENT_WORKDIRS_MAX = 5;

export function recentWorkdirsKey(scope: { serverUrl: string; networkId?: string | null; daemonId: string }): string {
  return RECENT_WORKDIRS_PREFIX + JSON.stringify([scope.serverUrl.replace(/\/+$/, ""), scope.networkId ?? "", scope.daemonId]);
}

export function readRecentWorkdirs(key: string, store: KeyValueStore | null = pageStorage()): string[] {
  const value = readStoredJson(key, store);
  if (!Array.isArray(value)) return [];
  return value.filter((v): v is string => typeof v === "string" && v.trim() !== "").slice(0, RECENT_WORKDIRS_MAX);
}

export function rememberWorkdir(key: string, workdir: string, store: KeyValueStore | null = pageStorage()): string[] {
  const dir = workdir.trim();
  if (!dir) return readRecentWorkdirs(key, store);
  const next = [dir, ...readRecentWorkdirs(key, store).filter((d) => d !== dir)].slice(0, RECENT_WORKDIRS_MAX);
  writeStored(key, JSON.stringify(next), store);
  return next;
}
