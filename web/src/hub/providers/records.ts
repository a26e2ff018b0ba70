// Hub provider records as the Hub answers them, and the input a form turns
// into: both read strictly, so a record with a field we do not know, or a
// catalogue with a repeated id, is not half-believed.
import { validSecretKey } from "#/hub/nodeSecrets/snapshot";
import { hubProviderKeyProblem, isValidHubProviderModelId, parseHubProviderModelsInput, sanitizeHubProviderKey } from "./keys";

export const HUB_PROVIDER_PROTOCOLS = ["openai-responses", "openai-chat-completions", "anthropic-messages"] as const;
export type HubProviderProtocol = (typeof HUB_PROVIDER_PROTOCOLS)[number];
export const HUB_PROTOCOL_LABELS: Record<HubProviderProtocol, string> = {
  "openai-responses": "OpenAI Responses",
  "openai-chat-completions": "OpenAI Chat Completions",
  "anthropic-messages": "Anthropic Messages",
};
export const HUB_PROTOCOL_SHORT_LABELS: Record<HubProviderProtocol, string> = {
  "openai-responses": "Responses",
  "openai-chat-completions": "Chat Completions",
  "anthropic-messages": "Messages",
};
const MAX_CATALOGUE = 1000;
const MAX_MODELS = 200;

export interface HubProviderForm {
  id: string;
  label: string;
  baseUrl: string;
  models: string;
  key: string;
  enabled: boolean;
  protocol: HubProviderProtocol;
  revision: number;
  secretKeyRef?: string;
  endpoints?: Partial<Record<HubProviderProtocol, string>>;
}

export const EMPTY_HUB_PROVIDER: HubProviderForm = { id: "", label: "", baseUrl: "", models: "", key: "", enabled: true, protocol: "openai-responses", revision: 0 };

export interface HubProviderInput {
  id: string;
  label: string;
  enabled: boolean;
  protocol: HubProviderProtocol;
  baseUrl: string;
  models: string[];
  revision: number;
  key?: string;
  secretKeyRef?: string;
  endpoints?: Partial<Record<HubProviderProtocol, string>>;
}

export interface HubProvider {
  id: string;
  label: string;
  enabled: boolean;
  protocol: HubProviderProtocol;
  baseUrl: string;
  models: string[];
  endpoints?: Partial<Record<HubProviderProtocol, string>>;
  revision: number;
  updated_at?: string;
  source?: "hub";
  credential_present: boolean;
  verification: "not_checked" | "verified" | "failed";
  verified_at: number | null;
  verification_message: string | null;
  verification_latency_ms: number | null;
  compatible_runtimes: string[];
  secret_key_ref?: string;
}

const ID = /^[A-Za-z0-9][A-Za-z0-9_-]{0,63}$/;
const CONTROL = /\p{Cc}/u;
const isProtocol = (v: unknown): v is HubProviderProtocol => typeof v === "string" && (HUB_PROVIDER_PROTOCOLS as readonly string[]).includes(v);
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const nonNegativeOrNull = (v: unknown) => v === null || (typeof v === "number" && Number.isFinite(v) && v >= 0);

