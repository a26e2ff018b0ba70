// One hosting operation per node and account at a time, kept in this
// window's memory only (its key holds the token), with the last outcome and
// listeners. The lock is taken before any await, so two presses in one tick
// send one request.
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import { t } from "#/i18n/translate";
import { adoptionError, adoptionOutcome, baselineOf, readOpFromNode, type Baseline, type HostingNode, type OpKind } from "./model";

export interface HostingOp {
  phase: "submitting" | "pending" | "uncertain";
  kind: OpKind;
  opId: string;
  requestId?: string;
  startedAt: number;
  baseline: Baseline;
  sawInFlight: boolean;
}

export interface LastOutcome {
  kind: OpKind;
  status: "success" | "failed";
  message: string;
  at: number;
}

export const hostingScopeKey = (serverUrl: string, token: string, networkId: string, nodeId: string): string => JSON.stringify([serverUrl, token, networkId, nodeId]);

const ops = new Map<string, HostingOp>();
const outcomes = new Map<string, LastOutcome>();
const listeners = new Map<string, Set<() => void>>();
let counter = 0;

const notify = (key: string) => listeners.get(key)?.forEach((fn) => fn());

export const getAdoptOp = (key: string): HostingOp | undefined => ops.get(key);
export const getLastAdoptOutcome = (key: string): LastOutcome | undefined => outcomes.get(key);

export function subscribeAdoptOp(key: string, fn: () => void): () => void {
  let set = listeners.get(key);
  if (!set) listeners.set(key, (set = new Set()));
  set.add(fn);
  return () => {
    set.delete(fn);
    if (set.size === 0) listeners.delete(key);
  };
}

export function beginAdoptOp(key: string, kind: OpKind, node: HostingNode, now: number): HostingOp | null {
  if (ops.has(key)) return null;
  const op: HostingOp = { phase: "submitting", kind, opId: `op-${++counter}`, startedAt: now, baseline: baselineOf(node), sawInFlight: false };
  ops.set(key, op);
  outcomes.delete(key);
  notify(key);
  return op;
}

const update = (key: string, opId: string, patch: Partial<HostingOp>): void => {
  const op = ops.get(key);
  if (!op || op.opId !== opId) return;
  ops.set(key, { ...op, ...patch });
  notify(key);
};

export const markAdoptOpPending = (key: string, opId: string, requestId: string): void => update(key, opId, { phase: "pending", requestId });
export const markAdoptOpUncertain = (key: string, opId: string, patch: { requestId?: string; sawInFlight?: boolean } = {}): void =>
  update(key, opId, { phase: "uncertain", ...patch });

export function clearAdoptOp(key: string, opId: string, outcome?: Omit<LastOutcome, "kind">): void {
  const op = ops.get(key);
  if (!op || op.opId !== opId) return;
  ops.delete(key);
  if (outcome) outcomes.set(key, { kind: op.kind, ...outcome });
  notify(key);
}

export function clearLastAdoptOutcome(key: string): void {
  if (outcomes.delete(key)) notify(key);
}

export function forgetHostingOps(): void {
  const keys = new Set([...ops.keys(), ...outcomes.keys()]);
  ops.clear();
  outcomes.clear();
  keys.forEach(notify);
}
registerClearMemoryCacheHook(forgetHostingOps);

type Language = "zh" | "en";

export interface SubmitDeps {
  adopt(daemonNodeId: string, workdir: string): Promise<{ ok: true; request_id?: string } | { ok: false; error: string; uncertain?: boolean }>;
  lifecycle(kind: "start" | "stop"): Promise<Record<string, unknown>>;
  now(): number;
  language: Language;
}

export type SubmitResult = "locked" | "invalid" | "pending" | "uncertain" | "failed";

