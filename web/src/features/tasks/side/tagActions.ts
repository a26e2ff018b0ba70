// What the board does once the Hub accepted a tag op or a new tag. The write
// generation moves first, so a refresh already on its way cannot bring the
// old names back onto the cards.
import { tagChildren, tagSubtree, type TagCatalog } from "#/hub/requirements/tagCatalog";
import { addCreatedTag, applyTagOpToCatalog, followTagFilter, rewriteTaskTags, type TagOp } from "#/hub/requirements/tagOps";
import type { CreatedTag } from "#/hub/requirements/tags";

export interface TagBoard<T extends { tags?: string[] }> {
  bumpWriteGeneration(): void;
  updateItems(fn: (items: T[]) => T[]): void;
  filterTag(): string;
  // `descendants`: the tags below it, which the filter takes along.
  setFilterTag(tag: string, descendants: string[]): void;
  catalog(): TagCatalog | null;
  setCatalog(catalog: TagCatalog): void;
  reloadCatalog(): Promise<TagCatalog | null>;
}

export const descendantsOf = (catalog: TagCatalog | null, tag: string): string[] =>
  catalog ? [...tagSubtree(tagChildren(catalog), tag)].filter((t) => t !== tag) : [];

export async function afterTagOp<T extends { tags?: string[] }>(board: TagBoard<T>, op: TagOp): Promise<void> {
  board.bumpWriteGeneration();
  board.updateItems((items) => {
    let changed = false;
    const next = items.map((task) => {
      if (!task.tags) return task;
      const tags = rewriteTaskTags(task.tags, op);
      if (tags === task.tags) return task;
      changed = true;
      return { ...task, tags: [...tags] };
    });
    return changed ? next : items;
  });
  const before = board.filterTag();
  const fresh = await board.reloadCatalog();
  const held = board.catalog();
  const catalog = fresh ?? (held ? applyTagOpToCatalog(held, op) : null);
  if (catalog) board.setCatalog(catalog);
  const after = followTagFilter(before, op);
  if (after !== before) board.setFilterTag(after, descendantsOf(catalog, after));
}

// A new tag shows at once and the board filters by it; a reloaded catalog
// replaces the local one only when it already holds the tag as registered.
export async function afterTagCreated<T extends { tags?: string[] }>(board: TagBoard<T>, tag: CreatedTag): Promise<void> {
  const held = board.catalog();
  if (held) board.setCatalog(addCreatedTag(held, tag));
  board.setFilterTag(tag.name, []);
  const fresh = await board.reloadCatalog();
  if (fresh && fresh.tags.includes(tag.name) && fresh.registered.get(tag.name) !== false) board.setCatalog(fresh);
}

// The merge the selection asks for: every other selected tag into the
// target (the first selected unless one was picked), and the most tasks it
// can touch, for the confirmation.
export function mergePlan(selected: readonly string[], target: string, usage: (tag: string) => number): { from: string[]; to: string; tasks: number } | null {
  if (selected.length < 2) return null;
  const to = selected.includes(target) ? target : selected[0];
  return { from: selected.filter((n) => n !== to), to, tasks: selected.reduce((sum, n) => sum + usage(n), 0) };
}
