// What the sidebar remembers per device: collapsed tag subtrees and whether
// the tag section is folded (folded unless the user opened it).
import { readStored, readStoredJson, writeStored, type KeyValueStore } from "#/platform/storage";

export const COLLAPSED_TAGS_KEY = "ravo.taskSideCollapsedTags";
export const TAGS_COLLAPSED_KEY = "ravo.taskSidebar.tagsCollapsed";

export function readCollapsedTags(store?: KeyValueStore | null): Set<string> {
  const raw = readStoredJson(COLLAPSED_TAGS_KEY, store);
  return new Set(Array.isArray(raw) ? raw.filter((v): v is string => typeof v === "string") : []);
}

export const writeCollapsedTags = (tags: ReadonlySet<string>, store?: KeyValueStore | null): boolean =>
  writeStored(COLLAPSED_TAGS_KEY, JSON.stringify([...tags]), store);

export const readTagsSectionCollapsed = (store?: KeyValueStore | null): boolean => readStored(TAGS_COLLAPSED_KEY, store) !== "0";

export const writeTagsSectionCollapsed = (collapsed: boolean, store?: KeyValueStore | null): boolean =>
  writeStored(TAGS_COLLAPSED_KEY, collapsed ? "1" : "0", store);
