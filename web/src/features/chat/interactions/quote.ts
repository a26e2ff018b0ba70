// Quoting a message: one line "「@author: text」" before the draft, and the
// reading of such a line at the top of a message.
import type { ChatRow } from "../model/chatRow";
import { safeCut } from "./cut";

export const QUOTE_TEXT_CHARS = 40;

export function compactQuoteText(text: string, max = QUOTE_TEXT_CHARS): string {
  const plain = text
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, (_m, alt: string) => (alt.trim() ? `[${alt.trim()}]` : "[图片]"))
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/(\*\*|__)(.+?)\1/g, "$2")
    .replace(/~~(.+?)~~/g, "$1")
    .replace(/(\*|_)(.+?)\1/g, "$2")
    .replace(/`([^`]*)`/g, "$1")
    .replace(/\s+/g, " ")
    .trim();
  if (plain.length <= max) return plain;
  return plain.slice(0, safeCut(plain, max)) + "…";
}

const cleanAuthor = (author: string) => author.replace(/[\s「」:：]/g, "");

export function buildQuote(text: string, max = QUOTE_TEXT_CHARS, author?: string | null): string {
  const body = compactQuoteText(text, max);
  const who = author ? cleanAuthor(author) : "";
  return (who ? `「@${who}: ${body}」` : `「${body}」`) + "\n";
}

export const applyQuote = (draft: string, quote: string): string => quote + draft;

export interface ParsedQuote {
  quote: { author: string | null; text: string } | null;
  body: string;
}

const QUOTE_LINE = /^「([^\n]{1,200})」(?:\n|$)/;
const AUTHOR = /^@([^:：\s]{1,64})[:：]\s?([\s\S]*)$/;

export function parseQuoted(text: string): ParsedQuote {
  const m = QUOTE_LINE.exec(text);
  if (!m || [...m[1]].length > 200 || m[1].includes("」")) return { quote: null, body: text };
  const inner = m[1];
  const a = AUTHOR.exec(inner);
  const author = a ? a[1] : null;
  const quoted = (a ? a[2] : inner).trim();
  if (!quoted) return { quote: null, body: text };
  return { quote: { author, text: quoted }, body: text.slice(m[0].length) };
}

export const quoteLabel = (q: { author: string | null; text: string }): string => (q.author ? `@${q.author}: ${q.text}` : q.text);

// The chip over a reply: what it answers, compacted. A reply that quotes
// something itself shows that instead. A proactive row answers the row its
// `in_reply_to` names, looked up among the loaded rows by task id.
export function replyQuoteFor(row: ChatRow, byTaskId: ReadonlyMap<string, ChatRow>): string | null {
  const answer = row.result || row.reply || "";
  if (!answer.trim() || parseQuoted(answer).quote) return null;
  const source = row._proactive ? (row.in_reply_to ? byTaskId.get(row.in_reply_to) : undefined) : row;
  if (!source) return null;
  const text = compactQuoteText(parseQuoted(source.content ?? "").body, QUOTE_TEXT_CHARS);
  return text || null;
}

export function rowsByTaskId(rows: readonly ChatRow[]): Map<string, ChatRow> {
  const out = new Map<string, ChatRow>();
  for (const r of rows) if (r.task_id && !r._proactive && !out.has(r.task_id)) out.set(r.task_id, r);
  return out;
}
