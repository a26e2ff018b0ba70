// Speech synthesis with the user's own speech credentials. Two engines sit
// behind one service and a voice of one may be missing from the other, so
// the resource ids are tried in an order fitting the voice; every answer is
// checked to be an MP3 that does not carry the user's token back.
import { providerFetch, RedirectRefusedError } from "#/hub/providers/transport";
import { looksLikeMp3 } from "#/hub/voice/speechModels";
import { authHeaders, type SpeechCredentials } from "./credentials";
import { endpointAllowed, voiceHosts } from "./hosts";
import { bytesToBase64 } from "./pcm";
import { SPEECH_UID } from "./asr";

export const DOUBAO_TTS_RESOURCE_V1 = "volc.service_type.10029";
export const DOUBAO_TTS_RESOURCE_V2 = "seed-tts-2.0";
export const DOUBAO_TTS_MODELS = ["bigmodel", DOUBAO_TTS_RESOURCE_V2, "seed-tts-1.0"] as const;
export const DEFAULT_DOUBAO_TTS_VOICE = "zh_female_vv_uranus_bigtts";
export const FALLBACK_DOUBAO_TTS_V1_VOICE = "zh_female_cancan_mars_bigtts";
export const DOUBAO_TTS_PRESETS = [
  { id: DEFAULT_DOUBAO_TTS_VOICE, nameKey: "speech.doubaoVoice.vivi", noteKey: "speech.doubaoVoice.viviNote" },
  { id: "zh_female_xiaohe_uranus_bigtts", nameKey: "speech.doubaoVoice.xiaohe", noteKey: "speech.doubaoVoice.xiaoheNote" },
  { id: "zh_male_m191_uranus_bigtts", nameKey: "speech.doubaoVoice.yunzhou", noteKey: "speech.doubaoVoice.yunzhouNote" },
  { id: FALLBACK_DOUBAO_TTS_V1_VOICE, nameKey: "speech.doubaoVoice.cancan", noteKey: "speech.doubaoVoice.cancanNote" },
] as const;

export const TTS_TEXT_MAX = 1200;
export const TTS_AUDIO_MAX_BYTES = 6_291_456;
export const TTS_BASE64_MAX = 8_388_608;
const TTS_PATH = "/api/v3/tts/unidirectional";
const RETRYABLE = new Set(["45000000", "45000010", "45000030", "55000000"]);

export type TtsError = "not_configured" | "invalid_response" | "aborted" | "timeout" | "rate_limited" | "auth_failed" | "not_enabled" | "network";
export type TtsResult = { ok: true; audio: string } | { ok: false; error: TtsError; status?: number };

export type TtsFetch = (url: string, init: RequestInit) => Promise<Response>;

export interface SynthesizeOptions {
  speaker?: string;
  model?: string;
  signal?: AbortSignal;
  timeoutMs?: number;
  requestId?: () => string;
  fetchImpl?: TtsFetch;
}

export function resolveDoubaoTtsResourceIds(model: string, speaker: string): string[] {
  if (model === DOUBAO_TTS_RESOURCE_V2) return [DOUBAO_TTS_RESOURCE_V2];
  if (model === "seed-tts-1.0" || model === DOUBAO_TTS_RESOURCE_V1) return [DOUBAO_TTS_RESOURCE_V1];
  if (/_(mars|moon)_bigtts$/.test(speaker)) return [DOUBAO_TTS_RESOURCE_V1, DOUBAO_TTS_RESOURCE_V2];
  return [DOUBAO_TTS_RESOURCE_V2, DOUBAO_TTS_RESOURCE_V1];
}

// The older engine has none of the newer voices.
export const speakerFor = (resourceId: string, speaker: string) => (resourceId === DOUBAO_TTS_RESOURCE_V1 && speaker.endsWith("_uranus_bigtts") ? FALLBACK_DOUBAO_TTS_V1_VOICE : speaker);

export function mapTtsCode(code: string): TtsError {
  if (code.startsWith("429") || code.startsWith("45000292")) return "rate_limited";
  if (code.startsWith("401")) return "auth_failed";
  if (code.startsWith("403") || code === "45000010") return "not_enabled";
  return "invalid_response";
}

const OK_CODES = new Set(["20000000", "0", ""]);

type Attempt = { kind: "audio"; bytes: Uint8Array } | { kind: "next" } | { kind: "fail"; error: TtsError; status?: number };

function decodeStrictBase64(text: string): Uint8Array | null {
  if (text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return null;
  try {
    const raw = atob(text);
    const out = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
    return out;
  } catch {
    return null;
  }
}

function readLines(text: string): Attempt {
  const pieces: Uint8Array[] = [];
  let total = 0;
  let objects = 0;
  for (const line of text.split(/\r?\n/)) {
    const trimmed = line.trim().replace(/^data:\s*/, "").trim();
    if (!trimmed || trimmed === "[DONE]") continue;
    let value: unknown;
    try {
      value = JSON.parse(trimmed);
    } catch {
      return { kind: "fail", error: "invalid_response" };
    }
    if (!value || typeof value !== "object" || Array.isArray(value)) return { kind: "fail", error: "invalid_response" };
    objects += 1;
    const o = value as Record<string, unknown>;
    const code = o.code === undefined ? "" : String(o.code);
    if (!OK_CODES.has(code)) return RETRYABLE.has(code) ? { kind: "next" } : { kind: "fail", error: mapTtsCode(code) };
    if (typeof o.data === "string" && o.data) {
      const piece = decodeStrictBase64(o.data);
      if (!piece) return { kind: "fail", error: "invalid_response" };
      total += piece.length;
      if (total > TTS_AUDIO_MAX_BYTES) return { kind: "fail", error: "invalid_response" };
      pieces.push(piece);
    }
  }
  if (objects === 0 || total === 0) return { kind: "fail", error: "invalid_response" };
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const p of pieces) {
    bytes.set(p, at);
    at += p.length;
  }
  return { kind: "audio", bytes };
}

