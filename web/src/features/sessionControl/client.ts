// Asking an OpenCode node, through the Hub, for its session state or to move
// its foreground work to the background: one enqueue, then reads until the
// request is settled or the time is up. A request is never sent twice; an
// answer that is lost leaves the outcome unknown.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import type { HubSession } from "#/hub/nodes/cache";
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import { t } from "#/i18n/translate";
import { canBackgroundSession, classifySessionHttp, errorKindOfWord, readSessionControlState, SessionRecords, validRequestId, type ErrorKind, type Operation, type SessionRecord, type SessionState } from "./model";
import "./texts";

type Row = Record<string, unknown>;
const isRow = (v: unknown): v is Row => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown): string => (typeof v === "string" ? v : "");

export interface SessionTarget {
  node_id: string;
  network_id: string;
  session_id?: string;
}

// Only an OpenCode session of this alias, in the session's network, with a node id.
export function sessionControlTarget(session: HubSession | null, alias: string, networkId: string | undefined): SessionTarget | null {
  if (!session || !networkId) return null;
  if (str(session.alias) !== alias || !str(session.node_id)) return null;
  const net = str(session.network_id);
  if (net && net !== networkId) return null;
  const runtime = str(session.runtime) || str(session.agent);
  if (!runtime.toLowerCase().includes("opencode")) return null;
  const target: SessionTarget = { node_id: str(session.node_id), network_id: networkId };
  if (str(session.session_id)) target.session_id = str(session.session_id);
  return target;
}

export type Detail = { kind: "http"; status: number } | { kind: "timeout" } | { kind: "format" } | { kind: "network" };

export function errorDetailLabel(detail: Detail | undefined): string {
  if (!detail) return "";
  return detail.kind === "http" ? t("sessionControl.detail.http", { status: detail.status }) : t(`sessionControl.detail.${detail.kind}`);
}

export type RunResult = { ok: true; state: SessionState; outcome?: "request_processed" | "already_idle" } | { ok: false; kind: ErrorKind; detail?: Detail };

export interface RunDeps {
  fetch?: typeof appFetch;
  now?: () => number;
  sleep?: (ms: number) => Promise<void>;
}

const CALL_MS = 5000;
const READ_EVERY_MS = 500;

async function call(deps: Required<RunDeps>, deadline: number, url: string, init: RequestInit): Promise<{ status: number; json: Row | null; raw: string } | { failed: Detail }> {
  const ms = Math.max(1, Math.min(CALL_MS, deadline - deps.now()));
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ms);
  try {
    const response = await deps.fetch(url, { ...init, signal: controller.signal, timeoutMs: ms } as RequestInit);
    const raw = await response.text();
    let json: Row | null = null;
    try {
      const parsed: unknown = JSON.parse(raw);
      json = isRow(parsed) ? parsed : null;
    } catch {
      json = null;
    }
    return { status: response.status, json, raw };
  } catch {
    return { failed: controller.signal.aborted ? { kind: "timeout" } : { kind: "network" } };
  } finally {
    clearTimeout(timer);
  }
}

