// The Hub's file storage settings, as the uploader and the settings screen
// see them: one snapshot for the account shown, told to listeners only when
// a field changed. The scope key holds the token's tail, so the snapshot is
// kept in memory only.
import { authProfileId, hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { credentials } from "#/platform/credentials";

export const STORAGE_MAX_FILE_BYTES_MIN = 1048576;
export const STORAGE_MAX_FILE_BYTES_MAX = 524288000;
export const STORAGE_MAX_FILE_BYTES_DEFAULT = 104857600;

export type StorageProvider = "s3" | "oss" | "modelscope";
export type StorageSource = "hub_managed" | "network" | "none";

export interface HubStorageSnapshot {
  scopeKey: string;
  supported: boolean;
  loaded: boolean;
  enabled: boolean;
  configured: boolean;
  source: StorageSource;
  hubManagedAvailable: boolean;
  provider: StorageProvider;
  endpoint: string;
  region: string;
  bucket: string;
  repoId: string;
  repoType: "model" | "dataset";
  revision: string;
  prefix: string;
  publicBaseUrl: string;
  maxFileBytes: number;
  keyHint: string;
  canManage: boolean;
  vaultReady: boolean;
  updatedAt: string;
}

export const storageScopeKey = (cfg: Pick<HubConfig, "serverUrl" | "networkId" | "token">): string =>
  `${cfg.serverUrl.replace(/\/+$/, "")}|${cfg.networkId ?? ""}|${cfg.token.slice(-12)}`;

export function emptyStorageSnapshot(scopeKey = "", over: Partial<HubStorageSnapshot> = {}): HubStorageSnapshot {
  return {
    scopeKey,
    supported: false,
    loaded: false,
    enabled: false,
    configured: false,
    source: "none",
    hubManagedAvailable: false,
    provider: "s3",
    endpoint: "",
    region: "",
    bucket: "",
    repoId: "",
    repoType: "model",
    revision: "master",
    prefix: "ravo-files",
    publicBaseUrl: "",
    maxFileBytes: STORAGE_MAX_FILE_BYTES_DEFAULT,
    keyHint: "",
    canManage: false,
    vaultReady: true,
    updatedAt: "",
    ...over,
  };
}

type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown, fallback = ""): string => (typeof v === "string" ? v : fallback);

// A reply of the settings endpoints as a snapshot, or null when it is not one.
export function parseStorageReply(value: unknown, scopeKey: string): HubStorageSnapshot | null {
  if (!isObject(value) || value.ok !== true || typeof value.configured !== "boolean" || typeof value.enabled !== "boolean") return null;
  const configured = value.configured;
  const source: StorageSource =
    value.source === "hub_managed" || value.source === "network" || value.source === "none" ? value.source : configured ? "network" : "none";
  const provider: StorageProvider = value.provider === "oss" || value.provider === "modelscope" ? value.provider : "s3";
  const limit = typeof value.max_file_bytes === "number" && Number.isFinite(value.max_file_bytes) ? value.max_file_bytes : STORAGE_MAX_FILE_BYTES_DEFAULT;
  return emptyStorageSnapshot(scopeKey, {
    supported: true,
    loaded: true,
    configured,
    enabled: configured && value.enabled,
    source,
    hubManagedAvailable: value.hub_managed_available === true,
    provider,
    endpoint: str(value.endpoint),
    region: str(value.region),
    bucket: str(value.bucket),
    repoId: str(value.repo_id),
    repoType: value.repo_type === "dataset" ? "dataset" : "model",
    revision: str(value.revision) || "master",
    prefix: str(value.prefix) || "ravo-files",
    publicBaseUrl: str(value.public_base_url),
    maxFileBytes: Math.min(STORAGE_MAX_FILE_BYTES_MAX, Math.max(STORAGE_MAX_FILE_BYTES_MIN, Math.round(limit))),
    keyHint: str(value.key_hint),
    canManage: value.can_manage === true,
    vaultReady: value.vault_ready !== false,
    updatedAt: str(value.updated_at),
  });
}

const sameSnapshot = (a: HubStorageSnapshot, b: HubStorageSnapshot) =>
  (Object.keys(a) as Array<keyof HubStorageSnapshot>).every((k) => a[k] === b[k]);

export type StorageFetch = (url: string, init: RequestInit) => Promise<Response>;

async function readBody(response: Response): Promise<unknown> {
  try {
    return JSON.parse(await response.text());
  } catch {
    return null;
  }
}

export interface StorageWriteResult {
  ok: boolean;
  error?: string;
  message?: string;
}

export interface StorageTestResult extends StorageWriteResult {
  provider?: string;
  latencyMs?: number;
  visibility?: "private" | "public" | "unknown";
  warning?: string;
}

// The store of one page: the account shown, its snapshot, and the scopes
// known not to have the settings at all.
export class HubStorageStore {
  private active: HubConfig | null = null;
  private snapshot = emptyStorageSnapshot();
  private sequence = 0;
  private readonly unsupported = new Set<string>();
  private readonly listeners = new Set<(s: HubStorageSnapshot) => void>();

  constructor(private readonly send: StorageFetch = (url, init) => appFetch(url, init)) {}

  getSnapshot = (): HubStorageSnapshot => this.snapshot;