// A retryable refusal moves on to the next engine; past the last one the
// voice counts as not enabled for this credential.
async function readAttempt(response: Response, token: string): Promise<Attempt> {
  const headerCode = (response.headers.get("X-Api-Status-Code") ?? "").trim();
  if ((response.status === 403 && (!headerCode || RETRYABLE.has(headerCode))) || RETRYABLE.has(headerCode)) {
    void response.body?.cancel().catch(() => {});
    return { kind: "next" };
  }
  if (response.status === 429) return { kind: "fail", error: "rate_limited" };
  if (response.status !== 200) {
    void response.body?.cancel().catch(() => {});
    if (response.status === 401) return { kind: "fail", error: "auth_failed" };
    if (response.status === 403) return { kind: "fail", error: "not_enabled" };
    return { kind: "fail", error: "network", status: response.status };
  }
  if (!OK_CODES.has(headerCode)) return { kind: "fail", error: mapTtsCode(headerCode) };
  const type = (response.headers.get("Content-Type") ?? "").toLowerCase();
  if (type.startsWith("audio/mpeg") || type.startsWith("audio/mp3")) {
    const bytes = new Uint8Array(await response.arrayBuffer());
    return bytes.length > TTS_AUDIO_MAX_BYTES ? { kind: "fail", error: "invalid_response" } : { kind: "audio", bytes };
  }
  const text = await response.text();
  // A service that echoes the credential back is not trusted with the page.
  if (token && text.includes(token)) return { kind: "fail", error: "invalid_response" };
  return readLines(text);
}

export async function synthesizeDoubaoTts(credentials: SpeechCredentials | null, text: string, options: SynthesizeOptions = {}): Promise<TtsResult> {
  if (!credentials?.accessToken) return { ok: false, error: "not_configured" };
  const trimmed = text.trim();
  if (!trimmed || trimmed.length > TTS_TEXT_MAX) return { ok: false, error: "invalid_response" };
  if (options.signal?.aborted) return { ok: false, error: "aborted" };
  const url = voiceHosts().ttsBase.replace(/\/+$/, "") + TTS_PATH;
  if (!endpointAllowed(url)) return { ok: false, error: "network" };
  const speaker = options.speaker?.trim() || DEFAULT_DOUBAO_TTS_VOICE;
  const ids = resolveDoubaoTtsResourceIds(options.model?.trim() || "bigmodel", speaker);
  const send: TtsFetch = options.fetchImpl ?? ((u, init) => providerFetch(u, init, true));
  const controller = new AbortController();
  const onAbort = () => controller.abort();
  options.signal?.addEventListener("abort", onAbort, { once: true });
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, options.timeoutMs ?? 10_000);
  try {
    for (const resourceId of ids) {
      let attempt: Attempt;
      try {
        const appHeaders: Record<string, string> = credentials.appId ? { "X-Api-App-Id": credentials.appId, ...authHeaders(credentials) } : authHeaders(credentials);
        const response = await send(url, {
          method: "POST",
          headers: { "Content-Type": "application/json", "X-Api-Resource-Id": resourceId, "X-Api-Request-Id": (options.requestId ?? (() => crypto.randomUUID()))(), ...appHeaders },
          body: JSON.stringify({ user: { uid: SPEECH_UID }, req_params: { text: trimmed, speaker: speakerFor(resourceId, speaker), audio_params: { format: "mp3", sample_rate: 24000 } } }),
          signal: controller.signal,
        });
        attempt = await readAttempt(response, credentials.accessToken);
      } catch (e) {
        if (options.signal?.aborted) return { ok: false, error: "aborted" };
        if (timedOut) return { ok: false, error: "timeout" };
        if (e instanceof RedirectRefusedError) return { ok: false, error: "network", status: e.status };
        return { ok: false, error: "network" };
      }
      if (attempt.kind === "next") continue;
      if (attempt.kind === "fail") return { ok: false, error: attempt.error, ...(attempt.status ? { status: attempt.status } : {}) };
      const bytes = attempt.bytes;
      if (bytes.length < 4 || bytes.length > TTS_AUDIO_MAX_BYTES || !looksLikeMp3(bytes)) return { ok: false, error: "invalid_response" };
      const audio = bytesToBase64(bytes);
      if (audio.length > TTS_BASE64_MAX || audio.includes(credentials.accessToken)) return { ok: false, error: "invalid_response" };
      return { ok: true, audio };
    }
    return { ok: false, error: "not_enabled" };
  } finally {
    clearTimeout(timer);
    options.signal?.removeEventListener("abort", onAbort);
  }
}

// After a refusal of the credential itself, calls read with a system voice
// until the user changes it; the credential is known by a fingerprint only.
const unavailable = new Set<string>();
const fingerprint = (c: SpeechCredentials) => `${c.appId ? "app-token" : "api-key"}|${c.appId}|${c.accessToken.length}|${c.accessToken.slice(-4)}`;
export const canUsePersonalDoubaoTts = (c: SpeechCredentials | null) => !!c?.accessToken && !unavailable.has(fingerprint(c));
export const markPersonalDoubaoTtsUnavailable = (c: SpeechCredentials) => void unavailable.add(fingerprint(c));
export const resetPersonalDoubaoTtsState = () => unavailable.clear();
