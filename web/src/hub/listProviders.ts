// The providers and models each runtime of the network can use, as the
// Hub's `list_providers` tool reports them. The Hub passes on what daemons
// sent, so everything is checked here before it is shown.
import type { HubConfig } from "#/hub/config";
import { callHubTool, type ToolOutcome } from "#/hub/tools";
import { isToolMissing } from "#/hub/toolText";
import { looksLikeToken } from "#/platform/secretShapes";

export const LIST_PROVIDERS_TOOL = "list_providers";
export const MAX_RUNTIMES = 32;
export const MAX_PROVIDERS = 32;
export const MAX_MODELS = 64;
const BASE_URL_MAX = 300;
const ID = /^[A-Za-z0-9_.:-]{1,64}$/;

type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export interface ListedProvider {
  id: string;
  baseUrl?: string;
  models: string[];
}

export interface RuntimeProviders {
  runtime: string;
  providers: ListedProvider[];
}

export type ListProvidersResult = { kind: "ok"; runtimes: RuntimeProviders[] } | { kind: "unsupported" } | { kind: "error"; error: string };

const cleanId = (v: unknown): string | null => {
  const s = str(v);
  return ID.test(s) && !looksLikeToken(s) ? s : null;
};

// http(s), no user info, and short enough that it is an address, not a blob.
export function cleanBaseUrl(v: unknown): string | undefined {
  if (typeof v !== "string" || v.length > BASE_URL_MAX) return undefined;
  let url: URL;
  try {
    url = new URL(v.trim());
  } catch {
    return undefined;
  }
  if (url.protocol !== "http:" && url.protocol !== "https:") return undefined;
  if (url.username !== "" || url.password !== "") return undefined;
  if (looksLikeToken(v)) return undefined;
  return v.trim();
}

function modelIds(entry: Doc): string[] {
  const raw: unknown[] = [];
  for (const key of ["models", "model"]) {
    const value = entry[key];
    if (Array.isArray(value)) raw.push(...value);
    else if (typeof value === "string") raw.push(value);
  }
  const out: string[] = [];
  for (const item of raw) {
    const id = isObject(item) ? (["model_name", "model", "id", "name"].map((k) => cleanModel(item[k])).find((x) => x) ?? null) : cleanModel(item);
    if (id) out.push(id);
  }
  return out;
}

// Model ids may hold "/" (provider/model pairs) but nothing key-looking.
export function cleanModel(v: unknown): string | null {
  const s = str(v);
  if (!s || s.length > 200 || /[\s\p{Cc}]/u.test(s) || looksLikeToken(s)) return null;
  return s;
}

function runtimesOf(entry: Doc): string[] {
  const list = Array.isArray(entry.runtimes) ? entry.runtimes : [entry.runtime ?? entry.runtime_id];
  return list.map(cleanId).filter((x): x is string => x !== null);
}

function providerEntries(payload: unknown): unknown[] | null {
  if (Array.isArray(payload)) return payload;
  if (!isObject(payload)) return null;
  if (Array.isArray(payload.providers)) return payload.providers;
  if (Array.isArray(payload.list_providers)) return payload.list_providers;
  return null;
}

// The payload's providers per runtime: same id and base URL merged, then the
// caps applied, so a repeated entry cannot push a real one out.
export function sanitizeListProviders(payload: unknown): RuntimeProviders[] | null {
  const entries = providerEntries(payload);
  if (!entries) return null;
  const byRuntime = new Map<string, Map<string, { id: string; baseUrl?: string; models: string[] }>>();
  for (const entry of entries) {
    if (!isObject(entry)) continue;
    const id = ["id", "preset", "name", "provider_id", "vendor"].map((k) => cleanId(entry[k])).find((x) => x);
    if (!id) continue;
    const baseUrl = cleanBaseUrl(entry.base_url ?? entry.baseURL);
    const models = modelIds(entry);
    for (const runtime of runtimesOf(entry)) {
      const providers = byRuntime.get(runtime) ?? new Map();
      byRuntime.set(runtime, providers);
      const key = id + "\u0000" + (baseUrl ?? "");
      const existing = providers.get(key);
      if (existing) {
        for (const m of models) if (!existing.models.includes(m)) existing.models.push(m);
      } else {
        providers.set(key, { id, ...(baseUrl ? { baseUrl } : {}), models: [...new Set(models)] });
      }
    }
  }
  return [...byRuntime.entries()].slice(0, MAX_RUNTIMES).map(([runtime, providers]) => ({
    runtime,
    providers: [...providers.values()].slice(0, MAX_PROVIDERS).map((p) => ({ ...p, models: p.models.slice(0, MAX_MODELS) })),
  }));
}

export function readListProvidersOutcome(outcome: ToolOutcome): ListProvidersResult {
  if (outcome.kind === "unsupported") return { kind: "unsupported" };
  if (outcome.kind === "error") return isToolMissing(outcome.error) ? { kind: "unsupported" } : { kind: "error", error: outcome.error };
  const payload = outcome.payload;
  if (isObject(payload) && payload.ok === false) {
    const error = str(payload.error);
    return isToolMissing(error) ? { kind: "unsupported" } : { kind: "error", error: error || "list_providers_failed" };
  }
  const runtimes = sanitizeListProviders(payload);
  return runtimes ? { kind: "ok", runtimes } : { kind: "unsupported" };
}

export async function listProviders(cfg: HubConfig): Promise<ListProvidersResult> {
  const outcome = await callHubTool(cfg, LIST_PROVIDERS_TOOL, cfg.networkId ? { network_id: cfg.networkId } : {});
  return readListProvidersOutcome(outcome);
}

// Codex runtimes take plain model ids; OpenCode V2 names "provider/model".
export const codexModelsOf = (p: ListedProvider): string[] => p.models.filter((m) => !m.includes("/") && m.length <= 100);
export const openCodeV2PairsOf = (p: ListedProvider): string[] => p.models.map((m) => (m.includes("/") ? m : `${p.id}/${m}`));
