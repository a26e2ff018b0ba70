// Release notes as the update servers write them, grouped per version into
// new / speed / fix / note sections. The text comes from outside: it is only
// ever shown as text, never as markup.
import { compareVersions, plainVersion } from "./version";

export type NoteKind = "new" | "speed" | "fix" | "note";

export interface NoteItem {
  kind: NoteKind;
  text: string;
}

export interface NoteSection {
  kind: NoteKind;
  title: string;
  items: NoteItem[];
}

export interface NoteGroup {
  // The heading's version, or the target for a text without headings (null
  // when there is none).
  version: string | null;
  // "v{version} 更新内容" / "更新内容" for a text without version headings.
  title: string | null;
  sections: NoteSection[];
}

export const SECTION_ORDER: readonly NoteKind[] = ["new", "speed", "fix", "note"];
export const SECTION_TITLES: Record<NoteKind, string> = { new: "新功能", speed: "提速", fix: "修复", note: "说明" };

const VERSION_HEADING = /^#{0,6}\s*what['’]s new in\s+v?(\d+(?:\.\d+)+(?:-[0-9A-Za-z.]+)?)\s*[:：]?\s*$/i;
const SEPARATOR = /^(?:-{3,}|\*{3,}|_{3,})$/;
const SECTION_HEADING = /^(?:#\s+|#{2,6}\s*)(.*)$/;
const BULLET = /^(?:[-*•·]|\d+[.)、])\s+(.*)$/;

const HINTS: ReadonlyArray<readonly [NoteKind, readonly string[]]> = [
  ["fix", ["修复", "问题修复", "缺陷修复", "bug fix", "bug fixes", "fix", "fixes", "fixed"]],
  ["speed", ["提速", "加速", "性能", "性能优化", "速度", "perf", "performance", "speed"]],
  ["new", ["新功能", "新增", "特性", "new", "feature", "features"]],
  [
    "note",
    ["验证状态与已知问题", "验证与已知问题", "已知问题与验证", "验证状态", "测试状态", "已知问题", "注意事项", "说明", "备注"]
      .concat(["verification", "known issue", "known issues", "note", "notes"]),
  ],
];

// Longer words first, so "Bug fixes:" is not read as "Bug fix" + "es:".
const PREFIXES: ReadonlyArray<readonly [NoteKind, RegExp]> = [
  ["fix", /^(?:修复|修正|bug fixes|bug fix|fixed|fixes|fix)\s*[:：]\s*/i],
  ["speed", /^(?:提速|加速|性能|优化|performance|perf|faster)\s*[:：]\s*/i],
  ["new", /^(?:新功能|新增|new|feature)\s*[:：]\s*/i],
];
const SPEED_WORDS = ["提速", "加速", "更快", "加快", "秒开", "更流畅", "耗时", "延迟降", "faster", "speed"];

function hintOf(heading: string): NoteKind | null {
  const word = heading
    .trim()
    .replace(/[:：]$/, "")
    .trim()
    .toLowerCase();
  for (const [kind, words] of HINTS) if (words.includes(word)) return kind;
  return null;
}

function stripMarks(text: string): string {
  return text
    .replace(/^#{1,6}\s*/, "")
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\*\*(.+?)\*\*/g, "$1")
    .replace(/__(.+?)__/g, "$1")
    .replace(/`([^`]*)`/g, "$1")
    .trim();
}

function classify(raw: string, hint: NoteKind | null): NoteItem | null {
  const text = stripMarks(raw);
  if (!text) return null;
  if (hint === "note") return { kind: "note", text };
  for (const [kind, prefix] of PREFIXES) {
    const match = prefix.exec(text);
    if (match) {
      const rest = text.slice(match[0].length).trim();
      return rest ? { kind, text: rest } : null;
    }
  }
  if (text.startsWith("修复")) return { kind: "fix", text };
  const lower = text.toLowerCase();
  if (SPEED_WORDS.some((word) => lower.includes(word))) return { kind: "speed", text };
  return { kind: hint ?? "new", text };
}

function itemsOf(lines: readonly string[]): NoteItem[] {
  const items: NoteItem[] = [];
  let hint: NoteKind | null = null;
  let current: { text: string; hint: NoteKind | null } | null = null;
  const end = () => {
    if (current) {
      const item = classify(current.text, current.hint);
      if (item) items.push(item);
    }
    current = null;
  };
  for (const line of lines) {
    const trimmed = line.trim();
    if (!trimmed || SEPARATOR.test(trimmed) || trimmed.startsWith("Existing installations")) {
      end();
      continue;
    }
    const heading = SECTION_HEADING.exec(trimmed);
    if (heading) {
      end();
      hint = hintOf(heading[1]);
      continue;
    }
    const bullet = BULLET.exec(trimmed);
    if (bullet) {
      end();
      current = { text: bullet[1], hint };
      continue;
    }
    if (/^\s/.test(line) && current) {
      current.text = `${current.text} ${trimmed}`;
      continue;
    }
    end();
    current = { text: trimmed, hint };
  }
  end();
  return items;
}

function sectionsOf(items: readonly NoteItem[]): NoteSection[] {
  return SECTION_ORDER.map((kind) => ({ kind, title: SECTION_TITLES[kind], items: items.filter((i) => i.kind === kind) })).filter(
    (s) => s.items.length > 0,
  );
}

// Every version of the text, in the order of the text, without filtering. A
// text without version headings is one group of `target`.
export function groupReleaseNotes(text: string, target: string | null = null): NoteGroup[] {
  const lines = text.replace(/\r\n?/g, "\n").trim().split("\n");
  if (lines.length === 1 && lines[0] === "") return [];
  const headed = new Map<string, string[]>();
  let open: string[] | null = null;
  for (const line of lines) {
    const heading = VERSION_HEADING.exec(line.trim());
    if (heading) {
      const version = heading[1];
      open = headed.get(version) ?? [];
      headed.set(version, open);
      continue;
    }
    open?.push(line);
  }
  if (headed.size === 0) {
    const version = target ? plainVersion(target) : null;
    const sections = sectionsOf(itemsOf(lines));
    return sections.length ? [{ version, title: version ? `v${version} 更新内容` : "更新内容", sections }] : [];
  }
  return [...headed].map(([version, body]) => ({ version, title: null, sections: sectionsOf(itemsOf(body)) }));
}

export interface ReleaseNotesScope {
  currentVersion?: string | null;
  targetVersion?: string | null;
}

// The versions the user gets by updating from `currentVersion` to
// `targetVersion`, newest first; the newest alone when none fits.
export function parseReleaseNotes(text: string, scope: ReleaseNotesScope = {}): NoteGroup[] {
  const current = scope.currentVersion ? plainVersion(scope.currentVersion) : null;
  const target = scope.targetVersion ? plainVersion(scope.targetVersion) : null;
  const groups = groupReleaseNotes(text, target).filter((g) => g.sections.length > 0);
  const sorted = [...groups].sort((a, b) => compareVersions(b.version ?? "", a.version ?? ""));
  const kept = sorted.filter(
    (g) =>
      g.version === null ||
      ((!current || compareVersions(g.version, current) > 0) && (!target || compareVersions(g.version, target) <= 0)),
  );
  return kept.length ? kept : sorted.slice(0, 1);
}
