// The node the conversation talks to now, as the chat knows it: the Hub's
// session for the alias, else its node record. A call belongs to the node it
// was started with; once the conversation points elsewhere, it must end.
import type { HubConfig } from "#/hub/config";
import { peekCachedHubNode, peekCachedSession } from "#/hub/nodes/cache";
import { fetchScopedStatus } from "#/hub/status";

export const NODE_WATCH_MS = 10_000;

const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");

export function conversationNodeId(cfg: HubConfig, alias: string): string {
  return text(peekCachedSession(cfg, alias)?.node_id) || text(peekCachedHubNode(cfg, { alias })?.node_id);
}

// Unknown is not a change: a read that failed or has not come yet keeps the call.
export const nodeMovedOff = (callNode: string, now: string): boolean => Boolean(now) && now !== callNode;

interface WatchDeps {
  refresh?(): Promise<unknown>;
  current?(): string;
  everyMs?: number;
}

// Checks after each fresh status read (and whenever the chat's own reads
// fill the caches in between); returns the stop.
export function watchConversationNode(cfg: HubConfig, alias: string, callNode: string, onMoved: () => void, deps: WatchDeps = {}): () => void {
  const refresh = deps.refresh ?? (() => fetchScopedStatus(cfg, { includeNodeId: true, alias }));
  const current = deps.current ?? (() => conversationNodeId(cfg, alias));
  let stopped = false;
  const check = () => {
    if (!stopped && nodeMovedOff(callNode, current())) {
      stopped = true;
      onMoved();
    }
  };
  const timer = setInterval(() => {
    check();
    void refresh().then(check, () => {});
  }, deps.everyMs ?? NODE_WATCH_MS);
  return () => {
    stopped = true;
    clearInterval(timer);
  };
}
