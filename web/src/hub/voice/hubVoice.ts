// The page's one Hub voice store: the snapshot of the focused account's
// scope, refreshed on demand, the credentials the Hub hands out (memory
// only), and the administrators' writes. Answers that arrive after a scope
// change are dropped; an unchanged answer does not notify.
import { hubHeaders, authProfileId, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { withAbortTimer } from "#/hub/timers";
import { reportProfileUnauthorized } from "#/platform/credentials";
import { voiceHosts } from "#/features/voice/hosts";
import { allowsHubCredentials, EMPTY_HUB_VOICE, hubVoiceScopeKey, parseHubVoiceConfig, sameSnapshot, type HubVoiceSnapshot, type SpeechChannel } from "./snapshot";

export interface HubCredentials {
  accessToken: string;
  authMode: "app-token" | "api-key";
  appId: string;
  endpoint: string;
}

export type Fetcher = (url: string, init: RequestInit) => Promise<Response>;

export type SpeechChannelName = "asr" | "tts" | "grok";

// A channel's grant and the account it was granted to, taken when a speech
// request starts: the answer counts only while both are still the same.
export interface SpeechCapture {
  cfg: HubConfig;
  channel: SpeechChannelName;
  grant: Extract<SpeechChannel, { available: true }>;
  networkId: string;
  changes: number;
}

const grokHost = () => {
  try {
    return new URL(voiceHosts().grokOrigin.replace(/^ws/, "http")).host;
  } catch {
    return "";
  }
};

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export class HubVoiceStore {
  private snapshot: HubVoiceSnapshot = EMPTY_HUB_VOICE;
  private cfg: HubConfig | null = null;
  private changes = 0;
  private readonly listeners = new Set<() => void>();
  // Scope keys whose Hub has no voice routes.
  private readonly unsupported = new Set<string>();
  private cache: { scopeKey: string; updatedAt: number | null; credentials: HubCredentials } | null = null;
  private pending: { scopeKey: string; promise: Promise<HubCredentials | null> } | null = null;

  constructor(private readonly fetcher: Fetcher = (url, init) => appFetch(url, init)) {}

  get = () => this.snapshot;

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  private set(next: HubVoiceSnapshot): void {
    if (sameSnapshot(this.snapshot, next)) return;
    this.snapshot = next;
    for (const l of [...this.listeners]) l();
  }

  setActive(cfg: HubConfig | null): void {
    const key = hubVoiceScopeKey(cfg);
    this.cfg = cfg;
    if (key === this.snapshot.scopeKey) return;
    this.changes += 1;
    this.cache = null;
    this.pending = null;
    this.set({ ...EMPTY_HUB_VOICE, scopeKey: key });
    if (key) void this.refresh({ force: false });
  }

  private url(cfg: HubConfig, ...segments: string[]): string {
    const network = (cfg.networkId ?? "").trim();
    return cfg.serverUrl.replace(/\/+$/, "") + hubPath(["api", "voice", ...segments]) + (network ? `?network_id=${encodeURIComponent(network)}` : "");
  }

  async refresh({ force }: { force: boolean }): Promise<HubVoiceSnapshot> {
    const cfg = this.cfg;
    const key = hubVoiceScopeKey(cfg);
    if (!cfg || !key) return this.snapshot;
    if (!force && this.unsupported.has(key)) {
      this.set({ ...EMPTY_HUB_VOICE, scopeKey: key, loaded: true });
      return this.snapshot;
    }
    const started = this.changes;
    const timer = withAbortTimer(12000);
    let next: HubVoiceSnapshot | null;
    try {
      const response = await this.fetcher(this.url(cfg, "config"), { headers: hubHeaders(cfg), signal: timer.signal });
      if (started !== this.changes) return this.snapshot;
      if (response.status === 401) {
        reportProfileUnauthorized(authProfileId(cfg));
        next = { ...EMPTY_HUB_VOICE, scopeKey: key, loaded: true };
      } else if ([404, 405, 501].includes(response.status)) {
        this.unsupported.add(key);
        next = { ...EMPTY_HUB_VOICE, scopeKey: key, loaded: true };
      } else if (!response.ok) {
        next = { ...EMPTY_HUB_VOICE, scopeKey: key, loaded: true };
      } else {
        this.unsupported.delete(key);
        const body: unknown = await response.json().catch(() => null);
        if (started !== this.changes) return this.snapshot;
        next = parseHubVoiceConfig(body, key, (cfg.networkId ?? "").trim(), grokHost()) ?? { ...EMPTY_HUB_VOICE, scopeKey: key, loaded: true };
      }
    } catch {
      // A network failure keeps what this scope already had.
      return this.snapshot;
    } finally {
      timer.done();
    }
    if (started !== this.changes) return this.snapshot;
    this.set(next);
    if (allowsHubCredentials(next)) void this.ensureCredentials();
    return this.snapshot;
  }

  capture(channel: SpeechChannelName): SpeechCapture | null {
    const cfg = this.cfg;
    const speech = this.snapshot.speech;
    const grant = speech?.[channel];
    if (!cfg || !speech || !grant?.available) return null;
    return { cfg: { ...cfg }, channel, grant, networkId: speech.networkId, changes: this.changes };
  }

  isCurrent(capture: SpeechCapture): boolean {
    const cfg = this.cfg;
    if (capture.changes !== this.changes || !cfg) return false;
    if (cfg.serverUrl !== capture.cfg.serverUrl || cfg.token !== capture.cfg.token || cfg.profileId !== capture.cfg.profileId) return false;
    const speech = this.snapshot.speech;
    const grant = speech?.[capture.channel];
    return (
      !!speech &&
      speech.networkId === capture.networkId &&
      !!grant?.available &&
      grant.revision === capture.grant.revision &&
      grant.host === capture.grant.host &&
      grant.model === capture.grant.model
    );
  }

  // A realtime-model call's watch over its grant: a fresh read (never the
  // snapshot) must still allow voice tasks and carry the same grant. No
  // answer in time means the Hub is out of reach.
  async checkGrant(capture: SpeechCapture, timeoutMs = 8000): Promise<"same" | "changed" | "lost"> {
    if (!this.isCurrent(capture)) return "changed";
    const cfg = capture.cfg;
    const timer = withAbortTimer(timeoutMs);
    try {
      const response = await this.fetcher(this.url(cfg, "config"), { headers: hubHeaders(cfg), signal: timer.signal, cache: "no-store" });
      if (!response.ok) return [401, 403, 404, 405, 501].includes(response.status) ? "changed" : "lost";
      const body: unknown = await response.json().catch(() => null);
      const next = parseHubVoiceConfig(body, hubVoiceScopeKey(cfg), (cfg.networkId ?? "").trim(), grokHost());
      if (!next) return "lost";
      const grant = next.speech?.[capture.channel];
      const same =
        next.voiceTasks &&
        next.speech?.networkId === capture.networkId &&
        !!grant?.available &&
        grant.revision === capture.grant.revision &&
        grant.host === capture.grant.host &&
        grant.model === capture.grant.model;
      if (!same) void this.refresh({ force: true });
      return same && this.isCurrent(capture) ? "same" : "changed";
    } catch {
      return "lost";
    } finally {
      timer.done();
    }
  }

  credentials(): HubCredentials | null {
    const s = this.snapshot;
    const c = this.cache;
    return c && c.scopeKey === s.scopeKey && c.updatedAt === s.updatedAt && allowsHubCredentials(s) ? c.credentials : null;
  }

  // Concurrent callers of one scope share one request.
  ensureCredentials(): Promise<HubCredentials | null> {
    const ready = this.credentials();
    if (ready) return Promise.resolve(ready);
    const cfg = this.cfg;
    const key = this.snapshot.scopeKey;
    if (!cfg || !key || !allowsHubCredentials(this.snapshot)) return Promise.resolve(null);
    if (this.pending?.scopeKey === key) return this.pending.promise;
    const started = this.changes;
    const promise = this.readCredentials(cfg, key, started).finally(() => {
      if (this.pending?.promise === promise) this.pending = null;
    });
    this.pending = { scopeKey: key, promise };
    return promise;
  }

  private async readCredentials(cfg: HubConfig, key: string, started: number): Promise<HubCredentials | null> {
    const timer = withAbortTimer(12000);
    try {
      const response = await this.fetcher(this.url(cfg, "credentials"), { headers: hubHeaders(cfg), signal: timer.signal });
      if (started !== this.changes) return null;
      if (response.status === 401) {
        reportProfileUnauthorized(authProfileId(cfg));
        this.cache = null;
        return null;
      }
      if ([404, 405, 501].includes(response.status)) {
        this.unsupported.add(key);
        return null;
      }
      if (response.status === 409) {
        this.set({ ...this.snapshot, enabled: false });
        return null;
      }
      if (response.status === 403) {
        this.set({ ...this.snapshot, canUse: false });
        return null;
      }
      if (!response.ok) return null;
      const body: unknown = await response.json().catch(() => null);
      if (started !== this.changes || !isObject(body) || body.ok !== true || !isObject(body.credentials)) return null;
      const c = body.credentials;
      const token = typeof c.access_token === "string" ? c.access_token.trim() : "";
      if (!token || this.snapshot.speech?.asr.available) return null;
      const authMode = c.auth_mode === "app-token" ? "app-token" : "api-key";
      const credentials: HubCredentials = {
        accessToken: token,
        authMode,
        appId: authMode === "app-token" && typeof c.app_id === "string" ? c.app_id.trim() : "",
        endpoint: typeof c.endpoint === "string" ? c.endpoint.trim() : "",
      };
      this.cache = { scopeKey: key, updatedAt: this.snapshot.updatedAt, credentials };
      return credentials;
    } catch {
      return null;
    } finally {
      timer.done();
    }
  }

  async write(method: "PUT" | "DELETE", body?: Record<string, unknown>): Promise<{ ok: true } | { ok: false; error: string; message: string }> {
    const cfg = this.cfg;
    if (!cfg) return { ok: false, error: "no_hub", message: "" };
    const started = this.changes;
    const key = this.snapshot.scopeKey;
    const timer = withAbortTimer(12000);
    try {
      const init: RequestInit = { method, headers: hubHeaders(cfg), signal: timer.signal };
      if (body) init.body = JSON.stringify({ ...body, network_id: (cfg.networkId ?? "").trim() || undefined });
      const response = await this.fetcher(this.url(cfg, "config"), init);
      const reply: unknown = await response.json().catch(() => null);
      if (response.status === 401) {
        reportProfileUnauthorized(authProfileId(cfg));
        return { ok: false, error: "auth_required", message: "HTTP 401" };
      }
      if (!response.ok) {
        const error = isObject(reply) && typeof reply.error === "string" ? reply.error : `http_${response.status}`;
        const message = isObject(reply) && typeof reply.message === "string" ? reply.message.trim() : "";
        return { ok: false, error, message };
      }
      const next = parseHubVoiceConfig(reply, key, (cfg.networkId ?? "").trim(), grokHost());
      if (next && started === this.changes) {
        this.cache = null;
        this.set(next);
        if (allowsHubCredentials(next)) void this.ensureCredentials();
      }
      return { ok: true };
    } catch {
      return { ok: false, error: "network", message: "" };
    } finally {
      timer.done();
    }
  }
}

export const hubVoice = new HubVoiceStore();
export const getHubVoiceSnapshot = () => hubVoice.get();
export const subscribeHubVoice = (l: () => void) => hubVoice.subscribe(l);
export const setActiveHubVoiceConfig = (cfg: HubConfig | null) => hubVoice.setActive(cfg);
export const refreshHubVoiceConfig = (force = false) => hubVoice.refresh({ force });
export const ensureHubVoiceCredentials = () => hubVoice.ensureCredentials();
export const saveHubVoiceConfig = (body: Record<string, unknown>) => hubVoice.write("PUT", body);
export const clearHubVoiceConfig = () => hubVoice.write("DELETE");
export const captureSpeech = (channel: SpeechChannelName) => hubVoice.capture(channel);
export const isSpeechCurrent = (capture: SpeechCapture) => hubVoice.isCurrent(capture);
export const checkSpeechGrant = (capture: SpeechCapture) => hubVoice.checkGrant(capture);
