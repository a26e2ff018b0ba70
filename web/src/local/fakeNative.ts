import { injectLocalNative, type LocalCommand } from "./invoker";

export { injectLocalNative };

// Test doubles of the bridge for the local-node clients: canned replies by
// command and op, a recorder of every request, and a listener that can
// register late and emit payloads.

type Answer = unknown | ((req: Record<string, unknown>) => unknown);
export interface Recorded {
  cmd: LocalCommand;
  req: Record<string, unknown>;
}

export function fakeInvoke(table: Record<string, Answer> = {}) {
  const calls: Recorded[] = [];
  const invoke = async (cmd: LocalCommand, req: Record<string, unknown>) => {
    calls.push({ cmd, req });
    const key = typeof req.op === "string" && `${cmd}:${req.op}` in table ? `${cmd}:${req.op}` : cmd;
    const answer = table[key];
    const value = typeof answer === "function" ? (answer as (r: Record<string, unknown>) => unknown)(req) : answer;
    return await value;
  };
  injectLocalNative({ invoke });
  return { calls, ops: () => calls.map((c) => `${c.cmd}:${String(c.req.op ?? "")}`) };
}

export function fakeListen(options: { late?: boolean } = {}) {
  const handlers = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>();
  const pending: Array<() => void> = [];
  let removals = 0;
  const listen = (name: string, handler: (e: { event: string; payload: unknown }) => void) => {
    const register = () => {
      let set = handlers.get(name);
      if (!set) handlers.set(name, (set = new Set()));
      set.add(handler);
      return () => {
        removals += 1;
        set.delete(handler);
      };
    };
    if (!options.late) return Promise.resolve(register());
    return new Promise<() => unknown>((resolve) => pending.push(() => resolve(register())));
  };
  injectLocalNative({ listen });
  return {
    emit: (name: string, payload: unknown) => [...(handlers.get(name) ?? [])].forEach((h) => h({ event: name, payload })),
    register: async () => {
      pending.splice(0).forEach((go) => go());
      await Promise.resolve();
    },
    count: (name: string) => handlers.get(name)?.size ?? 0,
    removals: () => removals,
  };
}

// A promise to answer a call with later, in the order a test chooses.
export function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

export const resetLocalNative = () => injectLocalNative({ invoke: null, listen: null });
