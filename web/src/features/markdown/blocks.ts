// The Markdown block reader: a text as its blocks, read lazily so that a
// caller that needs only the start stops early. It knows fenced code, lists,
// pipe tables, images on a line of their own, and paragraphs (headings and
// quotes read as paragraphs); inline marks stay in the text for the
// renderer, and `stripInlineMarks` removes them for plain text.

export type MarkdownBlock =
  | { kind: "code"; language: string; text: string }
  | { kind: "list"; items: string[] }
  | { kind: "table"; rows: string[][] }
  | { kind: "image"; alt: string; src: string }
  | { kind: "paragraph"; text: string };

const FENCE = /^ {0,3}(`{3,}|~{3,})\s*([^\s`]*)/;
const LIST_ITEM = /^\s{0,3}(?:[-*+]|\d{1,9}[.)])\s+(.*)$/;
const TABLE_RULE = /^\s*\|?\s*:?-+:?\s*(?:\|\s*:?-+:?\s*)*\|?\s*$/;
const IMAGE_LINE = /^\s*!\[([^\]]*)\]\(([^)\s]*)(?:\s+"[^"]*")?\)\s*$/;
const HEADING = /^\s{0,3}#{1,6}\s+/;
const QUOTE = /^\s{0,3}>\s?/;

export function tableCells(line: string): string[] {
  let s = line.trim();
  if (s.startsWith("|")) s = s.slice(1);
  if (s.endsWith("|") && !s.endsWith("\\|")) s = s.slice(0, -1);
  return s.split(/(?<!\\)\|/).map((c) => c.replace(/\\\|/g, "|").trim());
}

const isBlank = (line: string) => line.trim() === "";

export function* readMarkdownBlocks(text: string): Generator<MarkdownBlock> {
  const lines = text.replace(/\r\n?/g, "\n").split("\n");
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (isBlank(line)) {
      i++;
      continue;
    }
    const fence = FENCE.exec(line);
    if (fence) {
      const marker = fence[1];
      const body: string[] = [];
      i++;
      while (i < lines.length && !lines[i].trimStart().startsWith(marker)) body.push(lines[i++]);
      i++;
      yield { kind: "code", language: fence[2], text: body.join("\n") };
      continue;
    }
    if (line.includes("|") && i + 1 < lines.length && TABLE_RULE.test(lines[i + 1]) && lines[i + 1].includes("-")) {
      const rows = [tableCells(line)];
      i += 2;
      while (i < lines.length && !isBlank(lines[i]) && lines[i].includes("|")) rows.push(tableCells(lines[i++]));
      yield { kind: "table", rows };
      continue;
    }
    if (LIST_ITEM.test(line)) {
      const items: string[] = [];
      while (i < lines.length && !isBlank(lines[i])) {
        const item = LIST_ITEM.exec(lines[i]);
        if (item) items.push(item[1].trim());
        else if (items.length > 0) items[items.length - 1] += " " + lines[i].trim();
        i++;
      }
      yield { kind: "list", items };
      continue;
    }
    const image = IMAGE_LINE.exec(line);
    if (image) {
      i++;
      yield { kind: "image", alt: image[1], src: image[2] };
      continue;
    }
    const para: string[] = [];
    while (i < lines.length && !isBlank(lines[i]) && !FENCE.test(lines[i]) && !(para.length > 0 && LIST_ITEM.test(lines[i]))) {
      para.push(lines[i].replace(HEADING, "").replace(QUOTE, ""));
      i++;
    }
    yield { kind: "paragraph", text: para.join("\n") };
  }
}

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
