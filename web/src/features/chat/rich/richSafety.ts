// Whether a description may open in the rich editor: only when the editor
// would keep it. Raw HTML is refused outright (the editor would drop or
// rewrite it), and so is any text whose letters and digits the round trip
// changes.

export type RichSafety = { ok: true } | { ok: false; reason: "html" | "lossy" };

const FENCE = /^ {0,3}(`{3,}|~{3,})/;

// "<" then a letter, "/" or "!" outside code: a tag, a closing tag or a
// comment, in any block (list items and table cells included).
export function hasRawHtml(markdown: string): boolean {
  let fence: string | null = null;
  for (const line of markdown.replace(/\r\n?/g, "\n").split("\n")) {
    const open = FENCE.exec(line);
    if (fence) {
      if (open && open[1][0] === fence[0] && open[1].length >= fence.length) fence = null;
      continue;
    }
    if (open) {
      fence = open[1];
      continue;
    }
    const outsideCode = line.replace(/`+[^`]*`+/g, "");
    if (/<[A-Za-z/!]/.test(outsideCode)) return true;
  }
  return false;
}

// The text's letters and digits in order: what a reader would miss.
export const textSignature = (text: string): string => Array.from(text.matchAll(/[\p{L}\p{N}]/gu), (m) => m[0]).join("");

export function richSafety(markdown: string, roundTrip: (markdown: string) => string): RichSafety {
  if (markdown.trim() === "") return { ok: true };
  if (hasRawHtml(markdown)) return { ok: false, reason: "html" };
  let again: string;
  try {
    again = roundTrip(markdown);
  } catch {
    return { ok: false, reason: "lossy" };
  }
  return textSignature(again) === textSignature(markdown) ? { ok: true } : { ok: false, reason: "lossy" };
}

// Saving a description the user did not change (its text is still what the
// editor first made of it) keeps the text as it was opened, byte for byte.
export function sameAsOpened(text: string, opened: { baseline: string; original: string }): string {
  return text === opened.baseline ? opened.original : text;
}
