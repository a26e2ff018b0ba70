// What the OpenCode V2 provider panel shows and sends: integrations found
// and ranked, a connection method's form checked and turned into answers,
// credentials grouped per integration, sign-in flows read from attempts and
// custom providers checked before they reach the node.
import { t } from "#/i18n/translate";
import "./texts";

type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export interface PopularProvider {
  ids: readonly string[];
  label: string;
}

// In rank order; the first id is the integration's own, the rest aliases.
export const POPULAR_OPENCODE_PROVIDERS: readonly PopularProvider[] = [
  { ids: ["deepseek"], label: "DeepSeek" },
  { ids: ["openai"], label: "OpenAI" },
  { ids: ["anthropic"], label: "Anthropic" },
  { ids: ["alibaba-cn", "alibaba", "dashscope", "bailian"], label: "阿里云百炼" },
  { ids: ["minimax-cn", "minimax"], label: "MiniMax" },
  { ids: ["moonshotai-cn", "moonshotai", "moonshot", "kimi"], label: "Kimi" },
  { ids: ["openrouter"], label: "OpenRouter" },
  { ids: ["google", "google-ai", "gemini"], label: "Google" },
  { ids: ["xai"], label: "xAI" },
  { ids: ["opencode", "opencode-console", "opencode-zen"], label: "OpenCode Console" },
  { ids: ["azure", "azure-openai"], label: "Azure" },
  { ids: ["amazon-bedrock", "bedrock"], label: "Bedrock" },
  { ids: ["zhipuai-cn", "zhipuai", "zhipu", "zai"], label: "智谱" },
  { ids: ["volcengine", "ark", "doubao"], label: "火山引擎" },
  { ids: ["ollama"], label: "Ollama" },
];

const popularIndex = (id: string): number => POPULAR_OPENCODE_PROVIDERS.findIndex((p) => p.ids.includes(id.toLowerCase()));
const popularOf = (id: string): PopularProvider | undefined => POPULAR_OPENCODE_PROVIDERS[popularIndex(id)];

export interface MethodField {
  name: string;
  label: string;
  description?: string;
  placeholder?: string;
  type: "string" | "boolean" | "multiselect" | "integer" | "number" | "select";
  required: boolean;
  secret: boolean;
  defaultValue?: unknown;
  options: string[];
}

export interface IntegrationMethod {
  type: "key" | "oauth" | "command";
  label: string;
  mode?: string;
  fields: MethodField[];
}

export interface Integration {
  id: string;
  name: string;
  description?: string;
  methods: IntegrationMethod[];
  connections: Credential[];
}

export interface Credential {
  id: string;
  integrationID: string;
  label: string;
  methodType: "key" | "oauth" | "command";
  active: boolean;
  createdAt?: number;
  updatedAt?: number;
}

const FIELD_TYPES = ["string", "boolean", "multiselect", "integer", "number", "select"] as const;

function parseField(raw: unknown): MethodField | null {
  if (!isObject(raw)) return null;
  const name = str(raw.name) || str(raw.key);
  if (!name) return null;
  const type = (FIELD_TYPES as readonly string[]).includes(str(raw.type)) ? (str(raw.type) as MethodField["type"]) : "string";
  const options = (Array.isArray(raw.options) ? raw.options : []).map((o) => (isObject(o) ? str(o.value) || str(o.label) : str(o))).filter(Boolean);
  const field: MethodField = { name, label: str(raw.label) || str(raw.title) || name, type, required: raw.required === true, secret: raw.secret === true || raw.sensitive === true, options };
  if (str(raw.description)) field.description = str(raw.description);
  if (str(raw.placeholder)) field.placeholder = str(raw.placeholder);
  const def = raw.defaultValue ?? raw.default;
  if (def !== undefined) field.defaultValue = def;
  return field;
}

