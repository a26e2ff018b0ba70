// The changelog as last fetched, kept in the page's storage. Whatever does
// not read back as a valid entry is dropped, so an old or damaged cache
// never breaks the page.
import { PLAIN_VERSION } from "#/features/update/version";
import type { NoteItem, NoteKind, NoteSection } from "#/features/update/releaseNotes";
import { readStoredJson, writeStored, type KeyValueStore, pageStorage } from "#/platform/storage";
import type { ChangelogEntry } from "./entry";

export const CHANGELOG_CACHE_KEY = "ravo.changelog.v1";
const KINDS: readonly NoteKind[] = ["new", "speed", "fix", "note"];

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const kindOf = (v: unknown, fallback: NoteKind): NoteKind => (KINDS.includes(v as NoteKind) ? (v as NoteKind) : fallback);

function readSection(raw: unknown): NoteSection | null {
  if (!isObject(raw) || typeof raw.title !== "string" || !Array.isArray(raw.items)) return null;
  const kind = kindOf(raw.kind, "new");
  const items: NoteItem[] = [];
  for (const item of raw.items) {
    if (!isObject(item) || typeof item.text !== "string") return null;
    items.push({ kind: kindOf(item.kind, kind), text: item.text });
  }
  return { kind, title: raw.title, items };
}

function readEntry(raw: unknown): ChangelogEntry | null {
  if (!isObject(raw) || typeof raw.version !== "string" || !PLAIN_VERSION.test(raw.version)) return null;
  if (raw.date !== undefined && typeof raw.date !== "string") return null;
  if (!Array.isArray(raw.sections)) return null;
  const sections: NoteSection[] = [];
  for (const s of raw.sections) {
    const section = readSection(s);
    if (!section) return null;
    sections.push(section);
  }
  return raw.date === undefined ? { version: raw.version, sections } : { version: raw.version, date: raw.date, sections };
}

export function readChangelogCache(store: KeyValueStore | null = pageStorage()): ChangelogEntry[] | null {
  const doc = readStoredJson(CHANGELOG_CACHE_KEY, store);
  if (!isObject(doc) || doc.v !== 1 || !Array.isArray(doc.entries)) return null;
  return doc.entries.map(readEntry).filter((e): e is ChangelogEntry => e !== null);
}

export function writeChangelogCache(entries: readonly ChangelogEntry[], now: Date, store: KeyValueStore | null = pageStorage()): boolean {
  return writeStored(CHANGELOG_CACHE_KEY, JSON.stringify({ v: 1, savedAt: now.toISOString(), entries }), store);
}
