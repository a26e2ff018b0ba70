import { acceptForwardOperations, forwardKey, forwardLockName, forwardSourceHash, type ForwardOperation } from "./operation";

export type ForwardPersist = (operations: ForwardOperation[]) => void;

// The forward operations of one web view. Operations still pending at load
// belong to a forward that a crash or quit interrupted unless another window
// holds its lock: they become uncertain (and are written back), so the user
// can clear them; nothing is resent by itself.
export function createForwardController() {
  let operations = new Map<string, ForwardOperation>();
  let persist: ForwardPersist = () => {};

  const save = () => {
    try {
      persist([...operations.values()].map((o) => ({ ...o })));
    } catch {
      // The write queue reports its own failures.
    }
  };

  return {
    init(loaded: unknown, p: ForwardPersist, heldLocks: ReadonlySet<string> = new Set()): void {
      persist = p;
      operations = new Map();
      let converted = false;
      for (const op of acceptForwardOperations(loaded)) {
        if (op.state === "pending" && !heldLocks.has(forwardLockName(op.key))) {
          operations.set(op.key, { ...op, state: "ambiguous" });
          converted = true;
        } else operations.set(op.key, op);
      }
      if (converted) save();
    },
    // Another window's change.
    replace(next: ForwardOperation[]): void {
      operations = new Map(next.map((o) => [o.key, { ...o }]));
    },
    all: (): ForwardOperation[] => [...operations.values()].map((o) => ({ ...o })),
    begin(conversationKey: string, target: string, text: string, newRequestId: () => string): { operation: ForwardOperation; started: boolean } {
      const key = forwardKey(conversationKey, target, text);
      const existing = operations.get(key);
      if (existing) return { operation: { ...existing }, started: false };
      const operation: ForwardOperation = {
        key,
        conversationKey,
        target,
        sourceHash: forwardSourceHash(text),
        requestId: newRequestId(),
        state: "pending",
      };
      operations.set(key, operation);
      save();
      return { operation: { ...operation }, started: true };
    },
    confirm(key: string): void {
      if (operations.delete(key)) save();
    },
    markAmbiguous(key: string): void {
      const op = operations.get(key);
      if (!op || op.state === "ambiguous") return;
      operations.set(key, { ...op, state: "ambiguous" });
      save();
    },
    // Clears the uncertain mark without sending anything.
    resetWithoutResend(key: string): void {
      if (operations.delete(key)) save();
    },
    find(conversationKey: string, target: string, text: string): ForwardOperation | undefined {
      const op = operations.get(forwardKey(conversationKey, target, text));
      return op && { ...op };
    },
  };
}

export type ForwardController = ReturnType<typeof createForwardController>;

export const forwardController = createForwardController();
