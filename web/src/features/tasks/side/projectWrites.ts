// A project the Hub answered goes into the board's list in place (or at the
// end when new); archiving the filtered project clears that filter.
import type { Project } from "#/hub/requirements/projects";
import { patchTaskBoard, setTaskFilter, taskBoardState } from "../store/boardStore";

export function applyProject(scope: string, p: Project): void {
  const now = taskBoardState();
  if (now.scope !== scope) return;
  const list = now.projects ?? [];
  const next = list.some((x) => x.id === p.id) ? list.map((x) => (x.id === p.id ? p : x)) : [...list, p];
  patchTaskBoard(scope, { projects: next });
  if (p.archived && now.filter.project === p.id) setTaskFilter(scope, { ...now.filter, project: "" });
}
