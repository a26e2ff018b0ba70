// The provider form before it is sent: presets, what is wrong with what was
// typed (one line per field, in the order of the form), the plain-HTTP
// warnings, and where the wizard would offer a saved provider.
import { confusableSecretName } from "#/hub/nodeSecrets/forms";
import { compareNodeVersion } from "#/hub/nodeVersion";
import { isValidHubProviderModelId, hubProviderKeyProblem, parseHubProviderModelsInput, sanitizeHubProviderKey } from "#/hub/providers/keys";
import { validProviderBaseUrl, validSecondaryEndpoint, type HubProvider, type HubProviderForm, type HubProviderProtocol } from "#/hub/providers/records";
import { providerHttpWarning } from "#/hub/providers/transport";
import { t } from "#/i18n/translate";
import "./texts";

export interface ProviderPreset {
  id: string;
  label: string;
  protocol: HubProviderProtocol;
  baseUrl: string;
  models: string;
}

export const PROVIDER_PRESETS: readonly ProviderPreset[] = [
  { id: "deepseek", label: "DeepSeek", protocol: "openai-chat-completions", baseUrl: "https://api.deepseek.com/v1", models: "deepseek-chat, deepseek-reasoner" },
  { id: "openai", label: "OpenAI", protocol: "openai-responses", baseUrl: "https://api.openai.com/v1", models: "gpt-5, gpt-5-mini" },
  { id: "anthropic", label: "Anthropic", protocol: "anthropic-messages", baseUrl: "https://api.anthropic.com", models: "claude-sonnet-4-5" },
  { id: "qwen", label: "通义千问", protocol: "openai-chat-completions", baseUrl: "https://dashscope.aliyuncs.com/compatible-mode/v1", models: "qwen-max, qwen-plus" },
];

export type FormField = "id" | "label" | "baseUrl" | "endpoints" | "models" | "key";

export interface FormProblem {
  field: FormField;
  text: string;
}

const ID = /^[A-Za-z0-9][A-Za-z0-9_-]{0,63}$/;

// `editing`: the stored provider being edited (its key may stay as it is,
// unless its address changed: a stored key is not carried to another host).
export function providerFormProblems(form: HubProviderForm, existingIds: readonly string[], editing: boolean, addressChanged = false): FormProblem[] {
  const out: FormProblem[] = [];
  if (!ID.test(form.id)) out.push({ field: "id", text: t("providers.err.id") });
  else if (!editing && existingIds.includes(form.id)) out.push({ field: "id", text: t("providers.err.idTaken", { id: form.id }) });
  const label = form.label.trim();
  // eslint-disable-next-line no-control-regex -- control characters are what is refused
  if (label === "" || [...label].length > 100 || /[\u0000-\u001f\u007f]/.test(label)) out.push({ field: "label", text: t("providers.err.label") });
  if (!validProviderBaseUrl(form.baseUrl.trim())) out.push({ field: "baseUrl", text: t("providers.err.baseUrl") });
  const endpoints = Object.entries(form.endpoints ?? {}).filter(([protocol, url]) => protocol !== form.protocol && typeof url === "string" && url.trim() !== "");
  if (!endpoints.every(([, url]) => validSecondaryEndpoint((url as string).trim()))) out.push({ field: "endpoints", text: t("providers.err.endpoint") });
  const models = parseHubProviderModelsInput(form.models);
  if (models.length === 0 || new Set(models).size !== models.length || !models.every(isValidHubProviderModelId)) out.push({ field: "models", text: t("providers.err.models") });
  const key = sanitizeHubProviderKey(form.key);
  const ref = form.secretKeyRef?.trim() ?? "";
  if (key === "" && ref === "" && !editing) out.push({ field: "key", text: t("providers.err.key") });
  else if (key === "" && ref === "" && addressChanged) out.push({ field: "key", text: t("providers.keyAddressChanged") });
  else if (key !== "") {
    const problem = hubProviderKeyProblem(key);
    if (problem) out.push({ field: "key", text: t(`providers.err.${problem}`) });
  }
  return out;
}

