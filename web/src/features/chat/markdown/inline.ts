// Inline Markdown: code spans, links and addresses are found first, as
// atoms; emphasis is then read around them, so a "*" inside a code span or
// an address never opens a mark.
import { matchBareUrl } from "./bareUrl";
import { isWordChar } from "./cjk";

export type InlineNode =
  | { kind: "text"; text: string }
  | { kind: "code"; text: string }
  | { kind: "link"; text: string; url: string }
  | { kind: "autolink"; text: string; url: string }
  | { kind: "strong"; children: InlineNode[] }
  | { kind: "em"; children: InlineNode[] };

interface Atom {
  start: number;
  end: number;
  node: InlineNode;
}

// The address may hold one level of balanced parentheses ("x_(y)") and no
// blank.
const LINK = /\[([^\]\n]*)\]\(((?:[^\s()]|\([^\s()]*\))+)\)/y;
const ANGLE = /<(https?:\/\/[^\s<>]+)>/y;

function atomAt(text: string, i: number): Atom | null {
  const c = text[i];
  if (c === "`") {
    const close = text.indexOf("`", i + 1);
    const newline = text.indexOf("\n", i + 1);
    if (close > i + 1 && (newline < 0 || close < newline)) return { start: i, end: close + 1, node: { kind: "code", text: text.slice(i + 1, close) } };
    return null;
  }
  if (c === "[") {
    LINK.lastIndex = i;
    const m = LINK.exec(text);
    return m ? { start: i, end: i + m[0].length, node: { kind: "link", text: m[1], url: m[2] } } : null;
  }
  if (c === "<") {
    ANGLE.lastIndex = i;
    const m = ANGLE.exec(text);
    return m ? { start: i, end: i + m[0].length, node: { kind: "autolink", text: m[1], url: m[1] } } : null;
  }
  if (c === "h" || c === "w") {
    const bare = matchBareUrl(text, i);
    return bare ? { start: i, end: bare.end, node: { kind: "autolink", text: bare.text, url: bare.url } } : null;
  }
  return null;
}

function findAtoms(text: string): Map<number, Atom> {
  const atoms = new Map<number, Atom>();
  for (let i = 0; i < text.length; ) {
    const atom = atomAt(text, i);
    if (atom) {
      atoms.set(i, atom);
      i = atom.end;
    } else i++;
  }
  return atoms;
}

const charBefore = (text: string, i: number) => (i > 0 ? Array.from(text.slice(Math.max(0, i - 2), i)).at(-1) ?? "" : "");
const charAt = (text: string, i: number) => (i < text.length ? String.fromCodePoint(text.codePointAt(i) ?? 0) : "");
const isBlankChar = (c: string) => c === "" || /\s/u.test(c);

function runLength(text: string, i: number, end: number): number {
  let n = 0;
  while (i + n < end && text[i + n] === text[i]) n++;
  return n;
}

// The closing run for the opener at `open` (of `len` markers), on the same
// line, skipping atoms and runs of another length.
function findCloser(text: string, atoms: Map<number, Atom>, open: number, len: number, end: number): number {
  const marker = text[open];
  for (let j = open + len; j < end; ) {
    const atom = atoms.get(j);
    if (atom) {
      j = atom.end;
      continue;
    }
    const c = text[j];
    if (c === "\n") return -1;
    if (c !== marker) {
      j++;
      continue;
    }
    const n = runLength(text, j, end);
    const closes = n === len && !isBlankChar(charBefore(text, j)) && (marker !== "_" || !isWordChar(charAt(text, j + n)));
    if (closes) return j;
    j += n;
  }
  return -1;
}

function pushText(nodes: InlineNode[], text: string) {
  if (text === "") return;
  const last = nodes.at(-1);
  if (last?.kind === "text") last.text += text;
  else nodes.push({ kind: "text", text });
}

function readRange(text: string, atoms: Map<number, Atom>, start: number, end: number): InlineNode[] {
  const nodes: InlineNode[] = [];
  let i = start;
  while (i < end) {
    const atom = atoms.get(i);
    if (atom) {
      nodes.push(atom.node);
      i = atom.end;
      continue;
    }
    const c = text[i];
    if (c === "*" || c === "_") {
      const len = runLength(text, i, end);
      const opens = !isBlankChar(charAt(text, i + len)) && (c !== "_" || !isWordChar(charBefore(text, i)));
      const close = opens ? findCloser(text, atoms, i, len, end) : -1;
      if (close > 0) {
        const children = readRange(text, atoms, i + len, close);
        nodes.push(len >= 2 ? { kind: "strong", children } : { kind: "em", children });
        i = close + len;
      } else {
        pushText(nodes, text.slice(i, i + len));
        i += len;
      }
      continue;
    }
    let next = i + 1;
    while (next < end && !atoms.has(next) && text[next] !== "*" && text[next] !== "_") next++;
    pushText(nodes, text.slice(i, next));
    i = next;
  }
  return nodes;
}

export function parseInline(text: string): InlineNode[] {
  return readRange(text, findAtoms(text), 0, text.length);
}

export function inlinePlainText(nodes: InlineNode[]): string {
  return nodes.map((n) => (n.kind === "strong" || n.kind === "em" ? inlinePlainText(n.children) : n.text)).join("");
}
