// Bringing a given task into view, growing the loaded page when it is older.
export const FOCUS_PAGE_STEP = 100;
export const FOCUS_MAX_LIMIT = 200;

export type FocusStep = { kind: "scroll" } | { kind: "wait" } | { kind: "grow"; size: number } | { kind: "giveUp" };

export function nextFocusStep(s: { loaded: boolean; loading: boolean; found: boolean; hasOlder: boolean; pageSize: number }): FocusStep {
  if (s.found) return { kind: "scroll" };
  if (!s.loaded || s.loading) return { kind: "wait" };
  if (s.hasOlder && s.pageSize < FOCUS_MAX_LIMIT) return { kind: "grow", size: Math.min(FOCUS_MAX_LIMIT, s.pageSize + FOCUS_PAGE_STEP) };
  return { kind: "giveUp" };
}
