// The live flow of work between agents: the Hub's recent task events merged
// across polls, the edges between senders and receivers, the deliverables a
// reply names, and the fallback built from the task list on a Hub without
// the live-flow endpoint. Hub texts stay texts here: previews are cut and
// collapsed, never parsed as markup.
import { hubMs } from "#/hub/hubTime";

export const LIVE_FLOW_LIMIT = 80;
export const LIVE_FLOW_WINDOW_MIN = 15;
export const PREVIEW_MAX = 90;
export const DELIVERABLES_MAX = 4;

export interface Deliverable {
  kind: "file" | "pr" | "task";
  label: string;
}

export interface FlowEvent {
  task_id: string;
  from_name: string;
  to_name: string;
  status: string;
  created_at: string;
  completed_at?: string;
  message_preview: string;
  reply_preview: string;
  deliverables: Deliverable[];
}

export interface FlowEdge {
  from: string;
  to: string;
  count: number;
  replied: number;
  deliverables: number;
  latestTaskId: string;
  at: string;
  preview: string;
  status: string;
}

// Whitespace collapsed, cut at 90 code points with "…".
export function preview(text: unknown, max = PREVIEW_MAX): string {
  const flat = (typeof text === "string" ? text : "").replace(/\s+/gu, " ").trim();
  const points = Array.from(flat);
  return points.length > max ? points.slice(0, max).join("") + "…" : flat;
}

const PR = /PR\s*#(\d{1,6})(?!\d)|pull\/(\d{1,6})(?!\d)/gi;
const TASK_REF = /(?:需求卡|子卡|父卡)\s*#?\s*(\d{3,6})(?!\d)|(?<![\p{L}\p{N}/])#(\d{3,6})(?!\d)/gu;

// The page's engine need not support lookbehind and Unicode classes as the
// unit tests' engine does; the real-window suite runs these same patterns.
export const DELIVERABLE_PATTERNS = { pr: PR, taskRef: TASK_REF } as const;

// The names of the files a task's metadata lists; nothing for metadata that
// is not JSON.
export function metaFiles(metaJson: unknown): string[] {
  if (typeof metaJson !== "string" || metaJson === "") return [];
  let meta: unknown;
  try {
    meta = JSON.parse(metaJson);
  } catch {
    return [];
  }
  if (!meta || typeof meta !== "object") return [];
  const out: string[] = [];
  for (const key of ["attachments", "reply_attachments"]) {
    const list = (meta as Record<string, unknown>)[key];
    if (!Array.isArray(list)) continue;
    for (const a of list) {
      const name = a && typeof a === "object" ? (a as Record<string, unknown>).name : undefined;
      if (typeof name === "string" && name.trim() !== "") out.push(name.trim());
    }
  }
  return out;
}

// What a reply delivered: its files, the pull requests its text names, then
// the task references that are not those pull requests; at most four.
export function deliverablesOf(resultText: unknown, metaJson?: unknown): Deliverable[] {
  const text = typeof resultText === "string" ? resultText : "";
  const out: Deliverable[] = metaFiles(metaJson).map((name) => ({ kind: "file", label: name }));
  const prs: string[] = [];
  for (const m of text.matchAll(PR)) {
    const n = String(Number(m[1] ?? m[2]));
    if (!prs.includes(n)) prs.push(n);
  }
  out.push(...prs.map((n): Deliverable => ({ kind: "pr", label: `PR #${n}` })));
  const refs: string[] = [];
  for (const m of text.matchAll(TASK_REF)) {
    const n = String(Number(m[1] ?? m[2]));
    if (!prs.includes(n) && !refs.includes(n)) refs.push(n);
  }
  out.push(...refs.map((n): Deliverable => ({ kind: "task", label: `#${n}` })));
  return out.slice(0, DELIVERABLES_MAX);
}

const newestFirst = (a: FlowEvent, b: FlowEvent) => hubMs(b.created_at) - hubMs(a.created_at) || (a.task_id < b.task_id ? 1 : a.task_id > b.task_id ? -1 : 0);

// A poll's events over the previous ones: one per task (the newer reading
// wins), newest first, at most eighty.
export function mergeFlow(previous: readonly FlowEvent[], incoming: readonly FlowEvent[], limit = LIVE_FLOW_LIMIT): FlowEvent[] {
  const byTask = new Map<string, FlowEvent>();
  for (const e of previous) byTask.set(e.task_id, e);
  for (const e of incoming) byTask.set(e.task_id, e);
  return [...byTask.values()].sort(newestFirst).slice(0, limit);
}

export function edgesOf(events: readonly FlowEvent[]): FlowEdge[] {
  const edges = new Map<string, FlowEdge>();
  for (const e of [...events].sort(newestFirst)) {
    const key = `${e.from_name}\u0000${e.to_name}`;
    const edge = edges.get(key);
    const replied = e.status === "replied" || e.status === "completed" ? 1 : 0;
    if (!edge) {
      edges.set(key, {
        from: e.from_name,
        to: e.to_name,
        count: 1,
        replied,
        deliverables: e.deliverables.length,
        latestTaskId: e.task_id,
        at: e.created_at,
        preview: e.message_preview,
        status: e.status,
      });
    } else {
      edge.count += 1;
      edge.replied += replied;
      edge.deliverables += e.deliverables.length;
    }
  }
  return [...edges.values()];
}

// Servers that answered the live-flow read with 404, 501 or something that
// is not JSON: for the rest of this run the flow comes from the task list.
const missing = new Set<string>();
const serverKey = (serverUrl: string) => serverUrl.replace(/\/+$/, "");
export const liveFlowMissing = (serverUrl: string): boolean => missing.has(serverKey(serverUrl));
export const rememberLiveFlowMissing = (serverUrl: string): void => void missing.add(serverKey(serverUrl));
export const forgetLiveFlowMissingForTests = (): void => missing.clear();

// Whether a reply shows the endpoint missing.
export function replyShowsMissing(status: number, bodyText: string): boolean {
  if (status === 404 || status === 501) return true;
  if (status < 200 || status >= 300) return false;
  try {
    JSON.parse(bodyText);
    return false;
  } catch {
    return true;
  }
}

export interface TaskRow {
  task_id?: unknown;
  from_name?: unknown;
  to_name?: unknown;
  status?: unknown;
  created_at?: unknown;
  completed_at?: unknown;
  content?: unknown;
  result?: unknown;
  meta_json?: unknown;
}

const str = (v: unknown) => (typeof v === "string" ? v : "");

// The fallback: tasks of the last fifteen minutes between two different
// parties, not sent by the scheduler.
export function eventsFromTasks(tasks: readonly TaskRow[], now: number, windowMin = LIVE_FLOW_WINDOW_MIN): FlowEvent[] {
  const out: FlowEvent[] = [];
  for (const task of tasks) {
    const id = str(task.task_id);
    const from = str(task.from_name);
    const to = str(task.to_name);
    const at = hubMs(task.created_at);
    if (!id || !from || !to || from === to || from === "scheduler") continue;
    if (at === 0 || now - at > windowMin * 60000) continue;
    const status = str(task.status);
    const replied = status === "replied" || status === "completed";
    out.push({
      task_id: id,
      from_name: from,
      to_name: to,
      status,
      created_at: str(task.created_at),
      ...(typeof task.completed_at === "string" ? { completed_at: task.completed_at } : {}),
      message_preview: preview(task.content),
      reply_preview: preview(task.result),
      deliverables: replied ? deliverablesOf(task.result, task.meta_json) : [],
    });
  }
  return out.sort(newestFirst);
}
