import type { ChangelogEntry } from "./entry";
import { releaseDateLabel } from "./format";

// "V0.2" and "v0.2" look for "0.2"; a "v" before a word stays.
export function normaliseChangelogQuery(query: string): string {
  return query.trim().toLowerCase().replace(/^v(?=\d)/, "");
}

export function filterChangelog(entries: readonly ChangelogEntry[], query: string): ChangelogEntry[] {
  const q = normaliseChangelogQuery(query);
  if (!q) return [...entries];
  const has = (text: string) => text.toLowerCase().includes(q);
  return entries.filter(
    (e) =>
      has(e.version) ||
      has(releaseDateLabel(e.date)) ||
      e.sections.some((s) => has(s.title) || s.items.some((i) => has(i.text))),
  );
}
