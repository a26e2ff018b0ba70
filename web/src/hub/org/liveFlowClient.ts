// Reading the live flow: the endpoint with `since` and a hand-set
// If-None-Match (the address changes with `since`, so the shared per-address
// conditional store cannot serve it), and on a Hub that lacks it the task
// list of the network instead.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { fetchTasks, type TaskRow as HubTaskRow } from "#/hub/tasks";
import { ABORT_TIMER_MS, withAbortTimer } from "#/hub/timers";
import {
  deliverablesOf,
  eventsFromTasks,
  LIVE_FLOW_LIMIT,
  LIVE_FLOW_WINDOW_MIN,
  liveFlowMissing,
  mergeFlow,
  preview,
  rememberLiveFlowMissing,
  replyShowsMissing,
  type FlowEvent,
  type TaskRow,
} from "./liveFlow";

export interface LiveFlowState {
  events: FlowEvent[];
  cursor: string | null;
  etag: string | null;
  fallback: boolean;
}

export const EMPTY_FLOW: LiveFlowState = { events: [], cursor: null, etag: null, fallback: false };

const str = (v: unknown) => (typeof v === "string" ? v : "");

export function eventOfReply(row: unknown): FlowEvent | null {
  if (!row || typeof row !== "object") return null;
  const r = row as Record<string, unknown>;
  const id = str(r.task_id);
  if (!id) return null;
  const status = str(r.status);
  const replied = status === "replied" || status === "completed";
  return {
    task_id: id,
    from_name: str(r.from_name),
    to_name: str(r.to_name),
    status,
    created_at: str(r.created_at),
    ...(typeof r.completed_at === "string" ? { completed_at: r.completed_at } : {}),
    message_preview: preview(r.message_preview ?? r.content),
    reply_preview: preview(r.reply_preview ?? r.result),
    deliverables: replied ? deliverablesOf(r.result ?? r.reply_preview, r.meta_json) : [],
  };
}

async function fromTasks(cfg: HubConfig, networkId: string, now: number): Promise<LiveFlowState> {
  const body = await fetchTasks({ ...cfg, networkId }, { limit: 40, skipStats: true });
  const tasks = (Array.isArray(body?.tasks) ? body.tasks : []) as Array<HubTaskRow & TaskRow>;
  return { events: mergeFlow([], eventsFromTasks(tasks, now)), cursor: null, etag: null, fallback: true };
}

// One poll: the new state, or the previous one when nothing changed.
export async function pollLiveFlow(cfg: HubConfig, networkId: string, previous: LiveFlowState, now: number = Date.now(), signal?: AbortSignal): Promise<LiveFlowState> {
  if (liveFlowMissing(cfg.serverUrl)) return fromTasks(cfg, networkId, now);
  const path = hubPath(["api", "org", "live-flow"], {
    window_minutes: LIVE_FLOW_WINDOW_MIN,
    limit: LIVE_FLOW_LIMIT,
    include_scheduled: 0,
    network_id: networkId,
    since: previous.cursor ?? undefined,
  });
  const headers: Record<string, string> = { ...hubHeaders(cfg) };
  if (previous.etag && previous.cursor) headers["If-None-Match"] = previous.etag;
  const timer = withAbortTimer(ABORT_TIMER_MS, signal);
  try {
    const response = await appFetch(cfg.serverUrl.replace(/\/+$/, "") + path, { headers, signal: timer.signal });
    if (response.status === 304) return previous;
    const text = await response.text();
    if (replyShowsMissing(response.status, text)) {
      rememberLiveFlowMissing(cfg.serverUrl);
      return fromTasks(cfg, networkId, now);
    }
    if (response.status < 200 || response.status >= 300) throw new Error(`HTTP ${response.status}`);
    const body = JSON.parse(text) as Record<string, unknown>;
    if (body.ok === false) throw new Error(str(body.error) || "live_flow_failed");
    const incoming = (Array.isArray(body.events) ? body.events : []).map(eventOfReply).filter((e): e is FlowEvent => e !== null);
    return {
      events: mergeFlow(previous.fallback ? [] : previous.events, incoming),
      cursor: typeof body.cursor === "string" && body.cursor !== "" ? body.cursor : previous.cursor,
      etag: response.headers.get("etag"),
      fallback: false,
    };
  } finally {
    timer.done();
  }
}
