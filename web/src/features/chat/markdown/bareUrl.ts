// Addresses written without link syntax ("see https://a.b/x."): where they
// start, where they end, and what of their tail is the sentence's.
import { isCjkStop, isLetterOrDigit } from "./cjk";

export interface BareUrl {
  // As written in the text.
  text: string;
  // What the link opens: "www." addresses get "http://" in front.
  url: string;
  end: number;
}

const SCHEMES = ["https://", "http://", "www."] as const;
const TRAILING = new Set(["?", "!", ".", ",", ":", "*", "_", "~", "'", '"', ";"]);
const PAIRS: Record<string, string> = { ")": "(", "]": "[" };

const stopsAddress = (char: string) => /\s/u.test(char) || char === "<" || char === "`" || isCjkStop(char);

function count(text: string, char: string): number {
  let n = 0;
  for (const c of text) if (c === char) n++;
  return n;
}

// Drops what ends the sentence rather than the address: trailing
// punctuation, and a closing bracket the address never opened.
function trimTail(candidate: string): string {
  let s = candidate;
  for (;;) {
    const last = s.at(-1) ?? "";
    if (TRAILING.has(last)) s = s.slice(0, -1);
    else if (last in PAIRS && count(s, PAIRS[last]) < count(s, last)) s = s.slice(0, -1);
    else return s;
  }
}

export function matchBareUrl(text: string, index: number): BareUrl | null {
  const scheme = SCHEMES.find((s) => text.startsWith(s, index));
  if (!scheme) return null;
  const before = index > 0 ? Array.from(text.slice(Math.max(0, index - 2), index)).at(-1) ?? "" : "";
  if (isLetterOrDigit(before)) return null;
  let end = index + scheme.length;
  while (end < text.length) {
    const point = text.codePointAt(end) ?? 0;
    const char = String.fromCodePoint(point);
    if (stopsAddress(char)) break;
    end += char.length;
  }
  const written = trimTail(text.slice(index, end));
  const afterScheme = Array.from(written.slice(scheme.length))[0] ?? "";
  if (!isLetterOrDigit(afterScheme)) return null;
  return { text: written, url: scheme === "www." ? `http://${written}` : written, end: index + written.length };
}
