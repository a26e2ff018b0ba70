// The tasks dispatched to one agent, sorted into what runs, what waits,
// what never started, what finished lately and the reminders the agent
// sent itself. Reminders are kept apart so they never inflate the work.
import { hubMs } from "#/hub/hubTime";
import { readQueueReceipt, type QueueReceipt } from "./queueReceipt";
import { cutPoints, EMPTY_TASK } from "./preview";

export const RUNNING_STATUSES: ReadonlySet<string> = new Set(["delivered", "acked", "running", "in_progress", "started"]);
export const QUEUED_STATUSES: ReadonlySet<string> = new Set(["pending", "created", "queued", "restarting"]);
export const TERMINAL_STATUSES: ReadonlySet<string> = new Set(["replied", "completed", "done", "failed", "cancelled", "canceled", "expired", "timeout"]);
export const STALE_AFTER_MS = 86_400_000;
export const RECENT_LIMIT = 8;
const SUMMARY_MAX = 140;
const SAME_TEXT_POINTS = 200;
const THREAD_ID = /^[A-Za-z0-9_.:-]{1,256}$/;
const STARTED_STAGES: ReadonlySet<string> = new Set(["tool", "thinking", "responding"]);

export interface NodeTaskEntry {
  taskId: string;
  status: string;
  from: string;
  to: string;
  summary: string;
  content: string;
  result: string | null;
  priority: string | null;
  createdAt: string | null;
  since: string | null;
  lastActivity: string | null;
  runtimeSubmittedAt: string | null;
  consumedAt: string | null;
  deliveredAt: string | null;
  threadId: string | null;
  stage: string | null;
  stageUpdatedAt: string | null;
  detail: string | null;
  stepCount: number | null;
  queue: QueueReceipt | null;
  repeat: number;
}

export interface NodeTaskGroups {
  running: NodeTaskEntry[];
  queue: NodeTaskEntry[];
  selfOpen: NodeTaskEntry[];
  recent: NodeTaskEntry[];
}

type Row = Record<string, unknown>;
const text = (v: unknown): string => (typeof v === "string" ? v : "");
const orNull = (v: unknown): string | null => (typeof v === "string" && v.trim() !== "" ? v : null);
const lower = (v: unknown) => text(v).toLowerCase();

function summaryOf(content: string): string {
  const line = content
    .split("\n")
    .map((l) => l.trim())
    .find((l) => l !== "");
  return line ? cutPoints(line, SUMMARY_MAX) : EMPTY_TASK;
}

const ACTIVITY_FIELDS = ["created_at", "delivered_at", "started_at", "runtime_submitted_at", "consumed_at", "stage_updated_at"];

function lastActivityOf(row: Row): string | null {
  let best: string | null = null;
  for (const field of ACTIVITY_FIELDS) {
    const value = orNull(row[field]);
    if (!value) continue;
    const shown = value.replace("T", " ").slice(0, 19);
    if (best === null || hubMs(shown) > hubMs(best)) best = shown;
  }
  return best;
}

export function nodeTaskEntry(row: Row): NodeTaskEntry | null {
  const taskId = orNull(row.task_id);
  if (!taskId) return null;
  const content = text(row.content);
  const threadId = text(row.thread_id).trim();
  const step = row.step_count;
  return {
    taskId,
    status: lower(row.status),
    from: text(row.from_name) || "hub",
    to: text(row.to_name),
    summary: summaryOf(content),
    content,
    result: orNull(row.result),
    priority: orNull(row.priority),
    createdAt: orNull(row.created_at),
    since: null,
    lastActivity: lastActivityOf(row),
    runtimeSubmittedAt: orNull(row.runtime_submitted_at),
    consumedAt: orNull(row.consumed_at),
    deliveredAt: orNull(row.delivered_at),
    threadId: THREAD_ID.test(threadId) ? threadId : null,
    stage: orNull(row.stage)?.toLowerCase() ?? null,
    stageUpdatedAt: orNull(row.stage_updated_at),
    detail: orNull(row.detail),
    stepCount: typeof step === "number" && Number.isSafeInteger(step) && step >= 0 ? step : null,
    queue: readQueueReceipt(row),
    repeat: 1,
  };
}

const at = (e: NodeTaskEntry, field: "since" | "createdAt") => (e[field] ? hubMs(e[field]) : 0);
// Ascending, entries without a time last.
const ascending = (field: "since" | "createdAt") => (a: NodeTaskEntry, b: NodeTaskEntry) => {
  const x = at(a, field);
  const y = at(b, field);
  if (!x || !y) return (x ? 0 : 1) - (y ? 0 : 1);
  return x - y;
};
const descending = (field: "since" | "createdAt") => (a: NodeTaskEntry, b: NodeTaskEntry) => at(b, field) - at(a, field);

