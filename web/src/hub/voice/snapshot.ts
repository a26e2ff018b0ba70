// The Hub's voice snapshot of a network as the page holds it, read strictly
// from /api/voice/config. Pure: the store in hubVoice.ts applies it.

export const GROK_MODELS = ["grok-voice-3.0", "grok-voice-latest"] as const;
export const STREAM_RESOURCE_IDS = ["volc.bigasr.sauc.duration", "volc.bigasr.sauc.concurrent", "volc.seedasr.sauc.duration", "volc.seedasr.sauc.concurrent"] as const;

export type SpeechChannel = { available: true; revision: string; model: string; label: string; host: string } | { available: false };

export interface SpeechGrants {
  networkId: string;
  asr: SpeechChannel;
  tts: SpeechChannel;
  grok: SpeechChannel;
}

export interface HubVoiceSnapshot {
  scopeKey: string;
  supported: boolean;
  voiceTasks: boolean;
  voiceRealtimeV1: boolean;
  loaded: boolean;
  enabled: boolean;
  configured: boolean;
  mode: "hub-key";
  provider: "doubao";
  authMode: "app-token" | "api-key";
  appId: string;
  keyHint: string;
  endpoint: string;
  streamEndpoint: string;
  streamResourceId: string;
  speech: SpeechGrants | null;
  canUse: boolean;
  canManage: boolean;
  vaultReady: boolean;
  updatedAt: number | null;
}

export const EMPTY_HUB_VOICE: HubVoiceSnapshot = {
  scopeKey: "",
  supported: false,
  voiceTasks: false,
  voiceRealtimeV1: false,
  loaded: false,
  enabled: false,
  configured: false,
  mode: "hub-key",
  provider: "doubao",
  authMode: "api-key",
  appId: "",
  keyHint: "",
  endpoint: "",
  streamEndpoint: "",
  streamResourceId: "",
  speech: null,
  canUse: false,
  canManage: false,
  vaultReady: true,
  updatedAt: null,
};

const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function hubVoiceScopeKey(cfg: { serverUrl?: string; networkId?: string; token?: string } | null): string {
  const server = (cfg?.serverUrl ?? "").replace(/\/+$/, "");
  const token = cfg?.token ?? "";
  if (!server || !token) return "";
  return `${server}|${(cfg?.networkId ?? "").trim()}|${token.slice(-12)}`;
}

function channel(value: unknown): SpeechChannel {
  if (!isObject(value) || value.available !== true) return { available: false };
  const revision = text(value.revision);
  const model = text(value.model);
  const label = text(value.label);
  const host = text(value.host);
  return revision && model && label && host ? { available: true, revision, model, label, host } : { available: false };
}

export function parseGrants(value: unknown, grokHost: string): SpeechGrants | null {
  if (!isObject(value)) return null;
  const networkId = text(value.network_id);
  if (!networkId) return null;
  let grok = channel(value.grok);
  if (grok.available && (grok.host !== grokHost || !(GROK_MODELS as readonly string[]).includes(grok.model))) grok = { available: false };
  return { networkId, asr: channel(value.asr), tts: channel(value.tts), grok };
}

// The answer as a snapshot, or null when it is not the strict form or its
// grants are for another network than the account's.
export function parseHubVoiceConfig(body: unknown, scopeKey: string, networkId: string, grokHost: string): HubVoiceSnapshot | null {
  if (!isObject(body) || body.ok !== true || typeof body.configured !== "boolean" || typeof body.enabled !== "boolean") return null;
  const speech = parseGrants(body.speech, grokHost);
  if (speech && networkId && speech.networkId !== networkId) return null;
  const stream = text(body.stream_resource_id);
  return {
    scopeKey,
    supported: true,
    voiceTasks: body.voice_tasks_v1 === true,
    voiceRealtimeV1: body.voice_realtime_v1 === true,
    loaded: true,
    configured: body.configured,
    enabled: body.configured && body.enabled,
    mode: "hub-key",
    provider: "doubao",
    authMode: body.auth_mode === "app-token" ? "app-token" : "api-key",
    appId: text(body.app_id),
    keyHint: text(body.key_hint),
    endpoint: text(body.endpoint),
    streamEndpoint: text(body.stream_endpoint),
    streamResourceId: (STREAM_RESOURCE_IDS as readonly string[]).includes(stream) ? stream : "",
    speech,
    canUse: !speech?.asr.available && body.can_use !== false,
    canManage: body.can_manage === true,
    vaultReady: body.vault_ready !== false,
    updatedAt: typeof body.updated_at === "number" ? body.updated_at : null,
  };
}

// Grants compared as text in a fixed key order, so an unchanged answer does
// not wake anyone.
export function sameSnapshot(a: HubVoiceSnapshot, b: HubVoiceSnapshot): boolean {
  const keys = Object.keys(EMPTY_HUB_VOICE) as Array<keyof HubVoiceSnapshot>;
  return keys.every((k) => (k === "speech" ? grantsText(a.speech) === grantsText(b.speech) : a[k] === b[k]));
}

function grantsText(g: SpeechGrants | null): string {
  if (!g) return "";
  const ch = (c: SpeechChannel) => (c.available ? [c.revision, c.model, c.label, c.host] : null);
  return JSON.stringify([g.networkId, ch(g.asr), ch(g.tts), ch(g.grok)]);
}

// Hub-distributed credentials are allowed only for a usable, enabled service
// without a recognition grant.
export const allowsHubCredentials = (s: HubVoiceSnapshot) => s.supported && s.enabled && s.configured && s.canUse && !s.speech?.asr.available;
export const hubVoiceReady = (s: HubVoiceSnapshot) => Boolean(s.speech?.asr.available) || allowsHubCredentials(s);
export const hasHubVoiceSettings = (s: HubVoiceSnapshot) =>
  (s.supported && s.canManage) || hubVoiceReady(s) || Boolean(s.speech?.tts.available) || Boolean(s.speech?.grok.available);
