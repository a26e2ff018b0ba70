import type { ChatRow } from "./chatRow";

export const CONVERSATION_STORE_CAPACITY = 50;

export interface ConversationEntry {
  messages: ChatRow[];
}

// Map iteration order is insertion order: re-inserting on use makes the
// first key the least recently used.
export function createConversationStore(capacity = CONVERSATION_STORE_CAPACITY) {
  const entries = new Map<string, ConversationEntry>();
  const trim = (n: number) => {
    while (entries.size > Math.max(0, n)) entries.delete(entries.keys().next().value as string);
  };
  return {
    open(key: string): ConversationEntry | undefined {
      const entry = entries.get(key);
      if (entry === undefined) return undefined;
      entries.delete(key);
      entries.set(key, entry);
      return entry;
    },
    peek: (key: string): ConversationEntry | undefined => entries.get(key),
    put(key: string, messages: ChatRow[]): void {
      entries.delete(key);
      entries.set(key, { messages });
      trim(capacity);
    },
    clearScope(scope: string): void {
      for (const key of [...entries.keys()]) if (key.startsWith(scope + "::")) entries.delete(key);
    },
    trim,
    clear: () => entries.clear(),
    size: () => entries.size,
  };
}

export type ConversationStore = ReturnType<typeof createConversationStore>;

// One per web view.
export const conversationStore = createConversationStore();

export interface GateToken {
  key: string;
  generation: number;
}

// A load's answer is applied only while its token is current: leaving a
// conversation closes it, so a late answer of the previous one is dropped.
export function createConversationRequestGate() {
  let generation = 0;
  let current: GateToken | null = null;
  return {
    open(key: string): GateToken {
      generation += 1;
      current = { key, generation };
      return current;
    },
    current: () => current,
    isCurrent: (token: GateToken | null | undefined): boolean =>
      token != null && current !== null && token.key === current.key && token.generation === current.generation,
    close(token: GateToken): void {
      if (current && token.generation === current.generation && token.key === current.key) current = null;
    },
  };
}

export type ConversationRequestGate = ReturnType<typeof createConversationRequestGate>;
