import { codePointLength } from "./text";

export const MAX_TAGS = 10;
export const TAG_MAX_CHARS = 20;
// U+0000-U+001F and U+007F.
const hasControl = (s: string): boolean => [...s].some((ch) => ch.charCodeAt(0) < 0x20 || ch.charCodeAt(0) === 0x7f);

// One bad element rejects the whole list; duplicates are dropped.
export function readTags(value: unknown): string[] | null {
  if (!Array.isArray(value)) return null;
  const out: string[] = [];
  for (const raw of value) {
    if (typeof raw !== "string") return null;
    const tag = raw.trim();
    const n = codePointLength(tag);
    if (n < 1 || n > TAG_MAX_CHARS || hasControl(tag)) return null;
    if (!out.includes(tag)) out.push(tag);
  }
  return out.length > MAX_TAGS ? null : out;
}