export async function runSessionControl(
  cfg: HubConfig,
  target: SessionTarget,
  expected: SessionState | null,
  options: { waitMs?: number } & RunDeps = {},
): Promise<RunResult> {
  const deps: Required<RunDeps> = { fetch: options.fetch ?? appFetch, now: options.now ?? Date.now, sleep: options.sleep ?? ((ms) => new Promise((r) => setTimeout(r, ms))) };
  const op: Operation = expected ? "background" : "state";
  if (cfg.networkId && target.network_id !== cfg.networkId) return { ok: false, kind: "changed" };
  if (expected && (!readSessionControlState(expected) || !expected.can_request_background || (target.session_id && target.session_id !== expected.session_id))) {
    return { ok: false, kind: "changed" };
  }
  const deadline = deps.now() + (options.waitMs ?? 20000);
  const base = cfg.serverUrl.replace(/\/+$/, "");
  const body: Row = { network_id: target.network_id, node_id: target.node_id, operation: op };
  if (expected) body.expected = { session_id: expected.session_id, binding_id: expected.binding_id };
  const posted = await call(deps, deadline, base + hubPath(["api", "node-session-control"]), { method: "POST", headers: hubHeaders(cfg), body: JSON.stringify(body) });
  // A post whose answer is lost may have been queued: unknown, never resent.
  if ("failed" in posted) return { ok: false, kind: op === "background" ? "unknown" : "unavailable", detail: posted.failed };
  if (posted.status < 200 || posted.status >= 300 || !posted.json) {
    return { ok: false, kind: classifySessionHttp({ status: posted.status, json: posted.json, post: true, op }), detail: { kind: "http", status: posted.status } };
  }
  const rid = posted.json.request_id;
  if (posted.json.ok !== true || !validRequestId(rid)) return { ok: false, kind: op === "background" ? "unknown" : "unavailable", detail: { kind: "format" } };
  while (deps.now() < deadline) {
    await deps.sleep(READ_EVERY_MS);
    const read = await call(deps, deadline, base + hubPath(["api", "node-session-control", rid], { network_id: target.network_id }), { headers: hubHeaders(cfg) });
    if ("failed" in read) continue;
    if (read.status < 200 || read.status >= 300 || !read.json) {
      return { ok: false, kind: classifySessionHttp({ status: read.status, json: read.json, post: false, op }), detail: { kind: "http", status: read.status } };
    }
    const j = read.json;
    if (j.request_id !== undefined && j.request_id !== rid) return { ok: false, kind: op === "background" ? "unknown" : "unavailable", detail: { kind: "format" } };
    const status = str(j.status);
    if (status === "pending" || status === "in_progress") continue;
    if (status === "failed" || status === "unknown" || status === "expired") return { ok: false, kind: errorKindOfWord(str(j.error) || status, op) };
    if (status !== "done" || !isRow(j.result)) return { ok: false, kind: op === "background" ? "unknown" : "unavailable", detail: { kind: "format" } };
    const state = readSessionControlState(j.result.state);
    if (!state || (target.session_id && state.session_id !== target.session_id)) return { ok: false, kind: "changed" };
    if (!expected) return { ok: true, state };
    if (state.session_id !== expected.session_id || state.binding_id !== expected.binding_id) return { ok: false, kind: "changed" };
    const outcome = j.result.outcome;
    if (outcome === "request_processed" || outcome === "already_idle") return { ok: true, state, outcome };
    return { ok: false, kind: "unknown" };
  }
  return { ok: false, kind: op === "background" ? "unknown" : "unavailable", detail: { kind: "timeout" } };
}

// The records of this window, keyed by a scope that holds the token: memory only.
const records = new SessionRecords();
registerClearMemoryCacheHook(() => records.clear());

export const sessionScopeKey = (cfg: HubConfig, target: SessionTarget): string =>
  JSON.stringify([cfg.serverUrl, cfg.token, target.network_id, target.node_id, target.session_id ?? ""]);

const EMPTY: SessionRecord = { state: null, readAt: 0, busy: "", notice: "", unknown: false, locked: false };
export const sessionRecord = (key: string): SessionRecord => records.get(key) ?? EMPTY;

export function errorNotice(kind: ErrorKind, detail?: Detail): string {
  const d = errorDetailLabel(detail);
  return t(`sessionControl.error.${kind}`) + (d ? t("sessionControl.detail", { detail: d }) : "");
}

// One run against a record: refused while it runs, and a background request
// also while an earlier one's outcome is unknown or the state is stale.
export async function executeSessionControl(
  cfg: HubConfig,
  target: SessionTarget,
  op: Operation,
  options: RunDeps & { waitMs?: number; onChange?: () => void } = {},
): Promise<"locked" | "refused" | "done"> {
  const key = sessionScopeKey(cfg, target);
  const now = options.now ?? Date.now;
  const before = sessionRecord(key);
  if (before.locked) return "locked";
  if (op === "background" && (before.unknown || !canBackgroundSession(before.state, before.readAt, now()))) return "refused";
  records.set(key, { ...before, busy: op, locked: true, notice: before.unknown ? before.notice : "", state: op === "background" ? before.state : null });
  options.onChange?.();
  const result = await runSessionControl(cfg, target, op === "background" ? before.state : null, options);
  if (result.ok) {
    const notice = op === "background" ? (result.outcome === "already_idle" ? t("sessionControl.alreadyIdle") : t("sessionControl.processed")) : "";
    records.set(key, { state: result.state, readAt: now(), busy: "", notice, unknown: false, locked: false });
  } else {
    // An unknown outcome stays, with its notice, until a read succeeds.
    const notice = before.unknown ? before.notice : errorNotice(result.kind, result.detail);
    records.set(key, { state: null, readAt: 0, busy: "", notice, unknown: before.unknown || result.kind === "unknown", locked: false });
  }
  options.onChange?.();
  return "done";
}

export function sessionControlLine(record: SessionRecord, now: number, panel: boolean): string {
  if (record.notice) return record.notice;
  if (record.unknown) return t("sessionControl.error.unknown");
  if (record.state && !record.state.supported) return t("sessionControl.error.unsupported");
  if (record.state && now - record.readAt > 30000) return t("sessionControl.stale");
  if (!panel) return "";
  if (!record.state) return t("sessionControl.notRead");
  if (!record.state.active) return t("sessionControl.idleLine");
  return "";
}
