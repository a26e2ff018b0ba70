// The user's own speech credentials: parsing what the secure store holds,
// the authentication headers, the form merge on save, and the order in which
// a recognition picks its credentials.
import { endpointAllowed } from "./hosts";

export interface SpeechCredentials {
  appId: string;
  accessToken: string;
  endpoint: string;
  streamEndpoint?: string;
  streamResourceId?: string;
}

export type AuthMode = "app-token" | "api-key";

export const STREAM_RESOURCE_IDS = ["volc.bigasr.sauc.duration", "volc.bigasr.sauc.concurrent", "volc.seedasr.sauc.duration", "volc.seedasr.sauc.concurrent"] as const;
export const DEFAULT_STREAM_RESOURCE_ID = STREAM_RESOURCE_IDS[0];

const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");

export function parseVoiceCredentials(value: unknown): SpeechCredentials | null {
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const o = value as Record<string, unknown>;
  const accessToken = str(o.accessToken);
  if (!accessToken) return null;
  const out: SpeechCredentials = { appId: str(o.appId), accessToken, endpoint: str(o.endpoint) };
  if (str(o.streamEndpoint)) out.streamEndpoint = str(o.streamEndpoint);
  if (str(o.streamResourceId)) out.streamResourceId = str(o.streamResourceId);
  return out;
}

export const authModeOf = (c: Pick<SpeechCredentials, "appId">): AuthMode => (c.appId ? "app-token" : "api-key");

export function authHeaders(c: Pick<SpeechCredentials, "appId" | "accessToken">): Record<string, string> {
  return c.appId ? { "X-Api-App-Key": c.appId, "X-Api-Access-Key": c.accessToken } : { "X-Api-Key": c.accessToken };
}

export function statusLine(c: SpeechCredentials | null): { key: string; tail: string } {
  return c ? { key: "voiceForm.configured", tail: c.accessToken.slice(-4) } : { key: "voiceForm.unconfigured", tail: "" };
}

export interface VoiceForm {
  mode: AuthMode;
  appId: string;
  // Empty keeps the stored secret when the mode did not change.
  secret: string;
  endpoint: string;
  streamEndpoint: string;
  streamResourceId: string;
}

export type MergeResult = { ok: true; value: SpeechCredentials } | { ok: false; key: string };

const hasBlank = /\s/;
const APP_ID = /^[A-Za-z0-9_-]{1,64}$/;

export function mergeOnSave(stored: SpeechCredentials | null, form: VoiceForm): MergeResult {
  const sameMode = stored !== null && authModeOf(stored) === form.mode;
  const secretRaw = form.secret;
  const secret = secretRaw.trim() || (sameMode ? stored.accessToken : "");
  let appId = "";
  if (form.mode === "api-key") {
    if (!secret) return { ok: false, key: "voiceForm.err.apiKey" };
    if (hasBlank.test(secretRaw.trim()) || hasBlank.test(secret)) return { ok: false, key: "voiceForm.err.apiKeyBlank" };
  } else {
    appId = form.appId.trim();
    if (!appId) return { ok: false, key: "voiceForm.err.appId" };
    if (!APP_ID.test(appId)) return { ok: false, key: "voiceForm.err.appIdChars" };
    if (!secret) return { ok: false, key: "voiceForm.err.token" };
    if (hasBlank.test(secret)) return { ok: false, key: "voiceForm.err.tokenBlank" };
  }
  const endpoint = form.endpoint.trim();
  const streamEndpoint = form.streamEndpoint.trim();
  if (endpoint && !endpointAllowed(endpoint)) return { ok: false, key: "voiceForm.err.endpoint" };
  if (streamEndpoint && !endpointAllowed(streamEndpoint)) return { ok: false, key: "voiceForm.err.endpoint" };
  const streamResourceId = form.streamResourceId.trim();
  if (streamResourceId && !(STREAM_RESOURCE_IDS as readonly string[]).includes(streamResourceId)) return { ok: false, key: "voiceForm.err.streamResource" };
  const value: SpeechCredentials = { appId, accessToken: secret, endpoint };
  if (streamEndpoint) value.streamEndpoint = streamEndpoint;
  if (streamResourceId && streamResourceId !== DEFAULT_STREAM_RESOURCE_ID) value.streamResourceId = streamResourceId;
  return { ok: true, value };
}

// Where a recording goes: the user's own credentials first; else the Hub's
// recognition grant (the recording goes to the Hub's speech model); else the
// credentials the Hub hands to the network's members.
export type RecognitionSource =
  | { kind: "personal"; credentials: SpeechCredentials }
  | { kind: "hubModel"; label: string }
  | { kind: "hubCredentials"; credentials: SpeechCredentials }
  | { kind: "none" };

export function chooseRecognitionSource(input: {
  own: SpeechCredentials | null;
  asrGrant: { available: true; label: string } | { available: false } | null;
  hubCredentials: SpeechCredentials | null;
}): RecognitionSource {
  if (input.own) return { kind: "personal", credentials: input.own };
  if (input.asrGrant?.available) return { kind: "hubModel", label: input.asrGrant.label };
  if (input.hubCredentials) return { kind: "hubCredentials", credentials: input.hubCredentials };
  return { kind: "none" };
}
