// One recognition of a finished recording with the source the credential
// order picked; every failure becomes the notice text the user sees.
import { captureSpeech, ensureHubVoiceCredentials, getHubVoiceSnapshot } from "#/hub/voice/hubVoice";
import { runSpeechModel } from "#/hub/voice/speechModels";
import { loadVoiceCredentials } from "#/platform/voiceCredentials";
import { t } from "#/i18n/translate";
import { asrErrorMessage, asrErrorText, transcribeWav } from "./asr";
import { bytesToBase64 } from "./pcm";
import { chooseRecognitionSource, parseVoiceCredentials, type RecognitionSource, type SpeechCredentials } from "./credentials";

export async function currentRecognitionSource(): Promise<RecognitionSource> {
  const own = parseVoiceCredentials(await loadVoiceCredentials().catch(() => null));
  const snapshot = getHubVoiceSnapshot();
  const asr = snapshot.speech?.asr ?? null;
  let hubCredentials: SpeechCredentials | null = null;
  if (!own && !asr?.available) {
    const c = await ensureHubVoiceCredentials();
    if (c) hubCredentials = { appId: c.appId, accessToken: c.accessToken, endpoint: c.endpoint };
  }
  return chooseRecognitionSource({ own, asrGrant: asr, hubCredentials });
}

export type RecognitionOutcome = { ok: true; text: string } | { ok: false; message: string };

export async function recognizeWav(source: RecognitionSource, wav: Uint8Array, signal?: AbortSignal): Promise<RecognitionOutcome> {
  if (source.kind === "personal" || source.kind === "hubCredentials") {
    try {
      return { ok: true, text: await transcribeWav(source.credentials, wav, { signal }) };
    } catch (e) {
      return { ok: false, message: asrErrorText(e, source.credentials) };
    }
  }
  if (source.kind === "hubModel") {
    const capture = captureSpeech("asr");
    if (!capture) return { ok: false, message: t("asr.hubChanged") };
    const result = await runSpeechModel(capture, { audio: bytesToBase64(wav) }, signal);
    if (result.ok) return { ok: true, text: result.value };
    return { ok: false, message: hubModelFailureText(result.error) };
  }
  return { ok: false, message: asrErrorMessage("not_configured", "", "api-key") };
}

export function hubModelFailureText(error: string): string {
  switch (error) {
    case "rate_limited":
      return asrErrorMessage("rate_limited", "", "api-key");
    case "timed_out":
      return asrErrorMessage("timeout", "", "api-key");
    case "no_speech":
      return t("asr.hubNoSpeech");
    case "voice_changed":
    case "permission_denied":
      return t("asr.hubChanged");
    case "cancelled":
      return t("voice.cancelled");
    default:
      return t("asr.hubFailed");
  }
}
