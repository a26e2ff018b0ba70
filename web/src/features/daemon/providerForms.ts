// The writes of the provider tab, built from what was typed. Each builder
// returns the provider part of one "put" (or a field and code to point at),
// and never keeps the key anywhere but in the object it returns.
import { hubProviderKeyProblem, isValidHubProviderModelId, parseHubProviderModelsInput, sanitizeHubProviderKey } from "#/hub/providers/keys";
import { validProviderBaseUrl } from "#/hub/providers/records";
import type { ManagedCredential, ManagedProvider, ManagedSnapshot } from "./providerSnapshot";

type Doc = Record<string, unknown>;

export const CODEX_TUI = "codex-tui";
export const ENTRY_ID = /^[A-Za-z0-9][A-Za-z0-9_-]{0,63}$/;
const CONTROL = /\p{Cc}/u;
const validLabel = (s: string) => s.length >= 1 && Array.from(s).length <= 100 && !CONTROL.test(s);

export interface ApiKeyForm {
  providerId: string;
  label: string;
  authId: string;
  baseUrl: string;
  models: string;
  key: string;
}

export const EMPTY_API_KEY_FORM: ApiKeyForm = { providerId: "", label: "", authId: "", baseUrl: "", models: "", key: "" };

export type ApiKeyField = keyof ApiKeyForm;
export type ApiKeyWrite = { ok: true; provider: Doc } | { ok: false; field: ApiKeyField; code: string };

const credentialOf = (snapshot: ManagedSnapshot | null, providerId: string, authId: string): ManagedCredential | null => {
  const provider = snapshot?.providers.find((p) => p.id === providerId);
  const runtime = provider?.runtimes.find((r) => r.runtime === CODEX_TUI);
  return runtime?.credentials.find((c) => c.id === authId) ?? null;
};

// Same provider and credential ids update that credential and keep the
// others. A blank key keeps the stored one, but only at the same address: a
// key is never carried over to an address it was not typed for.
export function buildApiKeyWrite(form: ApiKeyForm, snapshot: ManagedSnapshot | null): ApiKeyWrite {
  const providerId = form.providerId.trim();
  const label = form.label.trim();
  const authId = form.authId.trim();
  const baseUrl = form.baseUrl.trim().replace(/\/+$/, "");
  const models = parseHubProviderModelsInput(form.models);
  if (!ENTRY_ID.test(providerId)) return { ok: false, field: "providerId", code: providerId ? "id_invalid" : "id_required" };
  if (!validLabel(label)) return { ok: false, field: "label", code: label ? "label_invalid" : "label_required" };
  if (!ENTRY_ID.test(authId)) return { ok: false, field: "authId", code: authId ? "id_invalid" : "id_required" };
  if (!validProviderBaseUrl(baseUrl) || baseUrl.length > 2048) return { ok: false, field: "baseUrl", code: baseUrl ? "base_url_invalid" : "base_url_required" };
  if (models.length === 0) return { ok: false, field: "models", code: "models_required" };
  if (models.length > 200) return { ok: false, field: "models", code: "models_too_many" };
  if (new Set(models).size !== models.length) return { ok: false, field: "models", code: "models_duplicate" };
  if (!models.every(isValidHubProviderModelId)) return { ok: false, field: "models", code: "models_invalid" };
  const key = sanitizeHubProviderKey(form.key);
  const problem = hubProviderKeyProblem(form.key);
  if (problem) return { ok: false, field: "key", code: problem };
  const existing = credentialOf(snapshot, providerId, authId);
  if (!key) {
    if (!existing || !existing.present) return { ok: false, field: "key", code: "key_required" };
    if (existing.baseUrl.replace(/\/+$/, "") !== baseUrl) return { ok: false, field: "key", code: "key_reenter_endpoint_changed" };
  }
  const provider = snapshot?.providers.find((p) => p.id === providerId);
  const credential: Doc = { id: authId, kind: "api_key", baseUrl, models };
  if (key) credential.key = key;
  return { ok: true, provider: { id: providerId, label, enabled: provider?.enabled ?? true, runtime: CODEX_TUI, credential } };
}

// The form filled from a stored credential, without its key.
export function apiKeyFormFrom(provider: ManagedProvider, credential: ManagedCredential): ApiKeyForm {
  return { providerId: provider.id, label: provider.label, authId: credential.id, baseUrl: credential.baseUrl || provider.baseUrl, models: (credential.models.length ? credential.models : provider.models).join(", "), key: "" };
}

export const apiAddressIsHttp = (url: string): boolean => /^http:\/\//i.test(url.trim());

// ---- the collection of a Codex node's existing API-key configuration ----

export interface CollectForm {
  sourceNodeId: string;
  providerId: string;
  authId: string;
  label: string;
}

export type CollectWrite = { ok: true; provider: Doc } | { ok: false; field: keyof CollectForm; code: string };

export function buildCollectWrite(form: CollectForm, snapshot: ManagedSnapshot | null): CollectWrite {
  const source = snapshot?.inventory?.nodes.find((n) => n.nodeId === form.sourceNodeId && n.authKind === "api_key");
  if (!source) return { ok: false, field: "sourceNodeId", code: "source_required" };
  const providerId = form.providerId.trim();
  const authId = form.authId.trim();
  const label = form.label.trim() || providerId;
  if (!ENTRY_ID.test(providerId)) return { ok: false, field: "providerId", code: providerId ? "id_invalid" : "id_required" };
  if (!ENTRY_ID.test(authId)) return { ok: false, field: "authId", code: authId ? "id_invalid" : "id_required" };
  // A collection adds a credential; it never replaces one.
  if (credentialOf(snapshot, providerId, authId)) return { ok: false, field: "authId", code: "auth_exists" };
  if (!validLabel(label)) return { ok: false, field: "label", code: "label_invalid" };
  return { ok: true, provider: { id: providerId, label, runtime: CODEX_TUI, collect: { source_node_id: source.nodeId, auth_id: authId } } };
}

