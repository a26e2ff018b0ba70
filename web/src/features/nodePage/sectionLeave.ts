// A section holding work the user would lose (the rules editor's unsaved
// text) says so here; the page asks before it switches sections, and the
// shell asks through the page before it navigates away from it.
import type { ScreenState } from "#/features/shell/screenState";

type Guard = () => boolean;
type Prompt = (proceed: () => void) => void;
let guard: Guard | null = null;
let prompt: Prompt | null = null;

export function setSectionLeaveGuard(unsaved: Guard): () => void {
  guard = unsaved;
  return () => {
    if (guard === unsaved) guard = null;
  };
}

export const sectionHasUnsavedWork = (): boolean => guard?.() === true;

// The node page asks the user; `proceed` runs only once they chose to leave.
export function setLeavePrompt(ask: Prompt): () => void {
  prompt = ask;
  return () => {
    if (prompt === ask) prompt = null;
  };
}

// Runs `proceed` at once, or after the user confirmed leaving unsaved work.
// Without a page to ask through (nothing shown that could be lost) it goes.
export function leaveWhenConfirmed(proceed: () => void): void {
  if (prompt && sectionHasUnsavedWork()) prompt(proceed);
  else proceed();
}

const isNodePage = (s: ScreenState): s is Extract<ScreenState, { name: "nodeInfo" | "nodeDetail" }> => s.name === "nodeInfo" || s.name === "nodeDetail";

// Whether going from one screen to the next unmounts the node page: the same
// page of the same agent stays (it is keyed by the alias), anything else goes.
export function leavesNodePage(from: ScreenState, to: ScreenState): boolean {
  if (!isNodePage(from)) return false;
  return !(isNodePage(to) && to.name === from.name && to.alias === from.alias);
}
