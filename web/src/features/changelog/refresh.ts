// What the page shows: at once the cache over the built-in notes, then the
// release sources over both.
import { compareVersions } from "#/features/update/version";
import type { KeyValueStore } from "#/platform/storage";
import { BUILTIN_DATES, BUILTIN_NOTES } from "./builtinNotes";
import { readChangelogCache, writeChangelogCache } from "./cache";
import type { ChangelogEntry } from "./entry";
import { entriesFromBody, mergeChangelog } from "./merge";
import { fetchMirror, fetchReleaseList, type SourceAnswer, type SourceFetch } from "./sources";

export const builtinEntries = (): ChangelogEntry[] => entriesFromBody(BUILTIN_NOTES, BUILTIN_DATES);

export function loadCachedChangelog(store: KeyValueStore | null): ChangelogEntry[] {
  return mergeChangelog([readChangelogCache(store) ?? [], builtinEntries()], BUILTIN_DATES);
}

export interface RefreshDeps {
  fetch: SourceFetch;
  mirrorBase: string;
  releaseApiUrl: string;
  store: KeyValueStore | null;
  now(): Date;
}

const newest = (a: SourceAnswer) => a.entries.reduce((best, e) => (compareVersions(e.version, best) > 0 ? e.version : best), "0.0.0");

export async function refreshChangelog(deps: RefreshDeps): Promise<{ entries: ChangelogEntry[]; online: boolean }> {
  const [mirror, list] = await Promise.all([
    fetchMirror(deps.fetch, deps.mirrorBase, BUILTIN_DATES),
    fetchReleaseList(deps.fetch, deps.releaseApiUrl, BUILTIN_DATES),
  ]);
  const answered = [mirror, list].filter((a): a is SourceAnswer => a !== null).sort((a, b) => compareVersions(newest(b), newest(a)));
  // Dates the sources publish win over the table that shipped.
  const dates = { ...BUILTIN_DATES, ...list?.dates, ...mirror?.dates };
  const entries = mergeChangelog(
    [...answered.map((a) => a.entries), readChangelogCache(deps.store) ?? [], entriesFromBody(BUILTIN_NOTES, dates)],
    dates,
  );
  const online = answered.length > 0;
  if (online && entries.length > 0) writeChangelogCache(entries, deps.now(), deps.store);
  return { entries, online };
}
