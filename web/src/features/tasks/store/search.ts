// Searching the tasks held: the query's terms, which tasks match and why,
// the ranges to highlight, and a one-letter typo suggestion.
import type { Task } from "#/hub/requirements/rows";
import { queryMatchesId } from "#/hub/requirements/values/shortId";

export const SEARCH_DEBOUNCE_MS = 120;

export const normalQuery = (q: string): string => q.normalize("NFKC").toLowerCase();

// The distinct whitespace-separated words.
export const searchTerms = (q: string): string[] => [...new Set(normalQuery(q).split(/\s+/).filter(Boolean))];

// "#12" (full-width too) as a number query.
export function seqQuery(q: string): number | null {
  const m = /^#([0-9]{1,15})$/.exec(normalQuery(q).trim());
  return m ? Number(m[1]) : null;
}

// A description as plain text: image and link markup reduced to their
// text, HTML tags removed.
export const plainDescription = (d: string): string =>
  d
    .replace(/!\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/<[^>]*>/g, "");

export interface SearchContext {
  personName(kind: string, id: string): string;
  projectName(id: string): string;
}

export type MatchKind = "seq" | "id" | "title" | "description" | "tags" | "other";

export function matchTask(task: Task, q: string, ctx: SearchContext): MatchKind | null {
  const seq = seqQuery(q);
  if (seq !== null) return task.seq === seq ? "seq" : null;
  if (queryMatchesId(q, task)) return /^#?[0-9]+$/.test(q.trim()) ? "seq" : "id";
  const terms = searchTerms(q);
  if (!terms.length) return null;
  const title = normalQuery(task.name);
  const description = normalQuery(plainDescription(task.description ?? ""));
  const tags = normalQuery((task.tags ?? []).join(" "));
  const people = [task.owner, task.agentOwner, ...(task.participants ?? [])].filter((p) => p).map((p) => ctx.personName(p!.kind, p!.id));
  const other = normalQuery([...people, task.assignee, task.projectId ? ctx.projectName(task.projectId) : ""].join(" "));
  const all = [title, description, tags, other].join("\n");
  if (!terms.every((t) => all.includes(t))) return null;
  if (terms.every((t) => title.includes(t))) return "title";
  if (terms.some((t) => description.includes(t))) return "description";
  if (terms.some((t) => tags.includes(t))) return "tags";
  return "other";
}

// Code-point ranges [start, end) of the terms in `text`, overlaps merged.
export function highlightRanges(text: string, terms: readonly string[]): Array<[number, number]> {
  const points = [...text];
  const lowered = points.map((ch) => normalQuery(ch));
  const ranges: Array<[number, number]> = [];
  for (const term of terms) {
    const want = [...term];
    for (let i = 0; i + want.length <= lowered.length; i++) {
      let ok = true;
      for (let j = 0; j < want.length && ok; j++) ok = lowered[i + j] === want[j];
      if (ok) ranges.push([i, i + want.length]);
    }
  }
  ranges.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  const merged: Array<[number, number]> = [];
  for (const r of ranges) {
    const last = merged[merged.length - 1];
    if (last && r[0] <= last[1]) last[1] = Math.max(last[1], r[1]);
    else merged.push([r[0], r[1]]);
  }
  return merged;
}

function withinOneEdit(a: string, b: string): boolean {
  if (a === b) return false;
  if (Math.abs(a.length - b.length) > 1) return false;
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) i++;
  if (a.length === b.length) return a.slice(i + 1) === b.slice(i + 1);
  return a.length > b.length ? a.slice(i + 1) === b.slice(i) : a.slice(i) === b.slice(i + 1);
}

// For a query of at most 8 words and 128 characters with one Latin word of
// 5 to 40 letters that no task holds: the query with that word replaced by
// a held word one edit away.
export function typoSuggestion(q: string, tasks: readonly Task[]): string | null {
  const terms = searchTerms(q);
  if (!terms.length || terms.length > 8 || q.length > 128) return null;
  const words = new Set<string>();
  for (const t of tasks) for (const w of normalQuery(`${t.name} ${t.description ?? ""} ${(t.tags ?? []).join(" ")}`).match(/[a-z]+/g) ?? []) words.add(w);
  const missing = terms.filter((t) => !words.has(t));
  if (missing.length !== 1 || !/^[a-z]{5,40}$/.test(missing[0])) return null;
  for (const w of words) if (withinOneEdit(missing[0], w)) return terms.map((t) => (t === missing[0] ? w : t)).join(" ");
  return null;
}
