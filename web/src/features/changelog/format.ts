// The changelog as text to paste: a social post ("xhs"), an article
// ("wechat") or plain text. These layouts are Chinese posts by design; only
// their labels follow the interface language.
import { localDateLabel } from "#/features/update/describe";
import type { NoteKind } from "#/features/update/releaseNotes";
import { readStored, writeStored, type KeyValueStore } from "#/platform/storage";
import type { ChangelogEntry } from "./entry";

export const CHANGELOG_FORMATS = ["xhs", "wechat", "plain"] as const;
export type ChangelogFormat = (typeof CHANGELOG_FORMATS)[number];
export const CHANGELOG_FORMAT_KEY = "ravo.changelog.format";

export function readChangelogFormat(store: KeyValueStore | null): ChangelogFormat {
  const stored = readStored(CHANGELOG_FORMAT_KEY, store);
  return (CHANGELOG_FORMATS as readonly string[]).includes(stored ?? "") ? (stored as ChangelogFormat) : "xhs";
}

export function writeChangelogFormat(format: ChangelogFormat, store: KeyValueStore | null): void {
  writeStored(CHANGELOG_FORMAT_KEY, format, store);
}

export const releaseDateLabel = localDateLabel;

const SECTION_MARK: Record<NoteKind, string> = { new: "🆕", speed: "🚀", fix: "🛠", note: "📌" };
const ITEM_MARK: Record<NoteKind, string> = { new: "✨", speed: "⚡️", fix: "🔧", note: "📝" };
const NUMERALS = ["一", "二", "三", "四", "五", "六", "七", "八", "九", "十"];
const TAGS = "#Ravo #AI工具 #效率 #AIAgent #更新日志";

const dated = (e: ChangelogEntry) => {
  const label = releaseDateLabel(e.date);
  return label ? `（${label}）` : "";
};

// An item's text in post-sized parts: split at "；"/";" (dropped) and after
// every "。" that more text follows (kept with its part).
export function splitItem(text: string): string[] {
  return text
    .split(/[；;]\s*/)
    .flatMap((part) => part.split(/(?<=。)(?=.)/))
    .map((part) => part.trim())
    .filter((part) => part !== "");
}

function xhs(entries: readonly ChangelogEntry[], range: string): string[] {
  const lines = [`Ravo ${range} 更新了什么`, ""];
  for (const entry of entries) {
    if (entries.length > 1) lines.push(`📦 v${entry.version}${dated(entry)}`);
    for (const section of entry.sections) {
      lines.push(`${SECTION_MARK[section.kind]} ${section.title}`);
      for (const item of section.items) {
        splitItem(item.text).forEach((part, i) => lines.push(i === 0 ? `${ITEM_MARK[section.kind]} ${part}` : `· ${part}`));
      }
      lines.push("");
    }
  }
  lines.push(TAGS);
  return lines;
}

function wechat(entries: readonly ChangelogEntry[], range: string): string[] {
  const several = entries.length > 1;
  const counts = new Map<string, number>();
  let total = 0;
  for (const entry of entries)
    for (const section of entry.sections) {
      counts.set(section.title, (counts.get(section.title) ?? 0) + section.items.length);
      total += section.items.length;
    }
  const single = entries[0];
  const singleDate = releaseDateLabel(single.date);
  const who = several ? `最近 ${entries.length} 个版本` : `v${single.version}${singleDate ? `（${singleDate} 发布）` : ""}`;
  const summary = [...counts].map(([title, n]) => `${title} ${n} 项`).join("、");
  const lines = [`Ravo ${range} 更新说明`, "", `Ravo ${who}共带来 ${total} 项更新：${summary}。`, ""];
  entries.forEach((entry, index) => {
    if (several) {
      const numeral = index < NUMERALS.length ? NUMERALS[index] : String(index + 1);
      lines.push(`${numeral}、v${entry.version}${dated(entry)}`, "");
    }
    for (const section of entry.sections) {
      lines.push(several ? `【${section.title}】` : section.title);
      section.items.forEach((item, i) => lines.push(`${i + 1}. ${item.text}`));
      lines.push("");
    }
  });
  lines.push("欢迎升级到最新版体验，有问题或建议随时留言。");
  return lines;
}

function plain(entries: readonly ChangelogEntry[]): string[] {
  const lines: string[] = [];
  entries.forEach((entry, index) => {
    if (index > 0) lines.push("");
    lines.push(`Ravo v${entry.version}${dated(entry)}`);
    for (const section of entry.sections) {
      lines.push(`${section.title}：`);
      for (const item of section.items) lines.push(`- ${item.text}`);
    }
  });
  return lines;
}

// Entries newest first are expected; ones without sections are left out.
export function formatChangelog(entries: readonly ChangelogEntry[], format: ChangelogFormat): string {
  const kept = entries.filter((e) => e.sections.some((s) => s.items.length > 0));
  if (kept.length === 0) return "";
  const range = kept.length === 1 ? `v${kept[0].version}` : `v${kept[kept.length - 1].version}–v${kept[0].version}`;
  const lines = format === "xhs" ? xhs(kept, range) : format === "wechat" ? wechat(kept, range) : plain(kept);
  return lines.join("\n");
}
