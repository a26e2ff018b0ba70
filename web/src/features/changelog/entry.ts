import type { NoteSection } from "#/features/update/releaseNotes";

// One released version on the changelog page.
export interface ChangelogEntry {
  version: string; // plain major.minor.patch
  date?: string; // publication time as the source wrote it
  sections: NoteSection[];
}

// Publication times by plain version.
export type ReleaseDates = Readonly<Record<string, string>>;
