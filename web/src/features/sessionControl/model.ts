// Session control of an OpenCode node, as rules: which node state is valid,
// when a background request is allowed, how HTTP answers and error words
// read, and the records kept per scope.
export const BACKGROUND_MAX_AGE_MS = 30000;
export const SESSION_RECORDS_MAX = 128;

export interface SessionState {
  session_id: string;
  binding_id: string;
  supported: boolean;
  active: boolean;
  can_request_background: boolean;
  observed_at: number;
}

type Row = Record<string, unknown>;
const isRow = (v: unknown): v is Row => typeof v === "object" && v !== null && !Array.isArray(v);

// Anything but exactly this shape is no state at all.
export function readSessionControlState(v: unknown): SessionState | null {
  if (!isRow(v)) return null;
  const { session_id, binding_id, supported, active, can_request_background, observed_at } = v;
  if (typeof session_id !== "string" || !/^ses_[A-Za-z0-9]+$/.test(session_id)) return null;
  if (typeof binding_id !== "string" || !/^[A-Za-z0-9_-]{8,100}$/.test(binding_id)) return null;
  if (typeof supported !== "boolean" || typeof active !== "boolean" || typeof can_request_background !== "boolean") return null;
  if (can_request_background !== (supported && active)) return null;
  if (typeof observed_at !== "number" || !Number.isFinite(observed_at)) return null;
  return { session_id, binding_id, supported, active, can_request_background, observed_at };
}

export const canBackgroundSession = (state: SessionState | null, requestedAt: number, now: number): boolean =>
  !!state && state.can_request_background && now - requestedAt <= BACKGROUND_MAX_AGE_MS;

export type ErrorKind = "unavailable" | "unsupported" | "access" | "changed" | "unknown" | "expired";
export type Operation = "state" | "background";

export function errorKindOfWord(word: string, op: Operation): ErrorKind {
  const w = word.toLowerCase();
  if (w === "outcome_unknown" || w === "unknown") return "unknown";
  if (/denied|forbidden|auth|permission|role/.test(w)) return "access";
  if (/changed|binding|generation|mismatch/.test(w)) return "changed";
  if (/unsupported|bridge_unavailable|not_registered/.test(w)) return "unsupported";
  if (w.includes("expired")) return op === "background" ? "unknown" : "expired";
  return op === "background" ? "unknown" : "unavailable";
}

// A failed HTTP answer of an enqueue (post) or a read.
export function classifySessionHttp(input: { status: number; json: Row | null; post: boolean; op: Operation }): ErrorKind {
  const { status, json, post, op } = input;
  if (status === 404 || status === 405) return post ? "unsupported" : op === "background" ? "unknown" : "unavailable";
  if (status === 401 || status === 403) return !post && op === "background" ? "unknown" : "access";
  if (status >= 200 && status < 300 && !json) return "unsupported";
  if (!json) return op === "background" ? "unknown" : "unavailable";
  const error = typeof json.error === "string" ? json.error : "";
  return error ? errorKindOfWord(error, op) : "unavailable";
}

export const validRequestId = (id: unknown): id is string => typeof id === "string" && /^(bg|sc)_\d{13}_[A-Za-z0-9_-]{8,64}$/.test(id);

export interface SessionRecord {
  state: SessionState | null;
  readAt: number;
  busy: "" | Operation;
  notice: string;
  unknown: boolean;
  locked: boolean;
}

// Touched records move to the end; beyond the cap the least recently
// touched one that neither runs nor waits on an unknown outcome goes.
export class SessionRecords {
  private map = new Map<string, SessionRecord>();

  get(key: string): SessionRecord | undefined {
    const r = this.map.get(key);
    if (r) {
      this.map.delete(key);
      this.map.set(key, r);
    }
    return r;
  }

  set(key: string, record: SessionRecord): void {
    this.map.delete(key);
    this.map.set(key, record);
    if (this.map.size <= SESSION_RECORDS_MAX) return;
    for (const [k, r] of this.map) {
      if (k !== key && !r.locked && !r.unknown) {
        this.map.delete(k);
        return;
      }
    }
  }

  keys(): string[] {
    return [...this.map.keys()];
  }

  clear(): void {
    this.map.clear();
  }
}
