// Which departments of the tree are folded, kept across runs.
import { readStoredJson, writeStored, type KeyValueStore, pageStorage } from "#/platform/storage";

export const COLLAPSED_KEY = "ravo.orgTreeCollapsed";

// Anything but an array of strings reads as nothing folded.
export function readCollapsed(store: KeyValueStore | null = pageStorage()): Set<string> {
  const value = readStoredJson(COLLAPSED_KEY, store);
  if (!Array.isArray(value) || !value.every((v) => typeof v === "string")) return new Set();
  return new Set(value);
}

export function writeCollapsed(ids: ReadonlySet<string>, store: KeyValueStore | null = pageStorage()): void {
  writeStored(COLLAPSED_KEY, JSON.stringify([...ids]), store);
}