// Proposed ids for a source: its own provider id and a fresh credential id.
export function collectDefaults(sourceProviderId: string, snapshot: ManagedSnapshot | null): Pick<CollectForm, "providerId" | "authId"> {
  const providerId = ENTRY_ID.test(sourceProviderId) ? sourceProviderId : "";
  let authId = "collected";
  for (let i = 2; providerId && credentialOf(snapshot, providerId, authId); i++) authId = `collected-${i}`;
  return { providerId, authId };
}

// ---- ChatGPT accounts kept by the daemon ----

export const OPENAI_PROVIDER_ID = "openai";
export const CHATGPT_MAX_ENTRIES = 32;
const CHATGPT_MODEL = /^[A-Za-z0-9][A-Za-z0-9._:-]{0,199}$/;

export type ChatGptModels = { ok: true; ids: string[] } | { ok: false; code: "models_required" | "models_too_many" | "models_invalid"; bad?: string };

export function parseChatGptModelIds(text: string): ChatGptModels {
  const ids: string[] = [];
  for (const part of text.split(/[,，\r\n]+/)) {
    const id = part.trim();
    if (!id) continue;
    if (!CHATGPT_MODEL.test(id)) return { ok: false, code: "models_invalid", bad: id };
    if (!ids.includes(id)) ids.push(id);
  }
  if (ids.length === 0) return { ok: false, code: "models_required" };
  if (ids.length > 200) return { ok: false, code: "models_too_many" };
  return { ok: true, ids };
}

export interface AuthEntry {
  id: string;
  kind: string;
  models: string[];
  [key: string]: unknown;
}

// The codex-tui authentication list after binding an account: the existing
// entries in their order without one of the same id, at most 31 of them,
// then the new one. No key is part of any entry.
export function chatGptAuthList(existing: readonly ManagedCredential[], accountId: string, models: string[]): AuthEntry[] {
  const kept: AuthEntry[] = existing
    .filter((c) => c.id !== accountId)
    .slice(0, CHATGPT_MAX_ENTRIES - 1)
    .map((c) => ({ id: c.id, kind: c.kind, models: c.models, ...(c.kind === "api_key" && c.baseUrl ? { baseUrl: c.baseUrl } : {}) }));
  return [...kept, { id: accountId, account_id: accountId, kind: "chatgpt", models }];
}

export function buildChatGptWrite(snapshot: ManagedSnapshot, accountId: string, models: string[]): Doc {
  const provider = snapshot.providers.find((p) => p.id === OPENAI_PROVIDER_ID);
  const runtime = provider?.runtimes.find((r) => r.runtime === CODEX_TUI);
  const out: Doc = {
    id: OPENAI_PROVIDER_ID,
    label: provider?.label || "OpenAI",
    enabled: provider?.enabled ?? true,
    runtime: CODEX_TUI,
    credentials: chatGptAuthList(runtime?.credentials ?? [], accountId, models),
  };
  if (provider?.catalogRevision !== null && provider?.catalogRevision !== undefined) out.catalog_revision = provider.catalogRevision;
  return out;
}

export const isNetworkAdmin = (role: string | undefined): boolean => role === "owner" || role === "admin";

// ---- applying a provider, credential and model to a bound Codex node ----

export interface ApplySelection {
  nodeId: string;
  providerId: string;
  authId: string;
  model: string;
}

// The choices left at each step: enabled providers, their present
// codex-tui credentials, and the models of the chosen credential.
export function applyChoices(snapshot: ManagedSnapshot, sel: ApplySelection) {
  const nodes = (snapshot.inventory?.nodes ?? []).filter((n) => n.nodeId);
  const providers = snapshot.providers.filter((p) => p.enabled && p.runtimes.some((r) => r.runtime === CODEX_TUI && r.credentials.some((c) => c.present)));
  const provider = providers.find((p) => p.id === sel.providerId);
  const credentials = provider?.runtimes.find((r) => r.runtime === CODEX_TUI)?.credentials.filter((c) => c.present) ?? [];
  const credential = credentials.find((c) => c.id === sel.authId);
  const models = credential ? (credential.models.length ? credential.models : (provider?.models ?? [])) : [];
  return { nodes, providers, credentials, models };
}

export function buildApplyWrite(snapshot: ManagedSnapshot, sel: ApplySelection): Doc | null {
  const choices = applyChoices(snapshot, sel);
  if (!choices.nodes.some((n) => n.nodeId === sel.nodeId) || !choices.credentials.some((c) => c.id === sel.authId) || !choices.models.includes(sel.model)) return null;
  return { node_id: sel.nodeId, provider_id: sel.providerId, auth_id: sel.authId, model: sel.model };
}

// The read-back's scan shows the node on the applied selection.
export const selectionApplied = (snapshot: ManagedSnapshot, sel: ApplySelection): boolean =>
  (snapshot.inventory?.nodes ?? []).some((n) => n.nodeId === sel.nodeId && n.providerId === sel.providerId && n.authId === sel.authId && n.model === sel.model);
