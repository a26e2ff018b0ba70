// A Hub row of the task board turned into the task record the interface
// holds. Optional fields exist only when the row carried their key, so a Hub
// without a feature can be told from an empty value.
import { RequirementsHubError } from "./errors";
import { readChecklist, type ChecklistItem } from "./values/checklist";
import { readColumn, type Column } from "./values/column";
import { normalDue } from "./values/due";
import { readIssues, type IssueLink } from "./values/issues";
import { readPriority, type Priority } from "./values/priority";
import { readTags } from "./values/tags";
import { cutCodePoints } from "./values/text";

export const NAME_MAX = 80;

export interface Person {
  kind: "user" | "node";
  id: string;
}

export interface CountPair {
  total: number;
  done: number;
}

export interface LastEvent {
  type: string;
  field: string | null;
  actor: Person | null;
  actorName: string | null;
  at: string;
  summary: string | null;
}

export interface LateReply {
  id: string;
  status: string;
  result: string;
  createdAt: string;
}

export interface Task {
  id: string;
  name: string;
  priority: Priority;
  assignee: string;
  due: string;
  column: Column;
  createdAt: string;
  updatedAt?: string | null;
  updatedBy?: Person | null;
  completedBy?: Person | null;
  lastEvent?: LastEvent | null;
  issues?: IssueLink[];
  tags?: string[];
  owner?: Person | null;
  participants?: Person[];
  agentOwner?: Person | null;
  description?: string;
  start?: string;
  checklist?: ChecklistItem[];
  summary?: true;
  hasDescription?: boolean;
  checklistCount?: CountPair;
  projectId?: string | null;
  parentId?: string | null;
  children?: CountPair;
  externalRef?: string | null;
  externalUrl?: string | null;
  lateReplies?: LateReply[];
  seq?: number | null;
  readOnly?: true;
  editFields?: Array<"column" | "checklist">;
  completedAt?: string | null;
  completedAtApprox?: boolean;
  archived?: true;
}

type Row = Record<string, unknown>;
const has = (o: Row, k: string) => Object.prototype.hasOwnProperty.call(o, k);
const str = (v: unknown): string => (typeof v === "string" ? v : "");
const nonEmptyOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

export const personKey = (p: Person | null | undefined): string => (p ? `${p.kind}:${p.id}` : "");

export function readPerson(v: unknown): Person | null {
  if (!v || typeof v !== "object") return null;
  const o = v as Row;
  if ((o.kind !== "user" && o.kind !== "node") || typeof o.id !== "string" || !o.id.trim()) return null;
  return { kind: o.kind, id: o.id };
}

export function readCountPair(v: unknown): CountPair {
  const o = (v && typeof v === "object" ? v : {}) as Row;
  const floor = (n: unknown) => (typeof n === "number" && Number.isFinite(n) && n >= 0 ? Math.floor(n) : 0);
  const total = floor(o.total);
  return { total, done: Math.min(floor(o.done), total) };
}

function readLastEvent(v: unknown): LastEvent | null {
  if (!v || typeof v !== "object") return null;
  const o = v as Row;
  if (typeof o.type !== "string" || !o.type || typeof o.at !== "string" || Number.isNaN(Date.parse(o.at))) return null;
  const actorRow = o.actor && typeof o.actor === "object" ? (o.actor as Row) : null;
  const name = actorRow && typeof actorRow.display_name === "string" ? actorRow.display_name.trim() : "";
  return {
    type: o.type,
    field: nonEmptyOrNull(o.field),
    actor: readPerson(o.actor),
    actorName: name || null,
    at: o.at,
    summary: nonEmptyOrNull(o.summary),
  };
}

// Owner and participants come together or not at all; a Hub that sends one
// without the other, or malformed people, is an error for the whole read.
function readPeople(row: Row): { owner: Person | null; participants: Person[] } | null {
  if (!has(row, "owner") && !has(row, "participants")) return null;
  if (!has(row, "owner") || !has(row, "participants")) throw new RequirementsHubError("请升级 Hub 以支持负责人和参与人", 501);
  if (!Array.isArray(row.participants)) throw new RequirementsHubError("参与人格式错误", 502);
  const bad = () => new RequirementsHubError("成员身份格式错误", 502);
  let owner: Person | null = null;
  if (row.owner !== null && row.owner !== undefined) {
    owner = readPerson(row.owner);
    if (!owner) throw bad();
  }
  const participants: Person[] = [];
  for (const raw of row.participants) {
    const p = readPerson(raw);
    if (!p) throw bad();
    if (!participants.some((q) => personKey(q) === personKey(p))) participants.push(p);
  }
  return { owner, participants };
}

