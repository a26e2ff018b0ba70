// Merging Hub rows into the tasks held. Unchanged rows keep their object and
// an unchanged list keeps its array, so views skip what did not change.
import { hubMs } from "#/hub/hubTime";
import type { Changes } from "#/hub/requirements/client";
import type { Task } from "#/hub/requirements/rows";

// What tells two readings of one row apart without comparing them deeply.
export const rowKey = (t: Task): string =>
  JSON.stringify([
    t.updatedAt ?? null,
    t.column,
    t.name,
    t.summary ?? false,
    t.hasDescription ?? null,
    t.checklistCount ?? null,
    t.children ?? null,
    t.archived ?? false,
    t.readOnly ?? false,
  ]);

function mergeOne(held: Task | undefined, row: Task): Task {
  if (!held) return row;
  if (rowKey(held) === rowKey(row)) return held;
  if (row.summary && held.description !== undefined && held.checklist !== undefined && (held.updatedAt ?? null) === (row.updatedAt ?? null)) {
    // A summary reading of a row held in full, at the same update time.
    const merged: Task = { ...row, description: held.description, checklist: held.checklist };
    delete merged.summary;
    delete merged.hasDescription;
    delete merged.checklistCount;
    return rowKey(merged) === rowKey(held) ? held : merged;
  }
  return row;
}

const sameArray = (a: readonly Task[], b: readonly Task[]) => a.length === b.length && a.every((t, i) => t === b[i]);

// A full list: the Hub's rows in its order, merged with what was held.
export function mergeFullList(held: Task[], rows: Task[]): Task[] {
  const byId = new Map(held.map((t) => [t.id, t]));
  const out = rows.map((row) => mergeOne(byId.get(row.id), row));
  return sameArray(out, held) ? held : out;
}

const byCreatedDesc = (a: Task, b: Task) => hubMs(b.createdAt) - hubMs(a.createdAt) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

// Every parent's {total, done} from the held subtasks, never adjusted in place.
export function recountChildren(items: Task[]): Task[] {
  const counts = new Map<string, { total: number; done: number }>();
  for (const t of items) {
    if (!t.parentId || t.archived || t.column === "abandoned") continue;
    const c = counts.get(t.parentId) ?? { total: 0, done: 0 };
    c.total++;
    if (t.column === "done") c.done++;
    counts.set(t.parentId, c);
  }
  let changed = false;
  const out = items.map((t) => {
    if (t.children === undefined && !counts.has(t.id)) return t;
    const c = counts.get(t.id) ?? { total: 0, done: 0 };
    if (t.children && t.children.total === c.total && t.children.done === c.done) return t;
    changed = true;
    return { ...t, children: c };
  });
  return changed ? out : items;
}

export function applyChanges(held: Task[], changes: Pick<Changes, "rows" | "deleted">): Task[] {
  if (!changes.rows.length && !changes.deleted.length) return held;
  const gone = new Set(changes.deleted);
  const byId = new Map(held.map((t) => [t.id, t]));
  for (const row of changes.rows) {
    if (row.archived) gone.add(row.id);
    else byId.set(row.id, mergeOne(byId.get(row.id), row));
  }
  for (const id of gone) byId.delete(id);
  const out = recountChildren([...byId.values()].sort(byCreatedDesc));
  return sameArray(out, held) ? held : out;
}

// The change cursor after a full read: the newest update (else creation)
// time among the rows, as ISO text; null when there is none.
export function cursorOf(rows: readonly Task[]): string | null {
  let best = 0;
  for (const t of rows) best = Math.max(best, hubMs(t.updatedAt || t.createdAt));
  return best > 0 ? new Date(best).toISOString() : null;
}

// A task from a write's reply takes the place of the one held.
export const replaceTask = (items: Task[], task: Task): Task[] => items.map((t) => (t.id === task.id ? task : t));
