// After a secret is saved for a node, the node still has to take it: at once,
// when idle, or after a restart. These are the machines that see it through,
// with their timers and the node's status reader handed in, so that React
// only subscribes and tests run on fake time.
import { t } from "#/i18n/translate";
import { RESTART_COUNTDOWN_SECONDS, restartChoiceAfterAttempt, restartCommandText, type RestartChoice } from "./forms";
import type { SecretActivation } from "./snapshot";
import "./texts";

export const CHAT_APPLY_POLL_MS = 3000;
export const CHAT_APPLY_MAX_BUSY_POLLS = 200;
export const CHAT_APPLY_SETTLE_MS = 2500;
export const CHAT_APPLY_SETTLE_READS = 10;
export const CHAT_APPLY_SETTLE_GAP_MS = 2000;

export type ChatApplyState = "idle" | "applying" | "waiting_idle" | "restarting" | "applied" | "shadowed" | "manual" | "unconfirmed";

export interface NodeLiveStatus {
  status?: string;
  requestsInFlight?: number;
}

export const isNodeBackOnlineIdle = (s: NodeLiveStatus | null | undefined): boolean =>
  !!s && (s.status === "idle" || s.status === "online") && (s.requestsInFlight ?? 0) === 0;

export const isNodeBusyForRestart = (s: NodeLiveStatus | null | undefined): boolean => !!s && (s.status === "working" || (s.requestsInFlight ?? 0) > 0);

export type RestartResult = { ok: boolean; error?: string };

export interface ChatApplyDeps {
  // The node's answer to the save; anything else than the three live ones
  // needs a restart.
  activation: SecretActivation | "needs_restart";
  restart: () => Promise<RestartResult>;
  readStatus: () => Promise<NodeLiveStatus | null>;
  sleep: (ms: number, signal?: AbortSignal) => Promise<void>;
  signal?: AbortSignal;
  onState?: (state: ChatApplyState) => void;
}

class Aborted extends Error {}

// The final state, or "aborted" when the signal fired (no state is told
// after that).
export async function runChatSecretAutoApply(deps: ChatApplyDeps): Promise<ChatApplyState | "aborted"> {
  const { signal } = deps;
  let state: ChatApplyState = "idle";
  const check = () => {
    if (signal?.aborted) throw new Aborted();
  };
  const enter = (next: ChatApplyState) => {
    check();
    state = next;
    deps.onState?.(next);
  };
  const wait = async (ms: number) => {
    check();
    await deps.sleep(ms, signal);
    check();
  };
  const read = async () => {
    const s = await deps.readStatus().catch(() => null);
    check();
    return s;
  };

  // After a restart was accepted: the node should come back online and idle.
  const settle = async (): Promise<void> => {
    enter("restarting");
    await wait(CHAT_APPLY_SETTLE_MS);
    for (let i = 0; i < CHAT_APPLY_SETTLE_READS; i++) {
      if (i > 0) await wait(CHAT_APPLY_SETTLE_GAP_MS);
      if (isNodeBackOnlineIdle(await read())) return enter("applied");
    }
    enter("unconfirmed");
  };

  try {
    if (deps.activation === "shadowed") {
      enter("shadowed");
      return state;
    }
    if (deps.activation === "hot_applied") {
      enter("applied");
      return state;
    }
    if (deps.activation === "hot_pending_idle") {
      enter("waiting_idle");
      for (let i = 0; i < CHAT_APPLY_MAX_BUSY_POLLS; i++) {
        await wait(CHAT_APPLY_POLL_MS);
        if (isNodeBackOnlineIdle(await read())) {
          enter("applied");
          return state;
        }
      }
      enter("unconfirmed");
      return state;
    }

    enter("applying");
    const first = await deps.restart().catch((): RestartResult => ({ ok: false }));
    check();
    if (first.ok) {
      await settle();
      return state;
    }
    if (first.error !== "node_busy_in_flight") {
      enter("manual");
      return state;
    }
    enter("waiting_idle");
    for (let i = 0; i < CHAT_APPLY_MAX_BUSY_POLLS; i++) {
      await wait(CHAT_APPLY_POLL_MS);
      if (!isNodeBackOnlineIdle(await read())) continue;
      const again = await deps.restart().catch((): RestartResult => ({ ok: false }));
      check();
      if (again.ok) {
        await settle();
        return state;
      }
      if (again.error !== "node_busy_in_flight") {
        enter("manual");
        return state;
      }
    }
    enter("unconfirmed");
    return state;
  } catch (e) {
    if (e instanceof Aborted) return "aborted";
    throw e;
  }
}

