// Seeing a secret saved from a conversation through to the node: one run per
// saved request for the page's life, kept here rather than in the card, so a
// card that scrolls away or a conversation that closes does not cut a
// restart short or start a second one when it comes back.
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import type { HubConfig } from "#/hub/config";
import { runChatSecretAutoApply, type ChatApplyState, type NodeLiveStatus, type RestartResult } from "#/hub/nodeSecrets/chatApply";
import type { SecretActivation } from "#/hub/nodeSecrets/snapshot";
import { fetchHubNode } from "#/hub/nodes/cache";
import { runNodeLifecycleAction, type LifecycleNode } from "#/hub/nodeOps";
import { fetchNodeStatus } from "#/hub/status";

export interface ChatApplyRun {
  state: ChatApplyState;
  alias: string;
  // The node said it applies the key itself once idle: waiting needs no restart.
  hot: boolean;
}

export interface ChatApplyCalls {
  restart(): Promise<RestartResult>;
  readStatus(): Promise<NodeLiveStatus | null>;
  sleep?(ms: number, signal?: AbortSignal): Promise<void>;
}

const runs = new Map<string, ChatApplyRun>();
const controllers = new Map<string, AbortController>();
const listeners = new Set<() => void>();
const tell = () => {
  for (const listener of [...listeners]) listener();
};

const trimmed = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

// A status row's word and the requests the node still holds; a count that is
// not a whole number of zero or more is not taken as "none in flight".
export function sessionLiveStatus(session: Record<string, unknown> | null | undefined): NodeLiveStatus | null {
  if (!session) return null;
  const status = trimmed(session.status).toLowerCase();
  const raw = session.in_flight_count;
  const known = typeof raw === "number" && Number.isSafeInteger(raw) && raw >= 0;
  return { status, requestsInFlight: raw === undefined || raw === null ? 0 : known ? raw : 1 };
}

const realSleep = (ms: number, signal?: AbortSignal) =>
  new Promise<void>((resolve) => {
    const timer = setTimeout(done, ms);
    signal?.addEventListener("abort", done, { once: true });
    function done() {
      clearTimeout(timer);
      signal?.removeEventListener("abort", done);
      resolve();
    }
  });

export const chatApplyRunOf = (key: string): ChatApplyRun | null => runs.get(key) ?? null;

export function subscribeChatApplyRuns(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// Starts the apply of one saved request unless it already runs or ran.
export function startChatSecretApply(key: string, activation: SecretActivation, alias: string, calls: ChatApplyCalls): void {
  if (runs.has(key)) return;
  const controller = new AbortController();
  controllers.set(key, controller);
  runs.set(key, { state: "idle", alias, hot: activation === "hot_pending_idle" });
  tell();
  void runChatSecretAutoApply({
    activation,
    restart: calls.restart,
    readStatus: calls.readStatus,
    sleep: calls.sleep ?? realSleep,
    signal: controller.signal,
    onState: (state) => {
      const run = runs.get(key);
      if (!run || controller.signal.aborted) return;
      runs.set(key, { ...run, state });
      tell();
    },
  })
    .catch(() => "unconfirmed" as const)
    .then((final) => {
      if (controllers.get(key) === controller) controllers.delete(key);
      const run = runs.get(key);
      if (final === "unconfirmed" && run && run.state !== "unconfirmed") {
        runs.set(key, { ...run, state: "unconfirmed" });
        tell();
      }
    });
}

// The Hub calls behind a run: the node's own restart and its status row.
export function liveApplyCalls(cfg: HubConfig, networkId: string, nodeId: string, alias: string): ChatApplyCalls {
  const scoped: HubConfig = { ...cfg, networkId };
  return {
    restart: async () => {
      const { node } = await fetchHubNode(scoped, { nodeId });
      const reply = await runNodeLifecycleAction(scoped, "restart_node", (node ?? { node_id: nodeId, alias }) as LifecycleNode);
      return { ok: reply.ok === true, error: typeof reply.error === "string" ? reply.error : undefined };
    },
    readStatus: async () => {
      const body = await fetchNodeStatus(scoped, alias);
      const sessions = Array.isArray(body?.sessions) ? body.sessions : [];
      const own = sessions.filter((s) => s && typeof s === "object" && (trimmed(s.node_id) === nodeId || (!trimmed(s.node_id) && trimmed(s.alias) === alias)));
      // Two rows for one node cannot tell which is current.
      return own.length === 1 ? sessionLiveStatus(own[0]) : null;
    },
  };
}

// Sign-out and a profile switch end every run; their states go with them.
export function stopChatSecretApplies(): void {
  for (const controller of controllers.values()) controller.abort();
  controllers.clear();
  runs.clear();
  tell();
}

registerClearMemoryCacheHook(stopChatSecretApplies);
