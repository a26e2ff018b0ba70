import type { SendReply } from "#/hub/send/sendTask";
import type { ForwardController } from "./controller";
import { forwardLockName } from "./operation";

export interface ForwardMessage {
  text: string;
  // An agent's reply may not go back into its own conversation.
  isReply: boolean;
}

export type ForwardOutcome =
  | { kind: "done"; sent: number; lastReply: SendReply | null }
  | { kind: "replySameChat"; sent: number }
  // An earlier forward of this text to this target exists: nothing more sent.
  | { kind: "alreadyForwarded"; sent: number; total: number }
  | { kind: "uncertain"; sent: number; total: number }
  // The user left the conversation the forward started in.
  | { kind: "left"; sent: number };

export interface ForwardDeps {
  controller: ForwardController;
  conversationKey: string;
  currentAlias: string;
  newRequestId: () => string;
  send(target: string, text: string, requestId: string): Promise<SendReply>;
  stillHere(): boolean;
  // Holds the forward's lock while it is being sent (other windows then do
  // not turn it uncertain at their load).
  holding?<T>(lockName: string, fn: () => Promise<T>): Promise<T>;
}

export async function runForward(deps: ForwardDeps, target: string, messages: ForwardMessage[]): Promise<ForwardOutcome> {
  let sent = 0;
  let lastReply: SendReply | null = null;
  for (const message of messages) {
    if (message.isReply && target === deps.currentAlias) return { kind: "replySameChat", sent };
    const { operation, started } = deps.controller.begin(deps.conversationKey, target, message.text, deps.newRequestId);
    if (!started) return { kind: "alreadyForwarded", sent, total: messages.length };
    const attempt = () => deps.send(target, message.text, operation.requestId);
    try {
      lastReply = await (deps.holding ? deps.holding(forwardLockName(operation.key), attempt) : attempt());
    } catch {
      deps.controller.markAmbiguous(operation.key);
      if (!deps.stillHere()) return { kind: "left", sent };
      return { kind: "uncertain", sent, total: messages.length };
    }
    deps.controller.confirm(operation.key);
    sent++;
    if (!deps.stillHere()) return { kind: "left", sent };
  }
  return { kind: "done", sent, lastReply };
}

interface StatusSession {
  alias?: unknown;
}

// Targets: every session with an alias; not the conversation's own agent
// when a reply is among the messages.
export function forwardTargets(sessions: StatusSession[], currentAlias: string, includesReply: boolean): string[] {
  const out: string[] = [];
  for (const s of sessions) {
    const alias = typeof s.alias === "string" ? s.alias.trim() : "";
    if (!alias || out.includes(alias)) continue;
    if (includesReply && alias === currentAlias) continue;
    out.push(alias);
  }
  return out;
}
