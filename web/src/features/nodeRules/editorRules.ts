// The rules editor's pure rules: its outline, find over a text, the split
// ratio it remembers and which layout a width allows.
import { parseMarkdownBlocks, stripInlineMarks } from "#/features/markdown/blocks";

export const OUTLINE_MAX_LEVEL = 3;
export const OUTLINE_MIN_WINDOW = 720;
export const SPLIT_MIN_WIDTH = 640;
export const SPLIT_STEP = 0.05;
export const FIND_MATCH_LIMIT = 5000;
export const SPLIT_RATIO_KEY = "rules_split_ratio_v1";
export const OUTLINE_OPEN_KEY = "rules_outline_open_v1";

export interface OutlineEntry {
  level: number;
  text: string;
  // 0-based source line of the heading.
  line: number;
}

// Headings up to level 3 as plain text; a "#" line inside a code block is code.
export function rulesOutline(markdown: string): OutlineEntry[] {
  return parseMarkdownBlocks(markdown, { images: "none" }).flatMap((b) =>
    b.kind === "heading" && b.level <= OUTLINE_MAX_LEVEL ? [{ level: b.level, text: stripInlineMarks(b.text).trim(), line: b.from }] : [],
  );
}

// The offset in the text where a 0-based line starts.
export function lineOffset(text: string, line: number): number {
  let at = 0;
  for (let i = 0; i < line; i += 1) {
    const next = text.indexOf("\n", at);
    if (next < 0) return text.length;
    at = next + 1;
  }
  return at;
}

export const lineOfOffset = (text: string, offset: number): number => {
  let n = 0;
  for (let i = text.indexOf("\n"); i >= 0 && i < offset; i = text.indexOf("\n", i + 1)) n += 1;
  return n;
};

export interface FindMatch {
  start: number;
  end: number;
}

export interface FindResult {
  matches: FindMatch[];
  capped: boolean;
}

// Non-overlapping matches, left to right, at most the limit. Case folding
// keeps offsets: only characters whose lower case has the same length fold.
export function findMatches(text: string, query: string, caseSensitive: boolean, limit = FIND_MATCH_LIMIT): FindResult {
  if (!query) return { matches: [], capped: false };
  const fold = (s: string) => (caseSensitive ? s : Array.from(s, (ch) => (ch.toLowerCase().length === ch.length ? ch.toLowerCase() : ch)).join(""));
  const hay = fold(text);
  const needle = fold(query);
  const matches: FindMatch[] = [];
  for (let at = hay.indexOf(needle); at >= 0; at = hay.indexOf(needle, at + needle.length)) {
    if (matches.length === limit) return { matches, capped: true };
    matches.push({ start: at, end: at + needle.length });
  }
  return { matches, capped: false };
}

// The counter: "i/n", "i/n+" once capped, null (no result) without matches.
export function findCounter(current: number, result: FindResult): string | null {
  if (result.matches.length === 0) return null;
  return `${current + 1}/${result.matches.length}${result.capped ? "+" : ""}`;
}

// The next current match after a step, wrapping at both ends.
export const stepMatch = (current: number, count: number, step: 1 | -1): number => (count === 0 ? 0 : (current + step + count) % count);

// The match the cursor is at or after: where the next search starts.
export function matchFrom(result: FindResult, offset: number): number {
  const i = result.matches.findIndex((m) => m.end > offset);
  return i < 0 ? 0 : i;
}

export function replaceMatch(text: string, match: FindMatch, replacement: string): string {
  return text.slice(0, match.start) + replacement + text.slice(match.end);
}

// Every match replaced, right to left so earlier offsets stay right; only
// the matches found (a capped find replaces no more than it counted).
export function replaceAll(text: string, result: FindResult, replacement: string): string {
  let out = text;
  for (let i = result.matches.length - 1; i >= 0; i -= 1) out = replaceMatch(out, result.matches[i], replacement);
  return out;
}

// A stored ratio: a number strictly between 0 and 1, kept within a quarter
// of either side; anything else is the even split.
export function readSplitRatio(stored: string | null): number {
  const n = stored === null || stored.trim() === "" ? Number.NaN : Number(stored);
  if (!Number.isFinite(n) || n <= 0 || n >= 1) return 0.5;
  return clampSplitRatio(n);
}

export const clampSplitRatio = (n: number): number => Math.min(0.75, Math.max(0.25, n));
export const storedSplitRatio = (n: number): string => clampSplitRatio(n).toFixed(4);

// Side by side needs room for two panes; below it the editor alone.
export const layoutMode = (mode: "read" | "edit" | "split", width: number): "read" | "edit" | "split" => (mode === "split" && width < SPLIT_MIN_WIDTH ? "edit" : mode);