export function parseCredential(raw: unknown): Credential | null {
  if (!isObject(raw) || !str(raw.id)) return null;
  const method = str(raw.methodType);
  const methodType = method === "oauth" || method === "command" ? method : "key";
  const fallback = methodType === "oauth" ? "OAuth 账号" : methodType === "command" ? "Command 账号" : "默认凭据";
  const out: Credential = { id: str(raw.id), integrationID: str(raw.integrationID) || str(raw.providerID), label: str(raw.label) || fallback, methodType, active: raw.active === true };
  if (typeof raw.createdAt === "number") out.createdAt = raw.createdAt;
  if (typeof raw.updatedAt === "number") out.updatedAt = raw.updatedAt;
  return out;
}

export function parseIntegration(raw: unknown): Integration | null {
  if (!isObject(raw) || !str(raw.id)) return null;
  const methods: IntegrationMethod[] = [];
  for (const m of Array.isArray(raw.methods) ? raw.methods : []) {
    if (!isObject(m)) continue;
    const type = str(m.type) === "oauth" || str(m.type) === "command" ? (str(m.type) as "oauth" | "command") : "key";
    methods.push({ type, label: str(m.label) || type, ...(str(m.mode) ? { mode: str(m.mode) } : {}), fields: (Array.isArray(m.fields) ? m.fields : []).map(parseField).filter((f): f is MethodField => f !== null) });
  }
  const connections = (Array.isArray(raw.connections) ? raw.connections : []).map(parseCredential).filter((c): c is Credential => c !== null);
  const out: Integration = { id: str(raw.id), name: str(raw.name) || popularOf(str(raw.id))?.label || str(raw.id), methods, connections };
  if (str(raw.description)) out.description = str(raw.description);
  return out;
}

const collator = new Intl.Collator("zh");
const byRankThenName = (a: Integration, b: Integration): number => {
  const ra = popularIndex(a.id);
  const rb = popularIndex(b.id);
  const ka = ra < 0 ? Number.MAX_SAFE_INTEGER : ra;
  const kb = rb < 0 ? Number.MAX_SAFE_INTEGER : rb;
  return ka - kb || collator.compare(a.name, b.name);
};

export function filterAndSortIntegrations(list: readonly Integration[], query: string): Integration[] {
  const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  const hay = (i: Integration) => [i.id, i.name, i.description ?? "", ...(popularOf(i.id)?.ids ?? []), popularOf(i.id)?.label ?? ""].join(" ").toLowerCase();
  const found = words.length ? list.filter((i) => words.every((w) => hay(i).includes(w))) : [...list];
  if (!words.length) return found.sort(byRankThenName);
  const q = query.trim().toLowerCase();
  const closeness = (i: Integration) => {
    const id = i.id.toLowerCase();
    const name = i.name.toLowerCase();
    if (id === q || name === q) return 0;
    if (id.startsWith(q) || name.startsWith(q)) return 1;
    return 2;
  };
  return found.sort((a, b) => closeness(a) - closeness(b) || byRankThenName(a, b));
}

// ---- method forms ----

export type FormAnswer = { ok: true; answer: Record<string, unknown> } | { ok: false; error: string };

const INTEGER = /^[+-]?\d+$/;

