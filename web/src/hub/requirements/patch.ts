// What an edit sends and whether the Hub's reply took it.
import { personKey, type Person, type Task } from "./rows";
import { normalDescription, type ChecklistItem } from "./values/checklist";
import { issuePageUrl, parseIssueUrl } from "./values/issues";
import type { Priority } from "./values/priority";

export interface RequirementPatch {
  name?: string;
  priority?: Priority;
  due?: string;
  start?: string;
  column?: string;
  archived?: boolean;
  owner?: Person | null;
  agent_owner?: Person | null;
  participants?: Person[];
  description?: string;
  checklist?: Array<Partial<ChecklistItem>>;
  tags?: string[];
  issues?: Array<{ url: string; title?: string }>;
  project_id?: string | null;
  parent_id?: string | null;
}

export interface TaskDraft {
  name: string;
  priority: Priority;
  due: string;
  start?: string;
  owner?: Person | null;
  agentOwner?: Person | null;
  participants?: Person[];
  description?: string;
  projectId?: string | null;
  parentId?: string | null;
  tags?: string[];
  column?: string;
}

const samePerson = (a: Person | null | undefined, b: Person | null | undefined) => personKey(a) === personKey(b);
const asPerson = (p: Person | null | undefined): Person | null => (p ? { kind: p.kind, id: p.id } : null);

// Only what changed, and only the fields this task's Hub knows; null when
// nothing changed.
export function editPatch(task: Task, draft: TaskDraft): RequirementPatch | null {
  const patch: RequirementPatch = {};
  const name = draft.name.trim();
  if (name !== task.name) patch.name = name;
  if (draft.priority !== task.priority) patch.priority = draft.priority;
  const due = draft.due.trim();
  if (due !== task.due) patch.due = due;
  if (task.start !== undefined && draft.start !== undefined && draft.start.trim() !== task.start) patch.start = draft.start.trim();
  if (task.owner !== undefined && draft.owner !== undefined && !samePerson(draft.owner, task.owner)) patch.owner = asPerson(draft.owner);
  if (task.agentOwner !== undefined && draft.agentOwner !== undefined && !samePerson(draft.agentOwner, task.agentOwner))
    patch.agent_owner = asPerson(draft.agentOwner);
  if (task.description !== undefined && draft.description !== undefined) {
    const d = normalDescription(draft.description);
    if (d !== task.description) patch.description = d;
  }
  if (task.projectId !== undefined && draft.projectId !== undefined && (draft.projectId || null) !== task.projectId)
    patch.project_id = draft.projectId || null;
  if (task.parentId !== undefined && draft.parentId !== undefined && (draft.parentId || null) !== task.parentId)
    patch.parent_id = draft.parentId || null;
  return Object.keys(patch).length ? patch : null;
}

const sameList = <T>(a: readonly T[], b: readonly T[]) => a.length === b.length && a.every((v, i) => v === b[i]);
const urlOf = (u: string) => {
  const i = parseIssueUrl(u);
  return i ? issuePageUrl(i) : u;
};

// Whether the Hub's task shows every field the patch sent.
export function patchApplied(patch: RequirementPatch, task: Task): boolean {
  if (patch.tags && !sameList(patch.tags, task.tags ?? [])) return false;
  if (patch.issues && !sameList(patch.issues.map((i) => urlOf(i.url)), (task.issues ?? []).map(issuePageUrl))) return false;
  if (patch.name !== undefined && patch.name !== task.name) return false;
  if (patch.priority !== undefined && patch.priority !== task.priority) return false;
  if (patch.due !== undefined && patch.due !== task.due) return false;
  if (patch.start !== undefined && patch.start !== (task.start ?? "")) return false;
  if (patch.owner !== undefined && !samePerson(patch.owner, task.owner)) return false;
  if (patch.agent_owner !== undefined && !samePerson(patch.agent_owner, task.agentOwner)) return false;
  if (patch.description !== undefined && patch.description !== (task.description ?? "")) return false;
  if (patch.project_id !== undefined && (patch.project_id ?? null) !== (task.projectId ?? null)) return false;
  if (patch.parent_id !== undefined && (patch.parent_id ?? null) !== (task.parentId ?? null)) return false;
  if (patch.checklist) {
    const sent = patch.checklist.map((c) => c.id).filter((id): id is string => typeof id === "string");
    if (!sameList(sent, (task.checklist ?? []).map((c) => c.id))) return false;
  }
  return true;
}

export interface CreateInput extends TaskDraft {
  assignee?: string;
  clientId?: string;
  checklist?: string[];
}

export function createRequirementBody(input: CreateInput, networkId?: string): Record<string, unknown> {
  const body: Record<string, unknown> = { name: input.name.trim() };
  if (input.description) body.description = normalDescription(input.description);
  if (input.checklist?.length) body.checklist = input.checklist.map((text) => ({ text, done: false }));
  body.priority = input.priority;
  body.assignee = input.assignee ?? "";
  body.due = input.due.trim();
  body.column = input.column ?? "pool";
  if (input.clientId) body.client_id = input.clientId;
  if (networkId) body.network_id = networkId;
  if (input.owner) body.owner = asPerson(input.owner);
  if (input.agentOwner) body.agent_owner = asPerson(input.agentOwner);
  if (input.participants?.length) body.participants = input.participants.map(asPerson);
  if (input.projectId) body.project_id = input.projectId;
  if (input.parentId) body.parent_id = input.parentId;
  if (input.tags?.length) body.tags = input.tags;
  return body;
}
