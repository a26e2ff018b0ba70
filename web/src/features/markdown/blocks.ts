// The Markdown block reader: a text as its blocks, read lazily so that a
// caller that needs only the start stops early (the notification text), or
// whole (the chat renderer). Each block carries its first and last source
// line (0-based, inclusive) so that a renderer can map a block back to the
// text. Inline marks stay in the text for the inline parser, and
// `stripInlineMarks` removes them for plain text.

export type MarkdownBlock =
  | { kind: "rule"; from: number; to: number }
  | { kind: "image"; alt: string; url: string; fileId: string | null; from: number; to: number }
  | { kind: "code"; language: string; text: string; from: number; to: number }
  | { kind: "heading"; level: number; text: string; from: number; to: number }
  | { kind: "table"; rows: string[][]; rowLines: number[]; from: number; to: number }
  | { kind: "list"; ordered: boolean; start: number; items: string[]; itemLines: number[]; from: number; to: number }
  | { kind: "quote"; text: string; from: number; to: number }
  | { kind: "paragraph"; text: string; from: number; to: number };

// Which image lines are image blocks: only the Hub's own files (the chat,
// which draws them through the authenticated fetch), any address (a
// notification, which only names them), or none (the line is a paragraph).
export type ImageLines = "hub" | "any" | "none";

export interface BlockOptions {
  images?: ImageLines;
  // The chat's switch: Hub image lines become images (else "none").
  hubImages?: boolean;
}

const RULE = /^ {0,3}([-*_])\1{2,}\s*$/;
// An optional bracketed label (a file name, say) and a blank may come
// before the fence; the language is one word after it.
const FENCE = /^ {0,3}(?:\[[^\]\n]{1,40}\] )?(`{3,}|~{3,})\s*([^\s`]*)/;
const HEADING = /^(#{1,6}) +(\S.*)$/;
const LIST_ITEM = /^\s*([-+*]|(\d{1,9})\.) +(.*)$/;
const QUOTE = /^ {0,3}> ?(.*)$/;
const SEPARATOR_CELL = /^:?-{3,}:?$/;
const ANY_IMAGE_LINE = /^\s*!\[([^\]]*)\]\(([^)\s]*)(?:\s+"[^"]*")?\)\s*$/;
export const HUB_IMAGE_LINE = /^\s*!\[([^\]]*)\]\(\/api\/files\/([A-Za-z0-9_-]{1,80})\)\s*$/;

export function tableCells(line: string): string[] {
  let s = line.trim();
  if (s.startsWith("|")) s = s.slice(1);
  if (s.endsWith("|") && !s.endsWith("\\|")) s = s.slice(0, -1);
  return s.split(/(?<!\\)\|/).map((c) => c.replace(/\\\|/g, "|").trim());
}

const isBlank = (line: string) => line.trim() === "";

function isSeparator(line: string): boolean {
  if (!line.includes("-")) return false;
  const cells = tableCells(line);
  return cells.length > 0 && cells.every((c) => SEPARATOR_CELL.test(c));
}

const startsTable = (lines: string[], i: number) => lines[i].includes("|") && i + 1 < lines.length && isSeparator(lines[i + 1]);

function imageAt(line: string, images: ImageLines): { alt: string; url: string; fileId: string | null } | null {
  if (images === "none") return null;
  const hub = HUB_IMAGE_LINE.exec(line);
  if (hub) return { alt: hub[1], url: `/api/files/${hub[2]}`, fileId: hub[2] };
  if (images !== "any") return null;
  const any = ANY_IMAGE_LINE.exec(line);
  return any ? { alt: any[1], url: any[2], fileId: null } : null;
}

// A line that ends a paragraph: the start of any other block.
function interrupts(lines: string[], i: number, images: ImageLines): boolean {
  const line = lines[i];
  return (
    isBlank(line) ||
    RULE.test(line) ||
    FENCE.test(line) ||
    HEADING.test(line) ||
    QUOTE.test(line) ||
    LIST_ITEM.test(line) ||
    imageAt(line, images) !== null ||
    startsTable(lines, i)
  );
}

export function* readMarkdownBlocks(text: string, options: BlockOptions = {}): Generator<MarkdownBlock> {
  const images = options.images ?? (options.hubImages ? "hub" : "none");
  const lines = text.replace(/\r\n?/g, "\n").split("\n");
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    const from = i;
    if (isBlank(line)) {
      i++;
      continue;
    }
    if (RULE.test(line)) {
      i++;
      yield { kind: "rule", from, to: from };
      continue;
    }
    const image = imageAt(line, images);
    if (image) {
      i++;
      yield { kind: "image", ...image, from, to: from };
      continue;
    }
    const fence = FENCE.exec(line);
    if (fence) {
      const char = fence[1][0];
      const closing = new RegExp(`^ {0,3}\\${char}{${fence[1].length},}\\s*$`);
      const body: string[] = [];
      i++;
      while (i < lines.length && !closing.test(lines[i])) body.push(lines[i++]);
      // An unclosed fence runs to the end of the text.
      const to = Math.min(i, lines.length - 1);
      i++;
      yield { kind: "code", language: fence[2], text: body.join("\n"), from, to };
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      i++;
      yield { kind: "heading", level: heading[1].length, text: heading[2].trim(), from, to: from };
      continue;
    }
    if (startsTable(lines, i)) {
      const rows = [tableCells(line)];
      const rowLines = [i];
      i += 2;
      while (i < lines.length && !isBlank(lines[i]) && lines[i].includes("|")) {
        rowLines.push(i);
        rows.push(tableCells(lines[i++]));
      }
      yield { kind: "table", rows, rowLines, from, to: i - 1 };
      continue;
    }
    const first = LIST_ITEM.exec(line);
    if (first) {
      const ordered = first[2] !== undefined;
      const items: string[] = [];
      const itemLines: number[] = [];
      let item: RegExpExecArray | null;
      while (i < lines.length && (item = LIST_ITEM.exec(lines[i])) && (item[2] !== undefined) === ordered) {
        items.push(item[3].trim());
        itemLines.push(i++);
      }
      yield { kind: "list", ordered, start: ordered ? Number(first[2]) : 1, items, itemLines, from, to: i - 1 };
      continue;
    }
    if (QUOTE.test(line)) {
      const quoted: string[] = [];
      let q: RegExpExecArray | null;
      while (i < lines.length && (q = QUOTE.exec(lines[i]))) {
        quoted.push(q[1]);
        i++;
      }
      yield { kind: "quote", text: quoted.join("\n"), from, to: i - 1 };
      continue;
    }
    const para = [line];
    i++;
    while (i < lines.length && !interrupts(lines, i, images)) para.push(lines[i++]);
    yield { kind: "paragraph", text: para.join("\n"), from, to: i - 1 };
  }
}

export const parseMarkdownBlocks = (text: string, options: BlockOptions = {}): MarkdownBlock[] => Array.from(readMarkdownBlocks(text, options));

// Image and link syntax become their text; emphasis, strike-through and
// code marks are dropped.
export function stripInlineMarks(text: string): string {
  return text
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/~~(.+?)~~/g, "$1")
    .replace(/(\*\*|__)(.+?)\1/g, "$2")
    .replace(/(^|[^\w*])\*(?!\s)([^*\n]+?)\*(?!\w)/g, "$1$2")
    .replace(/(^|[^\w])_(?!\s)([^_\n]+?)_(?!\w)/g, "$1$2")
    .replace(/`([^`]*)`/g, "$1");
}
