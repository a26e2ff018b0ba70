// The Hub's side threads: capability, list, create, read and the card
// actions. A write whose answer never arrived may still have landed, so it
// is reported as ambiguous and reconciled through the list, never resent
// under a new key.
import { readSideThreadRecord, validId, type Boundary, type SideThreadRecord } from "#/features/chat/sideThreads/records";
import { hubHeaders, type HubConfig } from "./config";
import { appFetch } from "./http";
import { hubPath, type QueryValue } from "./path";
import { withAbortTimer } from "./timers";

export const SIDE_THREAD_TIMEOUT_MS = 12000;

export type SideThreadCode =
  | "SIDE_THREAD_UNSUPPORTED"
  | "SIDE_THREAD_DISABLED"
  | "SIDE_THREAD_CONFLICT"
  | "SIDE_THREAD_RUNTIME_ERROR"
  | "SIDE_THREAD_PROTOCOL_ERROR"
  | "SIDE_THREAD_NETWORK_ERROR"
  | "SIDE_THREAD_AMBIGUOUS"
  | (string & {});

export class SideThreadApiError extends Error {
  readonly code: SideThreadCode;
  readonly status: number;
  readonly operationId?: string;
  readonly sideThreadId?: string;
  readonly attemptId?: string;
  constructor(code: SideThreadCode, status: number, message: string, ids: { operationId?: string; sideThreadId?: string; attemptId?: string } = {}) {
    super(message);
    this.name = "SideThreadApiError";
    this.code = code;
    this.status = status;
    this.operationId = ids.operationId;
    this.sideThreadId = ids.sideThreadId;
    this.attemptId = ids.attemptId;
  }
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown) => (typeof v === "string" && v ? v : undefined);

export function codeForStatus(status: number): SideThreadCode {
  if (status === 501) return "SIDE_THREAD_UNSUPPORTED";
  if (status === 404) return "SIDE_THREAD_DISABLED";
  if (status === 409) return "SIDE_THREAD_CONFLICT";
  if (status >= 500) return "SIDE_THREAD_RUNTIME_ERROR";
  return "SIDE_THREAD_PROTOCOL_ERROR";
}

// The Hub's refusal: its own SIDE_THREAD_ code when it sends one (in `code`,
// else `error`), else one named after the status.
export function errorFromAnswer(status: number, body: unknown): SideThreadApiError {
  const b = isRecord(body) ? body : {};
  const given = [b.code, b.error].find((v) => typeof v === "string" && v.startsWith("SIDE_THREAD_")) as string | undefined;
  const code = given ?? codeForStatus(status);
  return new SideThreadApiError(code, status, str(b.message) ?? code, { operationId: str(b.operationId), sideThreadId: str(b.sideThreadId), attemptId: str(b.attemptId) });
}

export interface Capability {
  supported: boolean;
  enabled: boolean;
  mode?: string;
  reason?: string;
  runtime?: string;
  runtimeVersion?: string;
  exactBoundary?: { through?: boolean; before?: boolean };
  context?: { networkId: string; nodeId: string; sourceThreadId: string; boundary: Boundary };
}

export function readCapability(v: unknown): Capability | null {
  if (!isRecord(v) || typeof v.supported !== "boolean" || typeof v.enabled !== "boolean") return null;
  let context: Capability["context"];
  if (isRecord(v.context)) {
    const c = v.context;
    const boundary = isRecord(c.boundary) && (c.boundary.kind === "through" || c.boundary.kind === "before") && validId(c.boundary.turnId) ? (c.boundary as unknown as Boundary) : null;
    if (validId(c.networkId) && validId(c.nodeId) && validId(c.sourceThreadId) && boundary) context = { networkId: c.networkId, nodeId: c.nodeId, sourceThreadId: c.sourceThreadId, boundary };
  }
  if (v.supported && v.enabled && !context) return null;
  return {
    supported: v.supported,
    enabled: v.enabled,
    mode: v.mode === "native-exact-fork" ? "native-exact-fork" : undefined,
    reason: str(v.reason),
    runtime: str(v.runtime),
    runtimeVersion: str(v.runtimeVersion),
    exactBoundary: isRecord(v.exactBoundary) ? { through: v.exactBoundary.through === true, before: v.exactBoundary.before === true } : undefined,
    context,
  };
}

export interface CreateBody {
  requestKey: string;
  networkId: string;
  nodeId: string;
  sourceThreadId: string;
  boundary: Boundary;
  question: string;
  attachments: { fileId: string }[];
}

export interface SideThreadClient {
  capability(alias: string, at: { sourceThreadId: string; boundary: Boundary }): Promise<Capability>;
  list(alias: string, nodeId?: string): Promise<SideThreadRecord[]>;
  create(body: CreateBody): Promise<SideThreadRecord>;
  get(id: string): Promise<SideThreadRecord>;
  cancel(id: string, requestKey: string): Promise<SideThreadRecord>;
  retry(id: string, requestKey: string, question: string, attachments: { fileId: string }[]): Promise<SideThreadRecord>;
  archive(id: string, requestKey: string): Promise<SideThreadRecord>;
  purge(id: string, requestKey: string): Promise<SideThreadRecord>;
  bringBack(id: string, body: { requestKey: string; destinationThreadId: string; attemptId?: string }): Promise<{ bringBackId: string; destinationTurnId?: string }>;
}

export interface SideThreadSession {
  cfg: HubConfig;
  networkId: string;
  fetch?: typeof appFetch;
}

