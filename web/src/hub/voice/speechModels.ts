// Requests to the Hub's speech models: recognition of a recording, audio of
// a text read aloud, and the short-lived secret of a realtime voice session.
// Each runs under the grant it was started with; an answer that arrives
// after the grant or the account changed is not used.
import { providerFetch, providerWriteTransportAllowed } from "#/hub/providers/transport";
import { hubHeaders } from "#/hub/config";
import { hubVoice, type HubVoiceStore, type SpeechCapture } from "./hubVoice";

export type SpeechModelError =
  | "permission_denied"
  | "timed_out"
  | "cancelled"
  | "unsupported"
  | "voice_unavailable"
  | "voice_changed"
  | "invalid_response"
  | "rate_limited"
  | "no_speech";

export type SpeechModelResult<T> = { ok: true; value: T } | { ok: false; error: SpeechModelError | string };

export interface SpeechModelDeps {
  fetch?: (url: string, init: RequestInit, noRedirect: boolean) => Promise<Response>;
  store?: Pick<HubVoiceStore, "isCurrent" | "refresh">;
  now?: () => number;
}

export const RECOGNITION_TEXT_MAX = 16_000;
export const READ_ALOUD_BASE64_MAX = 8_388_608;
export const POST_DEADLINE_MS = 32_000;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

// The first bytes of a base64 text, without decoding all of it.
function leadingBytes(base64: string, count: number): Uint8Array | null {
  const head = base64.slice(0, Math.ceil(count / 3) * 4);
  try {
    const raw = atob(head);
    return Uint8Array.from(raw.slice(0, count), (ch) => ch.charCodeAt(0));
  } catch {
    return null;
  }
}

// Strict base64 in one linear pass: a grouped pattern recurses per group in
// the engine and an 8 MiB answer would overflow its stack.
export function isStrictBase64(text: string): boolean {
  if (text.length % 4 !== 0) return false;
  const pad = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
  return /^[A-Za-z0-9+/]*$/.test(text.slice(0, text.length - pad));
}

// An ID3 tag or an MPEG audio frame sync (eleven set bits).
export function looksLikeMp3(bytes: Uint8Array): boolean {
  if (bytes.length >= 3 && bytes[0] === 0x49 && bytes[1] === 0x44 && bytes[2] === 0x33) return true;
  return bytes.length >= 2 && bytes[0] === 0xff && (bytes[1] & 0xe0) === 0xe0;
}

function modelsUrl(capture: SpeechCapture): string {
  return `${capture.cfg.serverUrl.replace(/\/+$/, "")}/api/voice/models?network_id=${encodeURIComponent(capture.networkId)}`;
}

async function postModels(capture: SpeechCapture, body: Record<string, unknown>, signal: AbortSignal | undefined, deps: SpeechModelDeps): Promise<SpeechModelResult<Record<string, unknown>>> {
  const url = modelsUrl(capture);
  if (!capture.cfg.token || !capture.networkId || !providerWriteTransportAllowed(url)) return { ok: false, error: "permission_denied" };
  if (signal?.aborted) return { ok: false, error: "cancelled" };
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, POST_DEADLINE_MS);
  const onAbort = () => controller.abort();
  signal?.addEventListener("abort", onAbort, { once: true });
  const send = deps.fetch ?? providerFetch;
  try {
    const response = await send(url, { method: "POST", headers: { ...hubHeaders(capture.cfg), Accept: "application/json" }, body: JSON.stringify(body), signal: controller.signal }, true);
    if ([404, 405, 501].includes(response.status)) return { ok: false, error: "unsupported" };
    if (response.status === 401 || response.status === 403) return { ok: false, error: "permission_denied" };
    if (response.status === 429) return { ok: false, error: "rate_limited" };
    const reply: unknown = await response.json().catch(() => undefined);
    if (response.ok && !isObject(reply)) return { ok: false, error: "unsupported" };
    if (!response.ok || !isObject(reply) || reply.ok !== true) {
      const error = isObject(reply) && typeof reply.error === "string" && reply.error.trim() ? reply.error.trim() : "voice_unavailable";
      return { ok: false, error };
    }
    if (typeof reply.network_id === "string" && reply.network_id.trim() && reply.network_id.trim() !== capture.networkId) return { ok: false, error: "voice_changed" };
    return { ok: true, value: reply };
  } catch {
    if (signal?.aborted) return { ok: false, error: "cancelled" };
    return { ok: false, error: timedOut ? "timed_out" : "voice_unavailable" };
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener("abort", onAbort);
  }
}

