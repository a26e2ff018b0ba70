// Selecting cards with the pointer: Ctrl/Cmd toggles one, Shift adds the
// range from the anchor in the shown order (only the clicked one without an
// anchor).
export interface Selection {
  ids: ReadonlySet<string>;
  anchor: string | null;
}

export const NO_SELECTION: Selection = { ids: new Set(), anchor: null };

export function selectionClick(sel: Selection, id: string, order: readonly string[], keys: { toggle: boolean; range: boolean }): Selection {
  if (keys.range) {
    const from = sel.anchor === null ? -1 : order.indexOf(sel.anchor);
    const to = order.indexOf(id);
    if (from < 0 || to < 0) return { ids: new Set([...sel.ids, id]), anchor: id };
    const [a, b] = from < to ? [from, to] : [to, from];
    return { ids: new Set([...sel.ids, ...order.slice(a, b + 1)]), anchor: sel.anchor };
  }
  if (keys.toggle) {
    const ids = new Set(sel.ids);
    if (!ids.delete(id)) ids.add(id);
    return { ids, anchor: id };
  }
  return sel;
}

// Only tasks that still exist stay selected.
export function pruneSelection(sel: Selection, existing: ReadonlySet<string>): Selection {
  const ids = [...sel.ids].filter((id) => existing.has(id));
  if (ids.length === sel.ids.size) return sel;
  return { ids: new Set(ids), anchor: sel.anchor && existing.has(sel.anchor) ? sel.anchor : null };
}

export interface BulkResult {
  done: number;
  failed: string[];
}

// One task at a time, so that the Hub sees the writes in order and the bar
// can count them.
export async function runBulk(ids: readonly string[], change: (id: string) => Promise<boolean>, progress: (done: number, total: number) => void): Promise<BulkResult> {
  const failed: string[] = [];
  let done = 0;
  progress(0, ids.length);
  for (const id of ids) {
    const ok = await change(id).catch(() => false);
    if (ok) done++;
    else failed.push(id);
    progress(done + failed.length, ids.length);
  }
  return { done, failed };
}