export function validateAndBuildFormAnswer(fields: readonly MethodField[], values: Record<string, unknown>): FormAnswer {
  const answer: Record<string, unknown> = {};
  for (const f of fields) {
    const raw = values[f.name] ?? f.defaultValue;
    if (f.type === "boolean") {
      if (typeof raw === "boolean") answer[f.name] = raw;
      continue;
    }
    if (f.type === "multiselect") {
      const picked = (Array.isArray(raw) ? raw.map((v) => String(v)) : typeof raw === "string" ? raw.split(",") : []).map((v) => v.trim()).filter(Boolean);
      if (picked.length === 0) {
        if (f.required) return { ok: false, error: t("opencodeV2Provider.form.pickOne", { label: f.label }) };
        continue;
      }
      if (f.options.length && picked.some((v) => !f.options.includes(v))) return { ok: false, error: t("opencodeV2Provider.form.fromOptions", { label: f.label }) };
      answer[f.name] = picked.join(",");
      continue;
    }
    const text = raw === undefined || raw === null ? "" : String(raw).trim();
    if (!text) {
      if (f.required) return { ok: false, error: t("opencodeV2Provider.form.fill", { label: f.label }) };
      continue;
    }
    if (f.type === "integer") {
      const n = Number(text);
      if (!INTEGER.test(text) || !Number.isSafeInteger(n)) return { ok: false, error: t("opencodeV2Provider.form.integer", { label: f.label }) };
      answer[f.name] = n;
    } else if (f.type === "number") {
      const n = Number(text);
      if (!Number.isFinite(n)) return { ok: false, error: t("opencodeV2Provider.form.number", { label: f.label }) };
      answer[f.name] = n;
    } else if (f.type === "select") {
      if (!f.options.includes(text)) return { ok: false, error: t("opencodeV2Provider.form.fromOptions", { label: f.label }) };
      answer[f.name] = text;
    } else {
      answer[f.name] = text;
    }
  }
  return { ok: true, answer };
}

// ---- credentials ----

export interface IntegrationCredentials {
  integration: Integration | null;
  integrationID: string;
  credentials: Credential[];
}

export function credentialsByIntegration(credentials: readonly Credential[], integrations: readonly Integration[]): IntegrationCredentials[] {
  const groups = new Map<string, Map<string, Credential>>();
  const add = (c: Credential) => {
    const group = groups.get(c.integrationID) ?? new Map<string, Credential>();
    if (!group.has(c.id)) group.set(c.id, c);
    groups.set(c.integrationID, group);
  };
  credentials.forEach(add);
  for (const i of integrations) i.connections.forEach((c) => add({ ...c, integrationID: c.integrationID || i.id }));
  const known = new Map(integrations.map((i) => [i.id, i]));
  const out = [...groups.entries()].map(([id, group]) => ({
    integration: known.get(id) ?? null,
    integrationID: id,
    credentials: [...group.values()].sort((a, b) => Number(b.active) - Number(a.active) || collator.compare(a.label, b.label)),
  }));
  const stand = (g: IntegrationCredentials): Integration => g.integration ?? { id: g.integrationID, name: popularOf(g.integrationID)?.label ?? g.integrationID, methods: [], connections: [] };
  return out.sort((a, b) => byRankThenName(stand(a), stand(b)));
}

// ---- sign-in flows ----

export type AuthFlow =
  | { state: "completed" | "cancelled" | "failed" | "expired"; attemptID: string; error?: string }
  | { state: "pending"; attemptID: string; url?: string; needsCode: boolean; expiresAt: number | null; leftMs: number | null; instructions?: string };

