// The folded "more" section (start, parent, issues): whether it is open,
// kept across openings, and the one-line summary it shows while folded.
import { issueCount } from "#/hub/requirements/values/issues";
import type { Task } from "#/hub/requirements/rows";

export const MORE_OPEN_KEY = "task_detail_more_open_v1";

export const readMoreOpen = (stored: string | null): boolean => stored === "1";

export interface MoreSummary {
  start: string | null;
  parent: string | null;
  issues: number;
}

export function moreSummary(task: Task, parentName: string | null): MoreSummary {
  return {
    start: task.start ? task.start.slice(0, 10) : null,
    parent: task.parentId ? parentName ?? task.parentId : null,
    issues: issueCount(task.issues, task.externalUrl),
  };
}
