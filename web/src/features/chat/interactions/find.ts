// Finding text in the conversation: every word of the query must occur; the
// hit shows a snippet around the first word's first match.
import { safeCut, safeStart } from "./cut";

export const SNIPPET_SIDE = 24;
export const FIND_HIGHLIGHT_MS = 2000;
export const FIND_MAX_OLDER_PAGES = 5;

// Lower case without the locale: the same words match in every interface language.
export function normalizeQuery(query: string): string[] {
  const trimmed = query.trim();
  return trimmed ? trimmed.toLowerCase().split(/\s+/) : [];
}

export function makeSnippet(text: string, words: readonly string[]): string {
  const flat = text.replace(/\s+/g, " ");
  const at = words.length ? flat.toLowerCase().indexOf(words[0]) : -1;
  if (at < 0) return flat.length > SNIPPET_SIDE * 2 ? flat.slice(0, safeCut(flat, SNIPPET_SIDE * 2)) + "…" : flat;
  const start = safeStart(flat, Math.max(0, at - SNIPPET_SIDE));
  const end = safeCut(flat, Math.min(flat.length, at + words[0].length + SNIPPET_SIDE));
  return (start > 0 ? "…" : "") + flat.slice(start, end) + (end < flat.length ? "…" : "");
}

export interface SearchItem {
  key: string;
  text: string;
}

export interface SearchHit {
  key: string;
  snippet: string;
}

export function searchItems(items: readonly SearchItem[], words: readonly string[]): SearchHit[] {
  if (!words.length) return [];
  const out: SearchHit[] = [];
  for (const item of items) {
    const lower = item.text.toLowerCase();
    if (words.every((w) => lower.includes(w))) out.push({ key: item.key, snippet: makeSnippet(item.text, words) });
  }
  return out;
}

// Hits are ordered newest first; "older" walks forward in that order.
export function stepHit(index: number, count: number, direction: "older" | "newer"): number {
  if (count <= 0) return -1;
  if (index < 0) return 0;
  return direction === "older" ? (index + 1) % count : (index - 1 + count) % count;
}

export const matchCountLabel = (index: number, count: number): string => (count === 0 ? "0 条" : `${index + 1}/${count}`);

// One budget of older pages per query; a new query starts a new budget.
export interface OlderBudget {
  query: string;
  used: number;
}

export function shouldLoadOlderForSearch(hits: number, hasOlder: boolean, loading: boolean, budget: OlderBudget, query: string): boolean {
  if (hits > 0 || !hasOlder || loading || !query) return false;
  return budget.query !== query || budget.used < FIND_MAX_OLDER_PAGES;
}

export function spendOlderBudget(budget: OlderBudget, query: string): OlderBudget {
  return budget.query === query ? { query, used: budget.used + 1 } : { query, used: 1 };
}

export const isHighlighted = (key: string, highlight: { key: string; until: number } | null, now: number): boolean =>
  Boolean(highlight && highlight.key === key && now < highlight.until);
