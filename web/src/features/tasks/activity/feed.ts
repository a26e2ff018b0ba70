// The activity feed's rules: which type an event filters under, which
// changes share a row, how each reads, and the window the reads keep.
import { personKey, type Person } from "#/hub/requirements/rows";
import { compareEvents, mergeEvents, sortedEvents, type EventsReply, type TaskEvent } from "./events";

export const ACTIVITY_WINDOW_MS = 7 * 24 * 3600 * 1000;
export const ACTIVITY_LIMIT = 500;
export const ACTIVITY_REFRESH_MS = 20000;
export const COLLAPSE_MS = 300000;

export type ActivityType = "created" | "comment" | "title" | "status" | "done" | "people" | "schedule" | "tags" | "checklist" | "project" | "archive";
export const ACTIVITY_TYPES: readonly ActivityType[] = ["created", "comment", "title", "status", "done", "people", "schedule", "tags", "checklist", "project", "archive"];

const FIELD_TYPE: Readonly<Record<string, ActivityType>> = {
  name: "title",
  title: "title",
  description: "title",
  owner: "people",
  agent_owner: "people",
  participants: "people",
  assignee: "people",
  due: "schedule",
  start: "schedule",
  priority: "schedule",
  tags: "tags",
  checklist: "checklist",
  checklist_item: "checklist",
  project: "project",
  project_id: "project",
  parent: "project",
  parent_id: "project",
};

export function activityType(e: TaskEvent): ActivityType {
  if (e.kind === "created" || e.kind === "comment") return e.kind;
  if (e.kind === "deleted") return "archive";
  if (e.field === "column") return e.new === "done" ? "done" : "status";
  return (e.field && FIELD_TYPE[e.field]) || "archive";
}

// The field's name in the `act.f` family.
const FIELD_NAME: Readonly<Record<string, string>> = {
  column: "状态",
  name: "标题",
  title: "标题",
  priority: "优先级",
  due: "预计完成",
  start: "开始",
  assignee: "负责人(旧)",
  owner: "负责人",
  agent_owner: "负责 Agent",
  participants: "参与人",
  tags: "标签",
  checklist: "检查项",
  checklist_item: "检查项",
  description: "描述",
  project: "项目",
  project_id: "项目",
  parent: "父任务",
  parent_id: "父任务",
  archived: "归档",
};
export const fieldName = (field: string | null): string => (field && FIELD_NAME[field]) || "其他";

export interface ActivityRow {
  key: string;
  events: TaskEvent[];
  // A row of several collapsed changes.
  collapsed: boolean;
}

const actorKey = (p: Person | null) => personKey(p) || "?";

// Rows from events in the feed's order, newest first. A change joins the row
// above when that row is changes by the same actor on the same task and the
// row's newest event is at most five minutes later, so no row spans more.
export function collapseRows(events: readonly TaskEvent[]): ActivityRow[] {
  const rows: ActivityRow[] = [];
  for (const e of events) {
    const above = rows[rows.length - 1];
    const head = above?.events[0];
    if (
      above &&
      head &&
      e.kind === "changed" &&
      head.kind === "changed" &&
      head.requirementId === e.requirementId &&
      actorKey(head.actor) === actorKey(e.actor) &&
      head.atMs - e.atMs <= COLLAPSE_MS
    ) {
      above.events.push(e);
      above.collapsed = true;
      continue;
    }
    rows.push({ key: e.id, events: [e], collapsed: false });
  }
  return rows;
}

// "标题 ×2、状态": the fields of a collapsed row with their counts.
export function fieldSummary(events: readonly TaskEvent[]): Array<{ name: string; count: number }> {
  const counts = new Map<string, number>();
  for (const e of events) {
    const name = fieldName(e.field);
    counts.set(name, (counts.get(name) ?? 0) + 1);
  }
  return [...counts].map(([name, count]) => ({ name, count }));
}

// What one event says, as parts the view renders as text: never markup.
export type Described =
  | { kind: "text"; text: string }
  | { kind: "comment"; text: string }
  | { kind: "column"; text: string; to: string | null }
  | { kind: "value"; field: string; from: string | null; to: string | null; quoted: boolean }
  | { kind: "person"; text: string; who: Person }
  | { kind: "set"; text: string; added: string[]; removed: string[] }
  | { kind: "item"; text: string; item: string }
  | { kind: "count"; from: number; to: number }
  | { kind: "project"; from: string | null; to: string | null };

