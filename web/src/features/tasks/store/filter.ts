// Whether a task passes the board's filter.
import { personKey, type Task } from "#/hub/requirements/rows";
import { dueMarker } from "#/hub/requirements/values/due";
import type { Project } from "#/hub/requirements/projects";
import { NO_PROJECT, type TaskFilter } from "./filterModel";

// A project and every project below it (cycles stop the walk).
export function projectDescendants(projects: readonly Project[] | null, rootId: string): Set<string> {
  const out = new Set<string>([rootId]);
  if (!projects) return out;
  let grew = true;
  while (grew) {
    grew = false;
    for (const p of projects) {
      if (p.parentId && out.has(p.parentId) && !out.has(p.id)) {
        out.add(p.id);
        grew = true;
      }
    }
  }
  return out;
}

export interface FilterContext {
  now: Date;
  projects: readonly Project[] | null;
}

export const abandonedShown = (f: TaskFilter): boolean => f.showAbandoned || f.statuses.includes("abandoned");

export function taskFilter(f: TaskFilter, ctx: FilterContext): (t: Task) => boolean {
  const projectSet = f.project && f.project !== NO_PROJECT ? projectDescendants(ctx.projects, f.project) : null;
  const tags = f.tag ? new Set([f.tag, ...f.tagDescendants]) : null;
  return (t) => {
    if (f.owners.length) {
      const keys = [t.owner, t.agentOwner].filter((p) => p).map(personKey);
      if (!(keys.length ? keys.some((k) => f.owners.includes(k)) : f.owners.includes("none"))) return false;
    }
    if (f.priorities.length && !f.priorities.includes(t.priority)) return false;
    if (f.project === NO_PROJECT && t.projectId) return false;
    if (projectSet && !(t.projectId && projectSet.has(t.projectId))) return false;
    if (f.statuses.length && !f.statuses.includes(t.column)) return false;
    if (t.column === "abandoned" && !abandonedShown(f)) return false;
    if (tags && !(t.tags ?? []).some((x) => tags.has(x))) return false;
    if (f.untagged && (t.tags ?? []).length > 0) return false;
    if (f.participant && !(t.participants ?? []).some((p) => personKey(p) === f.participant)) return false;
    if (f.overdue && dueMarker(t.due, ctx.now, t.archived === true || t.column === "done" || t.column === "abandoned")?.kind !== "overdue") return false;
    if (f.topLevel && t.parentId) return false;
    return true;
  };
}
