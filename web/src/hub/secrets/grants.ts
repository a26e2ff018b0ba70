// Grants of vault keys to nodes and machines: reading them, granting one key
// to some targets, a batch of keys × targets, and revoking one. A request
// whose answer never came is "outcome_unknown": the grant may have landed,
// so the caller reconciles instead of reporting a failure.
import type { HubConfig } from "#/hub/config";
import { t } from "#/i18n/translate";
import type { BatchCellResult, BatchSummary, SecretGrant } from "./batch";
import { friendlyFailure, hubMessage, isObject, ok2xx, secretCall, text, wasThrown, type Doc } from "./call";
import "./texts";
import { ownerRightsText } from "./vault";

export const GRANT_CALL_MS = 12000;
export const BATCH_CALL_MS = 30000;

export type GrantTargetRef = { target_type: "node" | "daemon"; target_id: string };

export type GrantFailure = {
  ok: false;
  error: string;
  code?: string;
  status?: number;
  unsupported?: true;
  forbidden?: true;
  outcomeUnknown?: true;
};

const isGrant = (v: unknown): v is SecretGrant =>
  isObject(v) && typeof v.grant_id === "string" && typeof v.vault_key === "string" && (v.target_type === "node" || v.target_type === "daemon") && typeof v.target_id === "string";

function readGrants(value: unknown[]): SecretGrant[] {
  return value.filter(isGrant).map((g) => ({ ...g, target_env_name: typeof g.target_env_name === "string" && g.target_env_name !== "" ? g.target_env_name : g.vault_key }));
}

export async function fetchSecretGrants(
  cfg: HubConfig,
  options: { key?: string; targetId?: string; includeInactive?: boolean; usageScope?: string; signal?: AbortSignal | null } = {},
): Promise<{ ok: true; grants: SecretGrant[]; ttlSupported: boolean } | GrantFailure> {
  const raw = await secretCall(cfg, "GET", ["api", "secrets", "grants"], {
    query: { key: options.key, target_id: options.targetId, include_inactive: options.includeInactive ? 1 : undefined, usage_scope: options.usageScope },
    signal: options.signal,
  });
  if (wasThrown(raw)) return { ok: false, error: friendlyFailure(raw, t("secrets.grants.readFailed")) };
  const { status, body } = raw;
  if (status === 404 || status === 501) return { ok: false, status, unsupported: true, error: t("secrets.grants.unsupported") };
  if (status === 403) return { ok: false, status, forbidden: true, error: t("secrets.grants.forbidden") };
  if (!ok2xx(status)) return { ok: false, status, error: t("secrets.grants.serverStatus", { status }) };
  if (!Array.isArray(body?.grants)) return { ok: false, status, error: t("secrets.grants.incomplete") };
  // A Hub that cannot expire grants says so; one that says nothing can.
  return { ok: true, grants: readGrants(body.grants), ttlSupported: body.ttl_supported !== false };
}

export interface CreateGrantsBody {
  vault_key: string;
  target_env_name: string;
  targets: GrantTargetRef[];
  ttl_seconds?: number | null;
  // Set for a deploy-command lease (kept in memory only).
  usage_scope?: string;
  delivery_mode?: string;
}

export interface CreateGrantsReply {
  ok: true;
  grants: SecretGrant[];
  notified_count: number;
  legacy_targets: GrantTargetRef[];
}

const KNOWN_REASONS = new Set([
  "unverified_opencode_v2_version",
  "sse_event_stream_unavailable",
  "deploy_broker_mcp_not_connected",
  "vercel_binary_not_found",
  "untrusted_vercel_binary",
  "session_not_bound",
  "borrowed_v1_unsupported",
  "external_codex_unsupported",
  "secret_broker_not_capable",
]);

function unsupportedTargetText(body: Doc | null): string {
  const alias = text(body?.target_alias) ?? text(body?.alias);
  const node = alias ? t("secrets.grant.node", { alias }) : t("secrets.grant.thisNode");
  const reason = text(body?.reason);
  if (reason === "external_secret_server_unsupported") return node + t("secrets.grant.external");
  if (reason && KNOWN_REASONS.has(reason)) return node + t("secrets.grant.brokerReason", { reason: t(`secrets.reason.${reason}`) });
  return node + t("secrets.grant.targetUnsupported");
}

