// The network's vault: its keys, their delivery policy, description and
// group, deleting one, and the audit records. Every call answers a value.
import type { HubConfig } from "#/hub/config";
import { t } from "#/i18n/translate";
import { friendlyFailure, isObject, ok2xx, secretCall, text, wasThrown, type Doc } from "./call";
import "./texts";

export type SecretFailure = {
  ok: false;
  error: string;
  code?: string;
  unsupported?: true;
  forbidden?: true;
  issue?: "signIn" | "timeout" | "network";
  providers?: string[];
};

const fail = (error: string, extra: Omit<SecretFailure, "ok" | "error"> = {}): SecretFailure => ({ ok: false, error, ...extra });

// The text of a refused owner or administrator operation.
export function ownerRightsText(code: string | undefined, ownerNeeded: boolean): string {
  if (code === "secret_owner_only" || code === "secret_admin_required" || code === "user_token_required") return t(`secrets.owner.${code}`);
  return t(ownerNeeded ? "secrets.owner.secret_owner_only" : "secrets.owner.secret_admin_required");
}

export interface VaultKeysReply {
  ok: true;
  keys: Doc[];
  groupSupported: boolean;
}

export async function fetchHubSecrets(cfg: HubConfig, options: { includeGrants?: boolean; signal?: AbortSignal | null } = {}): Promise<VaultKeysReply | SecretFailure> {
  const raw = await secretCall(cfg, "GET", ["api", "secrets"], { query: { include_grants: options.includeGrants ? 1 : undefined }, signal: options.signal });
  if (wasThrown(raw)) return fail(friendlyFailure(raw), { issue: raw.timedOut ? "timeout" : "network" });
  const { status, body } = raw;
  if (status === 404 || status === 501 || (ok2xx(status) && body === null)) return fail(t("secrets.list.unsupported"), { unsupported: true });
  if (status === 401) return fail("HTTP 401", { issue: "signIn" });
  if (status === 403) return fail(t("secrets.list.forbidden"), { forbidden: true });
  if (!ok2xx(status)) return fail(`HTTP ${status}`);
  if (!Array.isArray(body?.keys)) return fail(t("secrets.emptyReply"));
  const keys = body.keys.filter(isObject);
  return { ok: true, keys, groupSupported: keys.some((k) => Object.hasOwn(k, "group_name")) };
}

export async function updateSecretDeliveryModeApi(
  cfg: HubConfig,
  key: string,
  mode: "disk_0600" | "memory_only",
): Promise<{ ok: true; key: string; version: number; delivery_mode: "disk_0600" | "memory_only"; notified_count: number } | SecretFailure> {
  const raw = await secretCall(cfg, "PATCH", ["api", "secrets", key, "policy"], { body: { delivery_mode: mode } });
  if (wasThrown(raw)) return fail(friendlyFailure(raw));
  const { status, body } = raw;
  const code = text(body?.error);
  if (status === 404 || status === 501) {
    return code === "vault_key_missing" ? fail(t("secrets.policy.keyMissing"), { code }) : fail(t("secrets.policy.unsupported"), { unsupported: true });
  }
  if (status === 403) return fail(ownerRightsText(code, mode === "disk_0600"), { forbidden: true, code });
  if (!ok2xx(status) || body?.ok !== true) return fail(code ?? `HTTP ${status}`, { code });
  return {
    ok: true,
    key: text(body.key) ?? key,
    version: typeof body.version === "number" ? body.version : 1,
    delivery_mode: body.delivery_mode === "memory_only" ? "memory_only" : "disk_0600",
    notified_count: typeof body.notified_count === "number" ? body.notified_count : 0,
  };
}

export async function deleteHubSecretApi(
  cfg: HubConfig,
  key: string,
  signal?: AbortSignal | null,
): Promise<{ ok: true; key: string; revoked_grants: number; notified_count: number } | SecretFailure> {
  const raw = await secretCall(cfg, "DELETE", ["api", "secrets", key], { signal });
  if (wasThrown(raw)) return fail(friendlyFailure(raw), { code: "error" });
  const { status, body } = raw;
  const code = text(body?.error);
  if (status === 404 && code === "vault_key_missing") return fail(t("secrets.keyGone"), { code: "not_found" });
  if (status === 404 || status === 405 || status === 501) return fail(t("secrets.delete.unsupported"), { code: "unsupported", unsupported: true });
  if (status === 403) return fail(ownerRightsText(code, true), { code: "forbidden", forbidden: true });
  if (status === 409 && code === "vault_key_in_use_by_provider") {
    const providers = (Array.isArray(body?.providers) ? body.providers : [])
      .map((p) => (typeof p === "string" ? p : isObject(p) ? (text(p.label) ?? text(p.name) ?? text(p.id)) : undefined))
      .filter((p): p is string => p !== undefined);
    const error = providers.length > 0 ? t("secrets.delete.inUseBy", { names: providers.join(t("secrets.delete.nameJoiner")) }) : t("secrets.delete.inUse");
    return fail(error, { code: "in_use_by_provider", providers });
  }
  if (!ok2xx(status) || body?.ok !== true) return fail(code ?? `HTTP ${status}`, { code: "error" });
  return {
    ok: true,
    key: text(body.key) ?? key,
    revoked_grants: typeof body.revoked_grants === "number" ? body.revoked_grants : 0,
    notified_count: typeof body.notified_count === "number" ? body.notified_count : 0,
  };
}

