// The model catalogues of nodes, kept so the palette opens at once: in
// memory (least recently used out first) and in local storage (newest
// first, a day at most). Only catalogue fields are stored, never a raw
// snapshot, which could carry a provider's options.
import type { HubConfig } from "#/hub/config";
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import { pageStorage, readStored, writeStored, type KeyValueStore } from "#/platform/storage";

export const CATALOG_CACHE_KEY = "ravo_model_catalog_cache_v1";
export const RUNTIME_MODELS_CACHE_KEY = "ravo_runtime_models_cache_v1";
export const MEMORY_ENTRIES = 48;
export const STORED_ENTRIES = 24;
export const ENTRY_MAX_AGE_MS = 86400000;

type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export interface CatalogProvider {
  id: string;
  activation?: string;
}
export interface CatalogModel {
  providerId: string;
  id: string;
  name?: string;
  variants?: string[];
}
export interface CatalogSnapshot {
  providers: CatalogProvider[];
  models: CatalogModel[];
}

export interface CacheEntry<T> {
  key: string;
  snapshot: T;
  note?: string;
  fetchedAt: number;
}

// A node's scope: profile, Hub, network, node, then runtime and version when
// known. The token is never part of it.
export function scopedCatalogKey(cfg: Pick<HubConfig, "profileId" | "serverUrl" | "networkId">, nodeId: string, runtime?: string, version?: string): string {
  const parts = [cfg.profileId ?? "", cfg.serverUrl.replace(/\/+$/, ""), cfg.networkId ?? "", nodeId];
  if (runtime) parts.push(runtime.toLowerCase());
  if (version) parts.push(version);
  return parts.join("|");
}

// The catalogue as the palette uses it: disabled providers and their models
// left out, every other field dropped. Null when nothing usable remains.
export function cleanCatalogSnapshot(raw: unknown): CatalogSnapshot | null {
  if (!isObject(raw)) return null;
  const providers: CatalogProvider[] = [];
  const disabled = new Set<string>();
  for (const p of Array.isArray(raw.providers) ? raw.providers : []) {
    if (!isObject(p) || !str(p.id)) continue;
    const activation = str(p.activation);
    if (activation === "disabled") {
      disabled.add(str(p.id));
      continue;
    }
    providers.push(activation ? { id: str(p.id), activation } : { id: str(p.id) });
  }
  const models: CatalogModel[] = [];
  for (const m of Array.isArray(raw.models) ? raw.models : []) {
    if (!isObject(m)) continue;
    const providerId = str(m.providerId ?? m.provider_id);
    const id = str(m.id);
    if (!providerId || !id || disabled.has(providerId)) continue;
    const model: CatalogModel = { providerId, id };
    if (str(m.name)) model.name = str(m.name);
    if (Array.isArray(m.variants)) model.variants = m.variants.map(str).filter((v) => v !== "");
    models.push(model);
  }
  return models.length === 0 ? null : { providers, models };
}

export function catalogSnapshotsEqual(a: CatalogSnapshot | null | undefined, b: CatalogSnapshot | null | undefined): boolean {
  if (!a || !b) return a === b;
  return JSON.stringify(a) === JSON.stringify(b);
}

const cleanModels = (raw: unknown): string[] | null => {
  if (!Array.isArray(raw)) return null;
  const out = [...new Set(raw.map(str).filter((m) => m !== "" && m.length <= 200 && !/[\s\p{Cc}]/u.test(m)))];
  return out.length ? out : null;
};

export interface ScopedCacheOptions<T> {
  storageKey: string;
  maxChars: number;
  ignoreAbove: number;
  clean: (raw: unknown) => T | null;
  store?: () => KeyValueStore | null;
}

export class ScopedCache<T> {
  private readonly memory = new Map<string, CacheEntry<T>>();
  constructor(private readonly options: ScopedCacheOptions<T>) {}

  private store(): KeyValueStore | null {
    return (this.options.store ?? pageStorage)();
  }

