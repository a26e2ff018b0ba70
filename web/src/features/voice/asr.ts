// Flash recognition: one POST of the whole recording, answered by the HTTP
// status and the X-Api-Status-Code header. The token goes only to a checked
// endpoint and a redirect is a failure, never followed.
import { providerFetch, RedirectRefusedError } from "#/hub/providers/transport";
import { t } from "#/i18n/translate";
import { authHeaders, authModeOf, type AuthMode, type SpeechCredentials } from "./credentials";
import { endpointAllowed, voiceHosts } from "./hosts";
import { bytesToBase64 } from "./pcm";
import { LIMITS } from "./voiceStep";

export const FLASH_RESOURCE_ID = "volc.bigasr.auc_turbo";
export const SPEECH_UID = "quillora-app";

export type AsrErrorCode = "not_configured" | "auth_failed" | "not_enabled" | "too_long" | "too_short" | "bad_audio" | "rate_limited" | "timeout" | "network" | "bad_endpoint" | "upstream_error";

export class AsrError extends Error {
  constructor(
    readonly code: AsrErrorCode,
    readonly upstream = "",
  ) {
    super(upstream ? `${code}:${upstream}` : code);
  }
}

export type FetchLike = (url: string, init: RequestInit & { maxRedirections?: number }) => Promise<Response>;

export interface TranscribeOptions {
  fetchImpl?: FetchLike;
  signal?: AbortSignal;
  timeoutMs?: number;
  requestId?: string;
}

// The native path in the shell (no CORS, a 3xx answered, never followed);
// a browser refuses any redirect.
const defaultFetch: FetchLike = (url, init) => providerFetch(url, init, true);

export async function transcribeWav(credentials: SpeechCredentials | null, wav: Uint8Array, options: TranscribeOptions = {}): Promise<string> {
  if (!credentials?.accessToken) throw new AsrError("not_configured");
  if (wav.length > LIMITS.MAX_WAV_BYTES) throw new AsrError("too_long");
  const endpoint = credentials.endpoint || voiceHosts().asrEndpoint;
  if (!endpointAllowed(endpoint)) throw new AsrError("bad_endpoint");
  const controller = new AbortController();
  const onAbort = () => controller.abort();
  options.signal?.addEventListener("abort", onAbort, { once: true });
  if (options.signal?.aborted) controller.abort();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, options.timeoutMs ?? LIMITS.REQUEST_TIMEOUT_MS);
  try {
    const body = JSON.stringify({
      user: { uid: SPEECH_UID },
      audio: { data: bytesToBase64(wav), format: "wav" },
      request: { model_name: "bigmodel", enable_itn: true, enable_punc: true },
    });
    let response: Response;
    try {
      response = await (options.fetchImpl ?? defaultFetch)(endpoint, {
        method: "POST",
        headers: {
          "Content-Type": "application/json",
          "X-Api-Resource-Id": FLASH_RESOURCE_ID,
          "X-Api-Request-Id": options.requestId ?? crypto.randomUUID(),
          "X-Api-Sequence": "-1",
          ...authHeaders(credentials),
        },
        body,
        signal: controller.signal,
        maxRedirections: 0,
      });
    } catch (e) {
      if (e instanceof RedirectRefusedError) throw new AsrError("upstream_error", String(e.status));
      throw new AsrError(timedOut ? "timeout" : "network");
    }
    return await readAnswer(response);
  } finally {
    clearTimeout(timer);
    options.signal?.removeEventListener("abort", onAbort);
  }
}

async function readAnswer(response: Response): Promise<string> {
  const { status } = response;
  // A redirect is refused before its body is read.
  if (status >= 300 && status < 400) {
    void response.body?.cancel().catch(() => {});
    throw new AsrError("upstream_error", String(status));
  }
  if (status === 401) throw new AsrError("auth_failed");
  if (status === 403) throw new AsrError("not_enabled");
  if (status === 429) throw new AsrError("rate_limited");
  const code = (response.headers.get("X-Api-Status-Code") ?? "").trim();
  if (code === "20000003" || code === "45000002") return "";
  if (code === "45000151") throw new AsrError("bad_audio");
  if (code === "55000031") throw new AsrError("rate_limited");
  if (status >= 200 && status < 300 && code === "20000000") {
    let parsed: unknown;
    try {
      parsed = await response.json();
    } catch {
      throw new AsrError("upstream_error", code);
    }
    const text = (parsed as { result?: { text?: unknown } } | null)?.result?.text;
    if (typeof text !== "string") throw new AsrError("upstream_error", code);
    return text.trim();
  }
  throw new AsrError("upstream_error", code || String(status));
}

export function asrErrorMessage(code: string, upstream: string, authMode: AuthMode): string {
  switch (code) {
    case "not_configured":
      return t("asr.not_configured");
    case "auth_failed":
      return t(authMode === "app-token" ? "asr.auth_failed.app" : "asr.auth_failed.key");
    case "not_enabled":
    case "too_short":
    case "bad_audio":
    case "rate_limited":
    case "timeout":
    case "network":
    case "bad_endpoint":
      return t(`asr.${code}`);
    case "too_long":
      return t("asr.too_long", { seconds: LIMITS.MAX_UTTERANCE_SECONDS });
    default:
      return upstream ? t("asr.upstream", { upstream }) : t("asr.other");
  }
}

export const asrErrorText = (error: unknown, credentials: SpeechCredentials | null) =>
  error instanceof AsrError ? asrErrorMessage(error.code, error.upstream, credentials ? authModeOf(credentials) : "api-key") : asrErrorMessage("network", "", "api-key");

// Streaming recognition exists only on phones; this program is never one.
export function chooseRoute(input: { mode: "stream" | "flash"; platform: "desktop" | "web" | "ios" | "android"; streamUnavailable: boolean }): "stream" | "flash" {
  const phone = input.platform === "ios" || input.platform === "android";
  return phone && input.mode === "stream" && !input.streamUnavailable ? "stream" : "flash";
}