export function formatCountdown(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(Math.floor(total / 60))}:${pad(total % 60)}`;
}

export function authFlowFromAttempt(raw: unknown, now: number): AuthFlow | null {
  const attempt = isObject(raw) && isObject(raw.attempt) ? raw.attempt : raw;
  if (!isObject(attempt)) return null;
  const attemptID = str(attempt.id) || str(attempt.attemptID);
  if (!attemptID) return null;
  const status = str(attempt.status).toLowerCase();
  const expiresAt = typeof attempt.expiresAt === "number" ? attempt.expiresAt : null;
  if (status === "completed" || status === "succeeded") return { state: "completed", attemptID };
  if (status === "cancelled" || status === "canceled") return { state: "cancelled", attemptID };
  if (status === "failed" || status === "error") return { state: "failed", attemptID, ...(str(attempt.error) ? { error: str(attempt.error) } : {}) };
  if (status === "expired" || (expiresAt !== null && expiresAt <= now)) return { state: "expired", attemptID };
  const url = str(attempt.url);
  return {
    state: "pending",
    attemptID,
    ...(url && /^https:\/\//i.test(url) ? { url } : {}),
    needsCode: str(attempt.mode) === "code",
    expiresAt,
    leftMs: expiresAt === null ? null : expiresAt - now,
    ...(str(attempt.instructions) ? { instructions: str(attempt.instructions) } : {}),
  };
}

// ---- custom providers ----

export const OPENCODE_V2_CUSTOM_PROVIDER_PACKAGES = [
  "@opencode/ai/providers/openai-compatible",
  "@opencode/ai/providers/openai-compatible/responses",
  "@opencode/ai/providers/openai",
  "@opencode/ai/providers/openai/chat",
  "@opencode/ai/providers/openai/responses",
  "@opencode/ai/providers/anthropic",
] as const;

export type CustomProtocol = "openai-chat-completions" | "openai-responses" | "anthropic-messages";
export const CUSTOM_PROVIDER_PROTOCOLS: Record<CustomProtocol, { adapter: string; suffix: string; package: string }> = {
  "openai-chat-completions": { adapter: "openai-compatible", suffix: "/chat/completions", package: "@opencode/ai/providers/openai-compatible" },
  "openai-responses": { adapter: "openai/responses", suffix: "/responses", package: "@opencode/ai/providers/openai/responses" },
  "anthropic-messages": { adapter: "anthropic", suffix: "/messages", package: "@opencode/ai/providers/anthropic" },
};

export function protocolOfPackage(pkg: string): CustomProtocol {
  const tail = pkg.replace(/^@opencode\/ai\/providers\//, "");
  if (tail === "anthropic") return "anthropic-messages";
  if (tail === "openai-compatible" || tail === "openai/chat") return "openai-chat-completions";
  return "openai-responses";
}

const LOOPBACK = (host: string) => host === "localhost" || host === "[::1]" || /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(host);

export type BaseUrlCheck = { ok: true; route: string; hints: string[] } | { ok: false; error: string };

// https to any host, or plain http only to this machine; nothing in the
// address that could carry a credential or change the request.
export function checkCustomBaseUrl(text: string, protocol: CustomProtocol): BaseUrlCheck {
  const raw = text.trim();
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    return { ok: false, error: t("opencodeV2Provider.custom.badUrl") };
  }
  if (raw.includes("?") || raw.includes("#") || url.username !== "" || url.password !== "" || !url.hostname) return { ok: false, error: t("opencodeV2Provider.custom.badUrl") };
  if (url.protocol !== "https:" && !(url.protocol === "http:" && LOOPBACK(url.hostname))) return { ok: false, error: t("opencodeV2Provider.custom.httpsOnly") };
  const path = url.pathname.replace(/\/+$/, "");
  const { suffix } = CUSTOM_PROVIDER_PROTOCOLS[protocol];
  const hints: string[] = [];
  const endsWithSuffix = Object.values(CUSTOM_PROVIDER_PROTOCOLS).find((p) => path.endsWith(p.suffix));
  if (endsWithSuffix) hints.push(t("opencodeV2Provider.custom.dropSuffix", { suffix: endsWithSuffix.suffix }));
  if (protocol === "anthropic-messages" && !path.endsWith("/v1")) hints.push(t("opencodeV2Provider.custom.addV1"));
  return { ok: true, route: path + suffix, hints };
}

export const CUSTOM_PROVIDER_ID = /^[a-z0-9][a-z0-9_-]{0,63}$/;

export const splitVariants = (text: string): string[] => [...new Set(text.split(/[,，\r\n ]+/).map((s) => s.trim()).filter(Boolean))];

export type TimeoutCheck = { ok: true; value: number | false | undefined } | { ok: false; error: string };

export function checkTimeout(text: string, label: string, allowFalse: boolean): TimeoutCheck {
  const raw = text.trim();
  if (!raw) return { ok: true, value: undefined };
  if (allowFalse && raw === "false") return { ok: true, value: false };
  if (!INTEGER.test(raw) || !Number.isSafeInteger(Number(raw))) return { ok: false, error: t("opencodeV2Provider.custom.positiveInt", { label }) };
  if (Number(raw) <= 0) return { ok: false, error: t("opencodeV2Provider.custom.aboveZero", { label }) };
  return { ok: true, value: Number(raw) };
}

// A header or environment entry as typed. A secret row's value is a typed
// key: the form keeps it in its own state only and clears it once the body
// is built.
export interface KeyValueRow {
  name: string;
  value: string;
  secret: boolean;
}

export interface ModelLimitsDraft {
  context: string;
  input: string;
  output: string;
  // Tool calls are on unless turned off; the rest are off unless turned on.
  reasoning?: boolean;
  imageInput?: boolean;
  toolCall?: boolean;
  disabled?: boolean;
}

export interface CustomProviderDraft {
  id: string;
  name: string;
  package: string;
  baseURL: string;
  source: "manual" | "vault";
  apiKey: string;
  secretKeyRef: string;
  models: string;
  variants: string;
  timeout?: string;
  headerTimeout?: string;
  chunkTimeout?: string;
  headers?: readonly KeyValueRow[];
  env?: readonly KeyValueRow[];
  apiKeyEnvName?: string;
  // By model id; models without an entry carry no limits.
  limits?: Readonly<Record<string, ModelLimitsDraft>>;
}

// An HTTP field name is a token; a value may not break the header line.
const HEADER_NAME = /^[!#$%&'*+.^_`|~0-9A-Za-z-]+$/;
// eslint-disable-next-line no-control-regex -- exactly these are refused
const HEADER_VALUE_BAD = /[\u0000-\u0008\u000a-\u001f\u007f]/;
export const ENV_NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;