const META_INVALID = new Set(["description_contains_secret", "description_looks_like_secret", "invalid_secret_description"]);
const GROUP_INVALID = new Set(["group_name_contains_secret", "group_name_looks_like_secret", "group_name_too_long", "invalid_group_name"]);
const nonBlankOrNull = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v : null);

// Description and group share their refusals; their texts differ.
async function patchKeyField(cfg: HubConfig, key: string, field: "meta" | "group", body: Doc, signal?: AbortSignal | null) {
  const which = field === "meta" ? "meta" : "group";
  const raw = await secretCall(cfg, "PATCH", ["api", "secrets", key, field], { body, signal });
  if (wasThrown(raw)) return { failure: fail(field === "group" ? friendlyFailure(raw, t("secrets.group.saveFailed")) : friendlyFailure(raw), { code: "error" }) };
  const { status, body: reply } = raw;
  const code = text(reply?.error);
  if (status === 404 && code === "vault_key_missing") return { failure: fail(t("secrets.keyGone"), { code: "not_found" }) };
  if (status === 404 || status === 405 || status === 501) return { failure: fail(t(`secrets.${which}.unsupported`), { code: "unsupported", unsupported: true }) };
  if (status === 403) return { failure: fail(ownerRightsText(code, true), { code: "forbidden", forbidden: true }) };
  if (status === 503) return { failure: fail(t(`secrets.${which}.unavailable`), { code: "unavailable" }) };
  if (status === 400) {
    const known = field === "meta" ? META_INVALID : GROUP_INVALID;
    let error: string;
    if (code && known.has(code)) {
      // These two carry the Hub's own limit in their message when it has one.
      const own = code === "group_name_too_long" || code === "invalid_group_name" ? text(reply?.message) : undefined;
      error = own ?? t(`secrets.${which}.${code}`);
    } else error = field === "meta" ? (code ?? t("secrets.meta.invalid")) : t("secrets.group.invalid");
    return { failure: fail(error, { code: "invalid" }) };
  }
  if (!ok2xx(status) || reply?.ok !== true) return { failure: fail(code ?? `HTTP ${status}`, { code: "error" }) };
  return { reply };
}

export async function updateSecretMetaApi(cfg: HubConfig, key: string, description: string, signal?: AbortSignal | null) {
  const r = await patchKeyField(cfg, key, "meta", { description }, signal);
  if (r.failure) return r.failure;
  const body = r.reply as Doc;
  return {
    ok: true as const,
    key: text(body.key) ?? key,
    description: nonBlankOrNull(body.description),
    description_updated_at: body.description_updated_at ?? null,
    updated_at: body.updated_at ?? null,
  };
}

export async function updateSecretGroupApi(cfg: HubConfig, key: string, groupName: string | null, signal?: AbortSignal | null) {
  const r = await patchKeyField(cfg, key, "group", { group_name: groupName }, signal);
  if (r.failure) return r.failure;
  const body = r.reply as Doc;
  return { ok: true as const, key: text(body.key) ?? key, group_name: nonBlankOrNull(body.group_name), updated_at: body.updated_at ?? null };
}

export async function fetchSecretAuditLogs(cfg: HubConfig, options: { key?: string; limit?: number } = {}): Promise<{ ok: true; logs: Doc[] } | SecretFailure> {
  const raw = await secretCall(cfg, "GET", ["api", "secrets", "audit"], { query: { key: options.key, limit: options.limit } });
  if (wasThrown(raw)) return fail(friendlyFailure(raw, t("secrets.audit.readFailed")));
  const { status, body } = raw;
  if (status === 404 || status === 501) return fail(t("secrets.audit.unsupported"), { unsupported: true });
  if (!ok2xx(status) || !Array.isArray(body?.logs)) return fail(t("secrets.grants.serverStatus", { status }));
  return { ok: true, logs: body.logs.filter(isObject) };
}
