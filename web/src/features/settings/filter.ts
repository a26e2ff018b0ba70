// Which categories and rows the settings screen shows for a query, the
// account's rights and the platform.
import type { SettingsCategory, SettingsPlatform, SettingsRow } from "./catalog";

export interface SettingsFlags {
  // A local workspace status is known (the current or a saved account is it).
  localHub: boolean;
  // The user may manage users.
  users: boolean;
  // Voice settings come from the Hub / from a local voice shell.
  voice: boolean;
  voiceLocal: boolean;
}

export interface ShownCategory {
  category: SettingsCategory;
  rows: readonly SettingsRow[];
}

// On the web, voice rows the Hub (or a local voice shell) serves are shown
// although no platform of theirs is "web".
const HUB_VOICE_ROWS: ReadonlySet<string> = new Set(["hub", "mic", "test"]);

export function settingsPlatform(scope: { os?: string; inShell: boolean }): SettingsPlatform {
  if (scope.os === "android" || scope.os === "ios") return scope.os;
  return scope.inShell ? "desktop" : "web";
}

export const normaliseQuery = (query: string): string => query.trim().toLowerCase();

export function rowOnPlatform(row: SettingsRow, platform: SettingsPlatform): boolean {
  return !row.platforms || row.platforms.includes(platform);
}

// The query is already normalised; an empty one matches every row.
export function rowMatches(row: SettingsRow, query: string): boolean {
  if (query === "") return true;
  const has = (text: string) => text.toLowerCase().includes(query);
  return has(row.label) || has(row.labelEn) || row.keywords.some(has);
}

function rowShown(category: SettingsCategory, row: SettingsRow, flags: SettingsFlags, platform: SettingsPlatform): boolean {
  if (rowOnPlatform(row, platform)) return true;
  if (platform !== "web" || category.key !== "voice") return false;
  return flags.voiceLocal || (flags.voice && HUB_VOICE_ROWS.has(row.key));
}

export function filterSettings(
  query: string,
  flags: SettingsFlags,
  categories: readonly SettingsCategory[],
  platform: SettingsPlatform,
): ShownCategory[] {
  const q = normaliseQuery(query);
  const out: ShownCategory[] = [];
  for (const category of categories) {
    if (category.conditional && !(category.key === "localHub" ? flags.localHub : false)) continue;
    const categoryMatched = q !== "" && (category.label.toLowerCase().includes(q) || category.labelEn.toLowerCase().includes(q));
    const rows = category.rows.filter(
      (row) => rowShown(category, row, flags, platform) && (!row.adminOnly || flags.users) && (categoryMatched || rowMatches(row, q)),
    );
    if (rows.length) out.push({ category, rows });
  }
  return out;
}

export const visibleRowKeys = (shown: readonly ShownCategory[], key: string): string[] =>
  shown.find((s) => s.category.key === key)?.rows.map((r) => r.key) ?? [];

// The remembered category while it is still shown, else the first shown one.
export function activeCategoryKey(shown: readonly ShownCategory[], remembered: string): string | null {
  if (shown.some((s) => s.category.key === remembered)) return remembered;
  return shown[0]?.category.key ?? null;
}
