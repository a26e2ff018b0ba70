// Saving a vault key: the checks made before anything is sent, the order of
// the writes (the value, then the description and the group, each only when
// it changed), and the one line the screen shows for each outcome. The value
// is never part of a text built here.
import { confusableSecretName } from "#/hub/nodeSecrets/forms";
import { maskUrlsInText } from "#/hub/account/mask";
import { descriptionLooksLikeSecret, normalizeHubTokenDescription } from "#/hub/secrets/description";
import { validateSecretGroupInput } from "#/hub/secrets/groups";
import { MAX_HUB_TOKEN_DESCRIPTION_LEN, validHubTokenKey } from "#/hub/secrets/tokenInput";
import type { VaultWriteOutcome } from "#/hub/secrets/vaultWrite";
import { t } from "#/i18n/translate";
import { redactSecrets } from "#/platform/redact";
import "./texts";

export interface VaultKeyRow {
  key: string;
  description: string | null;
  group: string | null;
}

export interface VaultDraft {
  name: string;
  value: string;
  description: string;
  group: string;
}

export type SavePlan =
  | { kind: "refuse"; error: string }
  // A name that another key's differs from only by case or underscores.
  | { kind: "confirm"; similar: string }
  | { kind: "send"; key: string; value: string; description: string | null | undefined; group: string | null | undefined };

// The existing name the typed one differs from only by case or
// underscores, shown as the person types (before the name is valid).
export function similarVaultName(name: string, names: readonly string[]): string | null {
  const typed = name.trim();
  if (typed === "" || names.includes(typed)) return null;
  return names.find((n) => confusableSecretName(typed, [n])) ?? null;
}

// `undefined` for description and group: unchanged, no request.
export function planVaultSave(draft: VaultDraft, existing: readonly VaultKeyRow[], confusableConfirmed: boolean): SavePlan {
  const key = draft.name.trim();
  if (!validHubTokenKey(key)) return { kind: "refuse", error: t("vault.err.name") };
  const value = draft.value.trim();
  if (value === "") return { kind: "refuse", error: t("vault.err.value") };
  const description = normalizeHubTokenDescription(draft.description);
  if (description !== null && Array.from(description).length > MAX_HUB_TOKEN_DESCRIPTION_LEN) return { kind: "refuse", error: t("vault.err.descriptionLong") };
  if (description !== null && (descriptionLooksLikeSecret(description) || description.includes(value))) return { kind: "refuse", error: t("vault.err.description_contains_secret") };
  const group = validateSecretGroupInput(draft.group);
  if (!group.ok) return { kind: "refuse", error: group.error };
  if (group.name !== null && (descriptionLooksLikeSecret(group.name) || group.name.includes(value))) return { kind: "refuse", error: t("vault.err.description_contains_secret") };
  const similar = similarVaultName(key, existing.map((r) => r.key));
  if (!confusableConfirmed && similar) return { kind: "confirm", similar };
  const before = existing.find((r) => r.key === key);
  const changed = (next: string | null, prev: string | null | undefined) => (next === (prev ?? null) ? undefined : next);
  return {
    kind: "send",
    key,
    value,
    // A new key sends only what was filled in.
    description: before ? changed(description, before.description) : (description ?? undefined),
    group: before ? changed(group.name, before.group) : (group.name ?? undefined),
  };
}

const KNOWN_REFUSALS = new Set(["vault_master_key_missing", "value_matches_description", "description_contains_secret"]);

export interface SaveLine {
  tone: "ok" | "warn" | "error";
  text: string;
}

export function valueOutcomeLine(outcome: VaultWriteOutcome): SaveLine | null {
  if (outcome.kind === "saved") return null;
  if (outcome.kind === "unconfirmed") return { tone: "error", text: t("vault.unconfirmed") };
  if (outcome.code && KNOWN_REFUSALS.has(outcome.code)) return { tone: "error", text: t(`vault.err.${outcome.code}`) };
  if (outcome.status === 403) return { tone: "error", text: t("vault.err.owner") };
  return { tone: "error", text: t("vault.err.refused", { reason: outcome.code ?? `HTTP ${outcome.status}` }) };
}

export type FieldResult = { ok: true } | { ok: false; unsupported: boolean; reason: string };

// After a confirmed value: the first field that did not land decides the line.
export function afterValueLine(meta: FieldResult | null, group: FieldResult | null): SaveLine {
  const reason = (r: string) => maskUrlsInText(redactSecrets(r));
  if (meta && !meta.ok) return { tone: "warn", text: meta.unsupported ? t("vault.metaUnsupported") : t("vault.metaFailed", { reason: reason(meta.reason) }) };
  if (group && !group.ok) return { tone: "warn", text: group.unsupported ? t("vault.groupUnsupported") : t("vault.groupFailed", { reason: reason(group.reason) }) };
  return { tone: "ok", text: t("vault.saved") };
}

// Changing a key's description or group without its value: the same checks
// as a save, and only the fields that changed are sent.
export type MetaPlan = { kind: "refuse"; error: string } | { kind: "send"; description: string | null | undefined; group: string | null | undefined };

export function planMetaEdit(row: VaultKeyRow, description: string, group: string): MetaPlan {
  const d = normalizeHubTokenDescription(description);
  if (d !== null && Array.from(d).length > MAX_HUB_TOKEN_DESCRIPTION_LEN) return { kind: "refuse", error: t("vault.err.descriptionLong") };
  if (d !== null && descriptionLooksLikeSecret(d)) return { kind: "refuse", error: t("vault.err.description_contains_secret") };
  const g = validateSecretGroupInput(group);
  if (!g.ok) return { kind: "refuse", error: g.error };
  if (g.name !== null && descriptionLooksLikeSecret(g.name)) return { kind: "refuse", error: t("vault.err.description_contains_secret") };
  return { kind: "send", description: d === (row.description ?? null) ? undefined : d, group: g.name === (row.group ?? null) ? undefined : g.name };
}

export const metaDoneLine = (name: string, description: string | null): string =>
  description === null ? t("vault.meta.cleared", { name }) : t("vault.meta.updated", { name });

export const groupDoneLine = (name: string, group: string | null): string => (group === null ? t("vault.group.cleared", { name }) : t("vault.group.moved", { name, group }));
