// The tag field: what a typed tag adds, and which known tags it suggests.
import type { Task } from "#/hub/requirements/rows";
import { MAX_TAGS, readTags } from "#/hub/requirements/values/tags";
import { localeOrder } from "#/hub/localeOrder";

export const TAG_SUGGESTIONS = 8;

export type TagAdd = { ok: true; tags: string[] } | { ok: false; reason: "invalid" | "full" | "present" };

export function addTag(current: readonly string[], typed: string): TagAdd {
  const one = readTags([typed]);
  if (!one || !one.length) return { ok: false, reason: "invalid" };
  if (current.includes(one[0])) return { ok: false, reason: "present" };
  if (current.length >= MAX_TAGS) return { ok: false, reason: "full" };
  return { ok: true, tags: [...current, one[0]] };
}

// Known tags (the catalogue and the board's own) not on the task, those
// starting with the text first, then those containing it; the most used
// first within each, then by collation.
export function tagSuggestions(typed: string, current: readonly string[], catalog: readonly string[], items: readonly Task[]): string[] {
  const q = typed.trim().toLocaleLowerCase();
  const uses = new Map<string, number>();
  for (const tag of catalog) uses.set(tag, uses.get(tag) ?? 0);
  for (const t of items) for (const tag of t.tags ?? []) uses.set(tag, (uses.get(tag) ?? 0) + 1);
  const rank = (tag: string) => {
    const low = tag.toLocaleLowerCase();
    return !q ? 0 : low.startsWith(q) ? 0 : low.includes(q) ? 1 : 2;
  };
  return [...uses.keys()]
    .filter((tag) => !current.includes(tag) && rank(tag) < 2)
    .sort((a, b) => rank(a) - rank(b) || uses.get(b)! - uses.get(a)! || localeOrder.compare(a, b))
    .slice(0, TAG_SUGGESTIONS);
}
