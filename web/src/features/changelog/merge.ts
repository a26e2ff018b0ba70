// Release-note texts into changelog entries, and several lists of entries
// into one.
import { groupReleaseNotes } from "#/features/update/releaseNotes";
import { compareVersions, PLAIN_VERSION } from "#/features/update/version";
import type { ChangelogEntry, ReleaseDates } from "./entry";

// One entry per version heading of `text` (plain versions only); a text
// without headings is the entry of `target`.
export function entriesFromBody(text: string, dates: ReleaseDates, target: string | null = null): ChangelogEntry[] {
  return groupReleaseNotes(text, target)
    .filter((g): g is typeof g & { version: string } => g.version !== null && PLAIN_VERSION.test(g.version))
    .map((g) => {
      const date = dates[g.version];
      return date ? { version: g.version, date, sections: g.sections } : { version: g.version, sections: g.sections };
    });
}

// The first list that has a version gives its entry; a missing date comes
// from a later list or the table. Newest first.
export function mergeChangelog(lists: ReadonlyArray<readonly ChangelogEntry[]>, dates: ReleaseDates): ChangelogEntry[] {
  const merged = new Map<string, ChangelogEntry>();
  for (const list of lists) {
    for (const entry of list) {
      const known = merged.get(entry.version);
      if (!known) merged.set(entry.version, { ...entry });
      else if (!known.date && entry.date) known.date = entry.date;
    }
  }
  for (const entry of merged.values()) if (!entry.date && dates[entry.version]) entry.date = dates[entry.version];
  return [...merged.values()].sort((a, b) => compareVersions(b.version, a.version));
}