type Checked<T> = { ok: true; value: T } | { ok: false; error: string };

const isBlankRow = (r: KeyValueRow) => !r.name.trim() && !r.value.trim();

export function checkHeaderRows(rows: readonly KeyValueRow[]): Checked<Record<string, string> | undefined> {
  const out: Record<string, string> = {};
  const seen = new Set<string>();
  for (const row of rows) {
    if (isBlankRow(row)) continue;
    const name = row.name.trim();
    if (!name) return { ok: false, error: t("opencodeV2Provider.custom.header.noName") };
    if (!HEADER_NAME.test(name)) return { ok: false, error: t("opencodeV2Provider.custom.header.badName", { name }) };
    // Header names do not tell case apart: two spellings would be one header.
    if (seen.has(name.toLowerCase())) return { ok: false, error: t("opencodeV2Provider.custom.header.repeated", { name }) };
    seen.add(name.toLowerCase());
    if (HEADER_VALUE_BAD.test(row.value)) return { ok: false, error: t("opencodeV2Provider.custom.header.badValue", { name }) };
    const value = row.value.trim();
    if (!value) return { ok: false, error: t("opencodeV2Provider.custom.header.noValue", { name }) };
    out[name] = value;
  }
  return { ok: true, value: Object.keys(out).length ? out : undefined };
}

export function checkEnvRows(rows: readonly KeyValueRow[]): Checked<Record<string, string> | undefined> {
  const out: Record<string, string> = {};
  for (const row of rows) {
    if (isBlankRow(row)) continue;
    const name = row.name.trim();
    if (!name) return { ok: false, error: t("opencodeV2Provider.custom.env.noName") };
    if (!ENV_NAME.test(name)) return { ok: false, error: t("opencodeV2Provider.custom.env.badName", { name }) };
    if (Object.hasOwn(out, name)) return { ok: false, error: t("opencodeV2Provider.custom.env.repeated", { name }) };
    // A process environment cannot hold a NUL; the value would be cut there.
    if (row.value.includes("\u0000")) return { ok: false, error: t("opencodeV2Provider.custom.env.badValue", { name }) };
    if (!row.value.trim()) return { ok: false, error: t("opencodeV2Provider.custom.env.noValue", { name }) };
    out[name] = row.value.trim();
  }
  return { ok: true, value: Object.keys(out).length ? out : undefined };
}