const CLOSED = new Set(["done", "abandoned"]);
const QUOTED = new Set(["name", "title", "due", "start", "assignee"]);
const asText = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : typeof v === "number" ? String(v) : null);
const listOf = (v: unknown): string[] =>
  Array.isArray(v)
    ? v.map((x) => (typeof x === "string" ? x : x && typeof x === "object" && typeof (x as { id?: unknown }).id === "string" ? personKey(x as Person) || String((x as { id: string }).id) : "")).filter(Boolean)
    : [];
const asPerson = (v: unknown): Person | null => {
  if (!v || typeof v !== "object") return null;
  const o = v as { kind?: unknown; id?: unknown };
  return (o.kind === "user" || o.kind === "node") && typeof o.id === "string" && o.id ? { kind: o.kind, id: o.id } : null;
};
const itemOf = (v: unknown): { text: string; done: boolean } | null => {
  if (typeof v === "string") {
    const m = /^\[( |x|X)\]\s*(.*)$/.exec(v);
    return m ? { text: m[2], done: m[1] !== " " } : null;
  }
  if (v && typeof v === "object" && typeof (v as { text?: unknown }).text === "string") return { text: (v as { text: string }).text, done: (v as { done?: unknown }).done === true };
  return null;
};

export function describeEvent(e: TaskEvent): Described {
  if (e.kind === "created") return { kind: "text", text: "创建了任务" };
  if (e.kind === "deleted") return { kind: "text", text: "删除了任务" };
  if (e.kind === "comment") {
    const v = e.new as { text?: unknown } | null;
    return { kind: "comment", text: v && typeof v === "object" && typeof v.text === "string" ? v.text : "" };
  }
  const f = e.field ?? "";
  switch (f) {
    case "column": {
      if (e.new === "done") return { kind: "text", text: "完成了任务" };
      if (e.new === "abandoned") return { kind: "text", text: "废弃了任务" };
      if (typeof e.old === "string" && CLOSED.has(e.old)) return { kind: "column", text: "重新打开了任务", to: asText(e.new) };
      return { kind: "value", field: f, from: asText(e.old), to: asText(e.new), quoted: false };
    }
    case "owner":
    case "agent_owner": {
      const who = asPerson(e.new);
      if (who) return { kind: "person", text: f === "owner" ? "将负责人设为" : "将负责 Agent 设为", who };
      return { kind: "text", text: f === "owner" ? "移除了负责人" : "移除了负责 Agent" };
    }
    case "participants":
    case "tags": {
      const before = listOf(e.old);
      const after = listOf(e.new);
      const added = after.filter((x) => !before.includes(x));
      const removed = before.filter((x) => !after.includes(x));
      if (f === "tags" && !added.length && !removed.length) return { kind: "text", text: "调整了标签" };
      return { kind: "set", text: f === "tags" ? "添加了标签" : "添加了参与人", added, removed };
    }
    case "checklist_item": {
      const item = itemOf(e.new);
      if (item) return { kind: "item", text: item.done ? "勾选了检查项" : "取消勾选检查项", item: item.text };
      return { kind: "text", text: "修改了检查项" };
    }
    case "checklist":
      return { kind: "count", from: Array.isArray(e.old) ? e.old.length : 0, to: Array.isArray(e.new) ? e.new.length : 0 };
    case "description":
      return { kind: "text", text: "修改了描述" };
    case "project":
    case "project_id":
      return { kind: "project", from: asText(e.old), to: asText(e.new) };
    case "parent":
    case "parent_id":
      return { kind: "text", text: asText(e.new) ? "修改了父任务" : "移出了父任务" };
    case "archived":
      return { kind: "text", text: e.new === true ? "归档了任务" : "取消归档了任务" };
    case "name":
    case "title":
    case "due":
    case "start":
    case "assignee":
    case "priority":
      return { kind: "value", field: f, from: asText(e.old), to: asText(e.new), quoted: QUOTED.has(f) };
    default:
      return { kind: "text", text: "修改了任务" };
  }
}

