// Selection mode over a conversation's rows and the rows deleted from this
// view. A row is known by its local send id and by its Hub task id: a
// deleted row stays away when the Hub's copy of it replaces the local one.
import type { ChatRow } from "../model/chatRow";

export const selectableKey = (row: ChatRow): string | null => row._localId || row.task_id || null;

const idsOf = (row: ChatRow): string[] => [row._localId, row.task_id].filter((v): v is string => Boolean(v));

export interface Selection {
  on: boolean;
  keys: readonly string[];
}

export const NO_SELECTION: Selection = { on: false, keys: [] };

export const startSelection = (key: string | null): Selection => ({ on: true, keys: key ? [key] : [] });

export function toggleSelection(s: Selection, key: string): Selection {
  if (!s.on) return s;
  return { on: true, keys: s.keys.includes(key) ? s.keys.filter((k) => k !== key) : [...s.keys, key] };
}

// Every id of the chosen rows, so that the row stays hidden under either.
export function idsToHide(rows: readonly ChatRow[], keys: readonly string[]): string[] {
  const chosen = new Set(keys);
  return rows.filter((r) => idsOf(r).some((id) => chosen.has(id))).flatMap(idsOf);
}

// The same array when nothing is hidden: the rows below are memoised on it.
export function withoutHidden<R extends ChatRow>(rows: R[], hidden: ReadonlySet<string>): R[] {
  if (hidden.size === 0) return rows;
  const kept = rows.filter((r) => !idsOf(r).some((id) => hidden.has(id)));
  return kept.length === rows.length ? rows : kept;
}

// Selected rows in the conversation's order, oldest first, for forwarding.
export function selectedInOrder<R extends ChatRow>(rows: readonly R[], keys: readonly string[]): R[] {
  const chosen = new Set(keys);
  return rows.filter((r) => idsOf(r).some((id) => chosen.has(id))).reverse();
}
