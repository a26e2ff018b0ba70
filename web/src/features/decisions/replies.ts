// How the Hub's plugin answers are read: the transport outcome first, then
// the settings or the advice inside. Every failure is a code the screens
// turn into one of the texts under "dec.error.".
import { isDecisionEngine, readFeatures, type ActiveDecisions, type DecisionEngine, type DecisionFeatures, type DecisionScene } from "./session";

export type DecisionResult<T> = { ok: true; value: T } | { ok: false; error: string };

export const DECISION_ERROR_CODES = [
  "not_available",
  "unsupported",
  "permission_denied",
  "plugin_changed",
  "sensitive_input",
  "missing_credential",
  "credential_rejected",
  "vault_unavailable",
  "invalid_settings",
  "rate_limit",
  "timed_out",
  "failed",
] as const;

export const failureKey = (code: string): string => `dec.error.${(DECISION_ERROR_CODES as readonly string[]).includes(code) ? code : "failed"}`;

export interface ReplyOutcome {
  // The request's own deadline ran out (a cancel by the caller is not this).
  timedOut?: boolean;
  status?: number;
  text?: string;
}

// The transport rules, in this order: the deadline, a Hub without the
// plugin, a refused account, a failed or not-ok reply, a reply for another
// network.
export function classifyDecisionReply(outcome: ReplyOutcome, networkId: string): DecisionResult<Record<string, unknown>> {
  if (outcome.timedOut) return { ok: false, error: "timed_out" };
  const status = outcome.status ?? 0;
  if (status === 404 || status === 405 || status === 501) return { ok: false, error: "unsupported" };
  let body: unknown = undefined;
  try {
    body = outcome.text ? JSON.parse(outcome.text) : undefined;
  } catch {
    body = undefined;
  }
  const record = body && typeof body === "object" && !Array.isArray(body) ? (body as Record<string, unknown>) : null;
  const success = status >= 200 && status < 300;
  if (success && !record) return { ok: false, error: "unsupported" };
  if (status === 401 || status === 403) return { ok: false, error: "permission_denied" };
  if (!success || !record || record.ok !== true) {
    const code = record && typeof record.error === "string" && record.error !== "" ? record.error : "failed";
    return { ok: false, error: code };
  }
  if (record.network_id !== undefined && String(record.network_id) !== networkId) return { ok: false, error: "plugin_changed" };
  return { ok: true, value: record };
}

export interface DecisionSettings {
  enabled: boolean;
  installed: boolean;
  revision: string | null;
  engine: DecisionEngine;
  features: DecisionFeatures;
  project: string;
  configured: { jev: boolean; gemini: boolean };
}

export function readSettings(body: Record<string, unknown>): DecisionResult<DecisionSettings> {
  if (body.admin !== true) return { ok: false, error: "permission_denied" };
  const s = body.settings;
  const unsupported = { ok: false as const, error: "unsupported" };
  if (!s || typeof s !== "object" || Array.isArray(s)) return unsupported;
  const r = s as Record<string, unknown>;
  const features = readFeatures(r.features);
  const configured = r.configured as Record<string, unknown> | null | undefined;
  if (typeof r.enabled !== "boolean" || typeof r.installed !== "boolean" || !isDecisionEngine(r.engine) || !features || typeof r.project !== "string") return unsupported;
  if (!configured || typeof configured !== "object" || typeof configured.jev !== "boolean" || typeof configured.gemini !== "boolean") return unsupported;
  let revision: string | null;
  if (r.installed) {
    if (typeof r.revision !== "string" || r.revision === "") return unsupported;
    revision = r.revision;
  } else {
    if (r.revision !== null || r.enabled) return unsupported;
    revision = null;
  }
  return { ok: true, value: { enabled: r.enabled, installed: r.installed, revision, engine: r.engine, features, project: r.project, configured: { jev: configured.jev, gemini: configured.gemini } } };
}

export type ReviewVerdict = "supported" | "missing" | "unclear";

export interface DecisionCandidate {
  id: string;
  label: string;
  detail: string;
}

export interface DecisionAdvice {
  scene: DecisionScene;
  count: number;
  candidate: DecisionCandidate | null;
  verdict?: ReviewVerdict;
}

const MAX_CANDIDATES = 12;

// An answer for the plugin and scene asked, which must still be in force;
// counts and candidates that cannot be are an invalid result.
export function readAdvice(body: Record<string, unknown>, asked: { active: ActiveDecisions | null; scene: DecisionScene }): DecisionResult<DecisionAdvice> {
  const { active, scene } = asked;
  if (!active || body.revision !== active.revision || body.scene !== scene || !active.features[scene]) return { ok: false, error: "plugin_changed" };
  const invalid = { ok: false as const, error: "invalid_result" };
  const count = body.count;
  if (typeof count !== "number" || !Number.isInteger(count) || count < 0 || count > MAX_CANDIDATES) return invalid;
  let candidate: DecisionCandidate | null = null;
  if (body.candidate !== null && body.candidate !== undefined) {
    const c = body.candidate as Record<string, unknown>;
    if (typeof c !== "object" || typeof c.id !== "string" || c.id === "" || typeof c.label !== "string" || c.label === "" || typeof c.detail !== "string" || count < 1) return invalid;
    candidate = { id: c.id, label: c.label, detail: c.detail };
  }
  if (scene !== "review") return { ok: true, value: { scene, count, candidate } };
  const verdict = body.verdict;
  if (verdict !== "supported" && verdict !== "missing" && verdict !== "unclear") return invalid;
  return { ok: true, value: { scene, count, candidate, verdict } };
}