  subscribe = (listener: (s: HubStorageSnapshot) => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private publish(next: HubStorageSnapshot): void {
    if (sameSnapshot(this.snapshot, next)) return;
    this.snapshot = next;
    for (const listener of [...this.listeners]) listener(next);
  }

  setActive(cfg: HubConfig | null): Promise<void> {
    this.active = cfg;
    this.sequence += 1;
    if (!cfg) {
      this.publish(emptyStorageSnapshot());
      return Promise.resolve();
    }
    if (this.snapshot.scopeKey !== storageScopeKey(cfg)) this.publish(emptyStorageSnapshot(storageScopeKey(cfg)));
    return this.refresh(cfg);
  }

  // A result that arrives after a newer change of account is dropped.
  async refresh(cfg: HubConfig, { force = false }: { force?: boolean } = {}): Promise<void> {
    const scopeKey = storageScopeKey(cfg);
    if (!force && this.unsupported.has(scopeKey)) return;
    const ticket = ++this.sequence;
    const next = await this.fetch(cfg);
    if (ticket !== this.sequence || !this.active || storageScopeKey(this.active) !== scopeKey) return;
    if (next) this.publish(next);
  }

  // The snapshot the Hub answers, or null when nothing changes (a failed
  // connection keeps what the scope had).
  async fetch(cfg: HubConfig): Promise<HubStorageSnapshot | null> {
    const scopeKey = storageScopeKey(cfg);
    const path = hubPath(["api", "storage", "config"], { network_id: cfg.networkId || undefined });
    let response: Response;
    try {
      response = await this.send(cfg.serverUrl.replace(/\/+$/, "") + path, { headers: { Authorization: `Bearer ${cfg.token}` } });
    } catch {
      return null;
    }
    if (response.status === 401) {
      credentials.reportProfileAuthResponse(401, authProfileId(cfg), undefined, cfg.token);
      return emptyStorageSnapshot(scopeKey, { loaded: true, supported: true });
    }
    if ([404, 405, 501].includes(response.status)) {
      this.unsupported.add(scopeKey);
      return emptyStorageSnapshot(scopeKey, { loaded: true });
    }
    const parsed = response.ok ? parseStorageReply(await readBody(response), scopeKey) : null;
    return parsed ?? emptyStorageSnapshot(scopeKey, { loaded: true, supported: true });
  }

  private async write(cfg: HubConfig, method: string, segments: string[], body?: Doc): Promise<{ status: number; value: unknown } | null> {
    const query = method === "DELETE" ? { network_id: cfg.networkId || undefined } : undefined;
    const payload = body && cfg.networkId ? { ...body, network_id: cfg.networkId } : body;
    try {
      const response = await this.send(cfg.serverUrl.replace(/\/+$/, "") + hubPath(segments, query), {
        method,
        headers: hubHeaders(cfg),
        body: payload === undefined ? undefined : JSON.stringify(payload),
      });
      return { status: response.status, value: await readBody(response) };
    } catch {
      return null;
    }
  }

  private writeOutcome(cfg: HubConfig, reply: { status: number; value: unknown } | null): StorageWriteResult {
    if (reply === null) return { ok: false, error: "network", message: "network" };
    if (reply.status === 401) return { ok: false, error: "auth_required", message: "HTTP 401" };
    const scopeKey = storageScopeKey(cfg);
    const parsed = reply.status >= 200 && reply.status < 300 ? parseStorageReply(reply.value, scopeKey) : null;
    if (parsed) {
      if (this.active && storageScopeKey(this.active) === scopeKey) this.publish(parsed);
      return { ok: true };
    }
    const doc = isObject(reply.value) ? reply.value : {};
    return { ok: false, error: str(doc.error) || `http_${reply.status}`, message: str(doc.message) || undefined };
  }

  // The access keys exist only in this request's body.
  async save(cfg: HubConfig, body: Doc): Promise<StorageWriteResult> {
    return this.writeOutcome(cfg, await this.write(cfg, "PUT", ["api", "storage", "config"], body));
  }

  async clear(cfg: HubConfig): Promise<StorageWriteResult> {
    return this.writeOutcome(cfg, await this.write(cfg, "DELETE", ["api", "storage", "config"]));
  }

  async test(cfg: HubConfig, body: Doc): Promise<StorageTestResult> {
    const reply = await this.write(cfg, "POST", ["api", "storage", "test"], body);
    if (reply === null) return { ok: false, error: "network", message: "network" };
    if (reply.status === 401) return { ok: false, error: "auth_required", message: "HTTP 401" };
    const doc = isObject(reply.value) ? reply.value : {};
    if (reply.status < 200 || reply.status >= 300 || doc.ok !== true) {
      return { ok: false, error: str(doc.error) || `http_${reply.status}`, message: str(doc.message) || undefined };
    }
    const visibility = doc.visibility === "private" || doc.visibility === "public" ? doc.visibility : "unknown";
    const out: StorageTestResult = { ok: true, provider: str(doc.provider), visibility, warning: str(doc.warning), message: str(doc.message) };
    if (typeof doc.latency_ms === "number") out.latencyMs = doc.latency_ms;
    return out;
  }
}

export const hubStorage = new HubStorageStore();
export const getHubStorageSnapshot = hubStorage.getSnapshot;
export const subscribeHubStorage = hubStorage.subscribe;
export const setActiveHubStorageConfig = (cfg: HubConfig | null) => hubStorage.setActive(cfg);
export const refreshHubStorageConfig = (cfg: HubConfig, options?: { force?: boolean }) => hubStorage.refresh(cfg, options);
export const fetchHubStorageConfig = (cfg: HubConfig) => hubStorage.fetch(cfg);
export const saveHubStorageConfig = (cfg: HubConfig, body: Record<string, unknown>) => hubStorage.save(cfg, body);
export const clearHubStorageConfig = (cfg: HubConfig) => hubStorage.clear(cfg);
export const testHubStorageConfig = (cfg: HubConfig, body: Record<string, unknown>) => hubStorage.test(cfg, body);