export function groupNodeTasks(rows: readonly unknown[], alias: string, limit = RECENT_LIMIT): NodeTaskGroups {
  const groups: NodeTaskGroups = { running: [], queue: [], selfOpen: [], recent: [] };
  for (const raw of rows) {
    if (typeof raw !== "object" || raw === null) continue;
    const row = raw as Row;
    const entry = nodeTaskEntry(row);
    if (!entry) continue;
    const open = RUNNING_STATUSES.has(entry.status) || QUEUED_STATUSES.has(entry.status);
    const toName = text(row.to_name).trim() || alias;
    if (open && text(row.from_name).trim() === alias && toName === alias) {
      groups.selfOpen.push({ ...entry, since: entry.createdAt });
      continue;
    }
    const unstarted = entry.queue?.phase === "not_started" && entry.queue.outcome === null;
    if (open || unstarted) {
      if (entry.queue) groups.queue.push({ ...entry, since: entry.queue.queuedAt });
      else if (RUNNING_STATUSES.has(entry.status)) groups.running.push({ ...entry, since: orNull(row.started_at) ?? entry.deliveredAt ?? entry.createdAt });
      else groups.queue.push({ ...entry, since: entry.createdAt });
      continue;
    }
    if (TERMINAL_STATUSES.has(entry.status)) groups.recent.push({ ...entry, since: orNull(row.completed_at) ?? orNull(row.updated_at) ?? entry.createdAt });
  }
  groups.running.sort(ascending("since"));
  groups.queue.sort(ascending("createdAt"));
  groups.selfOpen.sort(descending("createdAt"));
  groups.recent.sort(descending("since"));
  groups.recent = groups.recent.slice(0, limit);
  return groups;
}

export const hasStarted = (e: NodeTaskEntry): boolean => e.consumedAt !== null || (e.stage !== null && STARTED_STAGES.has(e.stage));

export interface NodeTaskSections {
  started: NodeTaskEntry[];
  queued: NodeTaskEntry[];
  unconfirmed: NodeTaskEntry[];
  notStarted: NodeTaskEntry[];
  stale: NodeTaskEntry[];
  recent: NodeTaskEntry[];
  reminders: NodeTaskEntry[];
}

const sameTextKey = (e: NodeTaskEntry) => [...(e.content.replace(/\s+/g, " ").trim() || e.summary)].slice(0, SAME_TEXT_POINTS).join("");

// Consecutive finished entries of one sender and one text are one line with
// a count; an entry whose queue outcome is confirmed keeps its own line.
export function mergeRepeats(entries: readonly NodeTaskEntry[]): NodeTaskEntry[] {
  const out: NodeTaskEntry[] = [];
  for (const entry of entries) {
    const last = out[out.length - 1];
    const mergeable = (e: NodeTaskEntry) => !e.queue?.outcome;
    if (last && mergeable(last) && mergeable(entry) && last.from === entry.from && sameTextKey(last) === sameTextKey(entry)) {
      out[out.length - 1] = { ...last, repeat: last.repeat + 1 };
    } else out.push(entry);
  }
  return out;
}

export function nodeTaskSections(groups: NodeTaskGroups, now: number): NodeTaskSections {
  const staleAt = (e: NodeTaskEntry) => {
    const ms = hubMs(e.lastActivity ?? e.since);
    return ms !== 0 && now - ms > STALE_AFTER_MS;
  };
  const live = groups.running.filter((e) => !staleAt(e));
  return {
    started: live.filter(hasStarted),
    unconfirmed: live.filter((e) => !hasStarted(e)),
    queued: groups.queue.filter((e) => e.queue?.phase !== "not_started"),
    notStarted: groups.queue.filter((e) => e.queue?.phase === "not_started"),
    stale: groups.running.filter(staleAt),
    recent: mergeRepeats(groups.recent),
    reminders: groups.selfOpen,
  };
}

// "scheduler" and the Hub's own senders read as who they stand for.
export function senderLabel(from: string): { key: string } | { text: string } {
  const f = from.trim();
  if (f === "scheduler") return { key: "nodeTasks.sender.scheduler" };
  if (f === "" || f === "api" || f === "system") return { key: "nodeTasks.sender.system" };
  return { text: f };
}

export function shortSessionId(id: string): string {
  return id.length > 16 ? `${id.slice(0, 8)}…${id.slice(-4)}` : id;
}