const safeUrl = (v: unknown): string | null => {
  if (typeof v !== "string") return null;
  try {
    const p = new URL(v).protocol;
    return p === "http:" || p === "https:" ? v : null;
  } catch {
    return null;
  }
};

// null for a row the board skips; throws only for the people rule.
export function readRequirementRow(value: unknown): Task | null {
  if (!value || typeof value !== "object") return null;
  const row = value as Row;
  if (typeof row.id !== "string" || !row.id) return null;
  const name = cutCodePoints(str(row.name).trim(), NAME_MAX);
  if (!name) return null;
  const task: Task = {
    id: row.id,
    name,
    priority: readPriority(row.priority),
    assignee: cutCodePoints(str(row.assignee).trim(), NAME_MAX),
    due: normalDue(row.due),
    column: readColumn(row.column),
    createdAt: str(row.createdAt),
  };
  if (has(row, "updatedAt") || has(row, "updated_at")) task.updatedAt = nonEmptyOrNull(row.updatedAt ?? row.updated_at);
  if (has(row, "updated_by")) task.updatedBy = readPerson(row.updated_by);
  if (has(row, "completed_by")) task.completedBy = readPerson(row.completed_by);
  if (has(row, "last_event")) task.lastEvent = readLastEvent(row.last_event);
  if (has(row, "issues")) {
    const issues = readIssues(row.issues);
    if (issues) task.issues = issues;
  }
  if (has(row, "tags")) task.tags = readTags(row.tags) ?? [];
  const people = readPeople(row);
  if (people) {
    task.owner = people.owner;
    task.participants = people.participants;
  }
  if (has(row, "agent_owner")) {
    const agent = readPerson(row.agent_owner);
    task.agentOwner = agent?.kind === "node" ? agent : null;
  }
  if (typeof row.description === "string") task.description = row.description;
  if (has(row, "start")) task.start = normalDue(row.start);
  const checklist = readChecklist(row.checklist);
  if (checklist) task.checklist = checklist;
  else if (row.checklist_count && typeof row.checklist_count === "object") {
    task.summary = true;
    task.hasDescription = row.has_description === true;
    task.checklistCount = readCountPair(row.checklist_count);
  }
  if (has(row, "project_id")) task.projectId = nonEmptyOrNull(row.project_id);
  if (has(row, "parent_id")) task.parentId = nonEmptyOrNull(row.parent_id);
  if (has(row, "children")) task.children = readCountPair(row.children);
  if (has(row, "external_ref")) task.externalRef = nonEmptyOrNull(row.external_ref);
  if (has(row, "external_url")) task.externalUrl = safeUrl(row.external_url);
  if (Array.isArray(row.late_replies)) {
    task.lateReplies = row.late_replies
      .filter((r): r is Row => !!r && typeof r === "object" && typeof (r as Row).late_reply_id === "string" && (r as Row).late_reply_id !== "")
      .map((r) => ({ id: r.late_reply_id as string, status: str(r.status), result: str(r.result), createdAt: str(r.created_at) }));
  }
  if (has(row, "seq")) task.seq = Number.isSafeInteger(row.seq) && (row.seq as number) > 0 ? (row.seq as number) : null;
  const can = row.viewer_can && typeof row.viewer_can === "object" ? (row.viewer_can as Row) : null;
  if (can && can.edit === false) {
    task.readOnly = true;
    const fields = Array.isArray(can.edit_fields) ? can.edit_fields : [];
    task.editFields = (["column", "checklist"] as const).filter((f) => fields.includes(f));
  }
  if (has(row, "completedAt")) {
    task.completedAt = nonEmptyOrNull(row.completedAt);
    task.completedAtApprox = row.completedAtApprox === true;
  }
  if (row.archived === true) task.archived = true;
  return task;
}

// Reads a list, skipping malformed rows; `archived` flags every row.
export function readRequirementRows(rows: unknown, archived = false): Task[] {
  if (!Array.isArray(rows)) return [];
  const out: Task[] = [];
  for (const raw of rows) {
    const task = readRequirementRow(raw);
    if (!task) continue;
    if (archived || (raw as Row).archived === true) task.archived = true;
    out.push(task);
  }
  return out;
}

export const hasDetails = (t: Task): boolean => t.description !== undefined && t.checklist !== undefined;
export const needsFullText = (t: Task): boolean => t.summary === true && !hasDetails(t);
