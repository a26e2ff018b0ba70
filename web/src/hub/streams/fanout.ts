import type { HubConfig } from "../config";
import { openNetworkEventStream } from "./open";
import type { CloseStream, StreamEvent, StreamHandlers } from "./sse";
import { parseTaskStageEvent, replyWakesConversation, taskStageMatchesConversation, type IsShownTask, type TaskStageEvent } from "./taskStage";

export type TrafficListener = (event: StreamEvent) => void;
export type OpenTrafficStream = (cfg: HubConfig, networkId: string, handlers: StreamHandlers) => CloseStream;

interface SharedStream {
  listeners: Set<TrafficListener>;
  close: CloseStream;
}

// One network stream per account and network, however many views listen.
// The key holds the token, so it lives in memory only.
export class HubTrafficFanout {
  private readonly streams = new Map<string, SharedStream>();

  constructor(private readonly open: OpenTrafficStream = openNetworkEventStream) {}

  subscribe(cfg: HubConfig, listener: TrafficListener): () => void {
    const networkId = (cfg.networkId ?? "").trim();
    if (!networkId) return () => {};
    const key = [cfg.serverUrl, cfg.token, networkId].join("\u0000");
    let shared = this.streams.get(key);
    if (!shared) {
      const listeners = new Set<TrafficListener>();
      const entry: SharedStream = { listeners, close: () => {} };
      this.streams.set(key, entry);
      entry.close = this.open({ ...cfg, networkId }, networkId, {
        onEvent: (event) => {
          for (const l of [...listeners]) {
            try {
              l(event);
            } catch {
              // One listener's fault must not starve the others.
            }
          }
        },
      });
      shared = entry;
    }
    const entry = shared;
    const wrapped: TrafficListener = (event) => listener(event);
    entry.listeners.add(wrapped);
    let done = false;
    return () => {
      if (done) return;
      done = true;
      entry.listeners.delete(wrapped);
      if (entry.listeners.size === 0 && this.streams.get(key) === entry) {
        this.streams.delete(key);
        entry.close();
      }
    };
  }
}

export const hubTraffic = new HubTrafficFanout();

export const subscribeHubTraffic = (cfg: HubConfig, listener: TrafficListener, fanout: HubTrafficFanout = hubTraffic) =>
  fanout.subscribe(cfg, listener);

export interface ConversationReplyOptions {
  coalesceMs?: number;
  isShownTask?: IsShownTask;
  fanout?: HubTrafficFanout;
}

// A burst of replies wakes the conversation once.
export function onConversationReply(cfg: HubConfig, alias: string, callback: () => void, options: ConversationReplyOptions = {}): () => void {
  const coalesceMs = options.coalesceMs ?? 50;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const off = subscribeHubTraffic(
    cfg,
    (event) => {
      if (timer !== null || !replyWakesConversation(event, alias, options.isShownTask)) return;
      timer = setTimeout(() => {
        timer = null;
        callback();
      }, coalesceMs);
    },
    options.fanout,
  );
  return () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    off();
  };
}

export function onConversationTaskStage(
  cfg: HubConfig,
  alias: string,
  callback: (stage: TaskStageEvent) => void,
  options: { isShownTask?: IsShownTask; fanout?: HubTrafficFanout } = {},
): () => void {
  return subscribeHubTraffic(
    cfg,
    (event) => {
      const stage = parseTaskStageEvent(event);
      if (stage && taskStageMatchesConversation(stage, alias, options.isShownTask)) callback(stage);
    },
    options.fanout,
  );
}
