// What every task view is given by the task screen: the filtered, searched
// tasks in board order, the context to name them, and the board's write
// paths. Views never call the Hub themselves.
import type { IssueLink } from "#/hub/requirements/values/issues";
import type { RequirementPerson } from "#/hub/requirements/people";
import type { Project } from "#/hub/requirements/projects";
import { personKey, type Person, type Task } from "#/hub/requirements/rows";
import type { Column } from "#/hub/requirements/values/column";
import type { Priority } from "#/hub/requirements/values/priority";

// One in-place edit of a list cell.
export type CellChange =
  | { field: "title"; value: string }
  | { field: "due"; value: string }
  | { field: "priority"; value: Priority }
  | { field: "status"; value: Column }
  | { field: "project"; value: string | null }
  | { field: "owner"; value: Person | null }
  | { field: "participants"; value: Person[] }
  | { field: "tags"; value: string[] }
  | { field: "issues"; value: IssueLink[] };

export interface ViewProps {
  tasks: readonly Task[];
  // Every task the board holds, archived ones included, for the dashboard.
  allTasks: readonly Task[];
  now: Date;
  projects: readonly Project[] | null;
  people: readonly RequirementPerson[];
  capabilities: readonly string[];
  truncated: boolean;
  projectFilter: string | null;
  onOpen(task: Task): void;
  // A new due through the board's edit path; false when it was not saved.
  onDue(task: Task, due: string): Promise<boolean>;
  // A cell edit through the board's write paths, rolled back there on failure.
  onCell(task: Task, change: CellChange): Promise<boolean>;
  // For the people cells' picker.
  meId?: string | null;
  networkId?: string;
  twoRoles?: boolean;
  // The phone layout, where some views take another form.
  phone?: boolean;
}

export function personNamer(people: readonly RequirementPerson[]): (p: Person | null | undefined) => string {
  const names = new Map(people.map((p) => [personKey(p), p.displayName || p.name]));
  return (p) => (p ? (names.get(personKey(p)) ?? p.id) : "");
}