// The grant or account moved on while the request ran; a refusal that
// arrives while the grant still looks current means the page's view of the
// grant is out of date, so it is read again.
function settle<T>(capture: SpeechCapture, result: SpeechModelResult<T>, deps: SpeechModelDeps): SpeechModelResult<T> {
  const store = deps.store ?? hubVoice;
  const current = store.isCurrent(capture);
  if (result.ok && !current) return { ok: false, error: "voice_changed" };
  if (!result.ok && current && (result.error === "permission_denied" || result.error === "voice_changed")) void store.refresh({ force: true });
  return result;
}

const sameGrant = (capture: SpeechCapture, reply: Record<string, unknown>) => reply.revision === capture.grant.revision && reply.channel === capture.channel;

export type SpeechModelInput = { audio: string } | { text: string };

// Recognition gives the text; read-aloud gives the base64 MP3.
export async function runSpeechModel(capture: SpeechCapture, input: SpeechModelInput, signal?: AbortSignal, deps: SpeechModelDeps = {}): Promise<SpeechModelResult<string>> {
  const posted = await postModels(capture, { channel: capture.channel, revision: capture.grant.revision, ...input }, signal, deps);
  let result: SpeechModelResult<string>;
  if (!posted.ok) result = posted;
  else if (!sameGrant(capture, posted.value)) result = { ok: false, error: "voice_changed" };
  else if ("audio" in input) {
    const text = typeof posted.value.text === "string" ? posted.value.text.trim() : "";
    result = text && text.length <= RECOGNITION_TEXT_MAX ? { ok: true, value: text } : { ok: false, error: "invalid_response" };
  } else {
    const audio = posted.value.audio;
    const head = typeof audio === "string" ? leadingBytes(audio, 4) : null;
    const fine = posted.value.mime === "audio/mpeg" && typeof audio === "string" && audio.length > 0 && audio.length <= READ_ALOUD_BASE64_MAX && isStrictBase64(audio) && head !== null && looksLikeMp3(head);
    result = fine ? { ok: true, value: audio } : { ok: false, error: "invalid_response" };
  }
  return settle(capture, result, deps);
}

const GROK_ERRORS = new Set(["permission_denied", "voice_changed", "rate_limited", "timed_out", "cancelled", "invalid_response"]);
const CLIENT_SECRET = /^[A-Za-z0-9_.~-]{16,8192}$/;

export interface GrokVoiceSecret {
  clientSecret: string;
  expiresAt: number;
}

export async function issueGrokVoice(capture: SpeechCapture, signal?: AbortSignal, deps: SpeechModelDeps = {}): Promise<SpeechModelResult<GrokVoiceSecret>> {
  if (capture.channel !== "grok") return { ok: false, error: "permission_denied" };
  const posted = await postModels(capture, { channel: "grok", revision: capture.grant.revision }, signal, deps);
  let result: SpeechModelResult<GrokVoiceSecret>;
  if (!posted.ok) result = { ok: false, error: GROK_ERRORS.has(posted.error) ? posted.error : "voice_unavailable" };
  else if (!sameGrant(capture, posted.value)) result = { ok: false, error: "voice_changed" };
  else {
    const secret = posted.value.client_secret;
    const expires = posted.value.expires_at;
    const nowSeconds = (deps.now ?? Date.now)() / 1000;
    const fine = typeof secret === "string" && CLIENT_SECRET.test(secret) && typeof expires === "number" && Number.isInteger(expires) && expires > nowSeconds;
    result = fine ? { ok: true, value: { clientSecret: secret, expiresAt: expires } } : { ok: false, error: "invalid_response" };
  }
  return settle(capture, result, deps);
}
