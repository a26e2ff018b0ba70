// The new task form's draft: defaults taken from the board's filter, the
// check before sending (its message placed under the title or the due
// field), and the create input.
import type { CreateInput } from "#/hub/requirements/patch";
import type { Person } from "#/hub/requirements/rows";
import type { Column } from "#/hub/requirements/values/column";
import type { Priority } from "#/hub/requirements/values/priority";
import { draftProject } from "../side/projectRules";
import type { TaskFilter } from "../store/filterModel";
import { checkDraft } from "../store/writes";
import type { Msg } from "../texts";

export interface NewTaskForm {
  name: string;
  owner: Person | null;
  agentOwner: Person | null;
  participants: Person[];
  projectId: string | null;
  priority: Priority;
  due: string;
  tags: string[];
}

const personOfKey = (key: string): Person | null => {
  const at = key.indexOf(":");
  const kind = key.slice(0, at);
  const id = key.slice(at + 1);
  return at > 0 && id && (kind === "user" || kind === "node") ? { kind, id } : null;
};

export function formDefaults(filter: TaskFilter, projects: Parameters<typeof draftProject>[1], twoRoles: boolean, parentProject?: string | null): NewTaskForm {
  const form: NewTaskForm = { name: "", owner: null, agentOwner: null, participants: [], projectId: null, priority: "normal", due: "", tags: [] };
  const owner = filter.owners.length === 1 ? personOfKey(filter.owners[0]) : null;
  if (owner && twoRoles && owner.kind === "node") form.agentOwner = owner;
  else if (owner) form.owner = owner;
  const participant = filter.participant ? personOfKey(filter.participant) : null;
  if (participant) form.participants = [participant];
  if (filter.priorities.length === 1) form.priority = filter.priorities[0];
  form.projectId = draftProject(parentProject ?? filter.project, projects);
  return form;
}

export function formProblem(form: NewTaskForm): { field: "name" | "due"; msg: Msg } | null {
  const msg = checkDraft(form);
  if (!msg) return null;
  return { field: msg.text.startsWith("日期") ? "due" : "name", msg };
}

export function formInput(form: NewTaskForm, column: Column, parentId?: string): CreateInput {
  return {
    name: form.name,
    priority: form.priority,
    due: form.due,
    column,
    owner: form.owner,
    agentOwner: form.agentOwner,
    participants: form.participants,
    projectId: form.projectId,
    parentId: parentId ?? null,
    tags: form.tags,
  };
}