export function providerFormWarnings(form: Pick<HubProviderForm, "baseUrl">, hubUrl: string): string[] {
  const out: string[] = [];
  if (!/^https?:\/\//i.test(hubUrl.trim())) out.push(t("providers.warn.badHub"));
  else if (providerHttpWarning(hubUrl)) out.push(t("providers.warn.httpHub"));
  if (providerHttpWarning(form.baseUrl.trim())) out.push(t("providers.warn.httpApi"));
  return out;
}

// An address change drops the typed key and the chosen vault key: a key
// meant for one host is never sent to another.
export function withAddress(form: HubProviderForm, baseUrl: string): { form: HubProviderForm; keyCleared: boolean } {
  if (baseUrl.trim() === form.baseUrl.trim()) return { form: { ...form, baseUrl }, keyCleared: false };
  const keyCleared = form.key !== "" || (form.secretKeyRef ?? "") !== "";
  return { form: { ...form, baseUrl, key: "", secretKeyRef: undefined }, keyCleared };
}

// The form of a stored configuration being edited: the key field starts
// empty (the Hub keeps the stored one), everything else as saved.
export function editForm(p: HubProvider): HubProviderForm {
  return {
    id: p.id,
    label: p.label,
    baseUrl: p.baseUrl,
    models: p.models.join(", "),
    key: "",
    enabled: p.enabled,
    protocol: p.protocol,
    revision: p.revision,
    secretKeyRef: p.secret_key_ref,
    endpoints: p.endpoints ? { ...p.endpoints } : undefined,
  };
}

export type WizardRuntime = "codex-app-server" | "claude-agent-sdk" | "opencode-v2";

export interface WizardOffer {
  runtime: WizardRuntime;
  ok: boolean;
  reason: "ok" | "disabled" | "no_key" | "protocol" | "no_model";
}

const supports = (p: Pick<HubProvider, "protocol" | "endpoints">, protocol: HubProviderProtocol) => p.protocol === protocol || typeof p.endpoints?.[protocol] === "string";

// The runtimes of the node wizard and whether each would offer the provider.
export function wizardOffers(p: Pick<HubProvider, "enabled" | "credential_present" | "protocol" | "endpoints" | "models">): WizardOffer[] {
  const base = (runtime: WizardRuntime, protocolOk: boolean, modelOk = true): WizardOffer => {
    if (!p.enabled) return { runtime, ok: false, reason: "disabled" };
    if (!p.credential_present) return { runtime, ok: false, reason: "no_key" };
    if (!protocolOk) return { runtime, ok: false, reason: "protocol" };
    if (!modelOk) return { runtime, ok: false, reason: "no_model" };
    return { runtime, ok: true, reason: "ok" };
  };
  const plainModel = p.models.some((m) => /^[A-Za-z0-9][A-Za-z0-9._:-]{0,99}$/.test(m) && !m.split(":").some((part) => part === "." || part === ".."));
  return [base("codex-app-server", supports(p, "openai-responses"), plainModel), base("claude-agent-sdk", supports(p, "anthropic-messages")), base("opencode-v2", true, p.models.length > 0)];
}

// Reusing a stored vault key needs a Hub that resolves key references.
export const VAULT_REUSE_MIN_HUB = "0.9.0-preview.125";

export const vaultReuseAllowed = (hubVersion: string | null | undefined): boolean => {
  const order = compareNodeVersion(hubVersion, VAULT_REUSE_MIN_HUB);
  return order !== null && order >= 0;
};

export interface VaultKeyChoice {
  name: string;
  similar: boolean;
}

// The vault's key names matching a search, each flagged when another name
// differs from it only by case or underscores.
export function vaultKeyChoices(names: readonly string[], query: string): VaultKeyChoice[] {
  const q = query.trim().toLowerCase();
  return names.filter((n) => q === "" || n.toLowerCase().includes(q)).map((name) => ({ name, similar: confusableSecretName(name, names) }));
}