// Whatever happens, a request is sent at most once: a lost answer leaves the
// operation uncertain, to be settled by reading, never by sending again.
export async function submitAdoptOperation(
  key: string,
  input: { kind: OpKind; node: HostingNode; daemonNodeId?: string; workdir?: string },
  deps: SubmitDeps,
): Promise<SubmitResult> {
  const workdir = (input.workdir ?? "").trim();
  if (input.kind === "adopt" && (!input.daemonNodeId || !workdir)) return "invalid";
  const op = beginAdoptOp(key, input.kind, input.node, deps.now());
  if (!op) return "locked";
  let reply: Record<string, unknown>;
  try {
    reply = input.kind === "adopt" ? await deps.adopt(input.daemonNodeId ?? "", workdir) : await deps.lifecycle(input.kind);
  } catch {
    markAdoptOpUncertain(key, op.opId);
    return "uncertain";
  }
  if (reply.ok === true) {
    const rid = typeof reply.request_id === "string" && reply.request_id ? reply.request_id : "";
    if (rid) {
      markAdoptOpPending(key, op.opId, rid);
      return "pending";
    }
    markAdoptOpUncertain(key, op.opId);
    return "uncertain";
  }
  if (reply.uncertain === true) {
    markAdoptOpUncertain(key, op.opId);
    return "uncertain";
  }
  clearAdoptOp(key, op.opId, { status: "failed", message: adoptionError(reply.error, deps.language), at: deps.now() });
  return "failed";
}

export interface RecheckDeps {
  readRequest(kind: OpKind, requestId: string): Promise<Record<string, unknown> | null>;
  readNode(): Promise<HostingNode | null>;
  now(): number;
  language: Language;
  nodeId: string;
}

const successText = (kind: OpKind) => (kind === "adopt" ? "nodeHosting.adopted" : "nodeHosting.done");

// One reading of the operation's state: the request when its id is known,
// else the node. Returns the phase it leaves the operation in.
export async function recheckAdoptOp(key: string, deps: RecheckDeps): Promise<"pending" | "uncertain" | "done"> {
  const op = ops.get(key);
  if (!op) return "done";
  if (op.requestId) {
    let request: Record<string, unknown> | null;
    try {
      request = await deps.readRequest(op.kind, op.requestId);
    } catch {
      markAdoptOpUncertain(key, op.opId);
      return "uncertain";
    }
    // An answer about another node is no answer about this one.
    if (!request || (typeof request.node_id === "string" && request.node_id !== deps.nodeId)) {
      markAdoptOpUncertain(key, op.opId);
      return "uncertain";
    }
    const outcome = adoptionOutcome(op.kind, request.status);
    if (outcome === "pending") {
      if (op.phase !== "pending") markAdoptOpPending(key, op.opId, op.requestId);
      return "pending";
    }
    clearAdoptOp(key, op.opId, {
      status: outcome,
      message: outcome === "success" ? t(successText(op.kind)) : adoptionError(request.error ?? request.status, deps.language),
      at: deps.now(),
    });
    return "done";
  }
  let node: HostingNode | null;
  try {
    node = await deps.readNode();
  } catch {
    return "uncertain";
  }
  return node ? syncAdoptOpFromNode(key, node, deps) : "uncertain";
}

// Every node refresh reads the same way; it also learns of an adoption that
// another window started.
export function syncAdoptOpFromNode(key: string, node: HostingNode, deps: { now(): number; language: Language }): "pending" | "uncertain" | "done" {
  const op = ops.get(key);
  if (!op || op.phase === "submitting") return op ? "uncertain" : "done";
  if (op.phase === "pending") return "pending";
  const reading = readOpFromNode(op, node);
  if (reading.outcome === "pending") {
    markAdoptOpPending(key, op.opId, reading.requestId ?? "");
    return "pending";
  }
  if (reading.outcome === "success" || reading.outcome === "failed") {
    clearAdoptOp(key, op.opId, {
      status: reading.outcome,
      message: reading.outcome === "success" ? t(successText(op.kind)) : adoptionError(reading.code, deps.language),
      at: deps.now(),
    });
    return "done";
  }
  if (reading.inFlight && !op.sawInFlight) update(key, op.opId, { sawInFlight: true });
  return "uncertain";
}

