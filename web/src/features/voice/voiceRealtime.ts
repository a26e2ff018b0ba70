// The Hub's realtime voice endpoint: an instruction goes in, the agent's
// answer comes back as sentences on an event stream, and the Hub may
// dispatch the task itself. The stream is parsed with the bounded reader,
// so a Hub that never ends a line cannot grow the page's memory.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { createSseFrameParser, SseOverflowError, type SseEvent } from "./sse";

export interface RealtimeSentence {
  index: number;
  text: string;
}

export interface RealtimeDispatch {
  task_id: string;
  task?: unknown;
  summary?: string;
  alias?: string;
  node_id?: string;
  status: "delivered" | "queued";
  idempotent_replay?: boolean;
}

export interface RealtimeDone {
  model?: string;
  provider?: string;
  sentences: number;
  dispatched: boolean;
  task_id?: string;
}

export interface RealtimeHandlers {
  onSentence?(s: RealtimeSentence): void;
  onTaskDispatched?(d: RealtimeDispatch): void;
  onDispatchBlocked?(b: { error: string }): void;
  onDone?(d: RealtimeDone): void;
  onError?(e: { error: string }): void;
}

export class VoiceRealtimeError extends Error {
  constructor(readonly code: string) {
    super(code);
    this.name = "VoiceRealtimeError";
  }
}

const FALLBACK = new Set(["unsupported", "realtime_model_unconfigured", "provider_unavailable", "http_404", "http_405", "http_501", "http_503"]);
// Whether a failed realtime request should go as an ordinary task instead.
export const realtimeFallsBack = (code: string) => FALLBACK.has(code);

export type RealtimeFetch = (url: string, init: RequestInit) => Promise<Response>;

const str = (v: unknown) => (typeof v === "string" ? v : "");

function statusError(status: number, body: unknown): string {
  const error = body && typeof body === "object" && typeof (body as Record<string, unknown>).error === "string" ? ((body as Record<string, unknown>).error as string).trim() : "";
  if (error) return error;
  if ([404, 405, 501].includes(status)) return "unsupported";
  if (status === 503) return "realtime_model_unconfigured";
  if (status === 429) return "rate_limited";
  if (status === 401 || status === 403) return "permission_denied";
  return `http_${status}`;
}

function route(e: SseEvent, handlers: RealtimeHandlers, done: { value: RealtimeDone | null }) {
  const d = e.data;
  switch (e.event) {
    case "sentence":
      if (typeof d.index === "number" && Number.isInteger(d.index) && d.index >= 0 && str(d.text).trim()) handlers.onSentence?.({ index: d.index, text: str(d.text).trim() });
      return;
    case "task_dispatched":
      if (str(d.task_id) && (d.status === "delivered" || d.status === "queued"))
        handlers.onTaskDispatched?.({ task_id: str(d.task_id), task: d.task, summary: str(d.summary), alias: str(d.alias), node_id: str(d.node_id), status: d.status, idempotent_replay: d.idempotent_replay === true });
      return;
    case "dispatch_blocked":
      handlers.onDispatchBlocked?.({ error: str(d.error) || "blocked" });
      return;
    case "done":
      done.value = { model: str(d.model), provider: str(d.provider), sentences: typeof d.sentences === "number" ? d.sentences : 0, dispatched: d.dispatched === true, task_id: str(d.task_id) || undefined };
      handlers.onDone?.(done.value);
      return;
    case "error":
      handlers.onError?.({ error: str(d.error) || "stream_failed" });
      return;
    default:
      return;
  }
}

// The done event, or null when aborted; a VoiceRealtimeError otherwise.
export async function streamVoiceRealtime(cfg: HubConfig, request: Record<string, unknown> | null, handlers: RealtimeHandlers, options: { signal?: AbortSignal; fetchImpl?: RealtimeFetch } = {}): Promise<RealtimeDone | null> {
  if (!cfg.serverUrl || !cfg.token) throw new VoiceRealtimeError("permission_denied");
  if (!request) throw new VoiceRealtimeError("invalid_input");
  const send: RealtimeFetch = options.fetchImpl ?? ((url, init) => appFetch(url, init));
  let response: Response;
  try {
    response = await send(`${cfg.serverUrl.replace(/\/+$/, "")}/api/voice/realtime`, {
      method: "POST",
      headers: { ...hubHeaders(cfg), Accept: "text/event-stream" },
      body: JSON.stringify(request),
      signal: options.signal,
    });
  } catch {
    if (options.signal?.aborted) return null;
    throw new VoiceRealtimeError("network");
  }
  if (response.status !== 200) {
    const body: unknown = await response.json().catch(() => null);
    throw new VoiceRealtimeError(statusError(response.status, body));
  }
  const done = { value: null as RealtimeDone | null };
  const parser = createSseFrameParser((e) => route(e, handlers, done));
  const reader = response.body?.getReader();
  if (!reader) throw new VoiceRealtimeError("stream_failed");
  try {
    for (;;) {
      const { value, done: end } = await reader.read();
      if (end) break;
      if (value) parser.push(value);
      if (done.value) break;
    }
    parser.end();
  } catch (e) {
    void reader.cancel().catch(() => {});
    if (options.signal?.aborted) return null;
    if (e instanceof SseOverflowError) throw new VoiceRealtimeError("stream_failed");
    throw new VoiceRealtimeError("stream_failed");
  }
  if (options.signal?.aborted) return null;
  if (!done.value) throw new VoiceRealtimeError("stream_failed");
  void reader.cancel().catch(() => {});
  return done.value;
}
