// The Hub's name, type and size of row files, looked up once per file and
// kept per account: found entries stay, a miss is asked again after 30 s, a
// file the Hub does not have after 5 min. Views follow `version`.
import { useSyncExternalStore } from "react";
import type { HubConfig } from "#/hub/config";
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import { hubPath } from "#/hub/path";
import { providerFetch, RedirectRefusedError } from "#/hub/providers/transport";
import { readDirectMetadata, readHeadMetadata, type FileMetadata } from "./metadataRules";

export const METADATA_CACHE_MAX = 512;
export const MISS_RETRY_MS = 30000;
export const NOT_FOUND_RETRY_MS = 300000;
export const PREFETCH_CONCURRENCY = 4;

type Lookup = { kind: "found"; meta: FileMetadata } | { kind: "miss" } | { kind: "notFound" };
type Fetcher = (url: string, init: RequestInit, noRedirect: boolean) => Promise<Response>;

interface Entry {
  result: Lookup;
  at: number;
}

export class AttachmentMetadataCache {
  private entries = new Map<string, Entry>();
  private running = new Map<string, Promise<void>>();
  private listeners = new Set<() => void>();
  private ver = 0;

  constructor(
    private readonly fetcher: Fetcher = providerFetch,
    private readonly now: () => number = Date.now,
  ) {}

  version = () => this.ver;
  subscribe = (fn: () => void) => {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  };

  private keyOf(cfg: HubConfig, fileId: string) {
    return `${cfg.profileId ?? ""}|${cfg.serverUrl}|${cfg.networkId ?? ""}|${cfg.username ?? ""}|${fileId}`;
  }

  get(cfg: HubConfig, fileId: string): FileMetadata | null {
    const e = this.entries.get(this.keyOf(cfg, fileId));
    return e?.result.kind === "found" ? e.result.meta : null;
  }

  private fresh(e: Entry | undefined): boolean {
    if (!e) return false;
    if (e.result.kind === "found") return true;
    return this.now() - e.at < (e.result.kind === "miss" ? MISS_RETRY_MS : NOT_FOUND_RETRY_MS);
  }

  ensure(cfg: HubConfig, fileId: string): Promise<void> {
    const key = this.keyOf(cfg, fileId);
    if (this.fresh(this.entries.get(key))) return Promise.resolve();
    const known = this.running.get(key);
    if (known) return known;
    const run = this.lookup(cfg, fileId).then((result) => {
      this.entries.delete(key);
      this.entries.set(key, { result, at: this.now() });
      while (this.entries.size > METADATA_CACHE_MAX) this.entries.delete(this.entries.keys().next().value as string);
      if (result.kind === "found") {
        this.ver++;
        this.listeners.forEach((fn) => fn());
      }
    });
    this.running.set(key, run);
    void run.finally(() => this.running.delete(key));
    return run;
  }

  async prefetch(cfg: HubConfig, fileIds: readonly string[]): Promise<void> {
    const queue = [...new Set(fileIds)];
    const worker = async () => {
      for (let id = queue.shift(); id !== undefined; id = queue.shift()) await this.ensure(cfg, id);
    };
    await Promise.all(Array.from({ length: Math.min(PREFETCH_CONCURRENCY, queue.length) }, worker));
  }

  clear(): void {
    this.entries.clear();
  }

  dropScope(cfg: Pick<HubConfig, "profileId" | "serverUrl">): void {
    const prefix = `${cfg.profileId ?? ""}|${cfg.serverUrl}|`;
    for (const key of [...this.entries.keys()]) if (key.startsWith(prefix)) this.entries.delete(key);
  }

  private async lookup(cfg: HubConfig, fileId: string): Promise<Lookup> {
    const base = cfg.serverUrl.replace(/\/+$/, "");
    const auth = { Authorization: `Bearer ${cfg.token}` };
    try {
      const r = await this.fetcher(base + hubPath(["api", "files", fileId, "direct"]), { headers: { ...auth, Accept: "application/json" } }, true);
      if (r.status === 401 || r.status === 403) return { kind: "notFound" };
      if (r.status === 200) {
        let body: unknown = null;
        try {
          body = await r.json();
        } catch {
          body = null;
        }
        const meta = readDirectMetadata(body);
        if (meta) return { kind: "found", meta };
      } else if (![400, 404, 405, 501].includes(r.status)) return { kind: "miss" };
    } catch (error) {
      if (!(error instanceof RedirectRefusedError) && !(error instanceof Error)) return { kind: "miss" };
    }
    try {
      const r = await this.fetcher(base + hubPath(["api", "files", fileId]), { method: "HEAD", headers: auth }, true);
      if ([401, 403, 404].includes(r.status)) return { kind: "notFound" };
      if (r.status >= 200 && r.status < 300) {
        const meta = readHeadMetadata(r.headers);
        return meta ? { kind: "found", meta } : { kind: "miss" };
      }
      return { kind: "miss" };
    } catch {
      return { kind: "miss" };
    }
  }
}

export const attachmentMetadata = new AttachmentMetadataCache();
registerClearMemoryCacheHook(() => attachmentMetadata.clear());

export function useAttachmentMetadataVersion(): number {
  return useSyncExternalStore(attachmentMetadata.subscribe, attachmentMetadata.version, attachmentMetadata.version);
}
