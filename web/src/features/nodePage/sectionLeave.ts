// A section holding work the user would lose (the rules editor's unsaved
// text) says so here; the page asks before it switches away.
type Guard = () => boolean;
let guard: Guard | null = null;

export function setSectionLeaveGuard(unsaved: Guard): () => void {
  guard = unsaved;
  return () => {
    if (guard === unsaved) guard = null;
  };
}

export const sectionHasUnsavedWork = (): boolean => guard?.() === true;