export function chatSecretApplyText(state: ChatApplyState, alias?: string): string {
  if (state === "idle") return "";
  if (state === "shadowed") return t("nodeSecrets.shadowed");
  if (state === "manual") return t("nodeSecrets.chat.manual", { command: restartCommandText(alias) });
  return t(`nodeSecrets.chat.${state}`);
}

// `hot`: the node answered "hot_pending_idle", so waiting needs no restart.
export function chatSecretCardStatusText(state: ChatApplyState, alias?: string, hot = false): string {
  if (state === "manual") return t("nodeSecrets.card.manual", { command: restartCommandText(alias) });
  if (state === "waiting_idle" && hot) return t("nodeSecrets.card.waiting_idle_hot");
  return t(`nodeSecrets.card.${state}`);
}

// Secrets saved from a chat in this page, so their cards show them saved.
const savedFromChat = new Set<string>();
type SavedKey = { serverUrl: string; networkId: string; nodeId: string; key: string; requestId?: string };
const savedKey = (k: SavedKey) => JSON.stringify([k.serverUrl.replace(/\/+$/, ""), k.networkId, k.nodeId, k.key, k.requestId ?? null]);
export const markChatSecretSavedLocally = (k: SavedKey): void => void savedFromChat.add(savedKey(k));
export const isChatSecretSavedLocally = (k: SavedKey): boolean => savedFromChat.has(savedKey(k));

export type CountdownState = { kind: "counting"; remaining: number } | { kind: "restarting" } | { kind: "done"; choice: RestartChoice };

export interface CountdownDeps {
  restart: () => Promise<RestartResult>;
  alias?: string;
  // One second's tick; answers its cancel.
  every: (ms: number, tick: () => void) => () => void;
  seconds?: number;
}

// The scheduled restart after a save: a count down from five seconds, once
// a second; at zero or on "restart now" the restart call, and "cancel"
// leaves the manual command.
export class RestartCountdown {
  private state: CountdownState;
  private readonly listeners = new Set<(s: CountdownState) => void>();
  private stop: (() => void) | null;

  constructor(private readonly deps: CountdownDeps) {
    this.state = { kind: "counting", remaining: deps.seconds ?? RESTART_COUNTDOWN_SECONDS };
    this.stop = deps.every(1000, () => this.tick());
  }

  get snapshot(): CountdownState {
    return this.state;
  }

  subscribe(listener: (s: CountdownState) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  countdownText(): string {
    return this.state.kind === "counting" ? t("nodeSecrets.countdown", { seconds: this.state.remaining }) : "";
  }

  restartNow(): Promise<void> {
    if (this.state.kind !== "counting") return Promise.resolve();
    return this.fire();
  }

  cancel(): void {
    if (this.state.kind !== "counting") return;
    this.halt();
    this.set({ kind: "done", choice: { kind: "manual", alias: this.deps.alias } });
  }

  dispose(): void {
    this.halt();
    this.listeners.clear();
  }

  private tick(): void {
    if (this.state.kind !== "counting") return;
    const remaining = this.state.remaining - 1;
    if (remaining > 0) return this.set({ kind: "counting", remaining });
    void this.fire();
  }

  private async fire(): Promise<void> {
    this.halt();
    this.set({ kind: "restarting" });
    const result = await this.deps.restart().catch((): RestartResult => ({ ok: false }));
    this.set({ kind: "done", choice: restartChoiceAfterAttempt(result, this.deps.alias) });
  }

  private halt(): void {
    this.stop?.();
    this.stop = null;
  }

  private set(next: CountdownState): void {
    this.state = next;
    for (const listener of [...this.listeners]) listener(next);
  }
}