  private readAll(now: number): Array<CacheEntry<T>> {
    const text = readStored(this.options.storageKey, this.store());
    if (!text || text.length > this.options.ignoreAbove) return [];
    let doc: unknown;
    try {
      doc = JSON.parse(text);
    } catch {
      return [];
    }
    if (!isObject(doc)) return [];
    const out: Array<CacheEntry<T>> = [];
    for (const [key, value] of Object.entries(doc)) {
      if (!isObject(value) || typeof value.fetchedAt !== "number" || now - value.fetchedAt > ENTRY_MAX_AGE_MS) continue;
      const snapshot = this.options.clean(value.snapshot);
      if (!snapshot) continue;
      out.push({ key, snapshot, ...(typeof value.note === "string" ? { note: value.note } : {}), fetchedAt: value.fetchedAt });
    }
    return out.sort((a, b) => b.fetchedAt - a.fetchedAt);
  }

  private remember(entry: CacheEntry<T>): void {
    this.memory.delete(entry.key);
    this.memory.set(entry.key, entry);
    while (this.memory.size > MEMORY_ENTRIES) this.memory.delete(this.memory.keys().next().value as string);
  }

  get(key: string, now: number = Date.now()): CacheEntry<T> | null {
    const held = this.memory.get(key);
    if (held && now - held.fetchedAt <= ENTRY_MAX_AGE_MS) {
      this.remember(held);
      return held;
    }
    const stored = this.readAll(now).find((e) => e.key === key);
    if (!stored) return null;
    this.remember(stored);
    return stored;
  }

  set(key: string, raw: unknown, note?: string, now: number = Date.now()): boolean {
    const snapshot = this.options.clean(raw);
    if (!snapshot) return false;
    const entry: CacheEntry<T> = { key, snapshot, ...(note ? { note } : {}), fetchedAt: now };
    this.remember(entry);
    // Read again just before writing: another window of this profile may
    // have stored its own entries since.
    const entries = [entry, ...this.readAll(now).filter((e) => e.key !== key)].slice(0, STORED_ENTRIES);
    let text = serialise(entries);
    while (text.length > this.options.maxChars && entries.length > 0) {
      entries.pop();
      text = serialise(entries);
    }
    return writeStored(this.options.storageKey, text, this.store());
  }

  clear(match?: (key: string) => boolean): void {
    for (const key of [...this.memory.keys()]) if (!match || match(key)) this.memory.delete(key);
    const now = Date.now();
    const kept = match ? this.readAll(now).filter((e) => !match(e.key)) : [];
    writeStored(this.options.storageKey, serialise(kept), this.store());
  }

  memoryKeys(): string[] {
    return [...this.memory.keys()];
  }
}

function serialise<T>(entries: ReadonlyArray<CacheEntry<T>>): string {
  const doc: Doc = {};
  for (const e of entries) doc[e.key] = e;
  return JSON.stringify(doc);
}

export const catalogCache = new ScopedCache<CatalogSnapshot>({ storageKey: CATALOG_CACHE_KEY, maxChars: 180000, ignoreAbove: 360000, clean: cleanCatalogSnapshot });
export const runtimeModelsCache = new ScopedCache<string[]>({ storageKey: RUNTIME_MODELS_CACHE_KEY, maxChars: 64000, ignoreAbove: 128000, clean: cleanModels });

export const getScopedCatalogCache = (key: string, now?: number) => catalogCache.get(key, now);
export const setScopedCatalogCache = (key: string, snapshot: unknown, note?: string, now?: number) => catalogCache.set(key, snapshot, note, now);
export const getScopedRuntimeModelsCache = (key: string, now?: number) => runtimeModelsCache.get(key, now);
export const setScopedRuntimeModelsCache = (key: string, models: unknown, note?: string, now?: number) => runtimeModelsCache.set(key, models, note, now);

// Everything, or one node's entries (its key part is the fourth).
export function clearScopedCatalogCache(nodeId?: string): void {
  const match = nodeId ? (key: string) => key.split("|")[3] === nodeId : undefined;
  catalogCache.clear(match);
  runtimeModelsCache.clear(match);
}

registerClearMemoryCacheHook(() => clearScopedCatalogCache());