const LIMIT_PARTS = ["context", "input", "output"] as const;

export function checkModelLimits(modelID: string, draft: ModelLimitsDraft | undefined): Checked<Partial<Record<(typeof LIMIT_PARTS)[number], number>> | undefined> {
  if (!draft) return { ok: true, value: undefined };
  const out: Partial<Record<(typeof LIMIT_PARTS)[number], number>> = {};
  for (const part of LIMIT_PARTS) {
    const checked = checkTimeout(draft[part], t(`opencodeV2Provider.custom.limit.${part}Of`, { model: modelID }), false);
    if (!checked.ok) return checked;
    if (typeof checked.value === "number") out[part] = checked.value;
  }
  return { ok: true, value: Object.keys(out).length ? out : undefined };
}

// The upsert body; typed keys go into the body and nowhere else.
export function buildCustomProviderPayload(draft: CustomProviderDraft): { ok: true; body: Record<string, unknown> } | { ok: false; error: string } {
  const id = draft.id.trim();
  if (!CUSTOM_PROVIDER_ID.test(id)) return { ok: false, error: t("opencodeV2Provider.custom.badId") };
  const pkg = (OPENCODE_V2_CUSTOM_PROVIDER_PACKAGES as readonly string[]).includes(draft.package) ? draft.package : OPENCODE_V2_CUSTOM_PROVIDER_PACKAGES[0];
  const url = checkCustomBaseUrl(draft.baseURL, protocolOfPackage(pkg));
  if (!url.ok) return url;
  const settings: Record<string, unknown> = { baseURL: draft.baseURL.trim() };
  const timeouts = [
    ["timeout", draft.timeout, "opencodeV2Provider.custom.timeout", true],
    ["headerTimeout", draft.headerTimeout, "opencodeV2Provider.custom.headerTimeout", false],
    ["chunkTimeout", draft.chunkTimeout, "opencodeV2Provider.custom.chunkTimeout", false],
  ] as const;
  for (const [key, text, label, allowFalse] of timeouts) {
    const checked = checkTimeout(text ?? "", t(label), allowFalse);
    if (!checked.ok) return checked;
    if (checked.value !== undefined) settings[key] = checked.value;
  }
  const headers = checkHeaderRows(draft.headers ?? []);
  if (!headers.ok) return headers;
  const env = checkEnvRows(draft.env ?? []);
  if (!env.ok) return env;
  const keyEnv = draft.apiKeyEnvName?.trim() ?? "";
  if (keyEnv && !ENV_NAME.test(keyEnv)) return { ok: false, error: t("opencodeV2Provider.custom.env.badKeyName") };
  const variants = splitVariants(draft.variants);
  const models: Record<string, unknown>[] = [];
  for (const modelID of splitVariants(draft.models)) {
    const limit = checkModelLimits(modelID, draft.limits?.[modelID]);
    if (!limit.ok) return limit;
    const flags = draft.limits?.[modelID];
    models.push({
      modelID,
      ...(variants.length ? { variants } : {}),
      ...(limit.value ? { limit: limit.value } : {}),
      ...(flags?.reasoning ? { reasoning: true } : {}),
      ...(flags?.imageInput ? { imageInput: true } : {}),
      toolCall: flags?.toolCall ?? true,
      ...(flags?.disabled ? { disabled: true } : {}),
    });
  }
  const body: Record<string, unknown> = { id, package: pkg, settings, models };
  if (draft.name.trim()) body.name = draft.name.trim();
  if (headers.value) body.headers = headers.value;
  if (env.value) body.env = env.value;
  if (keyEnv) body.apiKeyEnvName = keyEnv;
  if (draft.source === "vault") {
    if (!draft.secretKeyRef.trim()) return { ok: false, error: t("opencodeV2Provider.pickVaultKey") };
    body.secretKeyRef = draft.secretKeyRef.trim();
  } else if (draft.apiKey.trim()) {
    body.apiKey = draft.apiKey.trim();
  }
  return { ok: true, body };
}