const GRANT_CODE_TEXT: Record<string, string> = {
  broker_scope_node_only: "secrets.grant.brokerNodeOnly",
  broker_key_not_allowed: "secrets.grant.brokerKeyNotAllowed",
  broker_scope_requires_memory_only: "secrets.grant.brokerMemoryOnly",
  invalid_usage_scope: "secrets.grant.invalidScope",
};

export async function createSecretGrantsApi(cfg: HubConfig, body: CreateGrantsBody, timeoutMs = GRANT_CALL_MS): Promise<CreateGrantsReply | GrantFailure> {
  const wire: Doc = { vault_key: body.vault_key, target_env_name: body.target_env_name, targets: body.targets };
  if (body.ttl_seconds !== undefined) wire.ttl_seconds = body.ttl_seconds;
  if (body.usage_scope !== undefined) wire.usage_scope = body.usage_scope;
  if (body.delivery_mode !== undefined) wire.delivery_mode = body.delivery_mode;
  const raw = await secretCall(cfg, "POST", ["api", "secrets", "grants"], { body: wire, timeoutMs });
  if (wasThrown(raw)) return { ok: false, code: "outcome_unknown", outcomeUnknown: true, error: friendlyFailure(raw, t("secrets.grant.outcomeUnknown")) };
  const { status, body: reply } = raw;
  // A success whose body never arrived whole may have been written.
  if (ok2xx(status) && reply === null) return { ok: false, status, code: "outcome_unknown", outcomeUnknown: true, error: t("secrets.grant.outcomeUnknown") };
  const code = text(reply?.error);
  if (status === 404 && code === "vault_key_missing") return { ok: false, status, code, error: t("secrets.grant.keyMissing") };
  if (status === 404 && code === "target_node_not_found") return { ok: false, status, code, error: t("secrets.grant.nodeMissing") };
  if (status === 404 || status === 501) return { ok: false, status, code: "not_found", unsupported: true, error: t("secrets.grants.unsupported") };
  if (status === 403) return { ok: false, status, code: code ?? "forbidden", forbidden: true, error: t("secrets.grants.forbidden") };
  if (ok2xx(status) && reply?.ok === true && Array.isArray(reply.grants)) {
    const legacy = (Array.isArray(reply.legacy_targets) ? reply.legacy_targets : []).filter(
      (x): x is GrantTargetRef => isObject(x) && (x.target_type === "node" || x.target_type === "daemon") && typeof x.target_id === "string",
    );
    return { ok: true, grants: readGrants(reply.grants), notified_count: typeof reply.notified_count === "number" ? reply.notified_count : 0, legacy_targets: legacy };
  }
  let error: string;
  if (code === "grant_target_unsupported") error = unsupportedTargetText(reply);
  else if (code && GRANT_CODE_TEXT[code]) error = t(GRANT_CODE_TEXT[code]);
  else if (code === "grant_key_not_deliverable") error = hubMessage(reply) ?? t("secrets.grant.notDeliverable");
  else error = hubMessage(reply) ?? t("secrets.grant.failed", { code: code ?? status });
  return { ok: false, status, code: code ?? "error", error };
}

export interface BatchGrantsBody {
  vault_keys: string[];
  targets: GrantTargetRef[];
  ttl_seconds?: number | null;
  delivery_mode?: string;
  usage_scope?: string;
}

export interface BatchGrantsReply {
  ok: true;
  network_id?: string;
  summary: BatchSummary;
  results: BatchCellResult[];
  notified_count: number;
}

export type BatchGrantsFailure = {
  ok: false;
  code: "route_not_found" | "batch_in_progress" | "schema_degraded" | "batch_failed" | "forbidden" | "invalid" | "error" | "outcome_unknown";
  error: string;
  fallbackAllowed: boolean;
  outcomeUnknown?: true;
  partial?: { summary: BatchSummary; results: BatchCellResult[]; notified_count: number };
};

const ZERO_SUMMARY: BatchSummary = { total: 0, created: 0, unchanged: 0, conflicts: 0, failed: 0, not_attempted: 0 };

function readSummary(value: unknown): BatchSummary {
  if (!isObject(value)) return { ...ZERO_SUMMARY };
  const n = (k: string) => (typeof value[k] === "number" ? (value[k] as number) : 0);
  const s: BatchSummary = { total: n("total"), created: n("created"), unchanged: n("unchanged"), conflicts: n("conflicts"), failed: n("failed"), not_attempted: n("not_attempted") };
  if (n("applied") > 0) s.applied = n("applied");
  return s;
}

