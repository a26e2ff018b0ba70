// Bounds of the texts a turn keeps, counted in UTF-16 units as the limits
// are. A cut never leaves half of a surrogate pair.

export const KEPT_FROM_END_PREFIX = "…\n";
export const CUT_AT_END_SUFFIX = "…";

const isLow = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;
const isHigh = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;

// The last `max` units, prefixed when anything was dropped.
export function keepTail(text: string, max: number): string {
  if (text.length <= max) return text;
  let kept = text.slice(text.length - max);
  if (kept.length && isLow(kept.charCodeAt(0))) kept = kept.slice(1);
  return KEPT_FROM_END_PREFIX + kept;
}

// The first `max` units, with a mark when anything was dropped.
export function keepHead(text: string, max: number): string {
  if (text.length <= max) return text;
  let kept = text.slice(0, max);
  if (kept.length && isHigh(kept.charCodeAt(kept.length - 1))) kept = kept.slice(0, -1);
  return kept + CUT_AT_END_SUFFIX;
}

const stripPrefix = (text: string) => (text.startsWith(KEPT_FROM_END_PREFIX) ? text.slice(KEPT_FROM_END_PREFIX.length) : text);

// Command output: the last lines, then the last units.
export function boundOutput(text: string, maxLines: number, maxChars: number): string {
  const body = stripPrefix(text);
  const lines = body.split("\n");
  const trailingBreak = lines.length > 1 && lines[lines.length - 1] === "";
  const count = trailingBreak ? lines.length - 1 : lines.length;
  let kept = body;
  let cut = text !== body;
  if (count > maxLines) {
    kept = lines.slice(count - maxLines).join("\n");
    cut = true;
  }
  const bounded = keepTail(kept, maxChars);
  if (bounded !== kept) return bounded;
  return cut ? KEPT_FROM_END_PREFIX + kept : kept;
}

// The last `n` lines of a command's output, for the collapsed view.
export function sliceStdoutTail(text: string, n: number): { lines: string[]; total: number } {
  const all = stripPrefix(text).replace(/\n$/, "").split("\n");
  return { lines: all.slice(Math.max(0, all.length - n)), total: all.length };
}
