// The administrators' voice page of a network: the three voice features the
// Hub serves to members (realtime calls, recognition of chat recordings,
// read-aloud), each with its source, model, voice and the members who may
// use it. Read with GET and written one feature at a time with PUT on the
// speech models path; the Doubao key goes up once and never comes back,
// only its hint.
import type { HubConfig } from "#/hub/config";
import { hubHeaders } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { withAbortTimer } from "#/hub/timers";

export const VOICE_FEATURES = ["realtime", "asr", "tts"] as const;
export type VoiceFeatureKey = (typeof VOICE_FEATURES)[number];
// What each feature's model must support.
export const FEATURE_API: Record<VoiceFeatureKey, string> = { realtime: "realtime", asr: "asr", tts: "tts" };

export interface VoiceFeature {
  key: VoiceFeatureKey;
  enabled: boolean;
  // The Hub stopped it (a changed service or key): review and enable again.
  paused: boolean;
  source: string;
  model: string;
  voice: string;
  members: string[];
}

export interface VoiceModelChoice {
  source: string;
  id: string;
  label: string;
  api: string;
}

export interface VoicePanel {
  networkId: string;
  canManage: boolean;
  features: Record<VoiceFeatureKey, VoiceFeature>;
  models: VoiceModelChoice[];
  members: Array<{ userId: string; name: string; role: string }>;
  doubaoKeyHint: string;
}

export type VoicePanelResult = { ok: true; panel: VoicePanel } | { ok: false; error: string };

const PANEL_DEADLINE_MS = 12_000;
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown) => (typeof v === "string" ? v : "");

function parseFeature(key: VoiceFeatureKey, raw: unknown): VoiceFeature {
  const f = isObject(raw) ? raw : {};
  const members = Array.isArray(f.members) ? [...new Set(f.members.filter((m): m is string => typeof m === "string" && m !== ""))] : [];
  return { key, enabled: f.enabled === true, paused: f.paused === true, source: str(f.source), model: str(f.model), voice: key === "tts" ? str(f.voice) : "", members };
}

// An answer for another network, or without the three features' frame, is
// not this page's.
export function parseVoicePanel(raw: unknown, networkId: string): VoicePanel | null {
  if (!isObject(raw) || raw.ok !== true || str(raw.network_id) !== networkId || !isObject(raw.features)) return null;
  const features = Object.fromEntries(VOICE_FEATURES.map((k) => [k, parseFeature(k, (raw.features as Record<string, unknown>)[k])])) as Record<VoiceFeatureKey, VoiceFeature>;
  const models = (Array.isArray(raw.models) ? raw.models : [])
    .filter(isObject)
    .map((m) => ({ source: str(m.source), id: str(m.id), label: str(m.label) || str(m.id), api: str(m.api) }))
    .filter((m) => m.source && m.id);
  const members = (Array.isArray(raw.members) ? raw.members : []).filter(isObject).map((m) => ({ userId: str(m.user_id), name: str(m.name) || str(m.user_id), role: str(m.role) }));
  const doubao = isObject(raw.doubao) ? raw.doubao : {};
  return { networkId, canManage: raw.can_manage === true, features, models, members: members.filter((m) => m.userId), doubaoKeyHint: str(doubao.key_hint) };
}

export type FeatureState = "enabled" | "disabled" | "paused";

export function featureState(f: VoiceFeature): FeatureState {
  if (f.paused) return "paused";
  return f.enabled ? "enabled" : "disabled";
}

// The models a feature may use: its own API only.
export function modelsFor(panel: Pick<VoicePanel, "models">, key: VoiceFeatureKey): VoiceModelChoice[] {
  return panel.models.filter((m) => m.api === FEATURE_API[key]);
}

// Read-only members never use voice, and administrators always may, so
// neither is offered for choosing.
export function choosableMembers(panel: Pick<VoicePanel, "members">) {
  return panel.members.filter((m) => m.role !== "readonly" && m.role !== "owner" && m.role !== "admin");
}

export function sameFeature(a: VoiceFeature, b: VoiceFeature): boolean {
  return a.enabled === b.enabled && a.source === b.source && a.model === b.model && a.voice === b.voice && [...a.members].sort().join("\n") === [...b.members].sort().join("\n");
}

// What saving a feature sends; a problem first when it cannot be saved.
export function featureBody(f: VoiceFeature, models: readonly VoiceModelChoice[], doubaoKey: string): { ok: true; body: Record<string, unknown> } | { ok: false; problem: "model" | "voice" | "members" } {
  const model = models.find((m) => m.source === f.source && m.id === f.model && m.api === FEATURE_API[f.key]);
  if (f.enabled && !model) return { ok: false, problem: "model" };
  if (f.enabled && f.key === "tts" && !f.voice.trim()) return { ok: false, problem: "voice" };
  if (f.enabled && f.members.length === 0) return { ok: false, problem: "members" };
  const body: Record<string, unknown> = { feature: f.key, enabled: f.enabled, source: f.source, model: f.model, members: [...f.members].sort() };
  if (f.key === "tts") body.voice = f.voice.trim();
  const key = doubaoKey.trim();
  if (key && f.source.startsWith("doubao")) body.doubao_key = key;
  return { ok: true, body };
}

// GET without a body reads the page; PUT with one saves a feature and
// answers the page as it now stands.
export async function voicePanel(cfg: HubConfig, body?: Record<string, unknown>, signal?: AbortSignal): Promise<VoicePanelResult> {
  const network = cfg.networkId ?? "";
  if (!cfg.serverUrl || !cfg.token || !network) return { ok: false, error: "permission_denied" };
  const url = `${cfg.serverUrl.replace(/\/+$/, "")}/api/voice/models?network_id=${encodeURIComponent(network)}`;
  const timer = withAbortTimer(PANEL_DEADLINE_MS, signal);
  try {
    const response = await appFetch(url, { method: body ? "PUT" : "GET", headers: hubHeaders(cfg), body: body ? JSON.stringify(body) : undefined, signal: timer.signal });
    let reply: unknown = null;
    try {
      reply = JSON.parse(await response.text());
    } catch {
      // A reply that is not JSON is judged by its status.
    }
    if (response.status === 404 || response.status === 405 || response.status === 501) return { ok: false, error: "unsupported" };
    if (response.status === 401 || response.status === 403) return { ok: false, error: "permission_denied" };
    if (!response.ok) return { ok: false, error: (isObject(reply) && str(reply.error)) || "voice_unavailable" };
    const panel = parseVoicePanel(reply, network);
    return panel ? { ok: true, panel } : { ok: false, error: "invalid_response" };
  } catch {
    if (signal?.aborted) return { ok: false, error: "cancelled" };
    return { ok: false, error: timer.signal.aborted ? "timed_out" : "voice_unavailable" };
  } finally {
    timer.done();
  }
}