const readResults = (value: unknown): BatchCellResult[] =>
  (Array.isArray(value) ? value : []).filter(
    (r): r is BatchCellResult => isObject(r) && typeof r.vault_key === "string" && typeof r.target_id === "string" && (r.target_type === "node" || r.target_type === "daemon") && typeof r.ok === "boolean",
  );

const BATCH_INVALID_TEXT: Record<string, string> = {
  batch_alias_not_supported: "secrets.batchApi.aliasUnsupported",
  vault_key_missing: "secrets.batchApi.keyMissing",
  invalid_grant_ttl: "secrets.batchApi.badTtl",
};

export async function createSecretGrantsBatchApi(
  cfg: HubConfig,
  body: BatchGrantsBody,
  signal?: AbortSignal | null,
  timeoutMs = BATCH_CALL_MS,
): Promise<BatchGrantsReply | BatchGrantsFailure> {
  const wire: Doc = { vault_keys: body.vault_keys, targets: body.targets };
  if (body.ttl_seconds !== undefined) wire.ttl_seconds = body.ttl_seconds;
  if (body.delivery_mode !== undefined) wire.delivery_mode = body.delivery_mode;
  if (body.usage_scope !== undefined) wire.usage_scope = body.usage_scope;
  const raw = await secretCall(cfg, "POST", ["api", "secrets", "grants", "batch"], { body: wire, signal, timeoutMs });
  const failure = (code: BatchGrantsFailure["code"], error: string, extra: Partial<BatchGrantsFailure> = {}): BatchGrantsFailure => ({ ok: false, code, error, fallbackAllowed: false, ...extra });
  if (wasThrown(raw)) return failure("outcome_unknown", friendlyFailure(raw, t("secrets.batchApi.outcomeUnknown")), { outcomeUnknown: true });
  const { status, body: reply } = raw;
  // A success whose body never arrived whole may have been written.
  if (ok2xx(status) && reply === null) return failure("outcome_unknown", t("secrets.batchApi.outcomeUnknown"), { outcomeUnknown: true });
  const code = text(reply?.error);
  if (ok2xx(status) && reply?.ok === true) {
    return { ok: true, network_id: text(reply.network_id), summary: readSummary(reply.summary), results: readResults(reply.results), notified_count: typeof reply.notified_count === "number" ? reply.notified_count : 0 };
  }
  if (status === 404 && code === "not_found") return failure("route_not_found", t("secrets.batchApi.routeMissing"), { fallbackAllowed: true });
  if (status === 409 && code === "batch_in_progress") return failure("batch_in_progress", t("secrets.batchApi.inProgress"));
  if (status === 503 && code === "secret_grants_schema_degraded") return failure("schema_degraded", t("secrets.batchApi.schemaDegraded"));
  if (status === 500 && code === "secret_batch_failed") {
    const extra: Partial<BatchGrantsFailure> = {};
    if (isObject(reply?.summary)) {
      extra.partial = { summary: readSummary(reply.summary), results: readResults(reply.results), notified_count: typeof reply.notified_count === "number" ? reply.notified_count : 0 };
    }
    return failure("batch_failed", t("secrets.batchApi.failed"), extra);
  }
  if (status === 403) return failure("forbidden", ownerRightsText(code, false));
  if (status === 400 || status === 404) {
    let error: string;
    if (code === "batch_limit_exceeded") error = hubMessage(reply) ?? t("secrets.batchApi.limit");
    else if (code && BATCH_INVALID_TEXT[code]) error = t(BATCH_INVALID_TEXT[code]);
    else error = hubMessage(reply) ?? t("secrets.batchApi.invalid");
    return failure("invalid", error);
  }
  return failure("error", hubMessage(reply) ?? t("secrets.batchApi.error"));
}

export async function revokeSecretGrantApi(cfg: HubConfig, grantId: string): Promise<{ ok: true; grant: Doc | null } | { ok: false; error: string }> {
  const raw = await secretCall(cfg, "DELETE", ["api", "secrets", "grants", grantId]);
  if (wasThrown(raw)) return { ok: false, error: friendlyFailure(raw) };
  const { status, body } = raw;
  if (!ok2xx(status) || body?.ok !== true) return { ok: false, error: text(body?.error) ?? `HTTP ${status}` };
  return { ok: true, grant: isObject(body.grant) ? body.grant : null };
}