export interface CustomProviderFormState {
  id: string;
  name: string;
  // The node's own package, kept while the protocol stays the one it speaks.
  package: string;
  protocol: CustomProtocol;
  baseURL: string;
  models: string;
  variants: string;
  timeout: string;
  headerTimeout: string;
  chunkTimeout: string;
  headers: KeyValueRow[];
  env: KeyValueRow[];
  apiKeyEnvName: string;
  limits: Record<string, ModelLimitsDraft>;
}

const numberText = (v: unknown): string => (typeof v === "number" && Number.isSafeInteger(v) ? String(v) : v === false ? "false" : "");

// The form for editing a provider the node reports. The node answers no
// values for headers or environment variables, so their rows come back
// named and empty, marked secret: they are typed again or removed.
export function customFormFromReported(raw: Record<string, unknown>): CustomProviderFormState {
  const settings = isObject(raw.settings) ? raw.settings : {};
  const models = (Array.isArray(raw.models) ? raw.models : []).filter(isObject).filter((m) => str(m.modelID));
  const variants: string[] = [];
  const limits: Record<string, ModelLimitsDraft> = {};
  for (const m of models) {
    for (const v of Array.isArray(m.variants) ? m.variants : []) if (typeof v === "string" && v.trim() && !variants.includes(v.trim())) variants.push(v.trim());
    const limit = isObject(m.limit) ? m.limit : {};
    limits[str(m.modelID)] = {
      context: numberText(limit.context),
      input: numberText(limit.input),
      output: numberText(limit.output),
      reasoning: m.reasoning === true,
      imageInput: m.imageInput === true,
      toolCall: m.toolCall !== false,
      disabled: m.disabled === true,
    };
  }
  const rows = (v: unknown): KeyValueRow[] => reportedNames(v).map((name) => ({ name, value: "", secret: true }));
  return {
    id: str(raw.id),
    name: str(raw.name) === str(raw.id) ? "" : str(raw.name),
    package: str(raw.package) || OPENCODE_V2_CUSTOM_PROVIDER_PACKAGES[0],
    protocol: protocolOfPackage(str(raw.package) || OPENCODE_V2_CUSTOM_PROVIDER_PACKAGES[0]),
    baseURL: str(settings.baseURL),
    models: models.map((m) => str(m.modelID)).join(", "),
    variants: variants.join(", "),
    timeout: numberText(settings.timeout),
    headerTimeout: numberText(settings.headerTimeout),
    chunkTimeout: numberText(settings.chunkTimeout),
    headers: rows(raw.headers),
    env: rows(raw.env),
    apiKeyEnvName: str(raw.apiKeyEnvName),
    limits,
  };
}

// What a saved custom provider reports back: names only, never a value.
export function reportedNames(raw: unknown): string[] {
  if (Array.isArray(raw)) return raw.map((e) => (isObject(e) ? str(e.name) : str(e))).filter(Boolean);
  if (isObject(raw)) return Object.keys(raw);
  return [];
}

// ---- degraded catalogues ----

export function degradedNote(raw: unknown): string | null {
  if (!isObject(raw)) return null;
  const parts: string[] = [];
  const degraded = isObject(raw.degraded) ? raw.degraded : null;
  if (degraded?.provider === true) parts.push(t("opencodeV2Provider.degraded.provider"));
  if (degraded?.credential === true) parts.push(t("opencodeV2Provider.degraded.credential"));
  if (degraded?.model === true) parts.push(t("opencodeV2Provider.degraded.model"));
  if (parts.length) return t("opencodeV2Provider.degraded.parts", { parts: parts.join("、") });
  return raw.degraded === true ? t("opencodeV2Provider.degraded.flag") : null;
}