export function createSideThreadClient(session: SideThreadSession): SideThreadClient {
  const doFetch = session.fetch ?? appFetch;
  const base = ["api", "side-threads"];

  async function call(method: "GET" | "POST", segments: string[], query: Record<string, QueryValue> | undefined, body: object | undefined, write: boolean): Promise<Record<string, unknown>> {
    const timer = withAbortTimer(SIDE_THREAD_TIMEOUT_MS);
    let response: Response;
    try {
      response = await doFetch(session.cfg.serverUrl + hubPath(segments, query), {
        method,
        headers: hubHeaders(session.cfg),
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: timer.signal,
      });
    } catch (error) {
      const timedOut = timer.signal.aborted;
      const message = timedOut ? "SideThread request timed out" : error instanceof Error ? error.message : String(error);
      throw new SideThreadApiError(write ? "SIDE_THREAD_AMBIGUOUS" : "SIDE_THREAD_NETWORK_ERROR", 0, message);
    } finally {
      timer.done();
    }
    let parsed: unknown = null;
    try {
      parsed = JSON.parse(await response.text());
    } catch {
      parsed = null;
    }
    if (!response.ok || (isRecord(parsed) && parsed.ok === false)) throw errorFromAnswer(response.status, parsed);
    if (!isRecord(parsed) || parsed.ok !== true) {
      // Acknowledged, but what it did is unknown.
      if (write) throw new SideThreadApiError("SIDE_THREAD_AMBIGUOUS", response.status, "SIDE_THREAD_AMBIGUOUS");
      throw new SideThreadApiError("SIDE_THREAD_PROTOCOL_ERROR", response.status, "SIDE_THREAD_PROTOCOL_ERROR");
    }
    return parsed;
  }

  function record(reply: Record<string, unknown>, write: boolean): SideThreadRecord {
    const r = readSideThreadRecord(reply.sideThread);
    if (r) return r;
    throw new SideThreadApiError(write ? "SIDE_THREAD_AMBIGUOUS" : "SIDE_THREAD_PROTOCOL_ERROR", 200, write ? "SIDE_THREAD_AMBIGUOUS" : "SIDE_THREAD_PROTOCOL_ERROR");
  }

  const action = async (id: string, name: string, body: object) => record(await call("POST", [...base, id, name], undefined, body, true), true);

  return {
    async capability(alias, at) {
      const reply = await call(
        "GET",
        [...base, "capability"],
        { alias, sourceThreadId: at.sourceThreadId, boundaryKind: at.boundary.kind, boundaryTurnId: at.boundary.turnId, networkId: session.networkId },
        undefined,
        false,
      );
      const cap = readCapability(reply);
      if (!cap) throw new SideThreadApiError("SIDE_THREAD_PROTOCOL_ERROR", 200, "SIDE_THREAD_PROTOCOL_ERROR");
      return cap;
    },
    async list(alias, nodeId) {
      const reply = await call("GET", base, { alias, networkId: session.networkId, nodeId }, undefined, false);
      if (!Array.isArray(reply.sideThreads)) throw new SideThreadApiError("SIDE_THREAD_PROTOCOL_ERROR", 200, "SIDE_THREAD_PROTOCOL_ERROR");
      return reply.sideThreads.map(readSideThreadRecord).filter((r): r is SideThreadRecord => r !== null);
    },
    async create(body) {
      return record(await call("POST", base, undefined, body, true), true);
    },
    async get(id) {
      return record(await call("GET", [...base, id], undefined, undefined, false), false);
    },
    cancel: (id, requestKey) => action(id, "cancel", { requestKey }),
    retry: (id, requestKey, question, attachments) => action(id, "retry", { requestKey, question, attachments }),
    archive: (id, requestKey) => action(id, "archive", { requestKey }),
    purge: (id, requestKey) => action(id, "purge", { requestKey }),
    async bringBack(id, body) {
      const reply = await call("POST", [...base, id, "bring-back"], undefined, body, true);
      const b = reply.bringBack;
      if (!isRecord(b) || !validId(b.bringBackId)) throw new SideThreadApiError("SIDE_THREAD_AMBIGUOUS", 200, "SIDE_THREAD_AMBIGUOUS");
      return { bringBackId: b.bringBackId, destinationTurnId: validId(b.destinationTurnId) ? b.destinationTurnId : undefined };
    },
  };
}

// Lists again a fixed time after each answer (never on an interval, so a
// slow Hub is never asked twice at once), until stopped.
export function subscribeSideThreadUpdates(
  client: Pick<SideThreadClient, "list">,
  alias: string,
  onList: (records: SideThreadRecord[]) => void,
  onError: (error: SideThreadApiError) => void,
  intervalMs = 2500,
  nodeId?: string,
  timers: { set: (fn: () => void, ms: number) => unknown; clear: (id: unknown) => void } = { set: (fn, ms) => setTimeout(fn, ms), clear: (id) => clearTimeout(id as number) },
): () => void {
  let stopped = false;
  let timer: unknown = null;
  const tick = async () => {
    if (stopped) return;
    try {
      const records = await client.list(alias, nodeId);
      if (!stopped) onList(records);
    } catch (error) {
      if (!stopped) onError(error instanceof SideThreadApiError ? error : new SideThreadApiError("SIDE_THREAD_NETWORK_ERROR", 0, String(error)));
    }
    if (!stopped) timer = timers.set(() => void tick(), intervalMs);
  };
  void tick();
  return () => {
    stopped = true;
    if (timer !== null) timers.clear(timer);
  };
}
