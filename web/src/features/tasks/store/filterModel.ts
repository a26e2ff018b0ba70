// The task filter: every part combined with AND.
import type { Column } from "#/hub/requirements/values/column";
import type { Priority } from "#/hub/requirements/values/priority";

export const NO_PROJECT = "__none__";

export interface TaskFilter {
  owners: string[];
  priorities: Priority[];
  project: string;
  statuses: Column[];
  showAbandoned: boolean;
  tag: string;
  tagDescendants: string[];
  untagged: boolean;
  participant: string;
  overdue: boolean;
  topLevel: boolean;
}

export const emptyFilter = (): TaskFilter => ({
  owners: [],
  priorities: [],
  project: "",
  statuses: [],
  showAbandoned: false,
  tag: "",
  tagDescendants: [],
  untagged: false,
  participant: "",
  overdue: false,
  topLevel: false,
});

export function filterActive(f: TaskFilter): boolean {
  return !!(f.owners.length || f.priorities.length || f.project || f.statuses.length || f.tag || f.untagged || f.participant || f.overdue || f.topLevel);
}
