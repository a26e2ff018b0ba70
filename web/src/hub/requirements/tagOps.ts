// Tag operations as the Hub takes them, and what one does to the catalog and
// the held tasks once the Hub accepted it. The local form is what the board
// shows when the catalog cannot be read again right after the change.
import { sortTagNames, tagColor, tagName, type TagCatalog } from "./tagCatalog";

export const MAX_MERGE_SOURCES = 50;

export type TagOp =
  | { op: "rename"; from: string; to: string }
  | { op: "merge"; from: string[]; to: string }
  | { op: "delete"; tag: string }
  | { op: "color"; tag: string; color: string | null }
  | { op: "reparent"; tag: string; parent: string | null };

// The translation key of why an op must not be sent, or null when it may.
export function checkTagOp(op: TagOp): string | null {
  switch (op.op) {
    case "rename":
      if (!tagName(op.to)) return "tagErr.invalid_tag";
      if (op.from === op.to.trim()) return "tagErr.same_tag";
      return null;
    case "merge": {
      if (!tagName(op.to)) return "tagErr.invalid_tag";
      const sources = new Set(op.from.filter((s) => s !== op.to));
      if (sources.size > MAX_MERGE_SOURCES) return "tagErr.tooManySources";
      if (sources.size === 0) return "tagErr.same_tag";
      return null;
    }
    case "color":
      return op.color === null || tagColor(op.color) ? null : "tagErr.invalid_tag_color";
    case "reparent":
      return op.parent === op.tag ? "tagErr.tag_cycle" : null;
    case "delete":
      return null;
  }
}

// The wire body; a rename or merge target goes trimmed, a colour lower-case.
export function tagOpBody(op: TagOp): Record<string, unknown> {
  switch (op.op) {
    case "rename":
      return { op: "rename", from: op.from, to: op.to.trim() };
    case "merge":
      return { op: "merge", from: [...new Set(op.from.filter((s) => s !== op.to.trim()))], to: op.to.trim() };
    case "color":
      return { op: "color", tag: op.tag, color: op.color === null ? null : op.color.toLowerCase() };
    case "reparent":
      return { op: "reparent", tag: op.tag, parent: op.parent };
    case "delete":
      return { op: "delete", tag: op.tag };
  }
}

// Source names and the name they become; delete has no target.
function renaming(op: TagOp): { sources: string[]; target: string | null } | null {
  if (op.op === "rename") return { sources: [op.from], target: op.to.trim() };
  if (op.op === "merge") return { sources: op.from.filter((s) => s !== op.to.trim()), target: op.to.trim() };
  if (op.op === "delete") return { sources: [op.tag], target: null };
  return null;
}

// A task's tags after the op: sources replaced by the target (or removed),
// duplicates collapsed. The same array comes back when nothing changed, so
// the board keeps the task's identity.
export function rewriteTaskTags(tags: readonly string[], op: TagOp): readonly string[] {
  const r = renaming(op);
  if (!r || !tags.some((t) => r.sources.includes(t))) return tags;
  const out: string[] = [];
  for (const tag of tags) {
    const next = r.sources.includes(tag) ? r.target : tag;
    if (next !== null && !out.includes(next)) out.push(next);
  }
  return out;
}

// Where the tag filter goes after the op: to the new name, cleared when its
// tag was deleted, else unchanged.
export function followTagFilter(filterTag: string, op: TagOp): string {
  const r = renaming(op);
  if (!r || !r.sources.includes(filterTag)) return filterTag;
  return r.target ?? "";
}

// The op applied to a catalog without asking the Hub again.
export function applyTagOpToCatalog(catalog: TagCatalog, op: TagOp): TagCatalog {
  const counts = new Map(catalog.counts);
  const colors = new Map(catalog.colors);
  const parents = new Map(catalog.parents);
  const depths = new Map(catalog.depths);
  const registered = new Map(catalog.registered);
  let names = new Set(catalog.tags);
  if (op.op === "color") {
    const c = op.color === null ? null : tagColor(op.color);
    if (c) colors.set(op.tag, c);
    else colors.delete(op.tag);
  } else if (op.op === "reparent") {
    if (op.parent === null) parents.delete(op.tag);
    else parents.set(op.tag, op.parent);
    // The stated depth no longer holds; the chain gives the new one.
    depths.delete(op.tag);
  } else {
    const r = renaming(op) as { sources: string[]; target: string | null };
    const target = r.target;
    let sum = target === null ? 0 : (counts.get(target) ?? 0);
    let inherited = target === null ? undefined : colors.get(target);
    for (const source of r.sources) {
      if (!names.has(source) && !counts.has(source)) continue;
      sum += counts.get(source) ?? 0;
      if (inherited === undefined) inherited = colors.get(source);
      counts.delete(source);
      colors.delete(source);
      depths.delete(source);
      registered.delete(source);
      names.delete(source);
      const above = parents.get(source);
      parents.delete(source);
      // Children of a removed tag hang under its target, or under its own
      // parent when it was deleted.
      for (const [child, parent] of [...parents]) {
        if (parent !== source) continue;
        const next = target ?? above;
        if (next === undefined || next === child) parents.delete(child);
        else parents.set(child, next);
        depths.delete(child);
      }
    }
    if (target !== null) {
      names = new Set([...names, target]);
      counts.set(target, sum);
      if (inherited !== undefined) colors.set(target, inherited);
    }
  }
  return { ...catalog, tags: sortTagNames(names), counts, colors, parents, depths, registered };
}

// A tag the Hub just created, shown at once: a parent the Hub registered
// with it joins as a root. A later catalog read replaces this.
export function addCreatedTag(
  catalog: TagCatalog,
  tag: { name: string; parentId: string | null; depth: number; parentRegistered: boolean },
): TagCatalog {
  const parents = new Map(catalog.parents);
  const depths = new Map(catalog.depths);
  const registered = new Map(catalog.registered);
  const counts = new Map(catalog.counts);
  const names = new Set([...catalog.tags, tag.name]);
  if (tag.parentId !== null) {
    parents.set(tag.name, tag.parentId);
    if (tag.parentRegistered) {
      names.add(tag.parentId);
      parents.delete(tag.parentId);
      depths.set(tag.parentId, 0);
      registered.set(tag.parentId, true);
    }
  }
  depths.set(tag.name, tag.depth - 1);
  registered.set(tag.name, true);
  if (!counts.has(tag.name)) counts.set(tag.name, 0);
  return { ...catalog, tags: sortTagNames(names), parents, depths, registered, counts };
}