// http(s) with a host, and no user info, query or fragment (the raw text is
// checked too: "http://h/?" parses to an empty search).
export function validProviderBaseUrl(text: string): boolean {
  if (/[?#\s]/.test(text)) return false;
  try {
    const url = new URL(text);
    return (url.protocol === "http:" || url.protocol === "https:") && url.hostname !== "" && url.username === "" && url.password === "";
  } catch {
    return false;
  }
}

// A secondary protocol's address: https on the default port, at most 2048
// characters, nothing a credential could be smuggled in.
export function validSecondaryEndpoint(text: string): boolean {
  if (text.length > 2048 || /[?#\s]/.test(text)) return false;
  try {
    const url = new URL(text);
    return url.protocol === "https:" && url.port === "" && url.username === "" && url.password === "";
  } catch {
    return false;
  }
}

function validEndpoints(value: unknown, own: HubProviderProtocol): value is Partial<Record<HubProviderProtocol, string>> {
  if (!isObject(value)) return false;
  return Object.entries(value).every(([protocol, url]) => isProtocol(protocol) && protocol !== own && typeof url === "string" && validSecondaryEndpoint(url));
}

function validModels(models: unknown): models is string[] {
  return (
    Array.isArray(models) &&
    models.length >= 1 &&
    models.length <= MAX_MODELS &&
    new Set(models).size === models.length &&
    models.every((m) => typeof m === "string" && isValidHubProviderModelId(m))
  );
}

const validLabel = (label: string) => label.length >= 1 && [...label].length <= 100 && !CONTROL.test(label);

export function hubProviderInput(form: HubProviderForm): HubProviderInput | null {
  const label = form.label.trim();
  const models = parseHubProviderModelsInput(form.models);
  const baseUrl = form.baseUrl.trim();
  if (!ID.test(form.id) || !validLabel(label) || !validModels(models) || !isProtocol(form.protocol)) return null;
  if (!Number.isSafeInteger(form.revision) || form.revision < 0 || !validProviderBaseUrl(baseUrl)) return null;
  const key = sanitizeHubProviderKey(form.key);
  const ref = form.secretKeyRef?.trim() ?? "";
  if (key !== "" && ref !== "") return null;
  if (key !== "" && hubProviderKeyProblem(key) !== null) return null;
  if (ref !== "" && !validSecretKey(ref)) return null;
  if (form.revision === 0 && key === "" && ref === "") return null;
  const input: HubProviderInput = { id: form.id, label, enabled: form.enabled, protocol: form.protocol, baseUrl, models, revision: form.revision };
  if (key !== "") input.key = key;
  if (ref !== "") input.secretKeyRef = ref;
  const endpoints = Object.fromEntries(Object.entries(form.endpoints ?? {}).filter(([, url]) => typeof url === "string" && url.trim() !== ""));
  if (Object.keys(endpoints).length > 0) {
    if (!validEndpoints(endpoints, form.protocol)) return null;
    input.endpoints = endpoints;
  }
  return input;
}

const RECORD_KEYS = new Set([
  "id",
  "label",
  "enabled",
  "protocol",
  "baseUrl",
  "models",
  "endpoints",
  "revision",
  "updated_at",
  "source",
  "credential_present",
  "verification",
  "verified_at",
  "verification_message",
  "verification_latency_ms",
  "compatible_runtimes",
  "secret_key_ref",
]);

export function parseHubProvider(value: unknown): HubProvider | null {
  if (!isObject(value) || !Object.keys(value).every((k) => RECORD_KEYS.has(k))) return null;
  const v = value;
  if (typeof v.id !== "string" || !ID.test(v.id) || typeof v.label !== "string" || !validLabel(v.label)) return null;
  if (typeof v.enabled !== "boolean" || !isProtocol(v.protocol) || typeof v.baseUrl !== "string" || !validProviderBaseUrl(v.baseUrl)) return null;
  if (!validModels(v.models) || typeof v.revision !== "number" || !Number.isSafeInteger(v.revision) || v.revision < 1) return null;
  if (v.endpoints !== undefined && !validEndpoints(v.endpoints, v.protocol)) return null;
  if (v.updated_at !== undefined && typeof v.updated_at !== "string") return null;
  if (v.source !== undefined && v.source !== "hub") return null;
  if (typeof v.credential_present !== "boolean") return null;
  if (v.verification !== "not_checked" && v.verification !== "verified" && v.verification !== "failed") return null;
  if (!nonNegativeOrNull(v.verified_at) || !nonNegativeOrNull(v.verification_latency_ms)) return null;
  if (v.verification_message !== null && (typeof v.verification_message !== "string" || v.verification_message.length > 500)) return null;
  const runtimes = v.compatible_runtimes;
  const expected = v.protocol === "openai-responses" ? ["codex-tui"] : [];
  if (!Array.isArray(runtimes) || runtimes.length !== expected.length || !expected.every((r, i) => runtimes[i] === r)) return null;
  if (v.secret_key_ref !== undefined && !validSecretKey(v.secret_key_ref)) return null;
  return v as unknown as HubProvider;
}

export interface HubProviderCatalog {
  providers: HubProvider[];
  secretReferences: boolean;
}

export function parseHubProviderCatalog(reply: unknown, networkId: string | undefined): HubProviderCatalog | null {
  if (!isObject(reply) || reply.ok !== true || reply.network_id !== networkId || reply.source !== "hub") return null;
  if (!Array.isArray(reply.providers) || reply.providers.length > MAX_CATALOGUE) return null;
  const providers: HubProvider[] = [];
  const ids = new Set<string>();
  for (const entry of reply.providers) {
    const provider = parseHubProvider(entry);
    if (!provider || ids.has(provider.id)) return null;
    ids.add(provider.id);
    providers.push(provider);
  }
  return { providers, secretReferences: reply.secret_reference_supported === true };
}

export function hubProviderEndpointsEqual(a: Partial<Record<string, string>> | undefined, b: Partial<Record<string, string>> | undefined): boolean {
  const left = Object.entries(a ?? {}).sort();
  const right = Object.entries(b ?? {}).sort();
  return left.length === right.length && left.every(([k, v], i) => right[i][0] === k && right[i][1] === v);
}

const sameModels = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((m, i) => b[i] === m);

// Whether a record the Hub answered is exactly `input` at `revision`.
export function providerMatchesInput(provider: HubProvider, input: Omit<HubProviderInput, "revision" | "key">, revision: number): boolean {
  return (
    provider.id === input.id &&
    provider.revision === revision &&
    provider.label === input.label &&
    provider.protocol === input.protocol &&
    provider.baseUrl === input.baseUrl &&
    provider.enabled === input.enabled &&
    sameModels(provider.models, input.models) &&
    provider.credential_present === true &&
    (provider.endpoints === undefined || hubProviderEndpointsEqual(provider.endpoints, input.endpoints)) &&
    (input.secretKeyRef === undefined || provider.secret_key_ref === input.secretKeyRef)
  );
}