// The day header of a row: today, yesterday, a weekday within the week, else the date.
const WEEKDAYS = ["周日", "周一", "周二", "周三", "周四", "周五", "周六"];
const dayNumber = (d: Date) => Math.round(Date.UTC(d.getFullYear(), d.getMonth(), d.getDate()) / 864e5);
export function dayLabel(ms: number, now: number): string {
  const d = new Date(ms);
  const diff = dayNumber(new Date(now)) - dayNumber(d);
  if (diff === 0) return "今天";
  if (diff === 1) return "昨天";
  if (diff > 1 && diff < 7) return WEEKDAYS[d.getDay()];
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

export function groupByDay(rows: readonly ActivityRow[], now: number): Array<{ day: string; rows: ActivityRow[]; count: number }> {
  const out: Array<{ day: string; rows: ActivityRow[]; count: number }> = [];
  for (const row of rows) {
    const day = dayLabel(row.events[0].atMs, now);
    const last = out[out.length - 1];
    if (last && last.day === day) {
      last.rows.push(row);
      last.count += row.events.length;
    } else out.push({ day, rows: [row], count: row.events.length });
  }
  return out;
}

// The feed's reads. The state lives under a scope key holding the token,
// kept in memory only.
export interface FeedState {
  byId: Map<string, TaskEvent>;
  serverTime: string | null;
  cursor: string | null;
  olderLeft: boolean;
}

export const emptyFeed = (): FeedState => ({ byId: new Map(), serverTime: null, cursor: null, olderLeft: false });

export type FeedRead = { kind: "first" | "follow" | "older"; since?: string; cursor?: string; limit: number };

export function nextRead(state: FeedState | null, now: number): FeedRead {
  if (!state || !state.serverTime) return { kind: "first", since: new Date(now - ACTIVITY_WINDOW_MS).toISOString(), limit: ACTIVITY_LIMIT };
  return { kind: "follow", since: state.serverTime, limit: ACTIVITY_LIMIT };
}

export function olderRead(state: FeedState): FeedRead | null {
  return state.olderLeft && state.cursor ? { kind: "older", cursor: state.cursor, limit: ACTIVITY_LIMIT } : null;
}

const cursorOf = (reply: EventsReply): string | null => reply.nextCursor ?? (reply.events.length ? [...reply.events].sort(compareEvents)[reply.events.length - 1].id : null);

// null asks for a fresh first read: a follow-up that says more is waiting
// would leave a hole in the list.
export function applyRead(state: FeedState | null, read: FeedRead, reply: EventsReply): FeedState | null {
  if (read.kind === "first" || !state) {
    return { byId: mergeEvents(new Map(), reply.events), serverTime: reply.serverTime, cursor: cursorOf(reply), olderLeft: reply.hasMore };
  }
  if (read.kind === "follow") {
    if (reply.hasMore) return null;
    return { ...state, byId: mergeEvents(state.byId, reply.events), serverTime: reply.serverTime ?? state.serverTime };
  }
  return { ...state, byId: mergeEvents(state.byId, reply.events), cursor: cursorOf(reply) ?? state.cursor, olderLeft: reply.hasMore };
}

export interface FeedFilter {
  mine: boolean;
  project: string;
  actors: string[];
  types: ActivityType[];
}

export const noFeedFilter = (): FeedFilter => ({ mine: false, project: "", actors: [], types: [] });

export interface FeedContext {
  meKey: string | null;
  // Task facts from the board; a task the board does not hold is unknown.
  taskOf(id: string): { owner?: Person | null; participants?: Person[]; projectId?: string | null } | undefined;
  // The project with its descendants.
  projectSet(id: string): ReadonlySet<string>;
}

export const NO_PROJECT_FILTER = "__none__";

export function filterEvents(events: readonly TaskEvent[], f: FeedFilter, ctx: FeedContext): TaskEvent[] {
  const projects = f.project && f.project !== NO_PROJECT_FILTER ? ctx.projectSet(f.project) : null;
  return events.filter((e) => {
    if (f.types.length && !f.types.includes(activityType(e))) return false;
    if (f.actors.length && !f.actors.includes(personKey(e.actor))) return false;
    if (f.mine || f.project) {
      const task = ctx.taskOf(e.requirementId);
      if (!task) return false;
      if (f.mine) {
        const keys = [personKey(task.owner), ...(task.participants ?? []).map(personKey)];
        if (!ctx.meKey || !keys.includes(ctx.meKey)) return false;
      }
      if (f.project === NO_PROJECT_FILTER && task.projectId) return false;
      if (projects && !(task.projectId && projects.has(task.projectId))) return false;
    }
    return true;
  });
}

export function tally(events: readonly TaskEvent[]): { total: number; members: number; agents: number } {
  const members = new Set<string>();
  const agents = new Set<string>();
  for (const e of events) {
    if (e.actor?.kind === "user") members.add(e.actor.id);
    else if (e.actor?.kind === "node") agents.add(e.actor.id);
  }
  return { total: events.length, members: members.size, agents: agents.size };
}

export const feedEvents = (state: FeedState | null): TaskEvent[] => (state ? sortedEvents(state.byId) : []);
