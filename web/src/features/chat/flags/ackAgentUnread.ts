// Telling the Hub that an agent's conversation was read: by agent where the
// Hub knows that form, else by the ids of the messages still unread.

export type AckResult = "agent" | "ids" | "nothing" | "error";

export const ACK_IDS_MAX = 500;

export interface AckDeps {
  ackAgent: (alias: string) => Promise<{ supported: boolean }>;
  ackIds: (ids: string[]) => Promise<unknown>;
  idsFor: (alias: string) => string[];
  clearServerUnread: (alias: string) => void;
  warn: (message: string, error: unknown) => void;
}

export async function ackAgentUnread(alias: string, deps: AckDeps): Promise<AckResult> {
  if (!alias) return "nothing";
  let supported: boolean;
  try {
    supported = (await deps.ackAgent(alias)).supported;
  } catch (error) {
    deps.warn("ack unread (agent) failed", error);
    return "error";
  }
  if (supported) {
    deps.clearServerUnread(alias);
    return "agent";
  }
  const ids = deps.idsFor(alias);
  if (ids.length === 0) return "nothing";
  try {
    await deps.ackIds(ids.slice(0, ACK_IDS_MAX));
    return "ids";
  } catch (error) {
    deps.warn("ack unread failed", error);
    return "error";
  }
}

// At most one acknowledgement per alias at a time: arriving at the newest
// row again while one runs joins it instead of asking the Hub twice.
export function createAckGate(run: (alias: string) => Promise<AckResult>) {
  const running = new Map<string, Promise<AckResult>>();
  return (alias: string): Promise<AckResult> => {
    const current = running.get(alias);
    if (current) return current;
    const next = run(alias).finally(() => running.delete(alias));
    running.set(alias, next);
    return next;
  };
}
